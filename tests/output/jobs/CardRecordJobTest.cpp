// The cameras' card recordings and direct live, through the global manager against two
// tools/camera-sim cameras: the exact commands, one completion per start, refusals, and the
// card-time estimate.

#include "output/jobs/QVGlobalManger.h"
#include "output/jobs/OutputStudio.h"
#include "support/JobTestSupport.h"
#include "platform/SecretStore.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>

using namespace pravelo::devices;
using namespace pravelo::output;
using pravelo::camsim::ReplyMode;
using namespace std::chrono_literals;
using pravelo::test::kWaitLimitMs;

namespace {

// Runs the card jobs over real control connections to simulated cameras. Each test adds the
// cameras it needs, calls a job through the manager, and then compares what the simulator received
// with what the studio shows: the camera's info, the notices and the recording states in `told`.
// Commands and replies travel through the Qt event loop, so what is checked right after a call
// happened without a reply, and the rest needs a wait. A camera's index in `sims` is the order in
// which it was added.
class CardRecordJobTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QVGlobalManger::JobOptions options;
        // Short, so that the refusal test soon reaches the time-out; the start test finds it again
        // as 0.3 seconds.
        options.cards.loadingTimeout = 300ms;
        manager = std::make_unique<pravelo::output::OutputStudio>(pravelo::output::OutputStudio::Parts{settings.store(), pravelo::devices::StudioSettings::deliveredPresets(), options});
        manager->jobs().setJobCameras(&cameras);
        manager->jobs().setJobNotices(notices);
        manager->jobs().recordingStateChange = [this](bool recording) { told.push_back(recording); };
    }

    // A connected camera-sim camera named `name`.
    std::shared_ptr<pravelo::test::SessionCamera> addCamera(const QString &name, bool canRecord = true)
    {
        pravelo::camsim::CameraProfile profile;
        // The count so far makes each id unique, and the session below has to be opened with the
        // same id.
        profile.deviceId = QStringLiteral("card-%1").arg(sims.size());
        profile.deviceName = name;
        sims.push_back(pravelo::test::startCamera(profile));
        QVTcpDevice::Options options;
        options.secrets = &secrets;
        options.defaults = &settings.store();
        options.portIsFree = [](quint16) { return true; };
        auto camera = std::make_shared<pravelo::test::SessionCamera>();
        camera->session = std::make_unique<QVTcpDevice>(pravelo::test::cameraAddress(), sims.back()->port(), "studio-net",
                                                        profile.deviceId, options);
        QSignalSpy connected(camera->session.get(), &QVTcpDevice::tcpDeviceConnected);
        // EXPECT, because gtest's ASSERT needs a function that returns void. A camera that fails
        // to connect is therefore still added, and the test goes on, already marked as failed.
        EXPECT_TRUE(QTest::qWaitFor([&] { return connected.count() == 1; }, kWaitLimitMs));
        camera->info.canRecord = canRecord;
        camera->shortName = name;
        cameras.cameras.push_back(camera);
        return camera;
    }

    QList<QJsonObject> sent(size_t sim, const char *command) const { return sims[sim]->receivedNamed(command); }

    // Members are destroyed in reverse order, so the order here matters: the manager goes before
    // the cameras it points to, and `cameras` before the secrets and settings its sessions were
    // given.
    pravelo::test::TestSettings settings;
    pravelo::platform::SecretStore secrets;
    pravelo::test::TestCameras cameras;
    std::shared_ptr<pravelo::test::RecordingNotices> notices = std::make_shared<pravelo::test::RecordingNotices>();
    std::vector<std::unique_ptr<pravelo::camsim::ControlServer>> sims;
    std::unique_ptr<pravelo::output::OutputStudio> manager;
    std::vector<bool> told;
};

} // namespace

TEST_F(CardRecordJobTest, TwoConfirmingCamerasCompleteOnce)
{
    auto a = addCamera("Cam A");
    auto b = addCamera("Cam B");
    auto c = addCamera("Cam C", false); // not chosen for card recording
    int completions = 0;
    manager->jobs().startDevicesRecording([&](bool ok) {
        EXPECT_TRUE(ok);
        ++completions;
    });
    EXPECT_EQ(a->info.recordState(), 1); // set before the reply
    // Both cameras confirm and the indicator is hidden twice, yet the completion may run just
    // once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sims[0]->state().sdRecordState == 1 && sims[1]->state().sdRecordState == 1 &&
                                             notices->hidden == 2; },
                                kWaitLimitMs));
    // Time for a surplus completion to arrive and be counted.
    QTest::qWait(50);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(told, std::vector<bool>{true});
    EXPECT_EQ(notices->loadingSeconds, std::vector<double>{0.3});
    EXPECT_TRUE(sent(2, "set_sd_record_state").isEmpty());
    EXPECT_EQ(c->info.recordState(), 0);
    EXPECT_EQ(sent(0, "set_sd_record_state").at(0).value("head").toObject().value("state").toInt(), 1);

    // Stop: both get {"state":0}; the completion runs at once; the replies set them back to 0.
    int stopped = 0;
    manager->jobs().stopRecording([&] { ++stopped; });
    EXPECT_EQ(stopped, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return a->info.recordState() == 0 && b->info.recordState() == 0; }, kWaitLimitMs));
    EXPECT_EQ(sims[0]->state().sdRecordState, 0);
    EXPECT_EQ(sent(1, "set_sd_record_state").last().value("head").toObject().value("state").toInt(), 0);
    EXPECT_TRUE(notices->toasts.isEmpty());
}

TEST_F(CardRecordJobTest, RefusalsAreToldAndLeaveTheTruthfulState)
{
    auto a = addCamera("Cam A");
    sims[0]->behaviour().replyScript.insert("set_sd_record_state", ReplyMode::Refuse);
    int completions = 0;
    manager->jobs().startDevicesRecording([&](bool) { ++completions; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notices->toasts.isEmpty(); }, kWaitLimitMs));
    EXPECT_EQ(notices->toasts, QStringList{"Cam A recordStartFailed"});
    EXPECT_EQ(a->info.recordState(), 0); // it does not record, so it is not shown as recording
    // A refusal does not call the completion, not even with false.
    EXPECT_EQ(completions, 0);
    // Nothing confirmed: the indicator runs out into the failure toast.
    ASSERT_TRUE(QTest::qWaitFor([&] { return notices->timeouts == 1; }, kWaitLimitMs));
    EXPECT_EQ(notices->toasts.last(), "baseActionFailed");

    // A camera that refuses to stop still records, and says so.
    notices->toasts.clear();
    // Set by hand, since the refused start left it at 0 and a stop sends nothing to a camera that
    // is not recording.
    a->info.setRecordState(1);
    manager->jobs().stopRecording();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notices->toasts.isEmpty(); }, kWaitLimitMs));
    EXPECT_EQ(notices->toasts, QStringList{"Cam A baseActionFailed"});
    EXPECT_EQ(a->info.recordState(), 1);
}

TEST_F(CardRecordJobTest, StopsWithNothingToWaitForHideTheIndicatorAtOnce)
{
    // No camera at all, then one that is not recording: no command, the indicator goes at once.
    manager->jobs().stopRecording();
    EXPECT_EQ(notices->shown, 1);
    EXPECT_EQ(notices->hidden, 1);
    addCamera("Cam A");
    manager->jobs().stopRecording();
    EXPECT_EQ(notices->hidden, 2);
    // A command would need the event loop to reach the simulator, so its absence means something
    // after this wait.
    QTest::qWait(50);
    EXPECT_TRUE(sent(0, "set_sd_record_state").isEmpty());
    // Each stop reports false, even when nothing was recording.
    EXPECT_EQ(told, (std::vector<bool>{false, false}));
}

TEST_F(CardRecordJobTest, DirectLiveIsStoppedOnlyWhereItRuns)
{
    auto a = addCamera("Cam A");
    auto b = addCamera("Cam B");
    b->info.setDeviceLiving(true);
    manager->jobs().stopDevicesLiving();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !b->info.deviceLiving(); }, kWaitLimitMs));
    ASSERT_EQ(sent(1, "stop_device_direct_live").size(), 1);
    EXPECT_EQ(sent(1, "stop_device_direct_live").at(0).value("head").toObject().value("msgValue").toInt(), 11029);
    EXPECT_TRUE(sent(0, "stop_device_direct_live").isEmpty());
}

TEST_F(CardRecordJobTest, CardTimeEstimate)
{
    struct Case {
        std::int64_t total, used, kbps;
        std::optional<std::int32_t> seconds;
    };
    // The free bytes * 8 / (kbps * 1000), cut to whole seconds: 8000000 / 8000 = 1000, and one
    // free byte gives 0. More used than total counts as full, not negative. A rate of 0 or less
    // has no answer. The last case would overflow 64 bits if multiplied by 8 first, and its result
    // is capped at the largest 32-bit value.
    for (const Case c : {Case{1000000, 0, 8, 1000}, Case{1000000, 999999, 8, 0}, Case{100, 200, 8, 0},
                         Case{1000000, 0, 0, std::nullopt}, Case{1000000, 0, -5, std::nullopt},
                         Case{std::int64_t(1) << 62, 0, 1, std::numeric_limits<std::int32_t>::max()}})
        EXPECT_EQ(CardRecordJob::cardSeconds(c.total, c.used, c.kbps), c.seconds) << c.total << " " << c.used;

    // The "360p" card preset is 1000 kbit/s: 125000 bytes a second.
    auto a = addCamera("Cam A");
    auto b = addCamera("Cam B");
    a->info.totalSpace = 601 * 125000;
    b->info.totalSpace = 0;
    manager->settings().setRecordDeviceQuality(3);
    // The call also writes each camera's sdRestTime. One camera with more than 600 s is enough:
    // 601 passes although the other has 0, and exactly 600 fails.
    EXPECT_TRUE(manager->jobs().haveDeviceSdEnough());
    EXPECT_EQ(a->info.sdRestTime, 601);
    EXPECT_EQ(b->info.sdRestTime, 0);
    a->info.totalSpace = 600 * 125000;
    EXPECT_FALSE(manager->jobs().haveDeviceSdEnough());
    // A quality without a preset: nothing is divided, every camera 0 s.
    a->info.totalSpace = 601 * 125000;
    // The space is back at 601 s worth, so the false below comes from the quality alone, and the 0
    // replaces the earlier estimate.
    manager->settings().setRecordDeviceQuality(4);
    EXPECT_FALSE(manager->jobs().haveDeviceSdEnough());
    EXPECT_EQ(a->info.sdRestTime, 0);
}
