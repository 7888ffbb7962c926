/*
 * Drives the video filter stage alone with synthetic 1280x720 pictures, checking the filter text
 * it builds, the pictures it puts out and the limit on its input queue. Pictures enter through
 * push and come back through an output callback, which is set before start and moves each frame
 * into a mutex-guarded list. Tests that need output poll that list with a time limit, since a
 * filtered picture may arrive after push has returned. The stage is declared before the list its
 * callback refers to, so each test stops it before leaving.
 */
#include "media/pull/VideoFilterGraph.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

using namespace pravelo::media;

using namespace std::chrono_literals;
using pravelo::media::AVFramePtr;

namespace {

// Only the mode varies between tests. With a time base of 1/90000, a pts of 90000 is one second
// and a step of 3000 is one picture at 30 per second.
VideoFilterGraph::Params params720(int mode)
{
    VideoFilterGraph::Params params;
    params.mode = mode;
    params.pixelFormat = AV_PIX_FMT_YUV420P;
    params.timeBase = {1, 90000};
    // 0/1 is FFmpeg's notation for an unknown pixel aspect.
    params.pixelAspect = {0, 1};
    params.width = 1280;
    params.height = 720;
    return params;
}

// A 1280x720 YUV420P picture with coloured chroma.
AVFramePtr picture(int64_t pts)
{
    AVFramePtr frame = pravelo::media::makeFrame();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = 1280;
    frame->height = 720;
    // The buffer sizes are worked out from format, width and height, so these must be set first.
    // Rows may be padded, which is why pixels are addressed through linesize and not through the
    // width.
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return nullptr;
    // Luma is a diagonal ramp, so a flip changes the value at a given position; the chroma values
    // 40 and 200 both differ from the neutral 128, so greying is visible.
    for (int plane = 0; plane < 3; ++plane) {
        const int rows = plane == 0 ? 720 : 360;
        const int cols = plane == 0 ? 1280 : 640;
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < cols; ++x)
                frame->data[plane][y * frame->linesize[plane] + x] =
                    static_cast<uint8_t>(plane == 0 ? (x + y) & 0xff : plane == 1 ? 40 : 200);
    }
    frame->pts = pts;
    return frame;
}

// Hold the mutex whenever frames is touched directly. count takes it itself, so calling it with
// the mutex held would deadlock.
struct Collected {
    std::mutex mutex;
    std::vector<AVFramePtr> frames;
    std::size_t count()
    {
        std::lock_guard lock(mutex);
        return frames.size();
    }
};

// Gives up after 500 sleeps of 10 ms, about five seconds, then checks once more so that the result
// reflects the final count.
bool waitForCount(Collected &collected, std::size_t n)
{
    for (int i = 0; i < 500 && collected.count() < n; ++i)
        std::this_thread::sleep_for(10ms);
    return collected.count() >= n;
}

} // namespace

TEST(VideoFilterGraph, DescriptionsFollowTheMenu)
{
    struct Case {
        int mode;
        bool h, v;
        std::string expected;
    };
    // Mode 0 yields no text even when flips are requested. Otherwise flips come before the mode's
    // own filter, and each step's output label is the next one's input: out0, then out1, then out.
    const Case cases[] = {
        {0, true, true, ""},
        {2, true, true, "[in]hflip[out0];[out0]vflip[out1];[out1]boxblur=10[out]"},
        {1, false, false, "[in]lutyuv=u=128:v=128[out]"},
        {5, false, true, "[in]vflip[out]"},
        {7, false, false, "[in]"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(VideoFilterGraph::buildDescription(c.mode, c.h, c.v), c.expected) << c.mode;
    // pix_fmt is written as a number; AV_PIX_FMT_YUV420P is 0.
    EXPECT_EQ(VideoFilterGraph::sourceArguments(params720(1)),
              "video_size=1280x720:pix_fmt=0:time_base=1/90000:pixel_aspect=0/1");
}

TEST(VideoFilterGraph, ModeZeroPassesPicturesThroughInOrderEvenWithFlips)
{
    VideoFilterGraph stage(params720(0));
    stage.setFlip(true, true);
    EXPECT_FALSE(stage.isConfigured());
    Collected out;
    stage.setOutputCallback([&](AVFramePtr frame) {
        std::lock_guard lock(out.mutex);
        out.frames.push_back(std::move(frame));
    });
    ASSERT_TRUE(stage.start());
    for (int64_t pts = 0; pts < 5; ++pts) {
        stage.push(picture(pts * 3000));
        // No waiting here: the callback must already have run inside push, so after pts 0 the list
        // holds one picture, after 3000 two.
        std::lock_guard lock(out.mutex);
        EXPECT_EQ(out.frames.size(), size_t(pts + 1)) << "a picture with nothing to filter is out when push returns";
    }
    ASSERT_TRUE(waitForCount(out, 5));
    stage.stop();
    std::lock_guard lock(out.mutex);
    for (int64_t i = 0; i < 5; ++i) {
        EXPECT_EQ(out.frames[i]->pts, i * 3000);
        EXPECT_EQ(out.frames[i]->data[1][0], 40); // untouched chroma
        // Row 0 of the source holds x itself, so column 5 is 5. With both flips, source pixel
        // (1274, 719) would land here, giving 1993 & 0xff = 201.
        EXPECT_EQ(out.frames[i]->data[0][5], 5);  // not mirrored
    }
}

TEST(VideoFilterGraph, GreyModeNeutralisesChromaAndKeepsTimes)
{
    VideoFilterGraph stage(params720(1));
    ASSERT_TRUE(stage.isConfigured());
    Collected out;
    stage.setOutputCallback([&](AVFramePtr frame) {
        std::lock_guard lock(out.mutex);
        out.frames.push_back(std::move(frame));
    });
    ASSERT_TRUE(stage.start());
    stage.push(picture(90000));
    ASSERT_TRUE(waitForCount(out, 1));
    stage.stop();
    std::lock_guard lock(out.mutex);
    const AVFrame *grey = out.frames[0].get();
    EXPECT_EQ(grey->pts, 90000);
    EXPECT_EQ(grey->width, 1280);
    // Samples a coarse grid, 10 rows by 13 columns in each chroma plane, instead of every pixel.
    for (int plane = 1; plane < 3; ++plane)
        for (int y = 0; y < 360; y += 37)
            for (int x = 0; x < 640; x += 53)
                ASSERT_EQ(grey->data[plane][y * grey->linesize[plane] + x], 128);
    EXPECT_EQ(grey->data[0][100], 100); // luma within video range is untouched
}

TEST(VideoFilterGraph, InputKeepsTheNewestElevenAndStopFreesWhatWaits)
{
    VideoFilterGraph stage(params720(0));
    // Nothing runs yet, so pictures pile up: twelve pushes, pts 0 to 11, against a limit of
    // eleven.
    for (int64_t pts = 0; pts < 12; ++pts)
        stage.push(picture(pts));
    // A null picture must not take a place in the queue; if it did, pts 1 would be pushed out too
    // and the first-picture check below would fail.
    stage.push(nullptr);
    EXPECT_EQ(stage.pendingCount(), VideoFilterGraph::kMaxPending);

    // The oldest was dropped: the first picture out is pts 1.
    Collected out;
    stage.setOutputCallback([&](AVFramePtr frame) {
        std::lock_guard lock(out.mutex);
        out.frames.push_back(std::move(frame));
    });
    ASSERT_TRUE(stage.start());
    ASSERT_TRUE(waitForCount(out, 11));
    {
        std::lock_guard lock(out.mutex);
        EXPECT_EQ(out.frames.front()->pts, 1);
        EXPECT_EQ(out.frames.back()->pts, 11);
    }
    stage.stop();

    // Pictures still waiting at stop are freed (the leak checker watches), twice is harmless.
    for (int64_t pts = 0; pts < 3; ++pts)
        stage.push(picture(pts));
    // These three were pushed after the previous stop, so no running stage takes them and this
    // second stop has to empty the queue.
    stage.stop();
    EXPECT_EQ(stage.pendingCount(), 0u);
    stage.stop();
}
