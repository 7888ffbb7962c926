// The settings pages that reach the cameras (latency and stream-input quality), over the real
// connected-camera service with two simulated network cameras (tools/camera-sim over TLS with the
// development certificates). Assertions read the JSON each camera received.

#include <QDir>
#include <QLineEdit>
#include <QScrollArea>
#include <QProcess>
#include <QRegularExpression>
#include <QFile>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "camera-sim/ControlServer.h"
#include "support/UsbCameras.h"
#include "devices/QVConnectedService.h"
#include "output/jobs/QVGlobalManger.h"
#include "output/jobs/OutputStudio.h"
#include "platform/AppPaths.h"
#include "platform/SecretStore.h"
#include "platform/UserDefaults.h"
#include "screen/PreviewVideoViewController.h"
#include "output/render/MRMetalView.h"
#include "output/render/VideoRenderingView.h"
#include "shell/SettingDirectorView.h"
#include "shell/SettingLanternView.h"
#include "shell/SettingSliderCell.h"
#include "shell/SettingPullQualityView.h"
#include "storage/DatabaseManager.h"
#include "support/CameraAddress.h"
#include "support/LanCamera.h"
#include "support/LavfiCaptureSource.h"
#include "support/MainWindowFixture.h"
#include "support/NginxRtmpServer.h"
#include "support/TestLivePlatforms.h"
#include "support/ToastRecorder.h"
#include "support/Wait.h"
#include "support/StudioCameraOptions.h"
#include "uikit/L10n.h"
#include "uikit/Localization.h"
#include "uikit/RectSlider.h"
#include "uikit/ToastView.h"

using namespace pravelo;
using namespace pravelo::shell;
using pravelo::devices::EntityPtr;
using pravelo::devices::QVConnectedService;
using pravelo::devices::QVDeviceEntity;
using pravelo::output::QVGlobalManger;
using pravelo::test::settleEvents;
using pravelo::test::settleUntil;
using pravelo::test::waitUntil;

namespace {

// Types `text` into a slider row's value field and finishes with Return.
void typeValue(SettingSliderCell *cell, const QString &text)
{
    // The field takes focus and its old text is selected first, so the typed characters replace
    // the value instead of being added to it. With "3" in the field, typing "45" gives "45" and
    // not "345". Return ends the edit, and callers read the stored value right after it.
    cell->valueLabel()->setFocus();
    cell->valueLabel()->selectAll();
    QTest::keyClicks(cell->valueLabel(), text);
    QTest::keyClick(cell->valueLabel(), Qt::Key_Return);
}

// Messages a camera received with this name, their heads (which carry the values) in order.
QList<QJsonObject> headsNamed(const camsim::ControlServer &camera, const char *name)
{
    // The list has one entry for each message with this name. A message whose "head" is no JSON
    // object adds an empty object, so the size still equals the number of messages received.
    QList<QJsonObject> heads;
    for (const QJsonObject &message : camera.receivedNamed(QString::fromLatin1(name)))
        heads << message.value(QStringLiteral("head")).toObject();
    return heads;
}

// Gives each test its own encrypted database, settings store and studio, and tears the service
// down before the rest. A test calls makeService(), or builds the service with its own options,
// before it connects a camera. The simulated cameras belong to the fixture, so the raw pointers
// from connectCamera() hold until the fixture goes.
class CameraSettingPagesTest : public pravelo::test::MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        // A fixed language keeps the texts the pages show independent of the language of the
        // machine that runs the test.
        uikit::Localization::shared().setCurrentLanguage(QStringLiteral("en"));
        // ASSERT leaves SetUp at once, so the database is not configured in a folder that could
        // not be made.
        ASSERT_TRUE(dbDir.isValid());
        // The callback hands over the database key.
        // DirectorCardsShowTheirOwnCameraAndStoreItsSwitchAndTime gives the same key to the
        // sqlcipher tool, so the two strings must be changed together.
        database.configure(dbDir.path().toStdString(),
                                            [] { return std::optional<std::string>("pages-test-key"); });
        // The studio works on `store`, which is why tests can change a setting through a page and
        // then read the raw key from `store`.
        settings = std::make_unique<pravelo::output::OutputStudio>(pravelo::output::OutputStudio::Parts{store, pravelo::devices::StudioSettings::deliveredPresets(), {}});
    }

    void TearDown() override
    {
        // The service goes first, while the simulated cameras, the settings and the database it
        // was built on still exist.
        service.reset();
        // A null receiver means deferred deletions of every object in this thread. Deleting one
        // object may schedule the deletion of another, so several passes are made before the
        // window is taken down.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        MainWindowFixture::TearDown();
    }

    // Not part of SetUp, because the USB test builds its service with options of its own. Call it
    // before connectCamera(), which uses `service` without a check.
    void makeService()
    {
        service = std::make_unique<QVConnectedService>(database, pravelo::test::studioCameraOptions(settings->settings(), &secrets, &store));
        // Event type 0 stands for all types: whatever the service has posted to itself while being
        // built is delivered now, before the test goes on.
        QCoreApplication::sendPostedEvents(service.get(), 0);
    }

    // A network camera at `address`, connected through the service and listed. Without a colour
    // its stream requests are refused (no stream is pushed); with one it streams a plain picture
    // of that colour.
    camsim::ControlServer *connectCamera(const QString &address, const QString &tag, const QString &colour = {})
    {
        // The tag completes the camera's name: "A" gives "Tovan Cam A", the name the director test
        // later looks for in the database.
        test::LanCamera camera = test::startLanCamera(address, QStringLiteral("Tovan Cam ") + tag, folder.path());
        // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and this
        // method returns a pointer.
        EXPECT_TRUE(camera.error.isEmpty()) << camera.error.toStdString();
        // The refusal has to be in place before the connection is made, since connecting already
        // brings a stream request.
        if (colour.isEmpty())
            camera.control->behaviour().replyScript.insert(QStringLiteral("set_stream_resolution"),
                                                           camsim::ReplyMode::Refuse);
        camera.control->setPushColour(colour);
        // Waits for the count to grow past its old value, so the method works for a second camera
        // too: with one connected, `before` is 1 and the wait ends at 2.
        const std::size_t before = service->connectedDevices().size();
        service->connectDevice(test::lanEntryOf(camera), QVDeviceEntity::Network);
        EXPECT_TRUE(settleUntil([&] { return service->connectedDevices().size() > before; }))
            << camera.name.toStdString();
        // The start-up's own requests are done once the stream request came.
        camsim::ControlServer *raw = camera.control.get();
        EXPECT_TRUE(settleUntil([raw] { return !raw->receivedNamed(QStringLiteral("set_stream_resolution")).isEmpty(); }));
        // Drops what the start-up sent, so the counts in the tests cover only messages caused by
        // the test's own clicks.
        raw->clearReceived();
        // Ownership moves to the fixture, but the server object itself stays where it is. `raw`
        // therefore stays valid even when the vector grows.
        cameras.push_back(std::move(camera.control));
        return raw;
    }

    // QTemporaryDir replaces the X's with random characters and removes the folder at the end, so
    // each test starts without a database file.
    QTemporaryDir dbDir{platform::AppPaths::dataDir() + QStringLiteral("/pages-XXXXXX")};
    storage::DatabaseManager database;
    // Must stay declared before `store`, whose initializer asks this folder for the path of its
    // file. The simulated network cameras are given the same folder.
    QTemporaryDir folder;
    platform::UserDefaults store{folder.filePath(QStringLiteral("settings.ini"))};
    platform::SecretStore secrets;
    std::unique_ptr<pravelo::output::OutputStudio> settings;
    // What the pages ask before a change: this studio's own jobs.
    const RunningJobs &runningJobs()
    {
        // The two functions look up the jobs when they are called, so a page built before a
        // recording starts still gets the present state. They are kept in a member because the
        // method returns a reference.
        running_ = RunningJobs{[this] { return settings->jobs().recording(); }, [this] { return settings->jobs().living(); }};
        return running_;
    }
    RunningJobs running_;
    std::vector<std::unique_ptr<camsim::ControlServer>> cameras;
    // Declared last, so it is also destroyed first if a test ends without TearDown having reset
    // it.
    std::unique_ptr<QVConnectedService> service;
};

} // namespace

// Checks the latency page in three states: without a camera, with two network cameras, and with a
// stored level that belongs to no row. The page is built anew for each state, because the chosen
// row is to come from the settings and not from an earlier click.
TEST_F(CameraSettingPagesTest, LatencyRowsStoreTheLevelAndTellEveryNetworkCamera)
{
    makeService();
    {
        // Fresh settings: high is chosen. No camera: a click only stores.
        SettingLanternView page(settings->settings(), service.get());
        // The checks below index the rows, so a wrong count has to end the test here.
        ASSERT_EQ(page.rows().size(), 3);
        EXPECT_EQ(page.selecetedCell(), page.rows().at(0));
        EXPECT_TRUE(page.rows().at(0)->selected());
        page.rows().at(1)->click();
        // Rows count from 0 and levels from 1: row 1 stores 2, and row 2 further down stores 3.
        EXPECT_EQ(store.intValue(QStringLiteral("pullLantern")), 2);
    }
    camsim::ControlServer *a = connectCamera(pravelo::test::cameraAddress(0), QStringLiteral("A"));
    camsim::ControlServer *b = connectCamera(pravelo::test::cameraAddress(1), QStringLiteral("B"));

    SettingLanternView page(settings->settings(), service.get());
    // The first page is already destroyed, so its choice can only have come back through the
    // stored level 2, which is row 1.
    EXPECT_EQ(page.selecetedCell(), page.rows().at(1));
    page.rows().at(2)->click();
    EXPECT_EQ(store.intValue(QStringLiteral("pullLantern")), 3);
    EXPECT_EQ(page.selecetedCell(), page.rows().at(2));
    EXPECT_FALSE(page.rows().at(1)->selected());
    EXPECT_TRUE(page.rows().at(2)->selected());
    for (camsim::ControlServer *camera : {a, b}) {
        // The message crosses a real network connection, so it arrives some time after the click
        // and has to be waited for.
        ASSERT_TRUE(settleUntil([camera] { return !camera->receivedNamed(QStringLiteral("set_video_source_latency")).isEmpty(); }));
        const QList<QJsonObject> sent = headsNamed(*camera, "set_video_source_latency");
        // One click gives one message per camera. The ASSERT also protects first(), which must not
        // be called on an empty list.
        ASSERT_EQ(sent.size(), 1);
        const QJsonObject head = sent.first();
        // The level has to be a JSON number. The type is checked on its own because isDouble() is
        // true for any JSON number, whole ones included, and false for a string such as "3".
        EXPECT_TRUE(head.value(QStringLiteral("level")).isDouble());
        EXPECT_EQ(head.value(QStringLiteral("level")).toInt(), 3);
        EXPECT_EQ(head.value(QStringLiteral("msgValue")).toInt(), 12011);
        EXPECT_EQ(head.value(QStringLiteral("type")).toInt(), 2);
    }
    // The chosen row again: still chosen, sent again.
    page.rows().at(2)->click();
    EXPECT_TRUE(page.rows().at(2)->selected());
    // The received messages were not cleared after the first click, so two means one message for
    // each click.
    for (camsim::ControlServer *camera : {a, b})
        EXPECT_TRUE(settleUntil([camera] { return camera->receivedNamed(QStringLiteral("set_video_source_latency")).size() == 2; }));

    // A stored level outside 1 to 3 shows no row chosen.
    settings->settings().setPullLantern(7);
    // A page marks its row when it is built, so the odd level needs a new page to show its effect.
    SettingLanternView odd(settings->settings(), service.get());
    EXPECT_EQ(odd.selecetedCell(), nullptr);
    for (SettingLanternCell *row : odd.rows())
        EXPECT_FALSE(row->selected());
}

// Follows a quality click through all it causes: the stored value, the marked row, one
// announcement from the service, and on each camera a latency message followed by a stream
// request. Both rounds click the same row, which shows that an unchanged choice is carried out
// again.
TEST_F(CameraSettingPagesTest, QualityRowsRestartEveryCameraAndAnnounceOnce)
{
    makeService();
    // The spy is there before the cameras connect. The exact counts below therefore also show that
    // connecting two cameras announces nothing.
    QSignalSpy announced(service.get(), &QVConnectedService::connectedServiceResolutionChangedNotification);
    camsim::ControlServer *a = connectCamera(pravelo::test::cameraAddress(0), QStringLiteral("A"));
    camsim::ControlServer *b = connectCamera(pravelo::test::cameraAddress(1), QStringLiteral("B"));

    SettingPullQualityView page(settings->settings(), service.get(), runningJobs());
    ASSERT_EQ(page.rows().size(), 4);
    // Here the row number is the stored value itself: row 1 is quality 1 and row 2 stores 2. The
    // latency page differs, as its levels start at 1.
    EXPECT_EQ(page.selecetedCell(), page.rows().at(1)) << "720p on fresh settings";
    EXPECT_EQ(page.rows().at(0)->detailLabel()->text(),
              uikit::L10n::mediaVideo.text() + QStringLiteral(":8.0Mbps\n") + uikit::L10n::baseAudio.text()
                  + QStringLiteral(":128kbps"));
    EXPECT_EQ(page.rows().at(3)->titleLable()->text(), QStringLiteral("360p"));

    const auto streamRequests = [](camsim::ControlServer *camera) { return headsNamed(*camera, "set_stream_resolution"); };
    for (int round = 0; round < 2; ++round) { // the chosen row again repeats all of it
        // Adds the round to failure messages, since both rounds run the same checks.
        SCOPED_TRACE(round);
        page.rows().at(2)->click();
        EXPECT_EQ(store.intValue(QStringLiteral("pullQuality")), 2);
        EXPECT_EQ(settings->settings().pullQuality(), 2u);
        EXPECT_EQ(page.selecetedCell(), page.rows().at(2));
        EXPECT_TRUE(page.rows().at(2)->selected());
        EXPECT_FALSE(page.rows().at(1)->selected());
        // Read right after the click with no wait, so the announcement has to be made during the
        // click. It comes once for the service and not once per camera: 1 after the first round, 2
        // after the second, with two cameras connected.
        EXPECT_EQ(announced.count(), round + 1);
        for (camsim::ControlServer *camera : {a, b}) {
            // Exactly one request is right in both rounds, because each camera's messages are
            // cleared at the end of its checks.
            ASSERT_TRUE(settleUntil([&] { return streamRequests(camera).size() == 1; }));
            // Latency first, then the stream at the 480p preset to the studio's pull address.
            const QList<QJsonObject> received = camera->received();
            QStringList names;
            for (const QJsonObject &message : received)
                names << message.value(QStringLiteral("head")).toObject().value(QStringLiteral("msg")).toString();
            // Keeps the two restart messages in the order they arrived and ignores whatever else
            // the camera was sent in between. The anchors make the names match as a whole.
            const QStringList restart = names.filter(QRegularExpression(QStringLiteral("^set_(video_source_latency|stream_resolution)$")));
            EXPECT_EQ(restart, (QStringList{"set_video_source_latency", "set_stream_resolution"}));
            const QJsonObject request = streamRequests(camera).first();
            // Row 2 is the 480p preset, which asks for 864 x 486 pixels.
            EXPECT_EQ(request.value(QStringLiteral("videoWidth")).toInt(), 864);
            EXPECT_EQ(request.value(QStringLiteral("videoHeight")).toInt(), 486);
            EXPECT_TRUE(request.value(QStringLiteral("ristUrl")).toString().startsWith(QStringLiteral("rist://")));
            // Without this the second round would find the first round's request at once and take
            // it for its own.
            camera->clearReceived();
        }
    }
}

// Shows how a USB camera differs from a network one: a latency change leaves its capture alone,
// while a quality change opens the capture again. The number of openings and the output size at
// each of them are the evidence.
TEST_F(CameraSettingPagesTest, AUsbCameraIsLeftOutOfLatencyAndReopensAtTheChosenQuality)
{
    // A plugged-in camera (its vendor HID side played by the camera peer) whose picture input is
    // FFmpeg's generated source; each opening notes the size the capture asks of the camera.
    pravelo::test::UsbCameras usb;
    camsim::Tk5UsbCamera *peer = usb.plug(pravelo::test::RowModels::tk5Profile());
    ASSERT_TRUE(peer);
    const QString name = QString::fromUtf8(peer->profile().name);
    std::vector<QSize> opened;
    // Built by hand instead of with makeService(), because the simulated USB manager, the
    // discovery and the picture source have to be put in before the service exists.
    QVConnectedService::Options options;
    options.ntpPort = 0;
    options.usbManager = &usb.manager();
    options.discover = &usb.discover();
    options.entityEnvironment.settings = &settings->settings();
    // A short delay, so that the waits for an opening below end soon.
    options.entityEnvironment.usbCaptureDelay = std::chrono::milliseconds(10);
    // Called for each opening of the capture. It notes the output size the settings hold at that
    // moment and returns a generated picture and tone. The picture is always 320 x 180, so the
    // tests look at the noted size and not at the frames.
    options.entityEnvironment.usbSource = [&](const devices::QVHidDevice *, const QString &) -> std::optional<media::CaptureSource> {
        opened.push_back(settings->settings().outputSize());
        return lavfi("testsrc2=size=320x180:rate=30,realtime", "sine=frequency=1000:sample_rate=44100,arealtime");
    };
    service = std::make_unique<QVConnectedService>(database, options);
    QCoreApplication::sendPostedEvents(service.get(), 0);
    QSignalSpy announced(service.get(), &QVConnectedService::connectedServiceResolutionChangedNotification);
    service->connectDevice(usb.entry(name), QVDeviceEntity::Usb);
    // The camera is listed as soon as connectDevice() returns, but its capture opens later, after
    // the delay. That is why only the opening is waited for.
    ASSERT_EQ(service->connectedDevices().size(), 1u);
    ASSERT_TRUE(settleUntil([&] { return opened.size() == 1; }));
    EXPECT_EQ(opened.front(), QSize(1280, 720)) << "720p on fresh settings";

    // The preview pane, zoomed in.
    screen::ScreenServices services;
    services.cameras = service.get();
    services.settings = &settings->settings();
    auto *preview = new screen::PreviewVideoViewController(services, main->centralWidget());
    preview->transitionBar()->setSliderValue(2.0);
    // Makes sure the zoom really is at 2.0. If it had stayed at 1.0, the check for 1.0 at the end
    // would prove nothing.
    ASSERT_DOUBLE_EQ(preview->transitionBar()->slider()->doubleValue(), 2.0);

    // Latency: stored; a camera without a control connection is not asked (and nothing breaks).
    SettingLanternView latency(settings->settings(), service.get());
    latency.rows().at(2)->click();
    EXPECT_EQ(store.intValue(QStringLiteral("pullLantern")), 3);
    EXPECT_EQ(opened.size(), 1u) << "the latency does not restart a USB camera";

    // Quality 480p: the capture opens again at the preset's size, the change is announced once
    // and the preview is back at 1.0x.
    SettingPullQualityView page(settings->settings(), service.get(), runningJobs());
    page.rows().at(2)->click();
    EXPECT_EQ(store.intValue(QStringLiteral("pullQuality")), 2);
    EXPECT_EQ(announced.count(), 1);
    // The second opening comes from the quality change and is waited for, as the first was. ASSERT
    // stops the test before the size is read if it never comes.
    ASSERT_TRUE(settleUntil([&] { return opened.size() == 2; }));
    EXPECT_EQ(opened.back(), QSize(864, 486));
    EXPECT_DOUBLE_EQ(preview->transitionBar()->slider()->doubleValue(), 1.0);
    // Deleted here while the service and settings it was given still exist. Its parent widget
    // belongs to the window, which is taken down only after TearDown has reset the service.
    delete preview;
}

// Runs the same refusal check under two jobs, a local recording and a live stream. A refused click
// must leave the marked row, the stored quality and the announcement count as they were, and show
// a toast.
TEST_F(CameraSettingPagesTest, QualityIsRefusedWhileLiveOrRecordingAndNothingMoves)
{
    makeService();
    QSignalSpy announced(service.get(), &QVConnectedService::connectedServiceResolutionChangedNotification);
    camsim::ControlServer *a = connectCamera(pravelo::test::cameraAddress(0), QStringLiteral("A"));
    QTemporaryDir recordings;
    settings->settings().setRecordPath(recordings.path());
    settings->settings().setRecordLocalQuality(3);
    settings->settings().setLiveQuality(3);
    pravelo::test::NginxRtmpServer server;
    // start() runs only when nginx is available. The result is kept and not asserted, so the
    // recording half can run without the server.
    const bool nginx = pravelo::test::NginxRtmpServer::available() && server.start();
    test::TestLivePlatforms platforms(settings->jobs());
    platforms.addAccount(server.url("quality"));

    // One way of being busy. `start` returns whether the job is really running, and `stop` ends
    // it, so the loop below can treat both alike.
    struct Job {
        const char *what;
        bool needsServer;
        std::function<bool()> start;
        std::function<void()> stop;
    };
    const Job jobs[] = {
        {"recording", false,
         [&] {
             settings->jobs().startRecording();
             return settings->jobs().recording();
         },
         [&] { settings->jobs().stopLocalRecording(); }},
        {"live on an RTMP server", true,
         [&] {
             // Empty until the callback has answered, which keeps "no answer yet" apart from
             // "answered no". The wait needs that difference, since a plain false would look the
             // same in both cases.
             std::optional<bool> started;
             settings->jobs().startLiving([&](bool ok) { started = ok; });
             return settleUntil([&] { return started.has_value(); }) && *started && settings->jobs().living();
         },
         [&] { settings->jobs().stopLiving(); }},
    };
    for (const Job &job : jobs) {
        SCOPED_TRACE(job.what);
        // Counts as a failure and not as a skipped check, but `continue` still lets any other job
        // in the list run.
        if (job.needsServer && !nginx) {
            ADD_FAILURE() << "nginx with the RTMP module is not available";
            continue;
        }
        // A new recorder for each job, so the toast found below belongs to this job's clicks.
        test::ToastRecorder toasts;
        ASSERT_TRUE(job.start());
        SettingPullQualityView page(settings->settings(), service.get(), runningJobs());
        page.setParent(main->centralWidget());
        page.show();
        // Row 1 is the fresh 720p choice. Clicking it shows that the refusal also covers a click
        // that would not change the value.
        for (int row : {0, 1}) { // another row, and the chosen one
            SCOPED_TRACE(row);
            page.rows().at(row)->click();
            settleEvents();
            EXPECT_EQ(page.selecetedCell(), page.rows().at(1));
            // Checks all four rows, so a second marked row is noticed even when selecetedCell()
            // gives the right one.
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(page.rows().at(i)->selected(), i == 1) << i;
        }
        EXPECT_EQ(store.intValue(QStringLiteral("pullQuality")), 1);
        EXPECT_EQ(settings->settings().pullQuality(), 1u);
        EXPECT_EQ(announced.count(), 0);
        EXPECT_TRUE(toasts.messages.contains(uikit::L10n::streamInputChangeTip.text()))
            << toasts.messages.join(QLatin1Char('|')).toStdString();
        // Ended before the next pass, so that each job is the only reason for the refusal it is
        // checked for.
        job.stop();
        // The page lives on the stack, so it leaves its parent before its scope ends.
        page.setParent(nullptr);
    }

    // The cameras heard nothing: a latency sent afterwards is the first thing they receive.
    SettingLanternView latency(settings->settings(), service.get());
    latency.rows().at(0)->click();
    ASSERT_TRUE(settleUntil([a] { return !a->receivedNamed(QStringLiteral("set_video_source_latency")).isEmpty(); }));
    EXPECT_TRUE(a->receivedNamed(QStringLiteral("set_stream_resolution")).isEmpty());
}

// The page has two views, one for a single time shared by all cameras and one with a card per
// camera. The test switches between them, reopens the page to see the stored choice return, and
// then types values into the shared time.
TEST_F(CameraSettingPagesTest, DirectorModeButtonsAndTheUnifiedTime)
{
    makeService();
    {
        SettingDirectorView page(settings->settings(), service.get(), main->centralWidget());
        page.show();
        settleEvents();
        EXPECT_EQ(page.selectedBtn(), page.unifiedBtn()) << "nothing stored: unified";
        EXPECT_TRUE(page.unifiedBtn()->isSelected);
        EXPECT_FALSE(page.singleView()->isVisible());
        // The default of -1 tells a stored 0 from a missing key, so this shows that opening the
        // page has already written the value.
        EXPECT_EQ(store.intValue(QStringLiteral("directorUnify"), -1), 0);

        page.singleBtn()->click();
        EXPECT_EQ(store.intValue(QStringLiteral("directorUnify")), 1);
        // isVisible() is true only when the parents are shown as well, which is why the page is
        // shown before these checks.
        EXPECT_TRUE(page.singleView()->isVisible());
        EXPECT_FALSE(page.unifiedView()->isVisible());
        EXPECT_TRUE(page.cards().isEmpty()) << "no camera, no card";
        page.singleBtn()->click(); // the selected one again keeps it
        EXPECT_TRUE(page.singleBtn()->isSelected);
        EXPECT_FALSE(page.unifiedBtn()->isSelected);
        EXPECT_EQ(store.intValue(QStringLiteral("directorUnify")), 1);
    }
    {
        SettingDirectorView page(settings->settings(), service.get(), main->centralWidget());
        page.show();
        settleEvents();
        EXPECT_EQ(page.selectedBtn(), page.singleBtn()) << "a stored 1 opens per camera";
        page.unifiedBtn()->click();
        EXPECT_EQ(store.intValue(QStringLiteral("directorUnify")), 0);
        EXPECT_TRUE(page.unifiedView()->isVisible());

        // What is typed and what has to be stored. 1000 is cut to 600, text without a number gives
        // 3, and 45 is kept. Since "abc" follows 1000, the 3 also shows that a bad entry does not
        // keep the earlier 600.
        struct Typed {
            const char *text;
            int stored;
        };
        for (const Typed &typed : {Typed{"1000", 600}, Typed{"abc", 3}, Typed{"45", 45}}) {
            typeValue(page.unifiedTime(), QString::fromLatin1(typed.text));
            EXPECT_EQ(store.intValue(QStringLiteral("directorTime")), typed.stored) << typed.text;
        }
    }
}

// Goes from the pictures on the cards to the camera objects and on to the database file. It needs
// real streams, so both cameras get a colour, and a different one each so that swapped cards would
// be noticed.
TEST_F(CameraSettingPagesTest, DirectorCardsShowTheirOwnCameraAndStoreItsSwitchAndTime)
{
    makeService();
    connectCamera(pravelo::test::cameraAddress(0), QStringLiteral("A"), QStringLiteral("red"));
    connectCamera(pravelo::test::cameraAddress(1), QStringLiteral("B"), QStringLiteral("blue"));
    // Set before the page is built, so that it opens in the per-camera mode, where the cards are.
    settings->settings().setDirectorUnify(1);
    // On the heap, because the test deletes the page itself at the end while the cameras are still
    // streaming.
    auto *page = new SettingDirectorView(settings->settings(), service.get(), main->centralWidget());
    page->setGeometry(0, 0, 552, 564);
    page->show();
    ASSERT_EQ(page->cards().size(), 2);

    // Each card's video view gets its camera's pictures at 160 x 90; where OpenGL draws (the
    // Xvfb run) each card shows its own camera's colour.
    const auto thumbnail = [&](int card) { return page->cards().at(card).thumbnail; };
    EXPECT_TRUE(settleUntil([&] { return thumbnail(0)->renderedFrames() > 0 && thumbnail(1)->renderedFrames() > 0; }))
        << "the cameras' pictures never reached the cards";
    for (int card : {0, 1})
        EXPECT_EQ(thumbnail(card)->lastFrameSize(), QSize(160, 90)) << card;
    // False where there is no drawing view or OpenGL is not supported. Only the colour checks are
    // left out then; the frame counts and sizes above are checked either way.
    const auto drawn = [&](int card) {
        output::MRMetalView *metal = thumbnail(card)->metalView();
        return metal && metal->isSupported();
    };
    if (drawn(0) && drawn(1)) {
        // Kept outside the lambda, so the last snapshot is still there for the size check after
        // the wait.
        QImage shown[2];
        const auto centre = [&](int card) {
            shown[card] = thumbnail(card)->metalView()->snapshot();
            // A missing snapshot gives an invalid colour, which neither test below accepts, so the
            // wait goes on.
            return shown[card].isNull() ? QColor() : shown[card].pixelColor(shown[card].width() / 2, shown[card].height() / 2);
        };
        // Waited for, not taken from the first pictures: a camera peer of another test program on
        // this machine may push into the same port for a moment.
        const auto red = [](QColor c) { return c.isValid() && c.red() > 200 && c.blue() < 60; };
        // Ranges and not exact values, because coded video does not bring a colour back unchanged.
        // A blue of 240 with a red of 15 passes, for example.
        const auto blue = [](QColor c) { return c.isValid() && c.blue() > 200 && c.red() < 60; };
        EXPECT_TRUE(settleUntil([&] { return red(centre(0)) && blue(centre(1)); }, std::chrono::seconds(240)))
            << centre(0).name().toStdString() << " " << centre(1).name().toStdString();
        EXPECT_EQ(shown[0].size(), QSize(160, 90));
    }
    // A picture of the page is saved only when the environment variable names a folder; otherwise
    // nothing is written.
    if (const QString out = qEnvironmentVariable("PRAVELO_SCREENSHOT_DIR"); !out.isEmpty()) {
        QTest::qWait(200);
        page->grab().save(out + QStringLiteral("/director-cards.png"));
    }

    // The card's time row keeps its value and range at 10 points, its title at 12.
    SettingSliderCell *time = page->cards().at(0).time;
    EXPECT_EQ(time->titleLable()->font().pixelSize(), 12);
    // The three parts are cast to QWidget because an initializer list in a for loop needs one
    // common type.
    for (const QWidget *part : {static_cast<QWidget *>(time->valueLabel()), static_cast<QWidget *>(time->minLabel()),
                                static_cast<QWidget *>(time->maxLabel())})
        EXPECT_EQ(part->font().pixelSize(), 10);

    // A click switches camera A out of the rotation: border, camera and its stored row.
    const EntityPtr cameraA = service->connectedDevices().at(0);
    uikit::CustomButton *cardA = page->cards().at(0).card;
    EXPECT_TRUE(cardA->isSelected);
    EXPECT_EQ(cardA->selectedBorderColor.name(), QStringLiteral("#3babf5"));
    EXPECT_EQ(cardA->defaultBorderColor.name(), QStringLiteral("#31446a"));
    cardA->click();
    EXPECT_FALSE(cardA->isSelected);
    EXPECT_FALSE(cameraA->directorOpen());
    typeValue(page->cards().at(0).time, QStringLiteral("45"));
    EXPECT_EQ(cameraA->directorTime(), 45);
    // Camera B has no saved row (forgotten from the table): its changes stay in memory.
    const EntityPtr cameraB = service->connectedDevices().at(1);
    // Takes the camera out of the table while it stays connected. Its card and its object go on
    // working, so the changes below have an object to reach but no row to be written to.
    service->removeDevice(*cameraB);
    page->cards().at(1).card->click();
    typeValue(page->cards().at(1).time, QStringLiteral("50"));
    EXPECT_FALSE(cameraB->directorOpen());
    EXPECT_EQ(cameraB->directorTime(), 50);

    // The sqlcipher tool reads the camera's stored row.
    QProcess tool;
    // A separate program opens the file, so the check covers what was really written to disk and
    // not what this process holds in memory.
    tool.start(QStringLiteral("sqlcipher"), {dbDir.filePath(QStringLiteral("Pravelo.sqlite"))});
    ASSERT_TRUE(tool.waitForStarted());
    // The key has to be given before the first read, and the page size has to fit the one the file
    // was written with, or the tool cannot read the table.
    tool.write("PRAGMA key = 'pages-test-key';\nPRAGMA cipher_page_size = 4096;\n"
               "SELECT device_name, director_open, director_time FROM device_table ORDER BY device_name;\n");
    // End of input is what makes the tool finish; without it the wait below would run into its
    // limit.
    tool.closeWriteChannel();
    ASSERT_TRUE(tool.waitForFinished(pravelo::test::kWaitLimitMs));
    const QString rows = QString::fromUtf8(tool.readAllStandardOutput());
    // The tool separates columns with a bar: the name, then 0 for switched out of the rotation,
    // then the 45 typed above.
    EXPECT_TRUE(rows.contains(QStringLiteral("Tovan Cam A|0|45"))) << rows.toStdString();
    EXPECT_FALSE(rows.contains(QStringLiteral("Tovan Cam B"))) << rows.toStdString();

    // The page goes while frames still come: none reaches its views.
    delete page;
    // Leaves time for more frames to arrive after the page is gone, so that a frame still sent to
    // a deleted view would show up within this test.
    QTest::qWait(300);
    settleEvents();
}
