#pragma once
// The SD-card browsing tests' studio: the real connected-device service with network cameras
// played by tools/camera-sim over TLS, each with an SD card read from the fixture
// (fixtures/sdcard-files.json, 40 recordings, 16 a page) whose recordings the loopback HTTP peer
// serves, and a download manager writing into a folder of the test.

#include "support/AssistBench.h"

#include "SdCardPeer.h"
#include "screen/SdCardDownloadManager.h"
#include "screen/SdCardRecordListView.h"
#include "support/ToastRecorder.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrl>

namespace pravelo::test {

inline constexpr int kPageSize = 16;
inline constexpr int kFixtureFiles = 40;


class SdCardBench : public pravelo::test::StudioBench {
public:
    SdCardBench()
    {
        EXPECT_TRUE(SdCardPeer::shared().ready());
        folder = records_.path();
        screen::SdCardDownloadManager::Options options;
        options.recordFolder = [this] { return folder; };
        downloads = std::make_unique<screen::SdCardDownloadManager>(options);
    }

    // A camera whose card holds the fixture's recordings, started and connected.
    std::pair<pravelo::test::SimCamera *, devices::EntityPtr> cameraWithCard(int addressIndex, const QString &tag)
    {
        pravelo::test::SimCamera &camera = startCamera(cameraAddress(addressIndex), tag);
        QString error;
        EXPECT_TRUE(camera.control->sdCard().load(QString::fromStdString(screenFixturesDir() + "/sdcard-files.json"),
                                                  QUrl(SdCardPeer::shared().urlOn(camera.address, "/")), &error))
            << error.toStdString();
        camera.control->sdCard().pageSize = kPageSize;
        return {&camera, connect(camera)};
    }

    // A page time-out far beyond any answer of a loaded machine, unless a test gives one.
    screen::SdCardRecordListView::Options listOptions(std::chrono::milliseconds pageTimeout = std::chrono::minutes(5)) const
    {
        screen::SdCardRecordListView::Options options;
        options.downloads = downloads.get();
        options.pageTimeout = pageTimeout;
        return options;
    }

    // The pages asked for so far, in order.
    static QList<int> pagesAsked(const pravelo::test::SimCamera &camera)
    {
        QList<int> pages;
        for (const QJsonObject &message : receivedCommand(camera, "get_file_list"))
            pages << message.value(QStringLiteral("head")).toObject().value(QStringLiteral("page")).toInt(-1);
        return pages;
    }

    // Sends a message that needs no answer and waits until the camera has it: everything sent
    // before it has arrived too.
    static bool roundTrip(const devices::EntityPtr &entity, const pravelo::test::SimCamera &camera)
    {
        const qsizetype before = receivedCommand(camera, "heartbeat").size();
        entity->tcpDevice()->heartbeat();
        return pravelo::test::waitFor([&] { return receivedCommand(camera, "heartbeat").size() > before; });
    }

    // Scrolls the list's grid to its end, as the user's wheel does (from the top when it is
    // there already, so that the scroll is a change).
    static void scrollToEnd(screen::SdCardRecordListView &list)
    {
        QScrollBar *bar = list.scrollView()->verticalScrollBar();
        if (bar->value() == bar->maximum())
            bar->setValue(0);
        bar->setValue(bar->maximum());
    }

    QTemporaryDir records_;
    QString folder;
    std::unique_ptr<screen::SdCardDownloadManager> downloads;
};

// Saves a picture of the view for review when PRAVELO_SCREENSHOT_DIR is set: as the screen shows
// it where there is a screen (video widgets draw only there), else as the view paints itself.
inline void keepScreenshot(QWidget *view, const QString &name)
{
    const QString dir = qEnvironmentVariable("PRAVELO_SCREENSHOT_DIR");
    if (dir.isEmpty() || !QDir().mkpath(dir))
        return;
    QScreen *screen = view->screen();
    const bool onScreen = QGuiApplication::platformName() == QLatin1String("xcb") && screen && view->isVisible();
    const QPoint at = view->mapToGlobal(QPoint());
    const QPixmap picture = onScreen ? screen->grabWindow(0, at.x(), at.y(), view->width(), view->height()) : view->grab();
    picture.save(QDir(dir).filePath(name));
}

} // namespace pravelo::test
