// The recording settings: the space view's figures, the panel over real cameras (two camera peers
// of tools/camera-sim over TLS, their cards read from the cameras), a real local recording and its
// room watch, and the recording notices.

#include "screen/LocalRecordWatch.h"
#include "output/jobs/OutputStudio.h"
#include "screen/RecordSaveToast.h"
#include "screen/RecorderSettingController.h"
#include "screen/RecorderSettingView.h"
#include "screen/RecorderSpaceView.h"

#include "support/AssistBench.h"
#include "support/PreviewRig.h"
#include "SdCardBrowseBench.h"
#include "output/jobs/JobNotices.h"
#include "devices/QVDeviceEntity.h"
#include "devices/QVTcpDevice.h"
#include "support/PeerProcess.h"
#include "support/ToastRecorder.h"
#include "uikit/AlertView.h"
#include "uikit/CustomButton.h"
#include "uikit/L10n.h"
#include "uikit/RectSlider.h"
#include "uikit/SettingLanternCell.h"

#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

using namespace pravelo;
using namespace pravelo::screen;
using namespace pravelo::test;
using pravelo::test::waitFor;
using uikit::localized;

namespace {

// ---------------------------------------------------------------------------- the space view

TEST(RecorderSpaceView, ShowsSizesAndTheTimeTheRoomHolds)
{
    // The language is shared by the whole process, so it is set before any view builds its texts.
    // The size and notice strings below are compared with their English forms.
    uikit::Localization::shared().setCurrentLanguage(QStringLiteral("en"));
    // One row is a card or disk, a bit rate and what the view should then show. An empty string
    // means the matching label, bar or notice is hidden, so each row checks absence as well as
    // text.
    struct Case {
        std::int64_t used, total, kbps;
        const char *space;   // "used / total", empty: not shown
        bool canRecord;
        const char *time;    // after "recordPreditTime", empty: no time shown
        const char *tip;     // the red notice, empty: none
    };
    // One kilobit per second is 125 bytes per second, so 8000 kbps fills 1,000,000 bytes each
    // second. In the first row 64 GB less 1.5 GB leaves 62.5 GB, which is 62,500 s or 17:21:40.
    // Units are decimal, and the step from MB to GB depends on the byte count before rounding:
    // 999,999,999 bytes still reads "1000.00 MB".
    const Case cases[] = {
        {1'500'000'000, 64'000'000'000, 8000, "1.50 GB / 64.00 GB", true, "17:21:40", ""},
        {999'999'999, 64'000'000'000, 8000, "1000.00 MB / 64.00 GB", true, "17:30:00", ""},
        {1'000'000'000, 2'000'000'000, 8000, "1.00 GB / 2.00 GB", true, "00:16:40", ""},
        // A recording stops with 600 s of room left: it starts only with more, in whole seconds.
        {999'000'000, 1'600'000'000, 8000, "999.00 MB / 1.60 GB", true, "00:10:01", ""},
        {999'100'000, 1'600'000'000, 8000, "999.10 MB / 1.60 GB", false, "", "recordNotStorage"}, // 600.9 s
        {1'000'000'000, 1'600'000'000, 8000, "1.00 GB / 1.60 GB", false, "", "recordNotStorage"}, // 600 s
        {1'001'000'000, 1'600'000'000, 8000, "1.00 GB / 1.60 GB", false, "", "recordNotStorage"},
        {0, 0, 8000, "", false, "", "recordNoSdCard"},
        {2'000'000'000, 1'000'000'000, 8000, "2.00 GB / 1.00 GB", false, "", "recordNotStorage"}, // used above total
        {0, 64'000'000'000, 0, "0.00 MB / 64.00 GB", false, "", ""},                             // no bit rate
        {0, 64'000'000'000, -5, "0.00 MB / 64.00 GB", false, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.used) + " of " + std::to_string(c.total) + " at " + std::to_string(c.kbps));
        RecorderSpaceView view;
        // The space is given first because updateRecordTime() takes nothing but the bit rate: it
        // works out the time from the used and total figures the view already holds.
        view.updateSpace(c.used, c.total);
        EXPECT_EQ(view.updateRecordTime(c.kbps), c.canRecord);
        // The view is not shown in this test, so isVisible() would be false for its children
        // whatever they were told. isHidden() reports whether the child itself was hidden, which
        // is what the row describes.
        EXPECT_EQ(!view.spaceLabel()->isHidden(), *c.space != '\0');
        EXPECT_EQ(!view.progressView()->isHidden(), *c.space != '\0');
        if (*c.space) {
            EXPECT_EQ(view.spaceLabel()->text().toStdString(), c.space);
        }
        EXPECT_EQ(!view.timeLabel()->isHidden(), *c.time != '\0');
        if (*c.time) {
            EXPECT_EQ(view.timeLabel()->text(), localized("recordPreditTime") + QLatin1String(c.time));
        }
        // The notice is checked apart from canRecord because the two can differ: with a bit rate
        // of 0 or -5 no recording can start, yet no notice about the room appears either.
        EXPECT_EQ(!view.noSpaceTipBtn()->isHidden(), *c.tip != '\0');
        if (*c.tip) {
            EXPECT_EQ(view.noSpaceTipBtn()->title(), localized(c.tip));
        }
    }
}

// The bar takes the raw byte counts, with the total as its maximum, so 1,000 of 4,000 fills a
// quarter of it without a percentage being worked out first.
TEST(RecorderSpaceView, TheBarFollowsUsedOfTotal)
{
    RecorderSpaceView view;
    view.updateSpace(1'000, 4'000);
    EXPECT_DOUBLE_EQ(view.progressView()->maxValue, 4'000);
    EXPECT_DOUBLE_EQ(view.progressView()->doubleValue, 1'000);
    EXPECT_EQ(view.used(), 1'000);
    EXPECT_EQ(view.total(), 4'000);
}

// ---------------------------------------------------------------------------- the studio

// Forwards the global manager's notices to the recording notices, as the studio does.
class Notices : public output::JobNotices {
public:
    // Only a failed recording is passed on, since that is what the toast tests can observe. The
    // loading and action notices are swallowed, and the completion callback given to showLoading()
    // is not called.
    void showLoading(double, std::function<void()>) override {}
    void hideLoading() override {}
    void showRecordFail(const QString &name) override { RecordSaveToast::showRecordFail(name); }
    void showActionFailed(const QString &) override {}
};

// The card warnings reach the notices, as the studio's hooks do.
class Hooks : public devices::QVDeviceInfoHooks {
public:
    // Both objects are held by reference, so the manager and the service must outlive this one.
    // The fixture sees to that by clearing the hook target before its bench goes away.
    Hooks(output::QVGlobalManger &manager, devices::QVConnectedService &service) : manager_(manager), service_(service) {}
    void checkDevicesRecording() override { manager_.checkDevicesRecording(); }
    bool haveDeviceSdEnough() override { return manager_.haveDeviceSdEnough(); }
    void haveDeviceLiving() override { service_.haveDeviceLiving(); }
    void spaceUnEnoughTip() override { RecordSaveToast::spaceUnEnoughTip(service_); }
    void recordWillEndTipWithRestTime(int minutes, const QString &name) override
    {
        RecordSaveToast::recordWillEndTipWithRestTime(minutes, name);
    }

private:
    output::QVGlobalManger &manager_;
    devices::QVConnectedService &service_;
};

// The size of the pretended disk in bytes. The fixture reports used space as this figure minus
// freeBytes, so freeBytes must stay at or below it or the used figure turns negative.
constexpr std::int64_t kDisk = 100'000'000'000;

// Lets deferred looks (button images, bars) show before a picture is kept for review.
void keepSettledScreenshot(QWidget *view, const QString &name)
{
    // qWait() runs the event loop while it waits, so timers and queued work go on during these 200
    // ms. A caller that counts short delays has to allow for that.
    QTest::qWait(200);
    keepScreenshot(view, name);
}

// The fixture joins a bench of simulated cameras, a temporary recording folder, a pretended disk
// and a toast recorder. Tests set the room with diskHolds() or cameraWithRoom(), then build a
// panel from options() or open the whole dialog, and read the outcome from the settings, the
// manager, the camera peers and the recorded toasts.
class RecorderSettingTest : public ::testing::Test {
protected:
    RecorderSettingTest()
    {
        // The notices and the hooks are in place before any camera connects, so warnings raised by
        // the first card reading or recording already reach the toasts. The record path points
        // into the temporary folder, which keeps test recordings out of the user's own.
        bench.manager->jobs().setJobNotices(notices);
        bench.manager->settings().setRecordPath(folder.path());
        bench.infoHooks->target = std::make_shared<Hooks>(bench.manager->jobs(), *bench.service);
    }
    ~RecorderSettingTest() override
    {
        // The hook target goes first, so that the stop below cannot raise warnings through it. The
        // destructor body runs before the members are destroyed, so a recording still running is
        // ended while its folder, notices and manager exist.
        bench.infoHooks->target = nullptr;
        bench.manager->jobs().stopRecording();
    }

    // The disk as the probe reports it: `restSeconds` of room at the local quality's bit rate.
    void diskHolds(double restSeconds)
    {
        // The bit rate is looked up when this is called, for the quality chosen at that moment. A
        // test that changes the quality or the presets must do so before calling diskHolds(), or
        // the room no longer matches the seconds it asked for.
        const std::int64_t kbps = bench.manager->settings().liveStreamInfo()
                                      .value(pravelo::devices::StudioSettings::qualityKey(bench.manager->settings().recordLocalQuality()))
                                      .toObject()
                                      .value(QStringLiteral("videoBitrate"))
                                      .toInteger();
        // Kilobits per second times 125 gives bytes per second. At 8000 kbps, 600 s of room comes
        // to 600 * 8000 * 125 = 600,000,000 bytes.
        freeBytes = static_cast<std::int64_t>(restSeconds * kbps * 125);
    }
    RecorderSettingView::Options options()
    {
        RecorderSettingView::Options made;
        made.global = &bench.manager->jobs();
        made.cameras = bench.service.get();
        // The probe reads freeBytes through the fixture each time it is asked, not once when the
        // options are made. That lets a test fill the disk while a panel is open. The options must
        // not be used after the fixture is gone.
        made.diskSpace = [this](const QString &) -> std::optional<RecorderSettingView::DiskSpace> {
            // A negative freeBytes stands for a folder whose disk cannot be read. It is kept apart
            // from 0, which is a readable disk with no room.
            if (freeBytes < 0)
                return std::nullopt;
            return RecorderSettingView::DiskSpace{kDisk - freeBytes, kDisk};
        };
        // The length is taken when options() runs, so a test that wants faster seconds sets
        // secondLength before it asks for the options.
        made.secondLength = secondLength;
        return made;
    }

    // A camera peer whose card has `restSeconds` of room at the camera quality, connected and its
    // card read as the camera settings read it.
    std::pair<pravelo::test::SimCamera *, devices::EntityPtr> cameraWithRoom(int index, const QString &tag, double restSeconds,
                                                                          std::int64_t total = 64'000'000'000)
    {
        pravelo::test::SimCamera &camera = bench.startCamera(cameraAddress(index), tag);
        // The camera quality has its own presets, recordStreamInfo(), separate from the
        // liveStreamInfo() that diskHolds() uses. The same number of seconds can therefore mean
        // different byte counts for a card and for the local disk.
        const std::int64_t kbps = bench.manager->settings().recordStreamInfo()
                                      .value(pravelo::devices::StudioSettings::qualityKey(bench.manager->settings().recordDeviceQuality()))
                                      .toObject()
                                      .value(QStringLiteral("videoBitrate"))
                                      .toInteger();
        // The card's figures are put into the peer before it is connected, so there is no moment
        // when the entity could read other values. A total of 0 with 0 s of room gives used 0 of
        // 0, which stands for a camera without a card.
        camera.control->profile().totalSpace = total;
        camera.control->profile().usedSpace = total - static_cast<std::int64_t>(restSeconds * kbps * 125);
        devices::EntityPtr entity = bench.connect(camera);
        // A failed connection comes back as a null entity, so callers assert on the second element
        // before using it.
        if (!entity)
            return {&camera, nullptr};
        bool read = false;
        // The callback holds the entity weakly: a reply that arrives after the entity is gone
        // changes nothing, and the waiting request does not keep it alive. `read` is set in either
        // case, so the wait below ends when the reply comes.
        entity->tcpDevice()->getDeviceInfo([&, weak = std::weak_ptr<devices::QVDeviceEntity>(entity)](const QJsonObject &reply) {
            if (const auto alive = weak.lock())
                alive->baseInfo().refreshInfoWithDictionary(reply);
            read = true;
        });
        EXPECT_TRUE(waitFor([&] { return read; }));
        // Confirms that the reply really filled the entity. Otherwise a test about a full card
        // could pass merely because the card was still unknown.
        EXPECT_EQ(entity->baseInfo().totalSpace, total);
        return {&camera, entity};
    }

    static qsizetype presetsSent(const pravelo::test::SimCamera &camera)
    {
        // Counts every preset the peer has received since it started, so the tests compare running
        // totals: 1 after opening, 2 after a change, 3 after a rebuild.
        return camera.control->receivedNamed(QStringLiteral("set_record_resolution")).size();
    }
    QJsonObject cameraPreset() const
    {
        // Looked up afresh on each call, so after a change of quality this is the new preset and
        // can be compared with what the camera received.
        return bench.manager->settings().recordStreamInfo()
            .value(pravelo::devices::StudioSettings::qualityKey(bench.manager->settings().recordDeviceQuality()))
            .toObject();
    }
    static QList<int> recordStates(const pravelo::test::SimCamera &camera)
    {
        // The states keep the order in which the camera received them, so {1, 0} means a start
        // followed by a stop. A command without a state shows up as -1 and cannot be taken for a
        // stop.
        QList<int> states;
        for (const QJsonObject &m : camera.control->receivedNamed(QStringLiteral("set_sd_record_state")))
            states << m.value(QStringLiteral("head")).toObject().value(QStringLiteral("state")).toInt(-1);
        return states;
    }
    // The dialogs of the window whose message is `text`.
    QList<uikit::AlertView *> alertsSaying(const QString &text) const
    {
        QList<uikit::AlertView *> found;
        // Alerts are looked up among all widgets of the application, since the panel does not hand
        // them out. A dismissed alert may still exist for a while, so it is skipped.
        for (QWidget *widget : QApplication::allWidgets())
            if (auto *alert = qobject_cast<uikit::AlertView *>(widget))
                if (!alert->isDismissed() && alert->messageLabel()->text() == text)
                    found << alert;
        return found;
    }
    std::vector<std::filesystem::path> recordings() const
    {
        // Looks at the top level of the recording folder and takes .mp4 files alone, so other
        // files there do not upset the count.
        std::vector<std::filesystem::path> files;
        for (const auto &entry : std::filesystem::directory_iterator(folder.path().toStdString()))
            if (entry.path().extension() == ".mp4")
                files.push_back(entry.path());
        return files;
    }

    // Members are destroyed in reverse order, so the bench, declared first, outlives the folder,
    // the notices and the toast recorder.
    SdCardBench bench;
    // The folder name contains a space on purpose of the template, so recording, listing and
    // decoding all run with a path that has one.
    QTemporaryDir folder{QDir::tempPath() + "/rec folder-XXXXXX"};
    std::shared_ptr<Notices> notices = std::make_shared<Notices>();
    std::int64_t freeBytes = 50'000'000'000;
    // How long one second of the room watch lasts. Tests shrink it to a few milliseconds to run
    // through many minutes of recording: at 5 ms, 400 counted seconds take 2 s.
    std::chrono::milliseconds secondLength{1000};
    ToastRecorder toasts;
};

// The counts show when a preset goes out: once per camera on opening, again on a real change of
// quality, and again when the list is rebuilt. A camera whose card is too full to record still
// gets its preset.
TEST_F(RecorderSettingTest, EachNetworkCameraGetsTheRecordPresetOnOpeningAndOnAnotherQuality)
{
    auto [a, cameraA] = cameraWithRoom(0, QStringLiteral("A"), 5000);
    auto [b, cameraB] = cameraWithRoom(1, QStringLiteral("B"), 300);
    ASSERT_TRUE(cameraA && cameraB);
    bench.manager->settings().setRecordDevice(true);

    RecorderSettingView panel(options());
    // The presets travel over the network, so a round trip on each connection comes before the
    // counts are read. Without it a count of 1 could be checked too early, and a second preset
    // could slip in unseen.
    ASSERT_TRUE(SdCardBench::roundTrip(cameraA, *a) && SdCardBench::roundTrip(cameraB, *b));
    EXPECT_EQ(presetsSent(*a), 1);
    EXPECT_EQ(presetsSent(*b), 1);
    EXPECT_EQ(a->control->state().recordPreset, cameraPreset());
    // A's card holds 5000 s, B's 300 s: only A can record, the switch stays usable.
    ASSERT_EQ(panel.cameraSpaceViews().size(), 2u);
    EXPECT_TRUE(cameraA->baseInfo().canRecord);
    EXPECT_FALSE(cameraB->baseInfo().canRecord);
    EXPECT_EQ(panel.cameraSpaceViews()[1]->noSpaceTipBtn()->title(), localized("recordNotStorage"));
    keepSettledScreenshot(&panel, QStringLiteral("recorder-panel-two-cameras.png"));
    // Each camera's room stays inside the panel: its bar ends no further right than the local one.
    panel.show();
    QTest::qWait(50);
    // The bars sit in different parent widgets, so their own coordinates cannot be compared.
    // Mapping the right edge of each into the panel gives them one common scale.
    const auto barRight = [&panel](const RecorderSpaceView *space) {
        return space->progressView()->mapTo(&panel, QPoint(space->progressView()->width(), 0)).x();
    };
    for (const RecorderSpaceView *space : panel.cameraSpaceViews())
        EXPECT_LE(barRight(space), barRight(panel.localSpaceCell()));
    EXPECT_FALSE(panel.recordDeviceCell()->isHidden());
    EXPECT_TRUE(panel.deviceSwitchOn());
    EXPECT_TRUE(panel.recordDeviceCell()->rightBtn()->isEnabled());

    // The same quality again: nothing sent. Another: the new preset, to both.
    panel.chooseDeviceQuality(static_cast<int>(bench.manager->settings().recordDeviceQuality()));
    // Picks a quality that is sure to differ from the current one: 2 becomes 3, and anything else
    // becomes 2.
    const int other = bench.manager->settings().recordDeviceQuality() == 2 ? 3 : 2;
    panel.chooseDeviceQuality(other);
    EXPECT_EQ(bench.manager->settings().recordDeviceQuality(), static_cast<std::uint64_t>(other));
    ASSERT_TRUE(SdCardBench::roundTrip(cameraA, *a) && SdCardBench::roundTrip(cameraB, *b));
    // Two in all: one from opening and one from the change. Had choosing the same quality sent
    // something, this would be 3.
    EXPECT_EQ(presetsSent(*a), 2);
    EXPECT_EQ(presetsSent(*b), 2);
    EXPECT_EQ(b->control->state().recordPreset, cameraPreset());
    EXPECT_EQ(panel.recordDeviceCell()->rightBtn()->title(), QString()); // a switch, no text

    // A card's used space changes: the list is built again and the preset goes out again.
    cameraA->baseInfo().setUsedSpace(cameraA->baseInfo().usedSpace + 1000);
    // The rebuild is waited for because its preset has to reach the peer. The number of space
    // views is then checked again, as a rebuild that added to the old list would show more than
    // two.
    ASSERT_TRUE(waitFor([&] { return presetsSent(*a) == 3; }));
    EXPECT_EQ(panel.cameraSpaceViews().size(), 2u);
}

TEST_F(RecorderSettingTest, NoCameraCanRecordOrOneStreamsLiveTurnsCameraRecordingOff)
{
    auto [a, cameraA] = cameraWithRoom(0, QStringLiteral("A"), 100'000);
    ASSERT_TRUE(cameraA);
    bench.manager->settings().setRecordDevice(true);
    // With local recording off, the start button depends on the camera alone, so its state shows
    // whether the camera counts as able to record.
    bench.manager->settings().setRecordLocal(false);
    {
        // The first panel lives in its own scope and is gone before the camera starts streaming.
        // The second therefore shows what a newly opened panel makes of a live camera.
        RecorderSettingView panel(options());
        EXPECT_TRUE(panel.deviceSwitchOn());
        EXPECT_TRUE(panel.startBtn()->isEnabled());
    }
    cameraA->baseInfo().setDeviceLiving(true);
    RecorderSettingView panel(options());
    EXPECT_FALSE(panel.deviceSwitchOn());
    EXPECT_FALSE(panel.recordDeviceCell()->rightBtn()->isEnabled());
    EXPECT_FALSE(panel.deviceQualityCell()->rightBtn()->isEnabled());
    EXPECT_FALSE(panel.startBtn()->isEnabled());
    EXPECT_TRUE(bench.manager->settings().recordDevice()); // only shown off: the stored choice stays
    cameraA->baseInfo().setDeviceLiving(false);
}

// A lower quality number is a better picture: 2 is 480p and 3 is 360p here. With a pulled stream
// of 2, the choices 0 and 1 ask for more than the stream delivers, while 2 and 3 can be recorded.
TEST_F(RecorderSettingTest, ALocalQualityBetterThanThePulledStreamIsRefused)
{
    bench.manager->settings().setPullQuality(2);
    bench.manager->settings().setRecordLocalQuality(0);
    uikit::AlertView *dialog = RecorderSettingController::showRecorderSetting(options());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(bench.manager->settings().recordLocalQuality(), 2u); // lowered to the pulled stream's before opening
    auto *panel = qobject_cast<RecorderSettingView *>(dialog->contentView());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->recordQualityCell()->rightBtn()->title(), QStringLiteral("480p"));
    EXPECT_TRUE(panel->recordDeviceCell()->isHidden()); // no camera: no camera rows
    // A dialog capped below the panel's height keeps the start button inside the panel.
    EXPECT_LE(panel->startBtn()->geometry().bottom(), panel->height());
    keepSettledScreenshot(dialog->backWindow() ? dialog->backWindow() : panel, QStringLiteral("recorder-dialog.png"));

    // 1 is better than the pulled stream's 2, so the choice is refused: the stored value and the
    // button's title stay, and a single alert explains it.
    panel->chooseLocalQuality(1);
    EXPECT_EQ(bench.manager->settings().recordLocalQuality(), 2u);
    EXPECT_EQ(panel->recordQualityCell()->rightBtn()->title(), QStringLiteral("480p"));
    EXPECT_EQ(alertsSaying(localized("recordQualityNoSelect")).size(), 1);

    panel->chooseLocalQuality(3);
    EXPECT_EQ(bench.manager->settings().recordLocalQuality(), 3u);
    EXPECT_EQ(panel->recordQualityCell()->rightBtn()->title(), QStringLiteral("360p"));
    // The refusal alert is a dialog of its own, so it is dismissed separately from the settings
    // dialog and does not stay behind for a later test.
    for (uikit::AlertView *alert : alertsSaying(localized("recordQualityNoSelect")))
        alert->dismiss();
    dialog->dismiss();
}

TEST_F(RecorderSettingTest, TheStartButtonFollowsTheSwitchesAndTheLocalRoom)
{
    bench.manager->settings().setRecordLocal(false);
    RecorderSettingView panel(options());
    EXPECT_FALSE(panel.startBtn()->isEnabled());
    // The toggle writes the setting and updates the button in the same call, so both can be
    // checked without running the event loop.
    panel.toggleLocal();
    EXPECT_TRUE(bench.manager->settings().recordLocal());
    EXPECT_TRUE(panel.startBtn()->isEnabled());
    panel.toggleLocal();
    EXPECT_FALSE(panel.startBtn()->isEnabled());

    // Too little room, an unreadable folder, a preset without a bit rate: the switch is shown
    // off and cannot be turned on.
    bench.manager->settings().setRecordLocal(true);
    // Each call builds a new panel for the disk and presets as they are at that moment. It also
    // checks that the stored setting is still on, so the panel shows the switch off without
    // overwriting the user's choice.
    const auto localOff = [&](const char *what) {
        SCOPED_TRACE(what);
        RecorderSettingView cramped(options());
        EXPECT_FALSE(cramped.localSwitchOn());
        EXPECT_FALSE(cramped.recordLocalCell()->rightBtn()->isEnabled());
        EXPECT_FALSE(cramped.startBtn()->isEnabled());
        EXPECT_TRUE(bench.manager->settings().recordLocal());
    };
    diskHolds(599);
    localOff("599 s of room");
    diskHolds(600);
    localOff("600 s of room: the watch would stop the recording at once");
    // Room is counted in whole seconds: 600.9 becomes 600, which is not more than 600, so the
    // start is refused although the exact figure lies above the limit.
    diskHolds(600.9);
    localOff("600.9 s of room");
    freeBytes = -1;
    localOff("unreadable folder");
    diskHolds(5000);
    // The room was worked out just above, while the preset still had its bit rate. What is removed
    // here is the rate alone, so the refusal comes from the missing rate and not from a full disk.
    QJsonObject presets = bench.manager->settings().liveStreamInfo();
    const QString key = pravelo::devices::StudioSettings::qualityKey(bench.manager->settings().recordLocalQuality());
    QJsonObject preset = presets.value(key).toObject();
    preset.remove(QStringLiteral("videoBitrate"));
    presets.insert(key, preset);
    const QJsonObject delivered = bench.manager->settings().liveStreamInfo();
    bench.manager->settings().setLiveStreamInfo(presets);
    localOff("no bit rate");
    bench.manager->settings().setLiveStreamInfo(delivered);
    // Called after the presets are restored, because diskHolds() needs the bit rate. With the rate
    // missing it would read 0 and yield no room at all.
    diskHolds(601);
    RecorderSettingView enough(options());
    EXPECT_TRUE(enough.localSwitchOn());
    EXPECT_DOUBLE_EQ(enough.localRecordRestTime(), 601);
}

TEST_F(RecorderSettingTest, AStartNeedsMoreRoomThanTheWatchStopsAt)
{
    secondLength = std::chrono::seconds(1); // the watch's stop stays far off
    // The panel is built directly here, without the opener that lowers a local quality better than
    // the pulled stream, so the test sets the two equal itself.
    bench.manager->settings().setRecordLocalQuality(bench.manager->settings().pullQuality());
    bench.manager->settings().setRecordLocal(true);
    // The folder fills to 600 s of room while the panel is open: the start is refused, the switch
    // goes off, and nothing records (before, the recording started and was stopped at once).
    diskHolds(601);
    RecorderSettingView filled(options());
    ASSERT_TRUE(filled.localSwitchOn());
    // The open panel still shows the switch on from its 601 s reading. The start has to measure
    // the disk again to notice that the room has gone.
    diskHolds(600);
    filled.startButtonTapped();
    EXPECT_FALSE(bench.manager->jobs().recording());
    EXPECT_FALSE(filled.localSwitchOn());
    EXPECT_FALSE(filled.startBtn()->isEnabled());
    // A start that reached the watch would have left a warning or stop notice. No message at all
    // shows that the refusal came before any recording began.
    EXPECT_TRUE(toasts.messages.isEmpty());
    EXPECT_TRUE(bench.manager->settings().recordLocal()); // the user's choice stays

    // 601 s: the recording starts and the watch leaves it running until the last ten minutes.
    diskHolds(601);
    // A new panel is needed, as the earlier one has turned its switch off.
    RecorderSettingView roomy(options());
    roomy.startButtonTapped();
    EXPECT_TRUE(bench.manager->jobs().recording());
    ASSERT_NE(LocalRecordWatch::current(), nullptr);
    // The warning gives whole minutes until the stop, not until the disk is full: (601 - 600) / 60
    // is 0, so "0" is the expected figure.
    EXPECT_EQ(toasts.messages, QStringList{QStringLiteral("Pravelo") + localized("recordPreditTime") + "0" +
                                           localized("globalSetRecordTimeUnit")});
    bench.manager->jobs().stopRecording();
}

TEST_F(RecorderSettingTest, ALocalStartRecordsUntilTheWatchStopsItAndTheFileIsWhole)
{
    // 1000 s of room: the warning with 6 minutes at once, the stop after 400 s.
    secondLength = std::chrono::milliseconds(5);
    bench.manager->settings().setRecordLocalQuality(bench.manager->settings().pullQuality()); // as the opener leaves it
    diskHolds(1000);
    bench.manager->settings().setRecordLocal(true);
    uikit::AlertView *dialog = RecorderSettingController::showRecorderSetting(options());
    ASSERT_NE(dialog, nullptr);
    // The pointer turns null when the panel is deleted, which lets the test see the dialog's
    // content go without touching a dead widget.
    QPointer<QWidget> panel = dialog->contentView();
    qobject_cast<RecorderSettingView *>(dialog->contentView())->startButtonTapped();
    ASSERT_TRUE(bench.manager->jobs().recording());
    const QString prefix = QStringLiteral("Pravelo");
    EXPECT_EQ(toasts.messages.value(0), prefix + localized("recordPreditTime") + "6" + localized("globalSetRecordTimeUnit"));
    EXPECT_TRUE(waitFor([&] { return !panel; })); // local only: the dialog closes
    ASSERT_TRUE(waitFor([&] { return !bench.manager->jobs().recording(); }));
    EXPECT_EQ(toasts.messages.last(), prefix + localized("recordStopSuccess"));

    const std::vector<std::filesystem::path> files = recordings();
    ASSERT_EQ(files.size(), 1u);
    // Decoding the frames proves more than the file's existence: the stop issued by the watch must
    // also have finished the file properly, or nothing could be read back.
    EXPECT_GT(pravelo::test::decodedVideoFrames(files[0].string()), 0) << files[0];
}

TEST_F(RecorderSettingTest, TheWatchActsOnItsOwnRecordingOnly)
{
    constexpr std::chrono::milliseconds kSecond{2};
    // 1500 s: the ten-minute warning after 300 s, then the stop after 900 s.
    bench.manager->jobs().startRecording();
    ASSERT_TRUE(bench.manager->jobs().recording());
    // With 1500 s the warning is not due yet. It comes when 1200 s are left, and (1200 - 600) / 60
    // gives its 10 minutes. The stop follows at 600 s, which at 2 ms a second is about 1.8 s after
    // the start.
    QPointer<LocalRecordWatch> watch = LocalRecordWatch::begin(bench.manager->jobs(), 1500, kSecond);
    ASSERT_TRUE(watch);
    EXPECT_TRUE(toasts.messages.isEmpty());
    ASSERT_TRUE(waitFor([&] { return !bench.manager->jobs().recording(); }));
    const QString prefix = QStringLiteral("Pravelo");
    EXPECT_EQ(toasts.messages, (QStringList{prefix + localized("recordPreditTime") + "10" + localized("globalSetRecordTimeUnit"),
                                            prefix + localized("recordStopSuccess")}));

    // Exactly 600 s: stopped at once.
    bench.manager->jobs().startRecording();
    // Here begin() itself ends the recording, since the room is already at the limit. The check
    // follows without a wait, so the stop must not depend on a timer.
    LocalRecordWatch::begin(bench.manager->jobs(), 600, kSecond);
    EXPECT_FALSE(bench.manager->jobs().recording());

    // A watch whose recording stopped leaves the next recording alone, whoever starts it.
    bench.manager->jobs().startRecording();
    watch = LocalRecordWatch::begin(bench.manager->jobs(), 1000, kSecond);
    ASSERT_TRUE(watch);
    // The old watch would have stopped its recording after 400 s, or 800 ms here. A new recording
    // starts well before that, so a watch that outlived its own recording would cut this one off
    // during the wait.
    bench.manager->jobs().stopLocalRecording();
    bench.manager->jobs().startRecording();
    ASSERT_TRUE(bench.manager->jobs().recording());
    QTest::qWait(400 * 2 * 3); // three times the old stop's delay
    EXPECT_TRUE(bench.manager->jobs().recording());
    EXPECT_FALSE(watch); // it ended with its recording

    // A watch replaced by the next recording's never fires.
    bench.manager->jobs().stopLocalRecording();
    bench.manager->jobs().startRecording();
    QPointer<LocalRecordWatch> first = LocalRecordWatch::begin(bench.manager->jobs(), 1000, kSecond);
    bench.manager->jobs().stopLocalRecording();
    bench.manager->jobs().startRecording();
    // A million seconds of room puts this watch's own stop more than half an hour away at 2 ms a
    // second. If the recording ended during the wait, the replaced watch would be to blame.
    LocalRecordWatch::begin(bench.manager->jobs(), 1'000'000, kSecond);
    EXPECT_FALSE(first);
    QTest::qWait(400 * 2 * 3);
    EXPECT_TRUE(bench.manager->jobs().recording());
}

TEST_F(RecorderSettingTest, CameraStartClosesTheDialogOnSuccessAndKeepsItOnARefusal)
{
    auto [a, cameraA] = cameraWithRoom(0, QStringLiteral("A"), 100'000);
    ASSERT_TRUE(cameraA);
    bench.manager->settings().setRecordDevice(true);
    // With local recording off, the dialog's fate hangs on the camera's answer alone.
    bench.manager->settings().setRecordLocal(false);

    // The peer now answers the record command with a refusal, so the failure travels the same way
    // as one from a real camera: over the connection and back into the dialog.
    a->control->behaviour().replyScript.insert(QStringLiteral("set_sd_record_state"), camsim::ReplyMode::Refuse);
    uikit::AlertView *refused = RecorderSettingController::showRecorderSetting(options());
    ASSERT_NE(refused, nullptr);
    QPointer<QWidget> refusedPanel = refused->contentView();
    qobject_cast<RecorderSettingView *>(refused->contentView())->startButtonTapped();
    const QString failure = QStringLiteral("Could not start recording: %1 refused it").arg(cameraA->deviceShortName());
    ASSERT_TRUE(waitFor([&] { return toasts.alerts.contains(failure); })) << toasts.alerts.join('|').toStdString();
    // The panel is checked after the alert has appeared, because the answer arrives later than the
    // tap. Checking straight away would pass even if the refusal closed the dialog.
    EXPECT_TRUE(refusedPanel);
    EXPECT_FALSE(refused->isDismissed());
    EXPECT_EQ(cameraA->baseInfo().recordState(), 0);
    refused->dismiss();

    // Without the script entry the same camera accepts the command, so the second half differs
    // from the first in the answer alone.
    a->control->behaviour().replyScript.remove(QStringLiteral("set_sd_record_state"));
    uikit::AlertView *dialog = RecorderSettingController::showRecorderSetting(options());
    ASSERT_NE(dialog, nullptr);
    QPointer<QWidget> panel = dialog->contentView();
    qobject_cast<RecorderSettingView *>(dialog->contentView())->startButtonTapped();
    EXPECT_TRUE(waitFor([&] { return !panel; }));
    EXPECT_EQ(a->control->state().sdRecordState, 1);
    // The camera is recording at this point, while the manager's local output must have no
    // recording attached.
    EXPECT_FALSE(bench.manager->jobs().fanOut().record()); // no local recording was asked for
}

TEST_F(RecorderSettingTest, ACardNearlyFullIsStoppedAndNamedAndAnIdleCameraIsLeftAlone)
{
    // A: 500 s of card, recording; B: no card at all, idle.
    auto [a, cameraA] = cameraWithRoom(0, QStringLiteral("A"), 500);
    // B has 0 bytes in total, so it has no room by any measure. It is also not recording, and that
    // must be enough to keep the stop command and the notice away from it.
    auto [b, cameraB] = cameraWithRoom(1, QStringLiteral("B"), 0, 0);
    ASSERT_TRUE(cameraA && cameraB);
    // No panel is opened in this test, so the flag is set by hand. B's flag is left as it is.
    cameraA->baseInfo().canRecord = true;
    bench.manager->jobs().startDevicesRecording();
    // The remaining-time rule: at most 600 s, so at once the stop command and the notice.
    ASSERT_TRUE(waitFor([&] { return recordStates(*a) == QList<int>({1, 0}); })) << recordStates(*a).size();
    // An absent command proves nothing until B has had time to receive one, so a round trip comes
    // before its list is checked.
    ASSERT_TRUE(SdCardBench::roundTrip(cameraB, *b));
    EXPECT_TRUE(recordStates(*b).isEmpty());
    EXPECT_TRUE(toasts.messages.contains(cameraA->deviceShortName() + localized("recordStopSuccess")));
    EXPECT_FALSE(toasts.messages.contains(cameraB->deviceShortName() + localized("recordStopSuccess")));
}

TEST_F(RecorderSettingTest, ACardWithUnderTwentyMinutesWarnsAtOnceWithTheMinutesLeft)
{
    // 1000 s of card: the will-end notice at once with (1000 - 600) / 60 = 6 minutes.
    auto [a, cameraA] = cameraWithRoom(0, QStringLiteral("A"), 1000);
    ASSERT_TRUE(cameraA);
    cameraA->baseInfo().canRecord = true;
    bench.manager->jobs().startDevicesRecording();
    // The warning names the camera by its deviceName, while the stop notice in the test above uses
    // deviceShortName(). The two texts are not interchangeable.
    const QString warning = cameraA->baseInfo().deviceName + localized("recordPreditTime") + "6" +
                            localized("globalSetRecordTimeUnit");
    EXPECT_TRUE(waitFor([&] { return toasts.messages.contains(warning); })) << toasts.messages.join('|').toStdString();
    ASSERT_TRUE(SdCardBench::roundTrip(cameraA, *a));
    // A single 1 means that the camera was told to start and nothing else: at 1000 s the rule
    // warns but does not stop.
    EXPECT_EQ(recordStates(*a), QList<int>{1});
    bench.manager->jobs().stopRecording();
    // The stop is answered over the network, so the test waits until the camera's state is back to
    // 0 before the fixture is taken down.
    ASSERT_TRUE(waitFor([&] { return cameraA->baseInfo().recordState() == 0; }));
}

TEST(RecorderSettingUsb, AUsbCameraHasNoCameraRowsAndIsSentNothing)
{
    uikit::Localization::shared().setCurrentLanguage(QStringLiteral("en"));
    StudioSettings settings;
    // The rig works on the same settings object as the manager handed to the panel, so both see
    // one set of choices. This test does without the fixture and its network cameras.
    CameraRig rig(settings.manager->settings());
    ASSERT_TRUE(rig.connect(QStringLiteral("USB Cam"), "testsrc=size=320x240:rate=10"));
    // Makes sure the service really counts as USB. If it did not, hidden camera rows might merely
    // mean that no camera was connected.
    ASSERT_EQ(rig.service->connectType(), devices::QVDeviceEntity::Usb);
    RecorderSettingView::Options options;
    options.global = &settings.manager->jobs();
    options.cameras = rig.service.get();
    // An empty disk, with 0 bytes used, so nothing about local room can influence what the panel
    // shows for the camera.
    options.diskSpace = [](const QString &) { return RecorderSettingView::DiskSpace{0, kDisk}; };
    RecorderSettingView panel(options);
    EXPECT_TRUE(panel.recordDeviceCell()->isHidden());
    EXPECT_TRUE(panel.deviceQualityCell()->isHidden());
    EXPECT_TRUE(panel.cameraSpaceViews().empty());
    EXPECT_FALSE(panel.deviceSwitchOn());
}

// The real file system: a folder's disk is read, and its figures are consistent.
TEST(RecorderSettingDisk, TheRecordingFolderIsMeasured)
{
    QTemporaryDir dir;
    // This calls the real measurement that the other tests replace through Options::diskSpace. The
    // figures depend on the machine, so only their relations are checked.
    const std::optional<RecorderSettingView::DiskSpace> disk = RecorderSettingView::folderDiskSpace(dir.path());
    ASSERT_TRUE(disk);
    EXPECT_GT(disk->total, 0);
    EXPECT_GE(disk->used, 0);
    EXPECT_LE(disk->used, disk->total);
    // Neither the folder nor its parent exists, and the result is empty, not a disk of 0 bytes.
    // The panel tests mimic this case with a negative freeBytes.
    EXPECT_FALSE(RecorderSettingView::folderDiskSpace(dir.path() + "/not here/at all"));
}

// ---------------------------------------------------------------------------- the banner

class LinkCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // QDesktopServices finds this by its name through the meta-object, so it has to stay a slot of
    // a Q_OBJECT class and keep the name passed to setUrlHandler().
    void open(const QUrl &url) { opened << url; }
};

TEST_F(RecorderSettingTest, TheBannerLinksToTheFolderAndGoesAfterFiveSecondsOrAClick)
{
    bench.window.resize(1280, 720); // the studio's window
    LinkCatcher catcher;
    // While this is registered, file links opened through QDesktopServices go to the catcher, so
    // the test starts no file manager and can read the exact address.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    const QString place = folder.path() + "/my recordings";
    ASSERT_TRUE(QDir().mkpath(place));

    // The banner is created without an owner in the test and deletes itself, after its time or on
    // a click. The QPointer shows when that has happened.
    QPointer<RecordSaveToast> banner = new RecordSaveToast();
    banner->show(place);
    ASSERT_TRUE(banner->isVisible());
    keepSettledScreenshot(banner->window(), QStringLiteral("record-banner.png"));
    EXPECT_EQ(banner->parentWidget(), uikit::ViewUtility::mainView());
    // The text names the folder after its own words, and the folder is the link.
    EXPECT_TRUE(banner->textLabel()->text().contains(uikit::localized("recordFinishedPath") + " <a "));
    EXPECT_TRUE(banner->textLabel()->text().contains(QDir::toNativeSeparators(place) + "</a>"));
    // The address is taken from the label's own text and not built by the test, so a wrongly
    // escaped space in "my recordings" would show in the comparison below.
    const QRegularExpression href(QStringLiteral("href=\"([^\"]+)\""));
    const QString link = href.match(banner->textLabel()->text()).captured(1);
    // Emitting the signal has the effect of a click on the link without having to find where the
    // link is drawn.
    emit banner->textLabel()->linkActivated(link);
    ASSERT_EQ(catcher.opened.size(), 1);
    EXPECT_TRUE(catcher.opened[0].isLocalFile());
    EXPECT_EQ(catcher.opened[0].toLocalFile(), place);
    EXPECT_TRUE(banner); // the link leaves it up
    // The banner must go by itself here: nothing has clicked it since the link was followed, so
    // its own timer is what ends it.
    EXPECT_TRUE(waitFor([&] { return !banner; }));

    QPointer<RecordSaveToast> clicked = new RecordSaveToast();
    clicked->show(place);
    // The click lands near the banner's corner and not on its link, and it is the banner as a
    // whole that should react by closing.
    QTest::mouseClick(clicked, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_TRUE(waitFor([&] { return !clicked; }));
    // The handler is registered for the whole process, while the catcher lives on this test's
    // stack, so the registration is removed before the catcher goes.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

} // namespace

#include "RecorderSettingViewTest.moc"
