// The camera row's icon thresholds and the audio row's numbers, as tables of known answers.

#include "assist/AudioLevels.h"
#include "assist/CameraRowLooks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace pravelo::assist;

TEST(CameraRowLooks, BatteryIconFollowsLevelAndCharging)
{
    // One reading of the battery and the icon expected for it.
    struct Case {
        int battery;
        bool charging;
        const char *image; // nullptr: the shown icon stays
    };
    // The rows sit on both sides of each limit. Without charging, the icon changes after 20, 40,
    // 60 and 80. While charging there are only four icons, and 41 to 80 share the third. Values
    // below zero take the lowest icon; above 100 there is none.
    const Case cases[] = {
        {-5, false, "electricity_level_1"}, {20, false, "electricity_level_1"}, {21, false, "electricity_level_2"},
        {40, false, "electricity_level_2"}, {41, false, "electricity_level_3"}, {60, false, "electricity_level_3"},
        {61, false, "electricity_level_4"}, {80, false, "electricity_level_4"}, {81, false, "electricity_level_5"},
        {100, false, "electricity_level_5"}, {101, false, nullptr},            {-1, true, "charge_level_1"},
        {20, true, "charge_level_1"},        {21, true, "charge_level_2"},     {40, true, "charge_level_2"},
        {41, true, "charge_level_3"},        {80, true, "charge_level_3"},     {81, true, "charge_level_4"},
        {100, true, "charge_level_4"},       {101, true, nullptr},
    };
    for (const Case &c : cases) {
        // The result is optional: an empty one tells the caller to leave the icon alone.
        const auto image = batteryImageName(c.battery, c.charging);
        if (c.image)
            EXPECT_EQ(image, QString::fromLatin1(c.image)) << c.battery << " charging " << c.charging;
        else
            EXPECT_FALSE(image.has_value()) << c.battery;
    }
}

TEST(CameraRowLooks, SignalAndLinkIcons)
{
    // The upper limits 30, 70 and 100 belong to the lower level: 30 is still level 1 and 31 is
    // level 2. Negative values count as level 1.
    EXPECT_EQ(rssiImageName(-48), "rssi_level_1");
    EXPECT_EQ(rssiImageName(30), "rssi_level_1");
    EXPECT_EQ(rssiImageName(31), "rssi_level_2");
    EXPECT_EQ(rssiImageName(70), "rssi_level_2");
    EXPECT_EQ(rssiImageName(71), "rssi_level_3");
    EXPECT_EQ(rssiImageName(100), "rssi_level_3");
    EXPECT_FALSE(rssiImageName(101).has_value());

    struct Case {
        const char *shown, *ip, *wired;
        int rssi;
        const char *expected;
    };
    // The last two rows show the fallback: with a Wi-Fi address but a signal of 101, which has no
    // icon, the wired icon is used if there is a wired address, and otherwise the shown one stays.
    const Case cases[] = {
        {"device_list_wifi", "", "", 50, "device_list_wifi"},               // neither address: unchanged
        {"device_list_wifi", "", "10.0.0.5", 50, "device_list_line_link"},  // wired only
        {"device_list_wifi", "10.0.0.9", "10.0.0.5", 50, "rssi_level_2"},   // Wi-Fi address wins
        {"device_list_wifi", "10.0.0.9", "", 80, "rssi_level_3"},
        {"rssi_level_1", "10.0.0.9", "", 101, "rssi_level_1"},              // out of range keeps the icon
        {"rssi_level_1", "10.0.0.9", "10.0.0.5", 101, "device_list_line_link"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(networkLinkImageName(c.shown, c.ip, c.wired, c.rssi), QString::fromLatin1(c.expected))
            << c.shown << " ip '" << c.ip << "' wired '" << c.wired << "' rssi " << c.rssi;
}

TEST(AudioLevels, GainLabelAndAppliedGainAgree)
{
    // The slider runs from 0 to 1 over 10 dB, so 0.45 is 4.5 dB both in the label and in the
    // applied gain.
    struct Case {
        double slider;
        const char *label;
        double appliedDb;
    };
    const Case cases[] = {{0.0, "0.0dB", 0.0}, {0.1, "1.0dB", 1.0}, {0.45, "4.5dB", 4.5}, {1.0, "10.0dB", 10.0}};
    for (const Case &c : cases) {
        EXPECT_EQ(gainLabel(c.slider), QString::fromLatin1(c.label));
        EXPECT_DOUBLE_EQ(appliedGainDb(c.slider), c.appliedDb);
        // The way back from the gain must land on the same slider position, or a stored gain would
        // shift the slider.
        EXPECT_DOUBLE_EQ(sliderValueForGain(appliedGainDb(c.slider)), c.slider);
    }
    // A gain that is no tenth of a step reads as what it is.
    EXPECT_EQ(gainLabel(sliderValueForGain(0.1)), "0.1dB");
    // Gains outside 0 to 10 dB stop at the ends of the slider. NaN needs its own handling, since
    // comparisons with it are false and a plain clamp could pass it on.
    EXPECT_DOUBLE_EQ(sliderValueForGain(25), 1.0);
    EXPECT_DOUBLE_EQ(sliderValueForGain(-3), 0.0);
    EXPECT_DOUBLE_EQ(sliderValueForGain(std::numeric_limits<double>::quiet_NaN()), 0.0);
}

TEST(AudioLevels, MeterNeverShowsWhatIsNotANumber)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double level, shown;
    };
    // Finite levels are held within 30 to 100, so 29.9 gives 30 and 140 gives 100. Positive
    // infinity gives 30, not 100: what isn't finite counts as silence, not as a very loud level.
    const Case cases[] = {{std::numeric_limits<double>::quiet_NaN(), 30}, {inf, 30}, {-inf, 30}, {0, 30},
                          {29.9, 30}, {65, 65}, {90.3, 90.3}, {100, 100}, {140, 100}};
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(meterValue(c.level), c.shown) << c.level;
    // 65 fills half of the 30 to 100 bar.
    EXPECT_DOUBLE_EQ((meterValue(65) - kMeterMinimum) / (kMeterMaximum - kMeterMinimum), 0.5);
}
