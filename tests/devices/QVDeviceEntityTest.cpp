// The device entity: its restart policy and its queue on their own, the start-up road against
// tools/camera-sim pushing a real RIST stream, the picture and sound switches, loss and
// recovery, a receiver twin that reports chosen states, isolation between cameras, the
// shutdown notice, and a USB camera fed by FFmpeg's generators with the Tk5 peer's HID reports.

#include "support/EntityTestSupport.h"
#include "support/Tk5TestRig.h"
#include "devices/EntityQueue.h"
#include "devices/InstallationId.h"
#include "devices/RestartPolicy.h"
#include "support/LavfiCaptureSource.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <pthread.h>

#include <future>
#include <thread>

using namespace pravelo::devices;
using namespace std::chrono_literals;
using pravelo::test::kWaitLimitMs;
using pravelo::test::RecordingConsumer;
using pravelo::test::TwinControl;

namespace {

// --- restart policy

TEST(RestartPolicyTest, CountsLostStatesAndResetsOnConnected)
{
    struct Case {
        const char *name;
        std::vector<int> states;
        int restarts;     // restarts allowed by the sequence
        int countAtEnd;   // connectTimes afterwards
    };
    const Case cases[] = {
        {"seven losses", {1, 1, 1, 1, 1, 1, 1}, 6, 6},
        {"loss reported as 3 then 1 counts twice", {3, 1, 3, 1, 3, 1, 3, 1}, 6, 6},
        {"connected in between allows six more", {1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1}, 12, 6},
        {"connected resets the count", {1, 1, 0}, 2, 0},
        {"only connected", {0, 0}, 0, 0},
    };
    for (const Case &c : cases) {
        RestartPolicy policy;
        int restarts = 0;
        for (int state : c.states)
            restarts += policy.onState(state);
        EXPECT_EQ(restarts, c.restarts) << c.name;
        EXPECT_EQ(policy.restarts(), c.countAtEnd) << c.name;
    }
    RestartPolicy accepted;
    for (int i = 0; i < 6; ++i)
        accepted.onState(1);
    accepted.reset(); // an accepted stream request
    EXPECT_TRUE(accepted.onState(1));
}

// --- queue

TEST(EntityQueueTest, RunsInOrderOnItsNamedThreadAndDropsTheOldestFrames)
{
    // On the heap, as in an entity: a mutex reused at a stack address confuses ThreadSanitizer.
    auto owned = std::make_unique<EntityQueue>("device.entity", 3, 2);
    EntityQueue &queue = *owned;
    std::mutex m;
    std::vector<std::string> ran;
    std::string threadName;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    queue.post([&] {
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        threadName = name;
        released.wait();
    });
    const auto record = [&](std::string what) { return [&, what] { std::lock_guard l(m); ran.push_back(what); }; };
    for (int i = 0; i < 5; ++i)
        queue.post(record("v" + std::to_string(i)), EntityQueue::Kind::Video);
    for (int i = 0; i < 4; ++i)
        queue.post(record("a" + std::to_string(i)), EntityQueue::Kind::Audio);
    queue.post(record("work"));
    release.set_value();
    queue.flush();
    EXPECT_EQ(threadName, "device.entity");
    EXPECT_EQ(ran, (std::vector<std::string>{"v2", "v3", "v4", "a2", "a3", "work"}));
    EXPECT_EQ(queue.droppedVideo(), 2u);
    EXPECT_EQ(queue.droppedAudio(), 2u);
    queue.stop();
    queue.post(record("after stop"));
    queue.flush();
    EXPECT_EQ(ran.size(), 6u);
}

TEST(DeviceEntityTest, PullQualityToHeight)
{
    const std::pair<int, unsigned> table[] = {{0, 1080}, {1, 720}, {2, 480}, {3, 360}, {7, 360}, {-1, 360}};
    for (const auto &[quality, height] : table)
        EXPECT_EQ(QVDeviceEntity::pullHeight(quality), height) << quality;
}

// --- network cameras

class DeviceEntityNetworkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        manager = std::make_unique<StudioSettings>(settings.store(), pravelo::test::kTestPresets);
        manager->setPullLantern(2);
        manager->setPullQuality(1);
    }

    QVDeviceEntity::Environment environment(TwinControl *twin = nullptr)
    {
        QVDeviceEntity::Environment env;
        env.tcpOptions.secrets = &secrets;
        env.tcpOptions.defaults = &settings.store();
        env.tcpOptions.streamPreset = [this](const QString &key) {
            std::lock_guard lock(presetMutex);
            askedPresets.append(key);
            return manager->presetFor(key);
        };
        env.settings = manager.get();
        if (twin)
            env.makeTransporter = twin->factory();
        return env;
    }

    std::unique_ptr<pravelo::camsim::ControlServer> startCamera(const QString &id)
    {
        pravelo::camsim::CameraProfile profile;
        profile.deviceId = id;
        profile.deviceName = "Tovan Cam " + id;
        auto camera = pravelo::test::startCamera(profile);
        camera->setPushLogDir(logs.path());
        return camera;
    }

    std::unique_ptr<QVDeviceEntity> makeEntity(pravelo::camsim::ControlServer &camera, TwinControl *twin = nullptr)
    {
        auto entity = std::make_unique<QVDeviceEntity>(
            pravelo::test::networkModel(camera.profile().deviceName, camera.port(), camera.profile().deviceId), QVDeviceEntity::Network,
            environment(twin));
        return entity;
    }

    static bool waitFor(const std::function<bool()> &condition) { return QTest::qWaitFor(condition, kWaitLimitMs); }
    // For what needs the camera's stream: an open and probe, on a loaded or sanitized run, may
    // take most of a minute. Only a limit; a healthy run takes a few seconds.
    static bool waitForStream(const std::function<bool()> &condition) { return QTest::qWaitFor(condition, kWaitLimitMs); }

    pravelo::platform::SecretStore secrets;
    pravelo::test::TestSettings settings;
    QTemporaryDir logs;
    std::unique_ptr<StudioSettings> manager;
    std::mutex presetMutex;
    QStringList askedPresets;
};

QStringList commandNames(const pravelo::camsim::ControlServer &camera)
{
    QStringList names;
    for (const QJsonObject &m : camera.received()) {
        const QString name = m.value("head").toObject().value("msg").toString();
        if (name != "heartbeat")
            names.append(name);
    }
    return names;
}

TEST_F(DeviceEntityNetworkTest, StartUpRoadDeliversPicturesAndSoundThroughTheSwitches)
{
    auto camera = startCamera("ROAD-1");
    auto entity = makeEntity(*camera);
    auto consumer = std::make_shared<RecordingConsumer>();
    entity->setDelegate(consumer);
    QSignalSpy connected(entity.get(), &QVDeviceEntity::connectedServiceDeviceConnnectedNotification);

    ASSERT_TRUE(waitForStream([&] { return consumer->pictureCount() >= 10 && consumer->soundCount() >= 10; }));
    EXPECT_EQ(connected.count(), 1);

    // The road in the camera's record: latency with pullLantern, then the mute state and the
    // stream request with the sim's address form and the 720p preset.
    const QStringList names = commandNames(*camera);
    const qsizetype latency = names.indexOf("set_video_source_latency");
    ASSERT_GE(latency, 0) << names.join(",").toStdString();
    EXPECT_GT(names.indexOf("get_mute_state"), latency);
    EXPECT_GT(names.indexOf("set_stream_resolution"), latency);
    EXPECT_EQ(camera->state().latencyLevel, 2);
    const QJsonObject request = camera->state().streamRequest;
    EXPECT_EQ(request.value("protocol").toInt(), 1);
    EXPECT_EQ(request.value("ristUrl").toString(), QString(entity->tcpDevice()->pullRistUrl()).remove('@'));
    EXPECT_EQ(request.value("videoHeight").toInt(), 720);

    const auto pictures = consumer->pictures();
    EXPECT_EQ(pictures.front().width, 1280);
    EXPECT_EQ(pictures.front().height, 720);
    EXPECT_FALSE(pictures.back().black);
    const auto sounds = consumer->sounds();
    EXPECT_EQ(sounds.front().sampleRate, 44100);
    EXPECT_EQ(sounds.front().channels, 2);
    EXPECT_EQ(sounds.front().format, AV_SAMPLE_FMT_S16);
    EXPECT_FALSE(sounds.back().silent);
    EXPECT_GT(entity->decibel(), 0.0);
    ASSERT_FALSE(consumer->durations().empty());
    EXPECT_NEAR(consumer->durations().front(), 1.0 / 30, 1e-6);

    // Picture switched off: black at unchanged size. Muted: silent, and the level at its floor.
    entity->setScreenOff(true);
    entity->setMute(true);
    entity->flushQueue();
    const size_t picturesBefore = consumer->pictureCount();
    const size_t soundsBefore = consumer->soundCount();
    ASSERT_TRUE(waitForStream([&] { return consumer->pictureCount() >= picturesBefore + 40 && consumer->soundCount() >= soundsBefore + 40; }))
        << "pictures " << picturesBefore << " -> " << consumer->pictureCount() << ", sound blocks " << soundsBefore
        << " -> " << consumer->soundCount();
    const auto dark = consumer->pictures().back();
    EXPECT_TRUE(dark.black);
    EXPECT_EQ(dark.width, 1280);
    EXPECT_EQ(dark.height, 720);
    EXPECT_TRUE(consumer->sounds().back().silent);
    EXPECT_EQ(entity->decibel(), 0.0);
    ASSERT_TRUE(waitFor([&] { return camera->state().mute == 1; }));

    // A consumer released without removeDelegate drops out; the stream goes on.
    auto other = std::make_shared<RecordingConsumer>();
    entity->setDelegate(other);
    ASSERT_TRUE(waitForStream([&] { return other->pictureCount() >= 3; }));
    other.reset();
    const size_t now = consumer->pictureCount();
    ASSERT_TRUE(waitForStream([&] { return consumer->pictureCount() >= now + 10; }));
}

TEST_F(DeviceEntityNetworkTest, LostStreamIsStartedAgainAndRecovers)
{
    auto camera = startCamera("LOSS-1");
    auto entity = makeEntity(*camera);
    auto consumer = std::make_shared<RecordingConsumer>();
    entity->setDelegate(consumer);
    pravelo::test::LogMark mark;
    ASSERT_TRUE(waitForStream([&] { return consumer->pictureCount() >= 10; }));

    camera->stopStream(); // the camera vanishes: the decoder reports 3, then 1
    ASSERT_TRUE(waitForStream([&] { return entity->connectTimes() >= 1; }));
    // The restarted receiver waits for the camera on the queue; the camera comes back.
    camera->resumeStream();
    const size_t before = consumer->pictureCount();
    ASSERT_TRUE(waitForStream([&] { return consumer->pictureCount() >= before + 10; }));
    ASSERT_TRUE(waitForStream([&] { return entity->connectTimes() == 0; }));
    entity->flushQueue();
    // One loss, one restart: the second state of the loss did not restart the fresh decoder.
    EXPECT_EQ(mark.text().count("starting it again"), 1) << mark.text().toStdString();
    EXPECT_EQ(camera->pusher().starts(), 2);
}

TEST_F(DeviceEntityNetworkTest, TwinStatesRestartAtMostSixTimesInARow)
{
    auto camera = startCamera("TWIN-1");
    TwinControl twin;
    auto entity = makeEntity(*camera, &twin);
    ASSERT_TRUE(waitFor([&] { return twin.starts.load() == 1; }));
    EXPECT_EQ(twin.url, entity->tcpDevice()->pullRistUrl().toStdString());

    const auto lose = [&](int times) {
        for (int i = 0; i < times; ++i) {
            twin.report(1);
            entity->flushQueue();
        }
    };
    lose(7);
    EXPECT_EQ(twin.starts.load(), 1 + 6);
    EXPECT_EQ(entity->connectTimes(), 6);
    twin.report(0);
    entity->flushQueue();
    EXPECT_EQ(entity->connectTimes(), 0);
    lose(7);
    EXPECT_EQ(twin.starts.load(), 1 + 12);
    // Every start stopped the receiver first (an old decoder holds the listener port).
    EXPECT_EQ(twin.stops.load(), twin.starts.load());

    // One loss reported as 3 then 1 from the running decoder: one restart.
    twin.report(0);
    twin.reportFromOneReceiver({3, 1});
    entity->flushQueue();
    EXPECT_EQ(twin.starts.load(), 1 + 13);

    // Opens that fail count by themselves: six more, then the receiver stays stopped.
    twin.report(0);
    entity->flushQueue();
    twin.openSucceeds = false;
    twin.report(1);
    ASSERT_TRUE(waitFor([&] { return twin.starts.load() == 1 + 13 + 6; }));
    for (int i = 0; i < 3; ++i)
        entity->flushQueue();
    EXPECT_EQ(twin.starts.load(), 1 + 13 + 6);
}

TEST_F(DeviceEntityNetworkTest, CamerasAreIsolatedAndShutdownNoticeDisconnects)
{
    auto cameraA = startCamera("ISO-A");
    auto cameraB = startCamera("ISO-B");
    TwinControl twinA;
    TwinControl twinB;
    manager->setPullQuality(3);
    auto entityA = makeEntity(*cameraA, &twinA);
    auto entityB = makeEntity(*cameraB, &twinB);
    // The session's end is announced by the connected-device service; here its session's own notice.
    QSignalSpy disconnectedA(entityA->tcpDevice(), &QVTcpDevice::tcpDeviceDisconnected);
    QSignalSpy disconnectedB(entityB->tcpDevice(), &QVTcpDevice::tcpDeviceDisconnected);
    ASSERT_TRUE(waitFor([&] { return twinA.starts.load() == 1 && twinB.starts.load() == 1; }));
    // pullQuality 3 asks both cameras for 360 lines.
    EXPECT_EQ(cameraA->state().streamRequest.value("videoHeight").toInt(), 360);
    {
        std::lock_guard lock(presetMutex);
        EXPECT_EQ(askedPresets, (QStringList{"360p", "360p"}));
    }

    // B's shutdown notice: B's session disconnects, its stream stops, one disconnected notice.
    const int stopsA = twinA.stops.load();
    const int stopsB = twinB.stops.load();
    cameraB->pushNotice("shutdown_notice");
    ASSERT_TRUE(waitFor([&] { return disconnectedB.count() == 1; }));
    entityB->flushQueue();
    EXPECT_EQ(twinB.stops.load(), stopsB + 1);
    QTest::qWait(200);
    EXPECT_EQ(disconnectedB.count(), 1);
    EXPECT_FALSE(entityB->sessionConnected());
    // A is untouched.
    EXPECT_TRUE(entityA->sessionConnected());
    entityA->flushQueue();
    EXPECT_EQ(disconnectedA.count(), 0);
    EXPECT_EQ(twinA.starts.load(), 1);
    EXPECT_EQ(twinA.stops.load(), stopsA);
}

TEST_F(DeviceEntityNetworkTest, EntryWithoutAddressFailsAndDisconnects)
{
    TwinControl twin;
    QVDeviceEntity entity({"Tovan Cam lost", QJsonObject{{"port", 1234}}, nullptr}, QVDeviceEntity::Network,
                          environment(&twin));
    QSignalSpy failed(&entity, &QVDeviceEntity::connectedServiceDeviceReconnectedFailureNotification);
    QSignalSpy disconnected(entity.tcpDevice(), &QVTcpDevice::tcpDeviceDisconnected);
    ASSERT_TRUE(waitFor([&] { return failed.count() == 1 && disconnected.count() == 1; }));
    EXPECT_FALSE(entity.sessionConnected());
    EXPECT_EQ(entity.deviceShortName(), "lost");
    EXPECT_EQ(twin.starts.load(), 0);
}

TEST(CameraSimPushTest, AcceptsOnlyAnAddressLiteralAndAPort)
{
    const std::pair<const char *, bool> table[] = {
        {"rist://127.0.0.1:5000", true},   {"rist://[::1]:5000", true},
        {"rist://localhost:5000", false},  {"rist://127.0.0.1:0", false},
        {"rist://127.0.0.1:70000", false}, {"rist://127.0.0.1", false},
        {"rist://@127.0.0.1:5000", false}, {"rist://127.0.0.1:5000;rm -rf ~", false},
        {"udp://127.0.0.1:5000", false},   {"rist://::1:5000", false},
        {"rist://300.1.1.1:5000", false},
    };
    for (const auto &[url, valid] : table)
        EXPECT_EQ(pravelo::camsim::parseRistUrl(url).has_value(), valid) << url;
}

TEST(CameraSimPushTest, RefusesAStreamAddressThatIsNoLiteral)
{
    pravelo::camsim::CameraProfile profile;
    pravelo::camsim::Behaviour behaviour;
    pravelo::camsim::CameraState state;
    const pravelo::camsim::ControlReplies replies(profile, behaviour, state);
    const auto code = [&](const char *url) {
        const QJsonObject request{{"head", QJsonObject{{"msg", "set_stream_resolution"}, {"protocol", 1}, {"ristUrl", url}}}};
        const QList<QJsonObject> answer = replies.answer(request, "127.0.0.1", "127.0.0.1");
        return answer.size() == 1 ? answer.front().value("body").toObject().value("code").toInt() : -1;
    };
    EXPECT_EQ(code("rist://cam.example:5000"), 1);
    EXPECT_EQ(code("rist://127.0.0.1:5000"), 32);
}

// --- USB cameras

TEST(DeviceEntityUsbTest, CapturesAfterTheDelayAndFollowsTheHidReports)
{
    pravelo::test::Tk5Rig rig;
    pravelo::test::TestSettings settings;
    StudioSettings manager(settings.store(), pravelo::test::kTestPresets);
    manager.setVideoWidth(320);
    manager.setVideoHeight(240);
    QVDeviceEntity::Environment env;
    env.settings = &manager;
    std::atomic<int> resolved{0};
    env.usbSource = [&](const QVHidDevice *, const QString &) {
        ++resolved;
        return std::optional(lavfi("testsrc2=size=320x240:rate=30", "sine=frequency=1000:sample_rate=44100"));
    };
    QElapsedTimer made;
    made.start();
    QVDeviceEntity entity({"Tk5 Desk", {}, rig.device.get()}, QVDeviceEntity::Usb, env);
    EXPECT_EQ(resolved.load(), 0); // nothing is captured while the creator waits
    auto consumer = std::make_shared<RecordingConsumer>();
    entity.setDelegate(consumer);
    entity.setScreenOff(true); // applies to network pictures only
    ASSERT_TRUE(QTest::qWaitFor([&] { return consumer->pictureCount() >= 5 && consumer->soundCount() >= 5; }, kWaitLimitMs));
    EXPECT_GE(made.elapsed(), 1500);
    EXPECT_EQ(resolved.load(), 1);
    EXPECT_FALSE(consumer->pictures().back().black);
    EXPECT_EQ(consumer->pictures().back().width, 320);

    // The camera's mute button: its notice sets micMute; a report cut to 6 bytes is ignored.
    entity.baseInfo().micMute = 5; // neither state
    rig.camera->pressMuteButton();
    ASSERT_TRUE(QTest::qWaitFor([&] { return entity.baseInfo().micMute != 5; }, kWaitLimitMs));
    EXPECT_EQ(entity.baseInfo().micMute, rig.camera->profile().micMute);
    rig.camera->pressMuteButton();
    ASSERT_TRUE(QTest::qWaitFor([&] { return entity.baseInfo().micMute == rig.camera->profile().micMute; }, kWaitLimitMs));
    const int muteBefore = entity.baseInfo().micMute;
    entity.hidReadData(QByteArray("\x07\x02\x2A\x00\x00\x01", 6), rig.device.get());
    EXPECT_EQ(entity.baseInfo().micMute, muteBefore);

    // setMute goes to the camera as the vendor microphone command 02/23.
    const qsizetype before = rig.camera->outputReports().size();
    entity.setMute(true);
    ASSERT_TRUE(rig.waitForRequests(before + 1));
    const QByteArray sent = rig.camera->outputReports().at(before);
    EXPECT_EQ(static_cast<quint8>(sent[1]), 0x02);
    EXPECT_EQ(static_cast<quint8>(sent[2]), 0x23);
}

} // namespace
