// Overlays across a restart of the real studio: a first run makes a text and then a logo over it,
// and quits; a second run on the same database, with the two remembered camera-sim cameras, lists
// both cards on the material page in the order the first run had, draws them in that order (the
// composed output and the views over the output pane), and the cards' hide and delete work.
//
// Each run is a process of its own, as a restart is: the studio's services live as long as their
// process. This test plays the cameras and starts both runs as children (this program, with the
// run named in an environment variable); each run checks what it sees and reports by its exit.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "LoopbackStudio.h"
#include "assist/AssistViewController.h"
#include "assist/MaterialDisplayBaseView.h"
#include "assist/MaterialStorageCellView.h"
#include "assist/MaterialViewController.h"
#include "output/material/MaterialService.h"
#include "output/material/QVStreamMaterialFactory.h"
#include "output/material/QVStreamMaterialSmallGraphics.h"
#include "output/material/QVStreamMaterialTextFont.h"
#include "output/render/VideoRenderingView.h"
#include "platform/UserDefaults.h"
#include "screen/OutputVideoViewController.h"
#include "screen/ScreenViewController.h"
#include "support/TestStudio.h"
#include "shell/AppDelegate.h"
#include "shell/HomeViewController.h"
#include "shell/MainWindowController.h"
#include "shell/StudioAssistPanel.h"
#include "storage/DatabaseManager.h"
#include "storage/DeviceDao.h"
#include "storage/MaterialDao.h"
#include "support/CameraAddress.h"
#include "support/LanCamera.h"
#include "support/Wait.h"
#include "uikit/RectButton.h"

using namespace pravelo;

namespace {

constexpr const char *kRunVariable = "PRAVELO_OVERLAY_RESTART_RUN"; // "first" or "second"
constexpr const char *kDataVariable = "PRAVELO_OVERLAY_RESTART_DATA";
constexpr const char *kOrderFile = "overlay-order.txt";

void useDatabaseIn(const QString &folder)
{
    pravelo::test::testStudio().database().configure(folder.toStdString(),
                                        [] { return std::optional<std::string>("overlay-restart-test"); });
}

QString joined(const std::vector<int32_t> &uids)
{
    QStringList parts;
    for (int32_t uid : uids)
        parts << QString::number(uid);
    return parts.join(QLatin1Char(','));
}

// One run of the studio, started as its entry point starts it.
class StudioRun {
public:
    StudioRun() : delegate_(pravelo::test::testStudio(), test::withAssistPanel(test::loopbackStartOptions()))
    {
        platform::UserDefaults::standard().setValue(QString::fromLatin1(shell::AppDelegate::kTermsKey), true);
        window_ = delegate_.mainWindowController();
        window_->show();
        QTimer::singleShot(0, &delegate_, &shell::AppDelegate::applicationDidFinishLaunching);
    }
    ~StudioRun() { delegate_.applicationWillTerminate(); }

    bool shown() { return QTest::qWaitForWindowExposed(window_); }
    shell::HomeViewController *home() const { return window_->findChild<shell::HomeViewController *>(); }
    screen::OutputVideoViewController *pane() const { return home()->screenViewController()->outputController(); }
    assist::MaterialViewController *page() const
    {
        return qobject_cast<assist::AssistViewController *>(home()->assistView())->materialList();
    }
    static output::MaterialService &materials() { return pravelo::test::testStudio().materials(); }

    // What the user sees of the order: the cards top to bottom, the composed output's overlays
    // bottom to top, and the views over the pane bottom to top.
    QString order() const
    {
        std::vector<int32_t> cards, views;
        for (const assist::MaterialStorageCellView *row : page()->rows())
            cards.push_back(row->material() ? row->material()->uid() : -1);
        for (const QObject *child : pane()->videoView()->children())
            if (const auto *view = qobject_cast<const assist::MaterialDisplayBaseView *>(child); view && view->material)
                views.push_back(view->material->uid());
        return QStringLiteral("cards %1; output %2; views %3")
            .arg(joined(cards), joined(materials().videoHandler().overlayUids()), joined(views));
    }

    assist::MaterialStorageCellView *cardOf(std::uint64_t type) const
    {
        for (assist::MaterialStorageCellView *row : page()->rows())
            if (row->material() && row->material()->type() == type)
                return row;
        return nullptr;
    }

private:
    shell::AppDelegate delegate_;
    shell::MainWindowController *window_ = nullptr;
};

// The first run: a text, then a logo (a small graphic) made after it, so that it covers the text.
void makeOverlays(const QString &data)
{
    StudioRun studio;
    ASSERT_TRUE(studio.shown());
    auto text = output::QVStreamMaterialFactory::createMaterialModel(output::QVStreamMaterialOverlay::kTextFont);
    auto &words = dynamic_cast<output::QVStreamMaterialTextFont &>(*text).fontSettings();
    words.contentText = QStringLiteral("Evening show");
    words.fontSize = 40;
    ASSERT_EQ(studio.materials().addMaterialOverlay(text), output::MaterialService::AddResult::Added);
    auto logo = output::QVStreamMaterialFactory::createMaterialModel(output::QVStreamMaterialOverlay::kSmallGraphics);
    auto &mark = dynamic_cast<output::QVStreamMaterialSmallGraphics &>(*logo).fontSettings();
    mark.bgColorHex = QStringLiteral("ff0000");
    mark.bgColorAlpha = 1.0;
    mark.contentText = QStringLiteral("LOGO");
    ASSERT_EQ(studio.materials().addMaterialOverlay(logo), output::MaterialService::AddResult::Added);
    const QString expected = QStringLiteral("cards %2,%1; output %1,%2; views %1,%2").arg(text->uid()).arg(logo->uid());
    ASSERT_TRUE(QTest::qWaitFor([&] { return studio.order() == expected; }, test::kWaitLimitMs)) << studio.order().toStdString();
    QFile order(QDir(data).filePath(QString::fromLatin1(kOrderFile)));
    ASSERT_TRUE(order.open(QIODevice::WriteOnly));
    order.write(expected.toUtf8());
}

// The second run: the same layout, before and after the cameras are back; then hide and delete.
void checkRestartedStudio(const QString &data)
{
    QFile file(QDir(data).filePath(QString::fromLatin1(kOrderFile)));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString expected = QString::fromUtf8(file.readAll());

    StudioRun studio;
    ASSERT_TRUE(studio.shown());
    EXPECT_TRUE(QTest::qWaitFor([&] { return studio.order() == expected; }, test::kWaitLimitMs))
        << "as read: " << studio.order().toStdString() << ", before the restart: " << expected.toStdString();
    devices::QVConnectedService *cameras = pravelo::test::testStudio().devices().existingCameras();
    ASSERT_TRUE(cameras);
    ASSERT_TRUE(QTest::qWaitFor([&] { return cameras->connectedDevices().size() == 2; }, test::kWaitLimitMs))
        << "the remembered cameras are not reconnected";
    EXPECT_TRUE(QTest::qWaitFor([&] { return studio.order() == expected; }, test::kWaitLimitMs))
        << "once the cameras are back: " << studio.order().toStdString();

    assist::MaterialStorageCellView *textCard = studio.cardOf(output::QVStreamMaterialOverlay::kTextFont);
    assist::MaterialStorageCellView *logoCard = studio.cardOf(output::QVStreamMaterialOverlay::kSmallGraphics);
    ASSERT_TRUE(textCard && logoCard);
    const auto text = textCard->material();
    const auto logo = logoCard->material();
    const auto viewOf = [&](const output::MaterialService::MaterialPtr &material) -> assist::MaterialDisplayBaseView * {
        for (assist::MaterialDisplayBaseView *view : studio.pane()->viewArray())
            if (view->material == material)
                return view;
        return nullptr;
    };
    ASSERT_TRUE(viewOf(text) && viewOf(logo));
    EXPECT_TRUE(viewOf(text)->isVisible());

    // Hide the text: its view goes, the output and the stored row follow.
    textCard->visibleButton()->click();
    EXPECT_FALSE(text->visible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !viewOf(text)->isVisible(); }, test::kWaitLimitMs));
    const std::optional<storage::MaterialStorageEntity> row = storage::MaterialDao(pravelo::test::testStudio().database()).queryWithIdentifier(text->uid());
    ASSERT_TRUE(row);
    EXPECT_FALSE(row->visible);

    // Delete the logo: its card, its view, its overlay and its rows go; the text stays.
    logoCard->deleteButton()->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return studio.page()->rows().size() == 1; }, test::kWaitLimitMs));
    EXPECT_EQ(studio.page()->rows().front()->material(), text);
    EXPECT_FALSE(viewOf(logo));
    EXPECT_EQ(studio.materials().videoHandler().overlayUids(), std::vector<int32_t>{text->uid()});
    EXPECT_FALSE(storage::MaterialDao(pravelo::test::testStudio().database()).queryWithIdentifier(logo->uid()));

    const QString dir = qEnvironmentVariable("PRAVELO_SCREENSHOT_DIR");
    if (!dir.isEmpty() && QDir().mkpath(dir))
        studio.home()->window()->grab().save(QDir(dir).filePath(QStringLiteral("restart_overlays.png")));
}

// Runs one run of the studio as a child process; its output when it failed.
QString runStudio(const char *run, const QString &data)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kRunVariable), QString::fromLatin1(run));
    environment.insert(QString::fromLatin1(kDataVariable), data);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=StudioOverlayRun.OneRun")});
    // The cameras of this process answer while the child runs.
    const bool ended = QTest::qWaitFor([&] { return child.state() == QProcess::NotRunning; }, 3 * test::kWaitLimitMs);
    if (!ended)
        child.kill();
    child.waitForFinished();
    const QString output = QString::fromLocal8Bit(child.readAll());
    if (ended && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 &&
        output.contains(QLatin1String("[  PASSED  ] 1 test")))
        return {};
    return QStringLiteral("the %1 run failed:\n%2").arg(QString::fromLatin1(run), output);
}

TEST(StudioOverlayRun, OneRun)
{
    const QString run = qEnvironmentVariable(kRunVariable);
    const QString data = qEnvironmentVariable(kDataVariable);
    if (run.isEmpty() || data.isEmpty())
        GTEST_SKIP() << "a run of StudioOverlayRestartTest";
    useDatabaseIn(data);
    if (run == QLatin1String("first"))
        makeOverlays(data);
    else
        checkRestartedStudio(data);
}

TEST(StudioOverlayRestartTest, TheMaterialPageListsTheStoredOverlaysInTheirOrder)
{
    QTemporaryDir logs;
    std::vector<test::LanCamera> cameras;
    for (int i = 0; i < 2; ++i) {
        cameras.push_back(test::startLanCamera(test::cameraAddress(i), QStringLiteral("Tovan Cam O%1").arg(i), logs.path()));
        ASSERT_TRUE(cameras.back().error.isEmpty()) << cameras.back().error.toStdString();
    }
    QTemporaryDir data; // the database both runs share
    useDatabaseIn(data.path());
    {
        storage::DeviceDao dao(pravelo::test::testStudio().database());
        for (const test::LanCamera &camera : cameras) {
            storage::DeviceStorageEntity row;
            row.connectType = 1;
            row.deviceName = camera.name.toStdString();
            row.serial = (camera.name + "-ID").toStdString();
            row.ssid = "studio-net";
            row.ip = camera.address.toStdString();
            row.port = camera.control->port();
            dao.insertWithDevice(row);
        }
    }
    const QString first = runStudio("first", data.path());
    ASSERT_TRUE(first.isEmpty()) << first.toStdString();
    const QString second = runStudio("second", data.path());
    EXPECT_TRUE(second.isEmpty()) << second.toStdString();
}

} // namespace
