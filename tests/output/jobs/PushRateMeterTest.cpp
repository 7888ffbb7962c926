#include "output/jobs/PushRateMeter.h"

#include <gtest/gtest.h>

using pravelo::output::PushRateMeter;

// 30 pictures and ~47 sound packets a second: the figures count pictures only, and bytes of both,
// over the last second of stream time, however the packets were bunched when they arrived.
TEST(PushRateMeter, CountsTheLastSecondOfStreamTime)
{
    PushRateMeter meter;
    EXPECT_EQ(meter.figures().fps, 0);
    const auto feed = [&](std::int64_t fromUs, std::int64_t toUs, int pictureBytes) {
        for (std::int64_t t = fromUs; t < toUs; t += 33'333)
            meter.add(true, t, pictureBytes);
        for (std::int64_t t = fromUs; t < toUs; t += 21'333)
            meter.add(false, t, 100);
    };
    feed(0, 900'000, 4000);
    EXPECT_EQ(meter.figures().fps, 0); // not a whole second yet
    feed(900'000, 3'000'000, 4000);
    PushRateMeter::Figures figures = meter.figures();
    EXPECT_NEAR(figures.fps, 30, 1);
    EXPECT_NEAR(figures.bitMbps, (30 * 4000 + 47 * 100) * 8 / 1e6, 0.05);
    // A slower, lighter second replaces it entirely.
    for (std::int64_t t = 3'000'000; t < 4'100'000; t += 66'666)
        meter.add(true, t, 1000);
    figures = meter.figures();
    EXPECT_NEAR(figures.fps, 15, 1);
    EXPECT_NEAR(figures.bitMbps, 15 * 1000 * 8 / 1e6, 0.01);
    meter.reset();
    EXPECT_EQ(meter.figures().fps, 0);
    EXPECT_EQ(meter.figures().bitMbps, 0);
}
