// The control session against tools/camera-sim on a loopback address: the start-up sequence with the exact
// JSON of every message, the password, the heartbeat, reply matching, each stream command, the
// stream addresses, certificate pinning, and the info models filled from the camera's answers.

#include "devices/InstallationId.h"
#include "devices/QVDeviceBaseInfo.h"
#include "devices/QVTcpDevice.h"
#include "devices/StreamAddress.h"
#include "platform/SecretStore.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QThread>

#include <atomic>
#include <thread>

using namespace pravelo::devices;
using namespace pravelo::platform;

using namespace std::chrono_literals;
using pravelo::test::kWaitLimitMs;

namespace {

// Runs whole control sessions between a QVTcpDevice and a simulated camera, and compares what each
// side saw. start() creates the camera and then the device, whose constructor begins connecting;
// from there check_device, the heartbeat, the optional password and get_device_info follow as the
// event loop runs. Tests adjust the camera's behaviour between start() and the first wait, then
// read the four signal spies and the camera's list of received messages. Settings, secrets and the
// port ledger belong to the fixture, so sessions made one after another in a test share remembered
// certificates, passwords and claimed ports.
const QJsonObject k1080Preset{{"videoWidth", 1920}, {"videoHeight", 1080}, {"fps", 30}, {"bitrate", 6000}};
const QJsonObject k720Preset{{"videoWidth", 1280}, {"videoHeight", 720}, {"fps", 30}, {"bitrate", 3000}};

class QVTcpDeviceTest : public ::testing::Test {
protected:
    // The installation id comes from the same store that the device gets as its defaults, so the
    // fromId in expected messages matches the one sent.
    void SetUp() override { fromId = pravelo::devices::getUuid(settings.store()); }

    // A camera with this profile, and a session to it.
    void start(pravelo::camsim::CameraProfile profile = {}, std::chrono::milliseconds heartbeat = 5000ms)
    {
        // A profile that keeps the default id gets a new one, such as cam-1 and then cam-2.
        // Certificates are remembered by id, so each start() counts as a first use. A test that
        // sets its own id keeps it.
        if (profile.deviceId == pravelo::camsim::CameraProfile().deviceId)
            profile.deviceId = QStringLiteral("cam-%1").arg(++cameraCounter());
        cameraId = profile.deviceId;
        // The camera comes first because makeDevice() asks it for its port.
        camera = pravelo::test::startCamera(profile);
        device = makeDevice(heartbeat);
    }

    // Builds a session to the current camera under the current cameraId and points the spies at
    // it. Calling it again without start() gives a second session to the same camera, which then
    // meets the certificate stored by the first. A camera must exist even when a port is given,
    // since value_or() evaluates its argument regardless.
    std::unique_ptr<QVTcpDevice> makeDevice(std::chrono::milliseconds heartbeat, std::optional<quint16> port = {})
    {
        QVTcpDevice::Options options;
        options.heartbeatInterval = heartbeat;
        options.secrets = &secrets;
        // One ledger for all sessions of the fixture: a session can avoid the ports of another
        // only if both record their claims in the same place.
        options.ports = ports;
        options.defaults = &settings.store();
        options.streamPreset = [](const QString &key) -> std::optional<QJsonObject> {
            if (key == "1080p")
                return k1080Preset;
            if (key == "720p")
                return k720Preset;
            return std::nullopt;
        };
        // Every port counts as free, so the expected numbers do not depend on what else runs on
        // the machine.
        options.portIsFree = [](quint16) { return true; };
        auto made = std::make_unique<QVTcpDevice>(pravelo::test::cameraAddress(), port.value_or(camera->port()), "studio-net", cameraId,
                                                  options);
        // The spies attach before the event loop runs again, so no signal of the new session is
        // missed. They replace the old ones, which means counts start at zero and signals of an
        // earlier session are no longer seen.
        connected = std::make_unique<QSignalSpy>(made.get(), &QVTcpDevice::tcpDeviceConnected);
        failures = std::make_unique<QSignalSpy>(made.get(), &QVTcpDevice::tcpDeviceBackConnectedFailure);
        disconnects = std::make_unique<QSignalSpy>(made.get(), &QVTcpDevice::tcpDeviceDisconnected);
        needsPassword = std::make_unique<QSignalSpy>(made.get(), &QVTcpDevice::tcpDeviceConnectBeforeCheck);
        return made;
    }

    // The last number of the camera's address, which the stream ports count from.
    static int lastNumber() { return pravelo::devices::lastAddressNumber(pravelo::test::cameraAddress()); }

    // Polls the count rather than calling wait(), so it also succeeds when the signal came during
    // an earlier wait. It needs exactly one signal, so it fits only the first connect of a
    // session.
    void waitConnected() { ASSERT_TRUE(QTest::qWaitFor([&] { return connected->count() == 1; }, kWaitLimitMs)); }

    // The expected message: the JSON text with $ID as the installation id, $TZ as the time zone and
    // $PULL as the first stream port for the camera's address.
    QJsonObject expected(const char *json) const
    {
        QString text = QString::fromUtf8(json);
        text.replace("$ID", fromId)
            .replace("$PULL", QString::number(10000 + lastNumber()))
            .replace("$TZ", QVTcpDevice::timezoneText(QDateTime::currentDateTime()));
        // A typing error in the expected text would otherwise turn into an empty object and show
        // up as a puzzling mismatch.
        QJsonParseError error;
        const QJsonObject object = QJsonDocument::fromJson(text.toUtf8(), &error).object();
        EXPECT_EQ(error.error, QJsonParseError::NoError) << json;
        return object;
    }

    // Messages the camera received, by name.
    QList<QJsonObject> got(const char *name) const { return camera->receivedNamed(name); }
    // Waits for at least this many messages of the name since the last clearReceived(), so earlier
    // ones count too.
    bool waitGot(const char *name, int count = 1)
    {
        return QTest::qWaitFor([&] { return camera->receivedNamed(name).size() >= count; }, kWaitLimitMs);
    }

    // Sends a harmless command and waits for it: everything sent before it has arrived.
    void flush()
    {
        // Counted before sending, so that flush() can be used more than once in a test.
        const int before = got("get_device_battery").size();
        device->sendCameraMessage(11005, {}, nullptr);
        ASSERT_TRUE(waitGot("get_device_battery", before + 1));
    }

    // Static, so the numbers go on across the tests of one run and no id is given out twice.
    static int &cameraCounter()
    {
        static int n = 0;
        return n;
    }

    // The order of these members matters: the device holds plain pointers to the settings and the
    // secrets, so they are declared before it and destroyed after it.
    pravelo::test::TestSettings settings;
    pravelo::platform::SecretStore secrets;
    // The fixture's sessions share their ports' ledger, as a studio's do.
    std::shared_ptr<pravelo::devices::StreamPortLedger> ports = std::make_shared<pravelo::devices::StreamPortLedger>();
    QString fromId;
    QString cameraId;
    std::unique_ptr<pravelo::camsim::ControlServer> camera;
    std::unique_ptr<QVTcpDevice> device;
    std::unique_ptr<QSignalSpy> connected, failures, disconnects, needsPassword;
};

} // namespace

TEST_F(QVTcpDeviceTest, RunsTheStartUpSequenceWithTheExactMessages)
{
    start();
    waitConnected();
    // The checks below index the first three messages, so a shorter list has to stop the test
    // here.
    ASSERT_GE(camera->received().size(), 3);
    const QList<QJsonObject> &all = camera->received();
    EXPECT_EQ(all[0], expected(R"({"head":{"tag":"TOVAN Kolvihub","os":"macOS","timezone":"$TZ",
                                  "type":2,"msgValue":11002,"msg":"check_device","fromId":"$ID"}})"));
    EXPECT_EQ(all[1], expected(R"({"head":{"type":2,"msgValue":11010,"msg":"heartbeat","fromId":"$ID"}})"));
    EXPECT_EQ(all[2], expected(R"({"head":{"msgValue":11003,"msg":"get_device_info","fromId":"$ID"}})"));
    EXPECT_EQ(connected->count(), 1);
    EXPECT_EQ(connected->at(0).at(0).value<QVTcpDevice *>(), device.get());
    EXPECT_EQ(got("heartbeat").size(), 1); // one tick at verification, the next after 5 s
    EXPECT_EQ(needsPassword->count(), 0);
    EXPECT_EQ(failures->count(), 0);
    EXPECT_EQ(device->heartbeatInterval(), 5000ms);
    EXPECT_EQ(QVTcpDevice::Options{}.heartbeatInterval, 5000ms);

    EXPECT_EQ(device->deviceName(), "Tovan Cam SIM");
    EXPECT_EQ(device->appLocalhost(), "127.0.0.1");
    EXPECT_EQ(device->pullRistUrl(), QStringLiteral("rist://@127.0.0.1:%1").arg(10000 + lastNumber()));
    // Both ports count from the last number of the camera's address: one ending in 1 gives 10001
    // for pulling and 37769 for pushing.
    EXPECT_EQ(device->pushRistUrl(), QStringLiteral("rist://@127.0.0.1:%1").arg(37768 + lastNumber()));
    EXPECT_TRUE(device->isConnected());
    EXPECT_TRUE(camera->violations().isEmpty()) << camera->violations().join("; ").toStdString();
}

TEST_F(QVTcpDeviceTest, KeepsTheHeartbeatGoingWhileTheCameraAnswers)
{
    start({}, 60ms);
    waitConnected();
    // Eight beats at 60 ms are more than the six ticks after which an unanswered connection
    // closes, so reaching them depends on the answers.
    ASSERT_TRUE(waitGot("heartbeat", 8));
    for (const QJsonObject &beat : got("heartbeat"))
        EXPECT_EQ(beat, expected(R"({"head":{"type":2,"msgValue":11010,"msg":"heartbeat","fromId":"$ID"}})"));
    // Eight ticks without a disconnect: the answers reset the silence count each time, or the
    // sixth tick would have closed the connection. (How far the count got between a tick and its
    // answer depends on how busy the machine is, so it is not compared.)
    EXPECT_EQ(disconnects->count(), 0);
    EXPECT_LT(device->noHeartTimes(), 6);
}

TEST_F(QVTcpDeviceTest, ClosesASilentConnectionOnTheSixthTick)
{
    pravelo::camsim::CameraProfile profile;
    start(profile, 50ms);
    // Set before the first wait, so that not even the first heartbeat is answered. check_device
    // still is, which lets the session connect.
    camera->behaviour().answerHeartbeats = false;
    waitConnected();
    ASSERT_TRUE(disconnects->wait(kWaitLimitMs));
    // Ticks 1 (at verification) to 5 send heartbeats; the sixth closes before sending.
    EXPECT_EQ(got("heartbeat").size(), 5);
    // The session closed the connection itself, so it reports a disconnect but no failure.
    EXPECT_EQ(failures->count(), 0);
    EXPECT_FALSE(device->isConnected());
    // At 50 ms a beat, 300 ms would show several more if the timer were still running.
    EXPECT_FALSE(QTest::qWaitFor([&] { return got("heartbeat").size() > 5; }, 300)); // the timer stopped
}

TEST_F(QVTcpDeviceTest, StartsCountingMissedHeartbeatsAfreshOnEveryConnect)
{
    start({}, 80ms);
    camera->behaviour().answerHeartbeats = false;
    waitConnected();
    ASSERT_TRUE(waitGot("heartbeat", 4)); // four missed on this connection
    camera->closeClient();                // then it ends for another reason
    ASSERT_TRUE(disconnects->wait(kWaitLimitMs));
    EXPECT_EQ(failures->count(), 1);
    // Cleared after the first connection has ended, so the beats counted below belong to the
    // second alone.
    camera->clearReceived();

    device->reconnect();
    ASSERT_TRUE(disconnects->wait(kWaitLimitMs));
    // If the four missed beats carried over, the next tick would be the fifth and the one after it
    // would close, leaving one heartbeat instead of five.
    EXPECT_EQ(got("heartbeat").size(), 5) << "the new connection must get its full six ticks";
    EXPECT_EQ(failures->count(), 1);
}

TEST_F(QVTcpDeviceTest, RefusedVerificationEndsTheConnectionAsABusyCamera)
{
    // A camera that another computer uses refuses the session: the connection ends at once with
    // that cause, rather than staying open and idle while the user waits.
    start({}, 40ms);
    camera->behaviour().refuseVerification = true;
    ASSERT_TRUE(waitGot("check_device"));
    // The end may already have come while waitGot() ran the event loop. wait() would miss it, so
    // the count is polled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return disconnects->count() == 1; }, kWaitLimitMs));
    ASSERT_EQ(failures->count(), 1);
    const QVTcpError error = failures->at(0).at(1).value<QVTcpError>();
    EXPECT_EQ(error.kind, QVTcpError::Kind::Busy);
    EXPECT_TRUE(error.description.contains(QStringLiteral("check_device answered code 1"))) << error.description.toStdString();
    // Neither outcome of a successful check is announced, and with no verification the heartbeat
    // never starts.
    EXPECT_EQ(connected->count() + needsPassword->count(), 0);
    EXPECT_EQ(got("heartbeat").size(), 0);
    EXPECT_FALSE(device->isConnected());
    EXPECT_TRUE(device->pullRistUrl().isEmpty());
}

TEST_F(QVTcpDeviceTest, SettlesTheAccessPasswordFromTheSecretStore)
{
    struct Case {
        const char *name;
        const char *stored; // nullptr: none stored
        bool accepted;
    };
    // The camera has the same password in all cases; what differs is what the computer has stored.
    // Passwords are stored under the camera's name, so three names keep one case from finding the
    // password of another.
    const std::vector<Case> cases = {
        {"Cam Nopass", nullptr, false},
        {"Cam Right", "s3cret-Right-8812", true},
        {"Cam Wrong", "w2ong-Guess-5521", false},
    };
    const pravelo::test::LogMark mark;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        pravelo::camsim::CameraProfile profile;
        profile.deviceName = c.name;
        profile.accessPassword = "s3cret-Right-8812";
        if (c.stored) {
            // Written before start(), because the session looks the password up during its
            // start-up.
            ASSERT_EQ(secrets.writeSync(QVTcpDevice::accessPasswordKey(c.name), c.stored), pravelo::platform::SecretStatus::Ok);
        }
        start(profile, 60ms);
        if (c.accepted) {
            waitConnected();
            EXPECT_EQ(needsPassword->count(), 0);
        } else {
            ASSERT_TRUE(needsPassword->wait(kWaitLimitMs));
            EXPECT_EQ(connected->count(), 0);
            // Still connected, the heartbeat still running.
            const int beats = got("heartbeat").size();
            // Two more beats than at the moment of the signal show that the timer goes on while
            // the user is being asked.
            ASSERT_TRUE(waitGot("heartbeat", beats + 2));
            EXPECT_TRUE(device->isConnected());
            EXPECT_EQ(disconnects->count(), 0);
        }
        const auto checks = got("check_password");
        if (c.stored) {
            // Exactly one attempt: a stored password that is refused is not tried again, the user
            // is asked instead.
            ASSERT_EQ(checks.size(), 1);
            QString json = R"({"head":{"password":"%1","msgValue":11019,"msg":"check_password","fromId":"$ID"}})";
            EXPECT_EQ(checks[0], expected(json.arg(c.stored).toUtf8().constData()));
        } else {
            EXPECT_TRUE(checks.isEmpty());
        }
    }
    // A password the user then gives is checked the same way, and the caller announces the camera.
    QJsonObject answer;
    // The device is still the one of the last case, connected and waiting after its wrong
    // password, so the check needs no new connection.
    device->checkPassword("s3cret-Right-8812", [&](const QJsonObject &a) { answer = a; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !answer.isEmpty(); }, kWaitLimitMs));
    EXPECT_EQ(answer["code"].toInt(), 32);
    // A correct password given this way does not announce the camera by itself; the signal comes
    // from this call.
    device->sendConnectedNotice();
    EXPECT_EQ(connected->count(), 1);

    const QString log = mark.text();
    for (const char *secret : {"s3cret-Right-8812", "w2ong-Guess-5521"})
        EXPECT_FALSE(log.contains(secret)) << secret;
    // The password is in the secret store only, not in the ordinary settings.
    EXPECT_FALSE(settings->contains(QVTcpDevice::accessPasswordKey("Cam Right")));
}

TEST_F(QVTcpDeviceTest, HandsRepliesAndNoticesToTheLatestCallbackByName)
{
    start();
    waitConnected();
    int first = 0, second = 0;
    QJsonObject lastPayload;
    device->setCallBack([&](const QJsonObject &) { ++first; }, "status_changed_notice");
    // Registers under the same name as the line above and so replaces that callback, which is why
    // first stays at 0.
    device->statusChangedNotice([&](const QJsonObject &payload) {
        ++second;
        lastPayload = payload;
    });
    camera->pushNotice("status_changed_notice", {{"battery", 40}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return second == 1; }, kWaitLimitMs));
    // A second notice shows that a callback stays registered after it has been called.
    camera->pushNotice("status_changed_notice", {{"battery", 39}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return second == 2; }, kWaitLimitMs));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(lastPayload, QJsonObject({{"battery", 39}}));

    // No body: the callback gets the head. Files: the callback gets them alone, body or not.
    QJsonObject headOnly, files;
    device->setCallBack([&](const QJsonObject &p) { headOnly = p; }, "get_device_info_resp");
    device->setCallBack([&](const QJsonObject &p) { files = p; }, "get_file_list_resp");
    // The first message has an empty body, which counts as none, so its callback gets the head.
    // The second has both a body and files, and there the files win: the code in the body is not
    // passed on.
    camera->sendRaw(pravelo::camsim::frameOf(QJsonDocument::fromJson(R"({"head":{"msg":"get_device_info_resp","x":1},
                                                               "body":{}})")
                                        .object()) +
                    pravelo::camsim::frameOf(QJsonDocument::fromJson(R"({"head":{"msg":"get_file_list_resp"},
                                                               "body":{"code":32},"files":[{"name":"a.mp4"}]})")
                                        .object()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !headOnly.isEmpty() && !files.isEmpty(); }, kWaitLimitMs));
    EXPECT_EQ(headOnly, QJsonDocument::fromJson(R"({"msg":"get_device_info_resp","x":1})").object());
    EXPECT_EQ(files, QJsonDocument::fromJson(R"({"files":[{"name":"a.mp4"}]})").object());

    // The shutdown notice reaches its handler.
    bool shutdown = false;
    device->shutdownNotice([&](const QJsonObject &) { shutdown = true; });
    camera->pushNotice("shutdown_notice");
    ASSERT_TRUE(QTest::qWaitFor([&] { return shutdown; }, kWaitLimitMs));
}

TEST_F(QVTcpDeviceTest, SendsEachStreamCommandWithItsExactJson)
{
    start();
    waitConnected();
    std::vector<QJsonObject> answers;
    const auto keep = [&](const QJsonObject &a) { answers.push_back(a); };

    device->latency(3, keep);
    ASSERT_TRUE(waitGot("set_video_source_latency"));
    EXPECT_EQ(got("set_video_source_latency")[0],
              expected(R"({"head":{"level":3,"type":2,"msgValue":12011,"msg":"set_video_source_latency",
                                   "fromId":"$ID"}})"));

    // The device's own address has an @ before the host, the form for listening. The camera is to
    // send to it, so the message carries the same address without the @.
    device->resolution(1080, 1, device->pullRistUrl(), keep);
    ASSERT_TRUE(waitGot("set_stream_resolution"));
    EXPECT_EQ(got("set_stream_resolution")[0],
              expected(R"({"head":{"protocol":1,"ristUrl":"rist://127.0.0.1:$PULL","videoWidth":1920,
                                   "videoHeight":1080,"fps":30,"bitrate":6000,"type":2,"msgValue":12002,
                                   "msg":"set_stream_resolution","fromId":"$ID"}})"));
    // Protocol 0 leaves the address out of the message even though one is passed in.
    device->resolution(720, 0, device->pullRistUrl(), keep);
    ASSERT_TRUE(waitGot("set_stream_resolution", 2));
    EXPECT_EQ(got("set_stream_resolution")[1],
              expected(R"({"head":{"protocol":0,"videoWidth":1280,"videoHeight":720,"fps":30,"bitrate":3000,
                                   "type":2,"msgValue":12002,"msg":"set_stream_resolution","fromId":"$ID"}})"));

    device->getMuteState(keep);
    ASSERT_TRUE(waitGot("get_mute_state"));
    device->setMuteState(true, keep);
    // Callbacks are found by name, so this one may replace the first before its answer is in. Both
    // are the same function, so no answer is lost.
    device->getMuteState(keep);
    device->setMuteState(false, keep);
    ASSERT_TRUE(waitGot("set_mute_state", 2));
    EXPECT_EQ(got("get_mute_state")[0],
              expected(R"({"head":{"type":2,"msgValue":2034,"msg":"get_mute_state","fromId":"$ID"}})"));
    EXPECT_EQ(got("set_mute_state")[0],
              expected(R"({"head":{"state":1,"type":2,"msgValue":2035,"msg":"set_mute_state","fromId":"$ID"}})"));
    EXPECT_EQ(got("set_mute_state")[1],
              expected(R"({"head":{"state":0,"type":2,"msgValue":2035,"msg":"set_mute_state","fromId":"$ID"}})"));

    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.size() == 7; }, kWaitLimitMs));
    for (const QJsonObject &a : answers)
        EXPECT_EQ(a["code"].toInt(), 32);
    // Answers come in the order of the calls: 0 latency, 1 and 2 the resolutions, 3 the first mute
    // query, 4 muting, 5 the second query, 6 unmuting.
    EXPECT_EQ(answers[3]["state"].toInt(), 0); // before muting
    EXPECT_EQ(answers[5]["state"].toInt(), 1); // after
    EXPECT_EQ(camera->state().latencyLevel, 3);
    EXPECT_EQ(camera->state().mute, 0);
    EXPECT_TRUE(camera->violations().isEmpty());
}

TEST_F(QVTcpDeviceTest, RefusesWhatItCannotSendAndLogsIt)
{
    start();
    waitConnected();
    const pravelo::test::LogMark mark;
    bool called = false;
    // The preset is looked up as "486p", which the fixture's function does not know, so nothing is
    // sent.
    device->resolution(486, 1, device->pullRistUrl(), [&](const QJsonObject &) { called = true; });
    // The preset exists here, but protocol 1 has to tell the camera where to send, and the address
    // is empty.
    device->resolution(1080, 1, QString(), [&](const QJsonObject &) { called = true; });
    // Too long for a frame: not sent.
    device->sendCameraMessage(6002, {{"pad", QString(1100, 'x')}}, nullptr);
    // A number that is not in the table goes out without a name, and no callback waits for it.
    device->sendMessage(6, 2006, {{"k", 1}}, [&](const QJsonObject &) { called = true; });
    // Messages travel in order on one connection, so once this one is in, a refused command that
    // is still absent was really not sent.
    flush();
    EXPECT_TRUE(got("set_stream_resolution").isEmpty());
    EXPECT_TRUE(got("set_brightness").isEmpty());
    const auto nameless = std::find_if(camera->received().begin(), camera->received().end(), [](const QJsonObject &m) {
        return m["head"].toObject()["msgValue"].toInt() == 2006;
    });
    ASSERT_NE(nameless, camera->received().end());
    EXPECT_EQ(*nameless, expected(R"({"head":{"k":1,"type":6,"msgValue":2006,"fromId":"$ID"}})"));
    // Covers the nameless message too: replies are matched by name, so without one there is
    // nothing to file its callback under.
    EXPECT_FALSE(called);
    const QString log = mark.text();
    EXPECT_EQ(log.count("Not Support resolution 486p"), 1);
    EXPECT_TRUE(log.contains("no receiving address"));
    EXPECT_TRUE(log.contains("more than a frame holds"));
    EXPECT_TRUE(log.contains("2006 does not have corresponding information"));
}

TEST_F(QVTcpDeviceTest, SendsCameraCommandsAsTypeSixFromAnyThread)
{
    start();
    waitConnected();
    // Atomic because the callback would write it from another thread if the device did not bring
    // the answer back to the main one.
    std::atomic<bool> answeredOnMain{false};
    QThread *const main = QThread::currentThread();
    std::thread other([&] {
        device->sendCameraMessage(6001, {}, [&](const QJsonObject &a) {
            answeredOnMain = QThread::currentThread() == main && a["code"].toInt() == 32;
        });
    });
    // After the join only the main thread's event loop is left to deliver the answer.
    other.join();
    ASSERT_TRUE(QTest::qWaitFor([&] { return answeredOnMain.load(); }, kWaitLimitMs));
    EXPECT_EQ(got("get_brightness")[0],
              expected(R"({"head":{"type":6,"msgValue":6001,"msg":"get_brightness","fromId":"$ID"}})"));
}

TEST_F(QVTcpDeviceTest, TakesOnlyAnAddressLiteralFromTheCamera)
{
    struct Case {
        const char *reported;
        QString pull;
    };
    const std::vector<Case> cases = {
        {"evil.example/x?", ""},
        {"127.0.0.1:80", ""},
        {"::1", QStringLiteral("rist://@[::1]:%1").arg(10000 + lastNumber())},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reported);
        const pravelo::test::LogMark mark;
        pravelo::camsim::CameraProfile profile;
        start(profile);
        camera->behaviour().reportedClientAddress = c.reported;
        waitConnected(); // the rest of the start-up goes on
        EXPECT_EQ(device->pullRistUrl(), c.pull);
        if (c.pull.isEmpty()) {
            EXPECT_TRUE(mark.text().contains("which is not an IP address")) << mark.text().toStdString();
        }
    }
}

TEST_F(QVTcpDeviceTest, RefusesACameraWhoseCertificateChanged)
{
    start();
    waitConnected();
    device.reset();
    // Waits until the camera has seen the old session leave, so the list cleared next cannot gain
    // a late message from it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !camera->hasClient(); }, kWaitLimitMs));
    camera->clearReceived();

    ASSERT_TRUE(camera->setServerCertificate(pravelo::test::devCertPath("camera-other.pem"),
                                             pravelo::test::devCertPath("camera-other.key")));
    // Keeps the same cameraId, so the certificate remembered from the first session is the one
    // compared.
    device = makeDevice(5000ms);
    ASSERT_TRUE(disconnects->wait(kWaitLimitMs));
    ASSERT_EQ(failures->count(), 1);
    EXPECT_EQ(failures->at(0).at(1).value<QVTcpError>().kind, QVTcpError::Kind::CertificateMismatch);
    EXPECT_EQ(connected->count(), 0);
    // The refusal comes before the first message: not even check_device, with the installation id
    // in it, reaches the other certificate's holder.
    EXPECT_TRUE(camera->received().isEmpty());
}

TEST_F(QVTcpDeviceTest, ReportsAFailedConnectAndReconnectsOnlyWithAPort)
{
    start();
    waitConnected();
    camera->closeClient();
    ASSERT_TRUE(disconnects->wait(kWaitLimitMs));
    EXPECT_EQ(failures->count(), 1);

    device->reconnect();
    // The spies stay with the device across reconnects, so their counts go on: 2 here, 3 after the
    // next one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return connected->count() == 2; }, kWaitLimitMs));
    device->reconnect(); // closes (without error) and connects again
    ASSERT_TRUE(QTest::qWaitFor([&] { return connected->count() == 3; }, kWaitLimitMs));
    // One end by the camera and one by reconnect() itself. Only the first is a failure, so that
    // count stays at 1.
    EXPECT_EQ(disconnects->count(), 2);
    EXPECT_EQ(failures->count(), 1);

    // makeDevice() has replaced the spies, so the counts below start again and belong to this
    // session alone.
    auto portless = makeDevice(5000ms, 0);
    ASSERT_TRUE(disconnects->wait(kWaitLimitMs)); // port 0 cannot be reached
    EXPECT_EQ(failures->count(), 1);
    portless->reconnect();
    EXPECT_FALSE(disconnects->wait(300)); // nothing to close, nothing to connect to

    // A camera entry without any address: the connect fails and is reported as such.
    QVTcpDevice::Options options;
    options.secrets = &secrets;
    options.defaults = &settings.store();
    QVTcpDevice hostless("", 4000, "studio-net", "cam-hostless", options);
    // Attached after the constructor has run, which works because the failure is reported from the
    // event loop and not from inside the constructor.
    QSignalSpy hostlessFailures(&hostless, &QVTcpDevice::tcpDeviceBackConnectedFailure);
    QSignalSpy hostlessEnds(&hostless, &QVTcpDevice::tcpDeviceDisconnected);
    ASSERT_TRUE(hostlessEnds.wait(kWaitLimitMs));
    EXPECT_EQ(hostlessFailures.count(), 1);
}

TEST_F(QVTcpDeviceTest, StopsTheStartUpWhenTheCameraIsSilentOrCloses)
{
    start({}, 40ms);
    camera->behaviour().silent = true;
    ASSERT_TRUE(waitGot("check_device"));
    // 300 ms is more than seven heartbeat intervals of 40 ms. A timer started before the
    // verification was answered would show up as a second message.
    EXPECT_FALSE(QTest::qWaitFor([&] { return camera->received().size() > 1 || !device->isConnected(); }, 300));
    EXPECT_EQ(connected->count() + disconnects->count(), 0);

    start({}, 40ms);
    camera->behaviour().closeAfterVerification = true;
    // Here the camera closes the connection, so it counts as a failure, unlike an end that the
    // session brings about itself.
    ASSERT_TRUE(disconnects->wait(kWaitLimitMs));
    EXPECT_EQ(failures->count(), 1);
    EXPECT_EQ(connected->count(), 0);
}

TEST(QVTcpDeviceTimezone, WritesTheOffsetTheWayTheCamerasReadIt)
{
    const QDateTime utc(QDate(2024, 6, 1), QTime(12, 0), Qt::UTC);
    // Offsets are in seconds east of UTC. 20700 is 5 hours (18000) and 45 minutes (2700); -12600
    // is three and a half hours west, written as a minus sign before 03:30. Zero has no numbers
    // after GMT.
    const std::vector<std::pair<int, const char *>> cases = {
        {0, "GMT"}, {28800, "GMT+08:00"}, {-12600, "GMT-03:30"}, {20700, "GMT+05:45"}, {-36000, "GMT-10:00"},
    };
    for (const auto &[offset, text] : cases)
        EXPECT_EQ(QVTcpDevice::timezoneText(utc.toOffsetFromUtc(offset)).toStdString(), text) << offset;
}

TEST_F(QVTcpDeviceTest, InfoModelFollowsAnswersAndPushedNotices)
{
    pravelo::camsim::CameraProfile profile;
    profile.deviceName = "Cam Info";
    profile.battery = 64;
    profile.wifiRssi = -52;
    start(profile);
    waitConnected();
    QVDeviceBaseInfo info;
    device->getDeviceInfo([&](const QJsonObject &answer) { info.refreshInfoWithDictionary(answer); });
    device->statusChangedNotice([&](const QJsonObject &notice) { info.refreshInfoWithDictionary(notice); });
    // The name is filled by the answer, so once it matches, the other fields of that answer can be
    // read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return info.deviceName == "Cam Info"; }, kWaitLimitMs));
    EXPECT_EQ(info.battery, 64);
    EXPECT_EQ(info.wifiRssi, -52);
    EXPECT_EQ(info.SN, "SN20240001");
    EXPECT_EQ(info.totalSpaceStr(), "29.72GB");
    EXPECT_EQ(info.ip, pravelo::test::cameraAddress());

    // The notice carries three fields only, and its signal strength is called rssi while the model
    // keeps it as wifiRssi. Fields that a notice leaves out keep their values, as the name checked
    // at the end shows.
    camera->pushNotice("status_changed_notice", {{"battery", 12}, {"charge", 1}, {"rssi", -70}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return info.battery == 12; }, kWaitLimitMs));
    EXPECT_EQ(info.charge, 1);
    EXPECT_EQ(info.wifiRssi, -70);
    EXPECT_EQ(info.deviceName, "Cam Info");
}

TEST_F(QVTcpDeviceTest, SessionsOfCamerasEndingInTheSameNumberGetPortsOfTheirOwn)
{
    // Both cameras are at one address, and every port looks free: only the other live session's
    // claim keeps the second off the first one's ports.
    start();
    waitConnected();
    // Moved out of the fixture to stay alive: start() overwrites both members, and a destroyed
    // first session would no longer hold its ports.
    const auto firstCamera = std::move(camera);
    const auto first = std::move(device);
    start();
    waitConnected();
    // Without this check an empty first address would differ from the second and let the
    // comparison pass for the wrong reason.
    ASSERT_FALSE(first->pullRistUrl().isEmpty());
    EXPECT_NE(first->pullRistUrl(), device->pullRistUrl());
    EXPECT_NE(first->pushRistUrl(), device->pushRistUrl());
}
