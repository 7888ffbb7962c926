#include "media/push/LipSyncTrim.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

using pravelo::media::LipSyncTrim;

namespace {

// Observes a lead given as a function of time every 10 ms for `seconds` and adds up what is let go,
// taking each trim out of the lead that follows, as the encoder's intake does.
double trimmedOver(double seconds, const std::function<double(double)> &lead)
{
    LipSyncTrim trim;
    double gone = 0.0;
    for (double now = 0.0; now < seconds; now += 0.01)
        gone += trim.observe(lead(now) - gone, now);
    return gone;
}

} // namespace

TEST(LipSyncTrim, OnlyAStandingLeadIsLetGo)
{
    struct Case {
        std::string what;
        std::function<double(double)> lead;
        double gone;
    };
    const Case cases[] = {
        {"sound beside its pictures", [](double) { return 0.02; }, 0.0},
        {"the mixer's batches of 107 ms: the lead swings, its least is small",
         [](double t) { return 0.107 * std::fmod(t, 0.107) / 0.107; }, 0.0},
        {"a heap of 0.7 s from before the first picture", [](double) { return 0.7; }, 0.7},
        {"a heap that then swings with the batches",
         [](double t) { return 0.5 + 0.1 * std::fmod(t, 0.1) / 0.1; }, 0.5},
        {"just under the bound", [](double) { return LipSyncTrim::kMaxLateSeconds - 0.005; }, 0.0},
        {"a lead shorter than a window is a burst, not delay",
         [](double t) { return t > 1.0 && t < 1.3 ? 0.6 : 0.0; }, 0.0},
        {"sound that lags its pictures is never trimmed", [](double) { return -0.4; }, 0.0},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(trimmedOver(3.0, c.lead), c.gone, 0.011) << c.what;
}

TEST(LipSyncTrim, ResetForgetsTheWindow)
{
    LipSyncTrim trim;
    EXPECT_EQ(trim.observe(0.7, 0.0), 0.0);
    trim.reset();
    // A new run's first look starts a window; nothing goes before it is whole.
    EXPECT_EQ(trim.observe(0.7, 0.4), 0.0);
    EXPECT_EQ(trim.observe(0.7, 0.8), 0.0);
    EXPECT_NEAR(trim.observe(0.7, 0.9), 0.7, 1e-9);
}
