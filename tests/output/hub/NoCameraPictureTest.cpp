#include "output/hub/NoCameraPicture.h"

#include <gtest/gtest.h>

using pravelo::output::NoCameraPicture;

namespace {

pravelo::media::AVFramePtr picture(int width, int height)
{
    pravelo::media::AVFramePtr frame = pravelo::media::makeFrame();
    frame->width = width;
    frame->height = height;
    return frame;
}

} // namespace

TEST(NoCameraPicture, TheLastPictureIsHeldThenTheBlackPictureRepeatsUntilPicturesReturn)
{
    NoCameraPicture hold;
    EXPECT_FALSE(hold.due(100.0)) << "no size known before any picture";
    hold.shown(picture(640, 360).get(), 10.0);

    // Seconds after the last picture, and whether the no-camera picture goes out then.
    const struct {
        double at;
        bool due;
    } steps[] = {{10.5, false}, {11.49, false}, {11.5, true}, {11.6, false}, {12.49, false}, {12.5, true}, {20.0, true}};
    for (const auto &step : steps) {
        const pravelo::media::AVFramePtr black = hold.due(step.at);
        EXPECT_EQ(black != nullptr, step.due) << step.at;
        if (!black)
            continue;
        EXPECT_EQ(black->width, 640);
        EXPECT_EQ(black->height, 360);
        EXPECT_EQ(black->format, AV_PIX_FMT_YUV420P);
        // Black in limited range, in the corners of every plane.
        for (int plane = 0; plane < 3; ++plane) {
            const int rows = plane == 0 ? 360 : 180;
            const int columns = plane == 0 ? 640 : 320;
            const int expected = plane == 0 ? 16 : 128;
            EXPECT_EQ(black->data[plane][0], expected);
            EXPECT_EQ(black->data[plane][(rows - 1) * black->linesize[plane] + columns - 1], expected);
        }
    }
    EXPECT_TRUE(hold.showing());

    // The camera is back: the hold starts again from its new picture.
    hold.shown(picture(1280, 720).get(), 30.0);
    EXPECT_FALSE(hold.showing());
    EXPECT_FALSE(hold.due(31.0));
    const pravelo::media::AVFramePtr black = hold.due(31.5);
    ASSERT_TRUE(black);
    EXPECT_EQ(black->width, 1280);
}
