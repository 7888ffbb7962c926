// The studio started again with two remembered cameras and a layout of a text and the second
// camera in a picture-in-picture box: the real main window reconnects both, the box gets its camera
// back, and the edit tab's output pane shows the output picture, not black. Where OpenGL draws (Xvfb) the
// picture on screen is checked; on Qt's offscreen platform the pane's renderer and its cover are.

#include <QApplication>
#include <QDir>
#include <QNetworkInterface>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>

#include <gtest/gtest.h>

#include "LoopbackStudio.h"
#include "devices/QVUdpClient.h"
#include "output/render/MRMetalView.h"
#include "platform/UserDefaults.h"
#include "assist/MaterialDisplayBaseView.h"
#include "output/material/MaterialGeometry.h"
#include "output/material/QVStreamMaterialFactory.h"
#include "output/material/QVStreamMaterialPictureInPicture.h"
#include "output/material/QVStreamMaterialTextFont.h"
#include "screen/OutputMaterialRows.h"
#include "screen/OutputVideoViewController.h"
#include "screen/ScreenViewController.h"
#include "output/render/VideoRenderingView.h"
#include "support/TestStudio.h"
#include "shell/AppDelegate.h"
#include "shell/HomeViewController.h"
#include "shell/MainWindowController.h"
#include "shell/StudioAssistPanel.h"
#include "storage/DatabaseManager.h"
#include "storage/DeviceDao.h"
#include "storage/MaterialPictureInPictureDao.h"
#include "support/CameraAddress.h"
#include "support/LanCamera.h"
#include "support/Wait.h"

using namespace pravelo;

namespace {

// Where the picture-in-picture box lies, in points of the stored 853 x 480 view.
const QRectF kPipFrame(560, 300, 256, 144);

// The picture on screen is more than black: its brightest corner of a coarse grid is lit.
bool showsAPicture(const QImage &shot)
{
    if (shot.isNull())
        return false;
    int brightest = 0;
    for (int y = 1; y < 8; ++y)
        for (int x = 1; x < 8; ++x)
            brightest = std::max(brightest, qGray(shot.pixel(shot.width() * x / 8, shot.height() * y / 8)));
    return brightest > 60;
}

TEST(StudioRestartTest, TheOutputPaneShowsThePictureOfTheRememberedCameras)
{
    // The start-up's camera service stays for the process: this test needs the first one.
    if (pravelo::test::testStudio().devices().existingCameras())
        GTEST_SKIP() << "another test of this process started the studio already";
    QTemporaryDir logs;
    std::vector<test::LanCamera> cameras;
    for (int i = 0; i < 2; ++i) {
        cameras.push_back(test::startLanCamera(test::cameraAddress(i), QStringLiteral("Tovan Cam R%1").arg(i), logs.path()));
        ASSERT_TRUE(cameras.back().error.isEmpty()) << cameras.back().error.toStdString();
    }

    // What the last run left: the terms accepted and the two cameras remembered.
    platform::UserDefaults::standard().setValue(QString::fromLatin1(shell::AppDelegate::kTermsKey), true);
    QTemporaryDir data; // a database of this test's own
    storage::DatabaseManager &database = pravelo::test::testStudio().database();
    database.configure(data.path().toStdString(),
                                        [] { return std::optional<std::string>("studio-restart-test"); });
    {
        storage::DeviceDao dao(database);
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
        // And an overlay over the output: a text.
        const auto text = output::QVStreamMaterialFactory::createMaterialModel(output::QVStreamMaterialOverlay::kTextFont);
        text->setUid(1);
        dynamic_cast<output::QVStreamMaterialTextFont &>(*text).fontSettings().contentText = QStringLiteral("Evening show");
        ASSERT_TRUE(screen::OutputMaterialRows(database).insert(*text, QRectF(300, 60, 240, 60), QSizeF(853, 480)));
        // And the second camera in a picture-in-picture box at the lower right, as a user left it.
        storage::MaterialStoragePictureInPictureEntity pip;
        pip.identifier = 2;
        const QRectF stored = output::flipStoredRect(kPipFrame, 480);
        pip.x = stored.x();
        pip.y = stored.y();
        pip.width = stored.width();
        pip.height = stored.height();
        pip.superWidth = 853;
        pip.superHeight = 480;
        pip.overlayType = output::QVStreamMaterialOverlay::kPictureInPicture;
        pip.deviceName = cameras[1].name.toStdString();
        storage::MaterialPictureInPictureDao(database).insertWithEntity(pip);
    }

    // As the studio's entry point starts it.
    shell::AppDelegate delegate(pravelo::test::testStudio(), test::withAssistPanel(test::loopbackStartOptions()));
    shell::MainWindowController *window = delegate.mainWindowController();
    ASSERT_NE(window, nullptr);
    window->show();
    QTimer::singleShot(0, &delegate, &shell::AppDelegate::applicationDidFinishLaunching);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));

    auto *home = window->findChild<shell::HomeViewController *>();
    ASSERT_NE(home, nullptr);
    screen::OutputVideoViewController *pane = home->screenViewController()->outputController();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return cameras[0].control->connections() > 0 && cameras[1].control->connections() > 0;
    }, test::kWaitLimitMs)) << "the remembered cameras are not reconnected";
    EXPECT_TRUE(QTest::qWaitFor([&] { return pane->viewArray().size() == 2; }, test::kWaitLimitMs))
        << "the stored overlays are not laid over the pane";
    // The picture-in-picture box shows its camera once that camera is back, though the layout was
    // read before it connected.
    const auto pipCamera = [&]() -> devices::QVDeviceEntity * {
        for (const assist::MaterialDisplayBaseView *view : pane->viewArray())
            if (const auto *pip = dynamic_cast<const output::QVStreamMaterialPictureInPicture *>(view->material.get()))
                return pip->deviceEntity();
        return nullptr;
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return pipCamera() && pipCamera()->deviceName() == cameras[1].name; }, test::kWaitLimitMs))
        << "the picture-in-picture box never gets its camera back";
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->videoView()->renderedFrames() > 10; }, test::kWaitLimitMs))
        << "no picture reaches the output pane";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !pane->maskView()->isVisible(); }, test::kWaitLimitMs)) << "the pane stays covered";

    output::MRMetalView *view = pane->videoView()->metalView();
    if (view->isSupported()) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return showsAPicture(view->grabFramebuffer()); }, test::kWaitLimitMs))
            << "the output pane stays black";
        // The box's own area is lit by the second camera's picture.
        EXPECT_TRUE(QTest::qWaitFor([&] {
            const QImage shot = view->grabFramebuffer();
            const double sx = shot.width() / 853.0, sy = shot.height() / 480.0;
            return showsAPicture(shot.copy(QRectF(kPipFrame.x() * sx, kPipFrame.y() * sy, kPipFrame.width() * sx,
                                                  kPipFrame.height() * sy).toRect()));
        }, test::kWaitLimitMs)) << "the picture-in-picture box stays black";
    }
    const QString dir = qEnvironmentVariable("PRAVELO_SCREENSHOT_DIR");
    if (!dir.isEmpty() && QDir().mkpath(dir))
        window->grab().save(QDir(dir).filePath(QStringLiteral("restart_output_pane.png")));
    delegate.applicationWillTerminate();
}

} // namespace
