#include "media/frames/QVAVFrame.h"

#include "media/ffmpeg/AVPtr.h"

#include <gtest/gtest.h>

#include <memory>

extern "C" {
#include <libavutil/imgutils.h>
}

using namespace pravelo::media;

using pravelo::media::QVAVFrame;

namespace {

// A picture whose buffer is one av_image_alloc allocation, as the encoder's copies are.
AVFrame *makeImageFrame()
{
    AVFrame *frame = av_frame_alloc();
    frame->width = 64;
    frame->height = 32;
    frame->format = AV_PIX_FMT_YUV420P;
    if (av_image_alloc(frame->data, frame->linesize, 64, 32, AV_PIX_FMT_YUV420P, 1) < 0) {
        av_frame_free(&frame);
        return nullptr;
    }
    return frame;
}

// LeakSanitizer reports the picture if the last holder does not free it.
TEST(QVAVFrame, LastHolderOfAnOwnedPictureFreesIt)
{
    AVFrame *frame = makeImageFrame();
    ASSERT_NE(frame, nullptr);
    auto holder = std::make_shared<QVAVFrame>(frame, QVAVFrame::kOwnsImage);
    std::shared_ptr<QVAVFrame> queued = holder;
    holder.reset();
    EXPECT_EQ(queued->frame->width, 64);
    queued.reset();
}

TEST(QVAVFrame, OtherOwnershipFreesNothing)
{
    for (int32_t ownership : {QVAVFrame::kBorrowed, 0, 2}) {
        AVFrame *frame = makeImageFrame();
        ASSERT_NE(frame, nullptr);
        { QVAVFrame holder(frame, ownership); }
        EXPECT_EQ(frame->height, 32) << ownership; // still ours (ASan would flag a freed frame)
        av_freep(&frame->data[0]);
        av_frame_free(&frame);
    }
    QVAVFrame empty;
    EXPECT_EQ(empty.frame, nullptr);
    EXPECT_EQ(empty.ownership, -1);
    QVAVFrame ownsNothing(nullptr, QVAVFrame::kOwnsImage);
}

} // namespace
