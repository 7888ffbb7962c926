/*
 * Checks QVFFVideoScale, which converts frames between pixel formats and sizes: which format pairs
 * it accepts, when no scaler can be created, and what its output frame looks like. The input
 * pictures are flat, because one colour stays the same through scaling and the expected samples
 * are exact. The tests also fix that a scaler hands out the same frame and memory on a later call,
 * and that it turns away input that differs from the size or format it was created for.
 */
#include "media/picture/QVFFVideoScale.h"

#include "media/ffmpeg/AVPtr.h"

#include <gtest/gtest.h>

#include <algorithm>

extern "C" {
#include <libavutil/pixfmt.h>
}

using namespace pravelo::media;

using pravelo::media::AVFramePtr;
using pravelo::media::makeFrame;

namespace {

// A YUV420P picture of one flat colour.
AVFramePtr flatPicture(int width, int height, uint8_t y, uint8_t u, uint8_t v)
{
    AVFramePtr frame = makeFrame();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    // EXPECT is used because ASSERT returns without a value and cannot stand in a function that
    // returns a frame.
    EXPECT_EQ(av_frame_get_buffer(frame.get(), 0), 0);
    const uint8_t values[3] = {y, u, v};
    // Whole lines are filled, padding included, so a line size larger than the width needs no
    // special care. Chroma height is rounded up for odd pictures.
    for (int p = 0; p < 3; ++p)
        std::fill_n(frame->data[p], frame->linesize[p] * (p ? (height + 1) / 2 : height), values[p]);
    return frame;
}

// Width and height are those of the plane, not of the picture: chroma of a 32 x 24 frame is
// checked as 16 x 12. Rows are stepped by line size and their padding is ignored.
bool planeIs(const AVFrame *frame, int plane, int width, int height, uint8_t value)
{
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (frame->data[plane][y * frame->linesize[plane] + x] != value)
                return false;
    return true;
}

} // namespace

TEST(QVFFVideoScale, ChecksBothEndsOfAConversion)
{
    EXPECT_TRUE(QVFFVideoScale::checkCanConvertFrom(AV_PIX_FMT_YUV420P, AV_PIX_FMT_BGRA));
    EXPECT_TRUE(QVFFVideoScale::checkCanConvertFrom(AV_PIX_FMT_NV12, AV_PIX_FMT_YUV420P));
    EXPECT_FALSE(QVFFVideoScale::checkCanConvertFrom(AV_PIX_FMT_NONE, AV_PIX_FMT_BGRA));
    // Values outside the range of known formats, above it here and below it in the next check,
    // must be refused like AV_PIX_FMT_NONE.
    EXPECT_FALSE(QVFFVideoScale::checkCanConvertFrom(AV_PIX_FMT_YUV420P, 100000));
    EXPECT_FALSE(QVFFVideoScale::checkCanConvertFrom(AV_PIX_FMT_YUV420P, -5));
}

TEST(QVFFVideoScale, CreateFailsWithoutAConverter)
{
    EXPECT_EQ(QVFFVideoScale::create(AV_PIX_FMT_YUV420P, AV_PIX_FMT_BGRA, 0, 0), nullptr);
    EXPECT_EQ(QVFFVideoScale::create(AV_PIX_FMT_NONE, AV_PIX_FMT_BGRA, 64, 48), nullptr);
    // The last two arguments are the output size, which picWidth and picHeight report rather than
    // the 64 x 48 input.
    auto scale = QVFFVideoScale::create(AV_PIX_FMT_YUV420P, AV_PIX_FMT_NV12, 64, 48, 32, 24);
    ASSERT_NE(scale, nullptr);
    EXPECT_EQ(scale->dstPixFmt(), AV_PIX_FMT_NV12);
    EXPECT_EQ(scale->picWidth(), 32);
    EXPECT_EQ(scale->picHeight(), 24);
}

TEST(QVFFVideoScale, ReusesItsOutputFrameAndBufferWithNewContent)
{
    auto scale = QVFFVideoScale::create(AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV420P, 64, 48, 32, 24);
    ASSERT_NE(scale, nullptr);

    AVFramePtr first = flatPicture(64, 48, 50, 60, 70);
    first->pts = 1000;
    // Both input frames carry one entry of side data. If the reused output gathered entries
    // instead of replacing them, the count after the second call would be 2.
    ASSERT_NE(av_frame_new_side_data(first.get(), AV_FRAME_DATA_A53_CC, 8), nullptr);
    AVFrame *out1 = nullptr;
    ASSERT_TRUE(scale->rescaleFrame(first.get(), &out1));
    ASSERT_NE(out1, nullptr);
    EXPECT_EQ(out1->width, 32);
    EXPECT_EQ(out1->height, 24);
    EXPECT_EQ(out1->format, AV_PIX_FMT_YUV420P);
    EXPECT_EQ(out1->pts, 1000);
    EXPECT_TRUE(planeIs(out1, 0, 32, 24, 50));
    EXPECT_TRUE(planeIs(out1, 2, 16, 12, 70));
    // Kept to show that the second call writes into the same memory.
    const uint8_t *buffer = out1->data[0];

    AVFramePtr second = flatPicture(64, 48, 150, 160, 170);
    second->pts = 2000;
    ASSERT_NE(av_frame_new_side_data(second.get(), AV_FRAME_DATA_A53_CC, 8), nullptr);
    AVFrame *out2 = nullptr;
    ASSERT_TRUE(scale->rescaleFrame(second.get(), &out2));
    // Both pointers name one frame that stays with the scaler, so the first result is overwritten
    // by the second call. Whoever needs it longer must copy it before scaling again.
    EXPECT_EQ(out2, out1);
    EXPECT_EQ(out2->data[0], buffer);
    EXPECT_EQ(out2->pts, 2000);
    EXPECT_EQ(out2->nb_side_data, 1); // the first frame's side data is not carried along
    EXPECT_TRUE(planeIs(out2, 0, 32, 24, 150));
    EXPECT_TRUE(planeIs(out2, 1, 16, 12, 160));
}

TEST(QVFFVideoScale, RefusesAFrameOfAnotherSizeOrFormat)
{
    auto scale = QVFFVideoScale::create(AV_PIX_FMT_YUV420P, AV_PIX_FMT_BGRA, 64, 48);
    ASSERT_NE(scale, nullptr);
    AVFrame *out = nullptr;
    // Half the width the scaler was made for.
    AVFramePtr narrow = flatPicture(32, 48, 0, 128, 128);
    EXPECT_FALSE(scale->rescaleFrame(narrow.get(), &out));
    // The size matches this time, so the format alone is wrong.
    AVFramePtr nv12 = makeFrame();
    nv12->format = AV_PIX_FMT_NV12;
    nv12->width = 64;
    nv12->height = 48;
    ASSERT_EQ(av_frame_get_buffer(nv12.get(), 0), 0);
    EXPECT_FALSE(scale->rescaleFrame(nv12.get(), &out));
    // A refused frame leaves the caller's output pointer as it was.
    EXPECT_EQ(out, nullptr);

    // Refusals must not spoil the scaler for a matching frame. Luma 235 is white in limited range:
    // (235 - 16) * 255 / 219 = 255.
    AVFramePtr good = flatPicture(64, 48, 235, 128, 128);
    ASSERT_TRUE(scale->rescaleFrame(good.get(), &out));
    EXPECT_EQ(out->data[0][0], 255); // limited-range white -> B
}
