// The device info models: the answer mapping, the display sizes, the SD-card warnings and the
// image-setting index tables. (Their filling from a live camera is in QVTcpDeviceTest.)

#include "devices/QVDeviceBaseInfo.h"
#include "devices/QVDeviceImageInfo.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

#include <vector>

using namespace pravelo::devices;

using namespace std::chrono_literals;

namespace {

// Records what the base model asks of the layers above it.
class RecordingHooks : public QVDeviceInfoHooks {
public:
    void checkDevicesRecording() override { ++recordingChecks; }
    // Stores the chosen remaining time in the model before it answers, because the bool alone
    // can't carry the seconds. The answer changes at the same border as the warning plan tested
    // below: 600 is too little, 601 is enough.
    bool haveDeviceSdEnough() override
    {
        ++sdChecks;
        if (model)
            model->sdRestTime = restSeconds;
        return restSeconds > 600;
    }
    void haveDeviceLiving() override { ++livingChecks; }
    void spaceUnEnoughTip() override { events.push_back("space"); }
    void recordWillEndTipWithRestTime(int minutes, const QString &name) override
    {
        // Kept as text in the same list as "space", so a test can compare the order, the minutes
        // and the name together.
        events.push_back(QStringLiteral("end %1 %2").arg(minutes).arg(name));
    }

    // Not owned. The model takes the hooks in its constructor, so a test can attach it only
    // afterwards; until then this is null and no rest time is written.
    QVDeviceBaseInfo *model = nullptr;
    int restSeconds = 0;
    int recordingChecks = 0;
    int sdChecks = 0;
    int livingChecks = 0;
    std::vector<QString> events;
};

class QVDeviceBaseInfoTest : public ::testing::Test {
protected:
    // gtest builds a new fixture for each test, so the counters start at zero and the list empty
    // each time.
    std::shared_ptr<RecordingHooks> hooks = std::make_shared<RecordingHooks>();
};

} // namespace

TEST_F(QVDeviceBaseInfoTest, StartsWithThePlaceholder)
{
    QVDeviceBaseInfo info(hooks);
    EXPECT_EQ(info.deviceName, "TK5");
    EXPECT_EQ(info.battery, 100);
    EXPECT_EQ(info.SN, QString::fromUtf8("设备序列号"));
    EXPECT_EQ(info.wifiRssi, 100);
    EXPECT_EQ(info.wifiSecurity, 1);
    EXPECT_EQ(info.deviceType, 1);
    EXPECT_EQ(info.recordState(), 0);
    EXPECT_EQ(info.frontLedValue, 10);
    EXPECT_EQ(info.backLedValue, 10);
    EXPECT_EQ(info.frontLedMode, 0);
    EXPECT_EQ(hooks->recordingChecks, 1); // the placeholder's recordState passes through the setter
}

TEST_F(QVDeviceBaseInfoTest, CopiesKnownMembersAndLaterKeysWin)
{
    QVDeviceBaseInfo info(hooks);
    // rssi and wifiRssi fill one field, and so do record and recordState. QJsonObject does not
    // keep the order of the text, so which of the two wins has to come from the model's own order
    // of reading, not from the position here.
    info.refreshInfoWithDictionary(QJsonDocument::fromJson(R"({
        "SN": "SN-77", "deviceName": "Cam 7", "deviceType": "3", "version": 105, "wifiSsid": "net",
        "wifiRssi": -40, "rssi": -61, "wifiSecurity": 2, "battery": 55.9, "wifiMac": "aa", "wiredMac": "bb",
        "btMac": "cc", "country": "DE", "recordState": 1, "record": 0, "needPassword": 1, "sdExisted": true,
        "totalSpace": 64000000000, "usedSpace": "5000000000", "charge": 1, "mic": 2, "openStreamState": 1,
        "wiredIP": "10.0.0.9", "ip": "192.168.1.9", "autoTurnOff": 30, "powerExternal": 1,
        "startupByUsbCable": 1, "standbyTime": 600, "unknown": 5})")
                                       .object());
    EXPECT_EQ(info.SN, "SN-77");
    EXPECT_EQ(info.deviceName, "Cam 7");
    // The kinds are converted on the way in: text "3" becomes 3, the number 105 becomes text, 55.9
    // is cut to 55 and not rounded, and true becomes 1.
    EXPECT_EQ(info.deviceType, 3);
    EXPECT_EQ(info.version, "105");
    EXPECT_EQ(info.wifiRssi, -61);
    EXPECT_EQ(info.battery, 55);
    EXPECT_EQ(info.recordState(), 0);
    EXPECT_EQ(info.needPassword, 1);
    EXPECT_EQ(info.sdExisted, 1);
    // Both sizes are beyond 32 bits, one sent as a number and one as text, so the whole path has
    // to keep 64 bits.
    EXPECT_EQ(info.totalSpace, 64000000000);
    EXPECT_EQ(info.usedSpace, 5000000000);
    EXPECT_EQ(info.wiredIP, "10.0.0.9");
    EXPECT_EQ(info.ip, "192.168.1.9");
    EXPECT_EQ(info.standbyTime, 600);

    // Missing or unreadable members leave their fields alone.
    info.refreshInfoWithDictionary(QJsonDocument::fromJson(R"({"battery": null, "SN": {}, "rssi": [1]})").object());
    EXPECT_EQ(info.battery, 55);
    EXPECT_EQ(info.SN, "SN-77");
    EXPECT_EQ(info.wifiRssi, -61);
}

TEST(QVDeviceBaseInfo, FormatsSizes)
{
    // KB and MB begin one byte above their power of 1024: 1024 is still "1024B" and 1025 is
    // "1.00KB". GB begins at its power exactly. One byte below that, 1073741823 is just under 1024
    // MB and rounds up to "1024.00MB". Negative sizes read as "0B".
    const std::vector<std::pair<std::int64_t, const char *>> cases = {
        {1536, "1.50KB"},         {1048576, "1024.00KB"}, {1048577, "1.00MB"}, {0, "0B"},
        {-5, "0B"},               {700, "700B"},          {1, "1B"},           {1024, "1024B"},
        {1025, "1.00KB"},         {1073741824, "1.00GB"}, {1073741823, "1024.00MB"},
        {31914983424, "29.72GB"},
    };
    for (const auto &[bytes, text] : cases)
        EXPECT_EQ(QVDeviceBaseInfo::sizeStr(bytes).toStdString(), text) << bytes;
    QVDeviceBaseInfo info;
    info.totalSpace = 2147483648;
    info.usedSpace = 1536;
    EXPECT_EQ(info.totalSpaceStr(), "2.00GB");
    EXPECT_EQ(info.usedSpaceStr(), "1.50KB");
}

TEST(QVDeviceBaseInfo, PlansTheCardWarningsFromTheRemainingTime)
{
    using Plan = QVDeviceBaseInfo::RecordWarningPlan;
    // An empty optional means that no such warning is planned. That differs from zero, which
    // stands for a warning with 0 minutes left or one that is due after 0 seconds.
    struct Case {
        std::int64_t rest;
        bool spaceNow;
        std::optional<int> endNow;
        std::optional<std::int64_t> endAfter;
        std::optional<std::int64_t> spaceAfter;
    };
    // The borders are 600 and 1200 seconds. Up to 600 only the space warning comes, at once. Below
    // 1200 the end warning comes at once with the whole minutes down to the 600 mark: 1199 - 600 =
    // 599, so 9. From 1200 on it waits for rest - 1200, so 4000 gives 2800, and the space warning
    // waits for rest - 600, so 3400.
    const std::vector<Case> cases = {
        {0, true, {}, {}, {}},       {600, true, {}, {}, {}},        {601, false, 0, {}, 1},
        {900, false, 5, {}, 300},    {1199, false, 9, {}, 599},      {1200, false, {}, 0, 600},
        {4000, false, {}, 2800, 3400},
    };
    for (const Case &c : cases) {
        const Plan plan = QVDeviceBaseInfo::planRecordWarnings(c.rest);
        EXPECT_EQ(plan.spaceNow, c.spaceNow) << c.rest;
        EXPECT_EQ(plan.endNowMinutes, c.endNow) << c.rest;
        EXPECT_EQ(plan.endAfterSeconds, c.endAfter) << c.rest;
        EXPECT_EQ(plan.spaceAfterSeconds, c.spaceAfter) << c.rest;
    }
}

TEST_F(QVDeviceBaseInfoTest, WarnsOfTheCardRunningOutWhileRecording)
{
    // 900 s left: the end warning with 5 minutes at once, the space warning 300 "seconds" later.
    QVDeviceBaseInfo info(hooks, 1ms);
    info.deviceName = "Cam A";
    info.totalSpace = 32000000000;
    // Must be attached before recording starts, since the card check made by setRecordState is
    // what hands over the 900 seconds.
    hooks->model = &info;
    hooks->restSeconds = 900;
    info.setRecordState(1);
    EXPECT_EQ(hooks->sdChecks, 1);
    EXPECT_TRUE(hooks->events.empty()); // the warnings run from the event loop
    ASSERT_TRUE(QTest::qWaitFor([&] { return hooks->events.size() == 2; }, pravelo::test::kWaitLimitMs));
    EXPECT_EQ(hooks->events[0], "end 5 Cam A");
    EXPECT_EQ(hooks->events[1], "space");
    // The hook had put 900 here; the model has cleared it by the time the space warning is out.
    EXPECT_EQ(info.sdRestTime, 0);
}

TEST_F(QVDeviceBaseInfoTest, DelayedWarningsLookAtTheStateWhenTheyFire)
{
    // The second argument is the length of one planned "second". At 1 ms the warning planned for
    // 700 falls inside the 800 ms wait below, so an empty list means it was dropped and not merely
    // late.
    QVDeviceBaseInfo info(hooks, 1ms);
    info.totalSpace = 32000000000;
    hooks->model = &info;
    hooks->restSeconds = 1300; // end warning after 100, space warning after 700
    info.setRecordState(1);
    info.setRecordState(0);
    QTest::qWait(800);
    EXPECT_TRUE(hooks->events.empty());
    // Still the one check from the start of the recording: stopping does not ask for the card
    // again.
    EXPECT_EQ(hooks->sdChecks, 1);

    // No card size: no warnings at all.
    info.totalSpace = 0;
    // 100 seconds would bring the space warning at once if the card counted. The unchanged
    // sdChecks shows that a total size of 0 ends the matter before the card is even asked about.
    hooks->restSeconds = 100;
    info.setRecordState(1);
    QTest::qWait(20);
    EXPECT_TRUE(hooks->events.empty());
    EXPECT_EQ(hooks->sdChecks, 1);
}

TEST_F(QVDeviceBaseInfoTest, AnEarlierRecordingsWarningsNeverFireInALaterOne)
{
    // 1300 s left: the end warning after 700 "seconds". Stopped and started again with plenty of
    // card (no warning due for a long time): the first recording's warning must not come.
    QVDeviceBaseInfo info(hooks, 1ms);
    info.deviceName = "Cam B";
    info.totalSpace = 32000000000;
    hooks->model = &info;
    // 1300 puts the end warning at 100 ms and the space warning at 700 ms, both within the wait of
    // 1000 ms.
    hooks->restSeconds = 1300;
    info.setRecordState(1);
    info.setRecordState(0);
    // The second recording's own warnings are due at 98800 and 99400 ms, far beyond the wait, so
    // an event here could only come from the first. Recording is on again when the old delays run
    // out, so a look at the record state alone could not tell the two recordings apart.
    hooks->restSeconds = 100000;
    info.setRecordState(1);
    QTest::qWait(1000);
    EXPECT_TRUE(hooks->events.empty());
}

TEST_F(QVDeviceBaseInfoTest, LiveStateAsksForTheSystemWideFlag)
{
    QVDeviceBaseInfo info(hooks);
    info.setDeviceLiving(true);
    EXPECT_TRUE(info.deviceLiving());
    EXPECT_EQ(hooks->livingChecks, 1);
}

TEST(QVDeviceImageInfo, MapsListIndicesBothWays)
{
    QVDeviceImageInfo image;
    // The round trip is checked rather than the stored values, so these may differ from the list
    // positions.
    for (const std::intptr_t index : {1, 2, 3, 4}) {
        image.transfromIndexToFilterType(index);
        EXPECT_EQ(image.getFilterTypeIndex(), index);
    }
    image.transfromIndexToFilterType(0);
    EXPECT_EQ(image.filterType, 0);
    EXPECT_EQ(image.getFilterTypeIndex(), 0);
    // A value that none of the four entries stores, as their round trips show, reads as index 0,
    // the same as no filter type.
    image.filterType = 3;
    EXPECT_EQ(image.getFilterTypeIndex(), 0);

    // Pairs of list index and stored value. The two are not the same number: index 0 stores 2 and
    // index 2 stores 3. An index outside the list, here 3 and -1, falls back to 1, the value of
    // index 1.
    const std::vector<std::pair<std::intptr_t, std::intptr_t>> metering = {{0, 2}, {1, 1}, {2, 3}, {3, 1}, {-1, 1}};
    for (const auto &[index, value] : metering) {
        image.transfromIndexToExposureMetering(index);
        EXPECT_EQ(image.exposureMetering, value) << index;
    }
    for (const ImageFilterType *f : {&image.exposure, &image.shadow, &image.highLight, &image.contrast,
                                     &image.saturation, &image.hue, &image.sharpen, &image.backLight, &image.white}) {
        EXPECT_EQ(f->value, 0);
        EXPECT_EQ(f->defaultValue, 0);
        EXPECT_EQ(f->maxValue, 0);
        EXPECT_EQ(f->minValue, 0);
        EXPECT_EQ(f->autoWhite, 0);
    }
}
