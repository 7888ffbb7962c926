// Adding a live target: the RTMP editor storing into the real settings and secret store, handing
// an address to tools/camera-sim over the real control connection, refusing bad input; and the
// streaming-service list opening the editor or a sign-in. With PRAVELO_SCREENSHOT_DIR set the
// list and the editor are saved there for review.

#include "camera-sim/ControlServer.h"
#include "devices/QVTcpDevice.h"
#include "live/LivePlatformListSearchView.h"
#include "live/LivePlatformRtmpEditView.h"
#include "live/LivePlatformStore.h"
#include "live/LivePlatformsManager.h"
#include "platform/SecretStore.h"
#include "platform/UserDefaults.h"
#include "support/CameraAddress.h"
#include "support/MainWindowFixture.h"
#include "support/RecordingLiveDialogs.h"
#include "support/TestPaths.h"
#include "uikit/AlertView.h"
#include "uikit/CustomButton.h"
#include "uikit/L10n.h"
#include "uikit/Localization.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QLineEdit>
#include <QScreen>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>

#include <map>

using namespace pravelo::live;
using pravelo::test::RecordingLiveDialogs;
using namespace std::chrono_literals;
using pravelo::uikit::AlertView;
using pravelo::test::devCertPath;

namespace {

using pravelo::test::kWaitLimitMs;

// Waits with the event loop running: the camera's answers and the dialogs' steps come through it.
template <class Predicate>
bool waitFor(Predicate &&predicate)
{
    // Gives up after kWaitLimitMs and returns false, so callers wrap it in ASSERT_TRUE or
    // EXPECT_TRUE; an ignored result would let a test run on with the condition unmet.
    return QTest::qWaitFor(predicate, kWaitLimitMs);
}

// Builds a service with a key link and two servers. The addresses differ on purpose: "Main" has no
// trailing slash and "Backup" ends in one, so the tests cover both ways of joining a key:
// ".../live" plus "k" needs a slash put in, ".../app/" does not.
LivePlatformListInfo serviceWithServers(const QString &name)
{
    LivePlatformListInfo s;
    s.name = name;
    s.stream_key_link = QStringLiteral("https://example.com/key");
    // The list does not exist until emplace() creates it; the push_back through -> below needs it
    // there.
    s.servers.emplace();
    for (auto [n, u] : {std::pair{"Main", "rtmp://127.0.0.1:1935/live"}, std::pair{"Backup", "rtmp://10.0.0.2/app/"}}) {
        LivePlatformListInfo server;
        server.name = QString(n);
        server.url = QString(u);
        s.servers->push_back(server);
    }
    return s;
}

// Shared ground for the editor and list tests: a real store and manager over a temporary settings
// file, with dialogs that record toasts and alerts instead of showing them. The camera and service
// list fixtures further down build on it.
class AddTargetTest : public pravelo::test::MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        manager.setUp();
        // The camera provider is static, so it outlives views and tests; each test begins with
        // none set.
        LivePlatformRtmpEditView::setCurrentCamera({});
    }
    void TearDown() override
    {
        // A test's provider captures the fixture or its locals, so it is dropped before they can
        // be called again after their end.
        LivePlatformRtmpEditView::setCurrentCamera({});
        // Dialogs that have closed and been deleted read as null here; the rest are dismissed
        // before the base fixture is torn down.
        for (const QPointer<AlertView> &alert : alerts)
            if (alert)
                alert->dismiss();
        MainWindowFixture::TearDown();
    }

    // Opens the editor inside a shown dialog, as a user would meet it. With editInfo null it adds
    // a target, otherwise it edits that record; into replaces the fixture's manager. The returned
    // pointer is not the caller's to delete: it goes away with its dialog, so a test that closes
    // the dialog must watch it through a QPointer.
    LivePlatformRtmpEditView *editor(std::optional<LivePlatformListInfo> model, bool deviceLiving = false,
                                     LivePlatformChoseInfoPtr editInfo = {}, LivePlatformsManager *into = nullptr)
    {
        auto *view = new LivePlatformRtmpEditView(into ? *into : manager, deviceLiving);
        view->setDialogs(&dialogs);
        view->platformModel = std::move(model);
        view->editInfo = std::move(editInfo);
        // The model and the record are set before this call, because the fields are filled from
        // them.
        view->loadData();
        auto *alert = new AlertView();
        alert->autoRemove = false;
        alert->show("editor", QString(), view, pravelo::uikit::AlertViewTitleType::closeButtonTitle,
                    pravelo::uikit::AlertViewButtonType::nomal);
        // Kept so that TearDown can dismiss it and tests can reach the newest dialog as
        // alerts.back().
        alerts.append(alert);
        pravelo::test::settleEvents();
        return view;
    }

    // The stored "RTMP" record as a fresh program would read it (settings and secret store).
    LivePlatformChoseInfoPtr stored()
    {
        LivePlatformStore fresh(defaults, secrets);
        return fresh.getDataFormLocalJson("RTMP");
    }

    // The order of these members matters. Each one is built from those above it: the settings file
    // lies in dir, the store refers to defaults and secrets, and the manager holds pointers to the
    // store and the dialogs. Destruction runs in reverse, so nothing outlives what it refers to.
    QTemporaryDir dir;
    pravelo::platform::UserDefaults defaults{dir.path() + "/settings.ini"};
    pravelo::platform::SecretStore secrets{std::chrono::milliseconds(200)};
    LivePlatformStore store{defaults, secrets};
    RecordingLiveDialogs dialogs;
    LivePlatformsManager manager{&store, &dialogs};
    // QPointer, since a dialog may be deleted during a test, for example after a successful save.
    QList<QPointer<AlertView>> alerts;
};

TEST_F(AddTargetTest, CreatingFromAServiceStoresTheTargetWithItsSecretsApart)
{
    LivePlatformRtmpEditView *view = editor(serviceWithServers("Streamhub"));
    ASSERT_FALSE(view->usesServerLayout());
    // With several servers on offer, the first one fills the name and address fields.
    EXPECT_EQ(view->rtmpNameTF()->text(), "Main");
    EXPECT_EQ(view->rtmpURLTF()->text(), "rtmp://127.0.0.1:1935/live");
    ASSERT_TRUE(view->editInfo->userId.has_value()); // its secrets have a key of their own
    view->keyTF()->setText("K-secret");
    // Saving closes the dialog and destroys the view, so view must not be used after the save;
    // this pointer turns null when that happens.
    QPointer<LivePlatformRtmpEditView> alive(view);
    ASSERT_TRUE(view->saveRtmpInfo());
    EXPECT_TRUE(dialogs.toasts.isEmpty());

    ASSERT_EQ(manager.liveInfoCustom->account.size(), 1u);
    // Read back through a new store, so the checks below see what was written and not the
    // manager's own objects.
    const LivePlatformChoseInfoPtr target = stored();
    ASSERT_TRUE(target);
    ASSERT_EQ(target->account.size(), 1u);
    const auto &a = *target->account.front();
    EXPECT_EQ(a.content, "Main");
    EXPECT_EQ(a.serviceUrl, "rtmp://127.0.0.1:1935/live");
    EXPECT_EQ(a.streamKey, "K-secret");
    EXPECT_EQ(a.url, "rtmp://127.0.0.1:1935/live/K-secret");
    EXPECT_EQ(a.name, "Streamhub");
    ASSERT_TRUE(a.platformModel.has_value());
    EXPECT_EQ(a.platformModel->servers->size(), 2u);
    // The record read back above does hold the key, so together the two checks show that it came
    // from the secret store and not from the settings text.
    EXPECT_FALSE(defaults.value("RTMP").toString().contains("K-secret"));
    // The dialog closes.
    EXPECT_TRUE(waitFor([&] { return alive.isNull(); }));
}

TEST_F(AddTargetTest, EditingChangesTheSameRecordInPlace)
{
    LivePlatformRtmpEditView *first = editor(serviceWithServers("Streamhub"));
    first->keyTF()->setText("one");
    ASSERT_TRUE(first->saveRtmpInfo());
    // Holds the record itself, not a copy, so that its identity can be compared after the edit.
    const LivePlatformChoseInfoPtr record = manager.liveInfoCustom->account.front();

    // Handing the record over as editInfo is what puts the editor into edit mode and brings back
    // the key "one".
    LivePlatformRtmpEditView *view = editor(record->platformModel, false, record);
    EXPECT_TRUE(view->edit);
    EXPECT_EQ(view->keyTF()->text(), "one");
    view->rtmpNameTF()->setText("Renamed");
    view->rtmpURLTF()->setText("rtmp://10.0.0.9/app/");
    view->keyTF()->setText("");
    ASSERT_TRUE(view->saveRtmpInfo());
    ASSERT_EQ(manager.liveInfoCustom->account.size(), 1u);
    // Compares pointers: the edit must change the existing object, since a replacement with equal
    // contents would leave other holders with the old one.
    EXPECT_EQ(manager.liveInfoCustom->account.front(), record);
    const LivePlatformChoseInfoPtr target = stored();
    ASSERT_EQ(target->account.size(), 1u);
    EXPECT_EQ(target->account.front()->content, "Renamed");
    EXPECT_EQ(target->account.front()->url, "rtmp://10.0.0.9/app/"); // address ending in "/" with no key
}

TEST_F(AddTargetTest, BadInputIsRefusedAndNothingIsStored)
{
    struct Case {
        const char *name, *server, *key, *toast;
    };
    // The first row has a good address but no name; the others have a name and an address that is
    // not an RTMP one, or is empty. The last column is a text key, translated when compared, so
    // the test does not depend on the language.
    const Case cases[] = {
        {"", "rtmp://h/live", "k", "addRtmpNameLsNull"},
        {"n", "file:///etc/passwd", "", "addRtmpUrlInvalid"},
        {"n", "http://h/live", "k", "addRtmpUrlInvalid"},
        {"n", "pipe:1", "", "addRtmpUrlInvalid"},
        {"n", "", "k", "addRtmpUrlInvalid"},
    };
    // An entry of type "RTMP" with no servers stands for a target the user types in by hand.
    LivePlatformListInfo custom;
    custom.type = QStringLiteral("RTMP");
    custom.name = QStringLiteral("Custom");
    for (const Case &c : cases) {
        // The recorder is shared by all rows; without clearing it, the exact comparison below
        // would also see the toasts of earlier rows.
        dialogs.toasts.clear();
        LivePlatformRtmpEditView *view = editor(custom);
        EXPECT_TRUE(view->rtmpNameTF()->text().isEmpty()); // the custom entry has no server
        view->rtmpNameTF()->setText(c.name);
        view->rtmpURLTF()->setText(c.server);
        view->keyTF()->setText(c.key);
        EXPECT_FALSE(view->saveRtmpInfo()) << c.server;
        EXPECT_EQ(dialogs.toasts, QStringList{pravelo::uikit::localized(c.toast)}) << c.server;
    }
    // Checked in memory and in the settings, because a refused input could leave a trace in either
    // one.
    EXPECT_TRUE(manager.liveInfoCustom->account.empty());
    EXPECT_FALSE(defaults.contains("RTMP"));
}

TEST_F(AddTargetTest, AFailedSaveKeepsTheDialogAndTheOldTargets)
{
    // Settings under a plain file cannot be written.
    QFile blocker(dir.path() + "/blocker");
    // Opening for writing creates the file; with a file of that name in place, no folder "blocker"
    // can be made for settings.ini.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    pravelo::platform::UserDefaults unwritable(dir.path() + "/blocker/settings.ini");
    LivePlatformStore failing(unwritable, secrets);
    LivePlatformsManager failingManager(&failing, &dialogs);
    failingManager.setUp();
    auto existing = LivePlatformChoseInfo::makeCustomTarget();
    existing->content = "Old";
    existing->serviceUrl = QStringLiteral("rtmp://h/live");
    // Put straight into memory, since this manager's store could not save it.
    failingManager.liveInfoCustom->account.push_back(existing);

    // The null pointer runs the path that adds a target, the existing record the one that edits
    // it; both have to be undone when the save fails.
    for (LivePlatformChoseInfoPtr editInfo : {LivePlatformChoseInfoPtr(), existing}) {
        dialogs.toasts.clear();
        LivePlatformRtmpEditView *view = editor(serviceWithServers("S"), false, editInfo, &failingManager);
        view->rtmpNameTF()->setText("New");
        view->keyTF()->setText("k");
        EXPECT_FALSE(view->saveRtmpInfo());
        EXPECT_EQ(dialogs.toasts, QStringList{pravelo::uikit::localized("baseActionFailed")});
        // After the adding pass a size of 2 would mean that the new target stayed in the list
        // although it was not stored.
        ASSERT_EQ(failingManager.liveInfoCustom->account.size(), 1u);
        // In the editing pass the record is the very object being edited, so "New" must not remain
        // in it after the failure.
        EXPECT_EQ(failingManager.liveInfoCustom->account.front()->content, "Old");
        // The dialog stays open, so the user keeps what was typed and can try again.
        EXPECT_FALSE(alerts.back()->isDismissed());
    }
}

TEST_F(AddTargetTest, NameKeepsFortyCharactersAsTheUserSeesThem)
{
    LivePlatformRtmpEditView *view = editor(serviceWithServers("S"));
    view->rtmpNameTF()->setText(QString(50, 'x'));
    EXPECT_EQ(view->rtmpNameTF()->text(), QString(40, 'x'));
    const QString flag = QString::fromUtf8("\U0001F1EB\U0001F1F7"); // one flag, four UTF-16 units
    QString flags;
    for (int i = 0; i < 45; ++i)
        flags += flag;
    view->rtmpNameTF()->setText(flags);
    // 40 flags of 4 units are 160 of the 180 units typed. A limit counted in UTF-16 units would
    // keep 10 flags, and one counted in code points 20.
    EXPECT_EQ(view->rtmpNameTF()->text(), flags.left(40 * flag.size()));
}

TEST_F(AddTargetTest, ServerLayoutSavesTheChosenServer)
{
    LivePlatformListInfo nameless = serviceWithServers("");
    // reset() leaves the service with no name at all, which is different from an empty one; the
    // named services of the other tests get the free layout.
    nameless.name.reset();
    LivePlatformRtmpEditView *view = editor(nameless);
    ASSERT_TRUE(view->usesServerLayout());
    EXPECT_EQ(view->seletctServeBtn()->text(), "   Main");
    view->chooseServer(1);
    EXPECT_EQ(view->seletctServeBtn()->text(), "  Backup");
    // The list has indexes 0 and 1. The stored record below still names "Backup", so the choice
    // made before was kept.
    view->chooseServer(7); // out of range: nothing
    view->keyTF()->setText("k2");
    ASSERT_TRUE(view->saveRtmpInfo());
    const LivePlatformChoseInfoPtr target = stored();
    const auto &a = *target->account.front();
    // This layout takes the target's name from the chosen server.
    EXPECT_EQ(a.content, "Backup");
    EXPECT_EQ(a.serviceUrl, "rtmp://10.0.0.2/app/");
    // The server address already ends in a slash, so the key follows without a second one.
    EXPECT_EQ(a.url, "rtmp://10.0.0.2/app/k2");
}

TEST(LivePlatformRtmpEditView, OpensOnlyHttpLinks)
{
    // Wrong schemes, an empty text, plain words, and an https link with no host. Since each one is
    // refused, running the test opens no browser.
    for (const char *link : {"file:///etc/passwd", "javascript:alert(1)", "ftp://h/x", "", "not a link", "https://"})
        EXPECT_FALSE(LivePlatformRtmpEditView::openStreamKeyLink(link)) << link;
}

// ---------------------------------------------------------------- direct live on a camera

class DirectLiveTest : public AddTargetTest {
protected:
    // Starts a simulated camera, connects a real device object to it over TLS and makes that
    // device the current camera, so the tests exercise the real command and its answer. A failed
    // ASSERT here keeps the test body from running.
    void SetUp() override
    {
        AddTargetTest::SetUp();
        camera = std::make_unique<pravelo::camsim::ControlServer>(
            pravelo::camsim::CameraProfile{},
            pravelo::camsim::TlsFiles{devCertPath("camera.pem"), devCertPath("camera.key"), devCertPath("ca.pem")});
        // Port 0 lets the system pick a free port, so the device below must ask the camera for the
        // port after it has begun to listen.
        ASSERT_TRUE(camera->listen(QHostAddress(pravelo::test::cameraAddress()), 0)) << camera->errorString().toStdString();
        pravelo::devices::QVTcpDevice::Options options;
        options.secrets = &secrets;
        options.defaults = &defaults;
        // This answer and the next are fixed, so the outcome does not depend on which ports are in
        // use or which presets exist on the machine.
        options.portIsFree = [](quint16) { return true; };
        options.streamPreset = [](const QString &) { return std::optional<QJsonObject>(QJsonObject{}); };
        device = std::make_unique<pravelo::devices::QVTcpDevice>(pravelo::test::cameraAddress(), camera->port(), "studio-net",
                                                                 camera->profile().deviceId, options);
        // Attached after the device is constructed; this works because the connection is announced
        // later, from the event loop that the wait below runs.
        QSignalSpy connected(device.get(), &pravelo::devices::QVTcpDevice::tcpDeviceConnected);
        ASSERT_TRUE(QTest::qWaitFor([&] { return connected.count() == 1; }, kWaitLimitMs));
        // The provider is asked at the time of a start, so a test can change connectedCamera after
        // SetUp and still affect what the editor gets: the device or null, a callback for the
        // living mark and one for failures.
        LivePlatformRtmpEditView::setCurrentCamera([this] {
            return std::optional<LivePlatformRtmpEditView::Camera>(LivePlatformRtmpEditView::Camera{
                connectedCamera ? device.get() : nullptr, [this](bool living) { deviceLiving = living; },
                [this](pravelo::devices::CameraAnswer answer) { failures.append(answer); }});
        });
    }

    LivePlatformRtmpEditView *directEditor()
    {
        LivePlatformRtmpEditView *view = editor(serviceWithServers("Streamhub"), true);
        view->keyTF()->setText("cam-key");
        return view;
    }

    // The simulator keeps the messages it has received, so this list grows over a test; loops
    // compare with an earlier count.
    QList<QJsonObject> starts() const { return camera->receivedNamed("start_device_direct_live"); }
    // The command's value: the head's members besides the envelope ones.
    static QJsonObject valueOf(const QJsonObject &message)
    {
        QJsonObject head = message.value("head").toObject();
        EXPECT_EQ(head.value("type").toInt(), 6);
        EXPECT_EQ(head.value("msgValue").toInt(), 11028);
        // Removing the envelope leaves just the command's own members, so comparing the whole
        // object also catches a member that should not be there.
        for (const char *envelope : {"type", "msgValue", "msg", "fromId"})
            head.remove(envelope);
        return head;
    }

    // Declared before the device, so the device is destroyed first, while its peer still exists.
    std::unique_ptr<pravelo::camsim::ControlServer> camera;
    std::unique_ptr<pravelo::devices::QVTcpDevice> device;
    bool connectedCamera = true;
    bool deviceLiving = false;
    // The camera failure alerts the editor asked for.
    QList<pravelo::devices::CameraAnswer> failures;
};

TEST_F(DirectLiveTest, AcceptedStartClosesTheDialogAndMarksTheCamera)
{
    LivePlatformRtmpEditView *view = directEditor();
    QPointer<LivePlatformRtmpEditView> alive(view);
    // Optional, to tell "not called yet" from "called with false".
    std::optional<bool> completed;
    view->startDeviceDirectLive([&](bool ok) { completed = ok; });
    ASSERT_TRUE(waitFor([&] { return completed.has_value(); }));
    EXPECT_TRUE(*completed);
    EXPECT_TRUE(deviceLiving);
    ASSERT_EQ(starts().size(), 1);
    // An exact comparison: the whole address with its key goes into liveUrl, and liveCode is sent
    // empty.
    EXPECT_EQ(valueOf(starts().front()),
              (QJsonObject{{"liveUrl", "rtmp://127.0.0.1:1935/live/cam-key"}, {"liveCode", ""}, {"quality", 2}}));
    EXPECT_TRUE(camera->state().directLive);
    EXPECT_EQ(camera->state().directLiveUrl, "rtmp://127.0.0.1:1935/live/cam-key");
    // The dialog goes away through the event loop, so this has to be waited for.
    EXPECT_TRUE(waitFor([&] { return alive.isNull(); }));
    EXPECT_TRUE(dialogs.toasts.isEmpty());
    EXPECT_TRUE(failures.isEmpty());
    EXPECT_TRUE(manager.liveInfoCustom->account.empty()); // the record is not touched
}

TEST_F(DirectLiveTest, RefusedStartKeepsTheDialogAndTellsTheCameraRefused)
{
    camera->behaviour().replyScript.insert("start_device_direct_live", pravelo::camsim::ReplyMode::Refuse);
    LivePlatformRtmpEditView *view = directEditor();
    bool completed = false;
    view->startDeviceDirectLive([&](bool) { completed = true; });
    ASSERT_TRUE(waitFor([&] { return !failures.isEmpty(); }));
    EXPECT_EQ(failures, QList{pravelo::devices::CameraAnswer::Refused});
    // A refusal is reported through the camera's failure callback, not as a toast.
    EXPECT_TRUE(dialogs.toasts.isEmpty());
    // Lets queued events run, so that a wrong late completion or closing would show in the checks
    // below.
    pravelo::test::settleEvents();
    EXPECT_FALSE(completed);
    EXPECT_FALSE(deviceLiving);
    EXPECT_FALSE(alerts.back()->isDismissed());
}

TEST_F(DirectLiveTest, SilenceTimesOutAndALateAcceptanceStillMarksTheCamera)
{
    // The simulator takes the command but does not answer, which leaves the answer to the test.
    camera->behaviour().replyScript.insert("start_device_direct_live", pravelo::camsim::ReplyMode::Silent);
    LivePlatformRtmpEditView *view = directEditor();
    // Shortened so that the timeout is reached quickly.
    view->loadingTimeout = 200ms;
    bool completed = false;
    view->startDeviceDirectLive([&](bool) { completed = true; });
    ASSERT_TRUE(waitFor([&] { return !failures.isEmpty(); }));
    EXPECT_EQ(failures, QList{pravelo::devices::CameraAnswer::Silent});
    // The command must have reached the camera before the late answer is pushed, or the answer
    // would belong to nothing.
    ASSERT_TRUE(waitFor([&] { return starts().size() == 1; }));
    // Meanwhile another camera became current.
    bool otherLiving = false;
    // Replaces the provider while the first start is still unanswered. This one marks otherLiving,
    // so the checks can tell which camera was marked.
    LivePlatformRtmpEditView::setCurrentCamera([&] {
        return std::optional<LivePlatformRtmpEditView::Camera>(
            LivePlatformRtmpEditView::Camera{nullptr, [&](bool living) { otherLiving = living; }, {}});
    });
    // The camera answers after all: it streams, so it (not the current one) is marked, and no
    // dialog is touched.
    camera->pushNotice("start_device_direct_live_resp", QJsonObject{{"code", 32}});
    // The mark arrives through the callback handed out at the start, so the start has to keep its
    // own camera instead of asking the provider again.
    ASSERT_TRUE(waitFor([&] { return deviceLiving; }));
    pravelo::test::settleEvents();
    EXPECT_FALSE(otherLiving);
    EXPECT_FALSE(completed);
    // Still the one failure from the timeout; the late answer adds none.
    EXPECT_EQ(failures.size(), 1);
    EXPECT_FALSE(alerts.back()->isDismissed());
}

TEST_F(DirectLiveTest, AnswerWithoutAnIntegerCodeIsAFailure)
{
    // The digits as text, a number with a fraction, and null, which stands here for an answer with
    // no code member at all.
    for (const QJsonValue &code : {QJsonValue("32"), QJsonValue(32.5), QJsonValue(QJsonValue::Null)}) {
        // Silent, so that the pushed notice is the one answer the editor gets.
        camera->behaviour().replyScript.insert("start_device_direct_live", pravelo::camsim::ReplyMode::Silent);
        failures.clear();
        LivePlatformRtmpEditView *view = directEditor();
        // Starts from earlier rounds are still listed: in the third round this is 2 and the wait
        // below is for 3.
        const int before = starts().size();
        view->startDeviceDirectLive([](bool) { ADD_FAILURE() << "completed"; });
        ASSERT_TRUE(waitFor([&] { return starts().size() == before + 1; }));
        QJsonObject body;
        if (!code.isNull())
            body.insert("code", code);
        else
            body.insert("other", 1);
        camera->pushNotice("start_device_direct_live_resp", body);
        ASSERT_TRUE(waitFor([&] { return !failures.isEmpty(); }));
        EXPECT_EQ(failures, QList{pravelo::devices::CameraAnswer::Refused});
        EXPECT_FALSE(deviceLiving);
    }
}

// A camera whose control connection is gone is told as not connected without a wait, and without
// any current camera the editor's own alert says so; nothing is sent either way.
TEST_F(DirectLiveTest, AStartWithoutAConnectedCameraSendsNothingAndSaysSo)
{
    // The provider now hands out a camera whose device is null; the real connection stays up.
    connectedCamera = false;
    directEditor()->startDeviceDirectLive([](bool) { ADD_FAILURE() << "completed"; });
    // Checked straight after the call, with no event loop in between, so the failure must be
    // reported at once.
    EXPECT_EQ(failures, QList{pravelo::devices::CameraAnswer::Unreachable});
    LivePlatformRtmpEditView::setCurrentCamera({});
    const std::size_t before = dialogs.alerts.size();
    directEditor()->startDeviceDirectLive([](bool) { ADD_FAILURE() << "completed"; });
    ASSERT_EQ(dialogs.alerts.size(), before + 1);
    EXPECT_EQ(dialogs.alerts.back().title, pravelo::uikit::localized("pushStreamFailed"));
    EXPECT_EQ(dialogs.alerts.back().message, pravelo::uikit::localized("cameraCommandUnreachableTip"));
    // Still the one from the first start: with no provider there is no failure callback, and the
    // alert takes its place.
    EXPECT_EQ(failures.size(), 1);
    EXPECT_TRUE(dialogs.toasts.isEmpty());
    bool flushed = false;
    // Sent on the device itself, which is still connected, so its answer shows that the empty list
    // below is not just a message still on its way.
    device->sendCameraMessage(11005, {}, [&](const QJsonObject &) { flushed = true; });
    ASSERT_TRUE(waitFor([&] { return flushed; }));
    EXPECT_TRUE(starts().isEmpty());
}

TEST_F(DirectLiveTest, AddressesACameraCannotUseAreNotSent)
{
    // An rtmps address is turned down here in the same way as a file or a pipe.
    for (const char *server : {"rtmps://h/live", "file:///etc/passwd", "pipe:1"}) {
        dialogs.toasts.clear();
        LivePlatformRtmpEditView *view = directEditor();
        view->rtmpURLTF()->setText(server);
        view->startDeviceDirectLive();
        EXPECT_EQ(dialogs.toasts, QStringList{pravelo::uikit::localized("addRtmpUrlInvalid")}) << server;
    }
    LivePlatformRtmpEditView *view = directEditor();
    // The address is good this time, so the toast can come from the name alone.
    view->rtmpNameTF()->clear();
    view->startDeviceDirectLive();
    // The toast of the loop's last round is still recorded, hence last() and not a comparison of
    // the whole list.
    EXPECT_EQ(dialogs.toasts.last(), pravelo::uikit::localized("addRtmpNameLsNull"));
    // A harmless command after them: everything sent before it has arrived.
    bool flushed = false;
    device->sendCameraMessage(11005, {}, [&](const QJsonObject &) { flushed = true; });
    ASSERT_TRUE(waitFor([&] { return flushed; }));
    EXPECT_TRUE(starts().isEmpty());
}

// ---------------------------------------------------------------- the service list

class ServiceListTest : public AddTargetTest {
protected:
    // Opens the service list in a dialog with a sign-in that records the platform and succeeds at
    // once, so a choice and its completion can be checked without waiting.
    LivePlatformListSearchView *list(bool deviceLiving, std::vector<LivePlatformListInfo> services)
    {
        auto *view = new LivePlatformListSearchView(manager, deviceLiving, std::move(services));
        view->setDialogs(&dialogs);
        view->setLogin([this](const QString &type, std::function<void()> success) {
            logins.append(type);
            success();
        });
        view->completionHandler = [this] { ++completions; };
        auto *alert = new AlertView();
        alert->autoRemove = false;
        alert->show(pravelo::uikit::localized("liveStream"), QString(), view,
                    pravelo::uikit::AlertViewTitleType::closeButtonTitle, pravelo::uikit::AlertViewButtonType::noButton);
        alerts.append(alert);
        pravelo::test::settleEvents();
        return view;
    }

    static QStringList rowTitles(LivePlatformListSearchView *view)
    {
        QStringList out;
        // Each row is a widget in column 0 that holds a button with the title; a row without such
        // a button would end in a null pointer.
        for (int r = 0; r < view->tableView()->rowCount(); ++r)
            out.append(view->tableView()->cellWidget(r, 0)->findChild<pravelo::uikit::CustomButton *>()->title());
        return out;
    }

    // The dialog on top as drawn: it must show something (more than one colour); kept under
    // PRAVELO_SCREENSHOT_DIR when that is set.
    QImage save(const char *name)
    {
        pravelo::test::settleEvents();
        QTest::qWait(100);
        // Under xcb the whole screen is grabbed, so other open dialogs would be in the picture
        // too; elsewhere the newest dialog's window draws itself. RGB32 puts both into one format
        // for the comparisons.
        const QImage picture = (QGuiApplication::platformName() == "xcb"
                                    ? QGuiApplication::primaryScreen()->grabWindow(0).toImage()
                                    : alerts.back()->window()->grab().toImage())
                                   .convertToFormat(QImage::Format_RGB32);
        EXPECT_FALSE(picture.isNull()) << name;
        bool drawn = false;
        // Compares with the top left pixel and stops at the first difference. A null picture has
        // no pixels, so drawn stays false and the check below fails as well.
        for (int y = 0; y < picture.height() && !drawn; ++y)
            for (int x = 0; x < picture.width() && !drawn; ++x)
                drawn = picture.pixel(x, y) != picture.pixel(0, 0);
        EXPECT_TRUE(drawn) << name << " shows one colour only";
        const QString dir = qEnvironmentVariable("PRAVELO_SCREENSHOT_DIR");
        // The folder must already exist, since saving an image does not create it.
        if (!dir.isEmpty())
            picture.save(QDir(dir).filePath(name));
        return picture;
    }

    QStringList logins;
    int completions = 0;
};

TEST_F(ServiceListTest, RowsSearchAndChoices)
{
    LivePlatformListInfo twitchTyped;
    twitchTyped.name = QStringLiteral("Tw service");
    twitchTyped.type = QStringLiteral("Twitch");
    LivePlatformListSearchView *view = list(false, {serviceWithServers("Streamhub"), twitchTyped});
    pravelo::test::settleEvents();
    // The three platforms come first, then the custom entry, then the services in the order given.
    EXPECT_EQ(rowTitles(view),
              (QStringList{"Facebook", "YouTube", "Twitch", pravelo::uikit::localized("baseCustom"), "Streamhub", "Tw service"}));
    EXPECT_EQ(view->tableView()->rowHeight(0), 55);
    EXPECT_FALSE(view->tableView()->cellWidget(0, 0)->findChild<pravelo::uikit::CustomButton *>()->defaultImage.isNull());

    // Typed in capitals to show that the search ignores case.
    view->searchTF()->setText("TW");
    pravelo::test::settleEvents();
    EXPECT_EQ(rowTitles(view), (QStringList{"Twitch", "Tw service"}));
    // The index counts the rows now shown: 1 is "Tw service" here, while in the full list it would
    // be YouTube.
    view->choose(1); // a service typed as a platform starts that platform's sign-in
    EXPECT_EQ(logins, QStringList{"Twitch"});
    EXPECT_EQ(completions, 1);
    view->searchTF()->clear();
    pravelo::test::settleEvents();
    EXPECT_EQ(rowTitles(view).size(), 6);

    // The custom entry opens the editor titled with the custom name; saving calls the list's handler.
    AlertView *dialog = view->choose(3);
    ASSERT_NE(dialog, nullptr);
    // The list opened this dialog itself, so it has to be added here for TearDown to dismiss it.
    alerts.append(dialog);
    pravelo::test::settleEvents();
    EXPECT_EQ(dialog->titleLabel()->text(), pravelo::uikit::localized("baseCustom"));
    auto *editor = qobject_cast<LivePlatformRtmpEditView *>(dialog->contentView());
    ASSERT_NE(editor, nullptr);
    // Calling the handler stands for pressing the confirm button.
    dialog->completionHandler(); // confirm with an empty name: refused, both stay
    EXPECT_EQ(dialogs.toasts, QStringList{pravelo::uikit::localized("addRtmpNameLsNull")});
    EXPECT_EQ(completions, 1);
    editor->rtmpNameTF()->setText("Mine");
    editor->rtmpURLTF()->setText("rtmp://127.0.0.1/live");
    editor->keyTF()->setText("k");
    dialog->completionHandler();
    // One completion from the sign-in above and one from this save.
    EXPECT_EQ(completions, 2);
    EXPECT_EQ(stored()->account.size(), 1u);
}

TEST_F(ServiceListTest, DeviceModeStartsTheCameraButtonAndOffersNoSignIn)
{
    // One of its two servers gets an rtmps address, and that is enough for the device list to
    // leave the whole service out, as the rows below show.
    LivePlatformListInfo secure = serviceWithServers("Secure");
    (*secure.servers)[1].url = QStringLiteral("rtmps://h/live");
    LivePlatformListSearchView *view = list(true, {serviceWithServers("Streamhub"), secure});
    pravelo::test::settleEvents();
    EXPECT_EQ(rowTitles(view), (QStringList{pravelo::uikit::localized("baseCustom"), "Streamhub"}));
    // Without the three platforms the custom entry is row 0 and "Streamhub" row 1.
    AlertView *dialog = view->choose(1);
    ASSERT_NE(dialog, nullptr);
    alerts.append(dialog);
    EXPECT_EQ(dialog->confirmBtn()->title(), pravelo::uikit::localized("centerStartLive"));
    EXPECT_EQ(dialog->titleLabel()->text(), "Streamhub");
}

TEST_F(ServiceListTest, Screenshots)
{
    // Each list is drawn, and drawn again in the other language: the two pictures differ.
    std::map<QString, QImage> pictures;
    for (const char *language : {"en", "zh-Hans"}) {
        // Set before the list is built, so that its texts are created in this language.
        pravelo::uikit::Localization::shared().setCurrentLanguage(language);
        const QString suffix = QString(language).replace('-', '_');
        list(false, LivePlatformServiceList::loadDeliveredServices());
        pictures["list-" + suffix] = save(qPrintable("service-list-" + suffix + ".png"));
        // Dismissed before the next picture, which could otherwise show this dialog too.
        alerts.back()->dismiss();
        pravelo::test::settleEvents();
        list(true, LivePlatformServiceList::loadDeliveredServices());
        pictures["device-" + suffix] = save(qPrintable("service-list-device-" + suffix + ".png"));
        alerts.back()->dismiss();
        pravelo::test::settleEvents();
    }
    EXPECT_NE(pictures["list-en"], pictures["list-zh_Hans"]);
    EXPECT_NE(pictures["device-en"], pictures["device-zh_Hans"]);
    EXPECT_NE(pictures["list-en"], pictures["device-en"]); // the device list offers no sign-in
    // The language is shared by the whole process, so it is put back for the tests that follow.
    pravelo::uikit::Localization::shared().setCurrentLanguage("en");
    editor(serviceWithServers("Streamhub"));
    save("rtmp-editor-free.png");
    alerts.back()->dismiss();
    pravelo::test::settleEvents();
    LivePlatformListInfo nameless = serviceWithServers("");
    nameless.name.reset();
    editor(nameless);
    save("rtmp-editor-server.png");
}

} // namespace

namespace {

TEST_F(ServiceListTest, SignInShowsTheManagersPromptAndAnUnknownPictureShowsNone)
{
    LivePlatformListInfo odd = serviceWithServers("Odd");
    odd.platformIcon = QStringLiteral("no_such_picture");
    // Without a road of its own the list asks the manager, whose prompt needs the platform's ids.
    LivePlatformsManager configured(&store, &dialogs,
                                    LivePlatformConfig::fromJson(QJsonObject{{"YouTube", QJsonObject{{"clientId", "id"}}}}));
    // This manager knows a client id for YouTube and none for the other platforms, so one list can
    // show both outcomes.
    configured.setUp();
    // Built directly and not through list(), which would install the recording sign-in and bypass
    // the manager.
    auto *view = new LivePlatformListSearchView(configured, false, {odd});
    alerts.append(new AlertView());
    alerts.back()->show("list", QString(), view, pravelo::uikit::AlertViewTitleType::closeButtonTitle,
                        pravelo::uikit::AlertViewButtonType::noButton);
    pravelo::test::settleEvents();
    // Row 4 is the first service, after three platforms and the custom entry; an unknown picture
    // name leaves its button without an image.
    EXPECT_TRUE(view->tableView()->cellWidget(4, 0)->findChild<pravelo::uikit::CustomButton *>()->defaultImage.isNull());
    // A sign-in opens no editor, so there is no dialog to return.
    EXPECT_EQ(view->choose(1), nullptr);
    ASSERT_EQ(dialogs.alerts.size(), 1u);
    EXPECT_EQ(dialogs.alerts.front().title, "YouTube");
    EXPECT_EQ(view->choose(0), nullptr); // no ids for Facebook: a toast instead
    EXPECT_EQ(dialogs.alerts.size(), 1u);
    EXPECT_EQ(dialogs.toasts.size(), 1);
}

} // namespace
