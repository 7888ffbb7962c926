/*
 * Checks how the picture queue drops, shows and hands out pictures, using frames that carry only
 * times and a picture type. Pictures enter through push with an arrival time in seconds and leave
 * through takeFrontIf, whose callback decides whether the front one goes. Each test builds its own
 * queues, so no count carries over between tests.
 */
#include "media/push/EncoderPictureQueue.h"

#include <gtest/gtest.h>

#include <vector>

using pravelo::media::EncoderPictureQueue;
using pravelo::media::QVAVFrame;

namespace {

// A picture without an image: its camera time (pts in 1/30 s) and whether it is a key picture.
std::shared_ptr<QVAVFrame> queuedTestPicture(int64_t pts, bool key = false)
{
    AVFrame *frame = av_frame_alloc();
    frame->pts = pts;
    frame->time_base = {1, 30};
    frame->pict_type = key ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    return std::make_shared<QVAVFrame>(frame, QVAVFrame::kOwnsImage);
}

// Empties the queue front first. The callback agrees even when nothing waits, so the loop ends
// only because takeFrontIf then returns an empty result.
std::vector<int64_t> queuedPtsOf(EncoderPictureQueue &queue)
{
    std::vector<int64_t> out;
    while (auto taken = queue.takeFrontIf([](auto, auto, int) { return true; }))
        out.push_back(taken->picture->frame->pts);
    return out;
}

} // namespace

TEST(EncoderPictureQueue, AFullQueueLetsTheOldestGoAndKeepsItsKeyMark)
{
    EncoderPictureQueue queue;
    for (int64_t pts = 0; pts < EncoderPictureQueue::kCapacity; ++pts)
        queue.push(queuedTestPicture(pts, pts == 0), static_cast<double>(pts));
    // Pictures 0 and 1 make room for 100 and 101, so 2 is the new front. The key mark must pass
    // from 0 through 1 to 2.
    queue.push(queuedTestPicture(100), 100.0);
    queue.push(queuedTestPicture(101), 101.0);

    EXPECT_EQ(queue.size(), EncoderPictureQueue::kCapacity);
    EXPECT_EQ(queue.overflowed(), 2);
    // The key picture asked for went with the oldest; the picture now first carries its mark.
    auto first = queue.takeFrontIf([](auto, auto, int) { return true; });
    ASSERT_TRUE(first);
    EXPECT_EQ(first->picture->frame->pts, 2);
    EXPECT_EQ(first->picture->frame->pict_type, AV_PICTURE_TYPE_I);
    const std::vector<int64_t> rest = queuedPtsOf(queue);
    // Ten are left after one was taken, which ties this check to a capacity of 11.
    ASSERT_EQ(rest.size(), 10u);
    EXPECT_EQ(rest.back(), 101);
}

TEST(EncoderPictureQueue, TheDecisionSeesTheOldestPictureAndTheCount)
{
    EncoderPictureQueue queue;
    // These starting values differ from what an empty queue reports, so the checks also prove that
    // the callback ran.
    int seenCount = -1;
    std::optional<double> seenArrival = 1.0;
    std::optional<double> seenCamera = 1.0;
    const auto watch = [&](std::optional<double> arrival, std::optional<double> camera, int waiting) {
        seenArrival = arrival;
        seenCamera = camera;
        seenCount = waiting;
        return false;
    };
    EXPECT_FALSE(queue.takeFrontIf(watch));
    EXPECT_EQ(seenCount, 0);
    EXPECT_FALSE(seenArrival);
    EXPECT_FALSE(seenCamera);

    queue.push(queuedTestPicture(60), 5.0);
    queue.push(queuedTestPicture(61), 5.1);
    EXPECT_FALSE(queue.takeFrontIf(watch));
    EXPECT_EQ(seenCount, 2);
    EXPECT_DOUBLE_EQ(seenArrival.value_or(-1), 5.0);
    // 60 ticks of 1/30 s make 2.0 s.
    EXPECT_DOUBLE_EQ(seenCamera.value_or(-1), 2.0);
    EXPECT_EQ(queue.size(), 2) << "a picture the decision keeps stays first";

    // A picture without a time base has no camera time.
    EncoderPictureQueue untimed;
    auto picture = queuedTestPicture(7);
    picture->frame->time_base = {0, 1};
    untimed.push(picture, 1.0);
    untimed.takeFrontIf(watch);
    // The earlier call left 2.0 here, so an empty value must come from this one.
    EXPECT_FALSE(seenCamera);
}

TEST(EncoderPictureQueue, Emptying)
{
    EncoderPictureQueue queue;
    for (int64_t pts = 0; pts < EncoderPictureQueue::kCapacity + 3; ++pts)
        queue.push(queuedTestPicture(pts), static_cast<double>(pts));
    ASSERT_EQ(queue.overflowed(), 3);

    queue.letAllGo();
    EXPECT_EQ(queue.size(), 0);
    EXPECT_EQ(queue.overflowed(), 3) << "the run's count stays for its summary";
    // Gives reset a picture to remove, as letAllGo already left the queue empty.
    queue.push(queuedTestPicture(21), 21.0);
    queue.reset();
    EXPECT_EQ(queue.size(), 0);
    EXPECT_EQ(queue.overflowed(), 0);
}
