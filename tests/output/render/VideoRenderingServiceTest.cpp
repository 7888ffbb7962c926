/*
 * Sends solid-colour FFmpeg frames through VideoRenderingService and inspects what a renderer
 * receives. A frame is wrapped in a QVFFFrameItem, renderFrame copies or converts it into a buffer
 * from the service's pool, and the buffer goes to one of the renderer's two entries.
 * RecordingRenderer stands at the end of that path; tests that need only the buffer call
 * createCVPixelBufferFromAVFrame directly. How long a buffer is held decides when the pool can use
 * it again, so the renderer's habit of keeping just one picture is part of the reuse test.
 */
#include "output/render/VideoRenderingService.h"

#include "RenderFixtures.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

using namespace pravelo::output;
using pravelo::media::AVFramePtr;
using pravelo::media::PixelUploadFormat;
using pravelo::media::QVFFFrameItem;

namespace {

// Keeps only the newest picture, as the view does, and says which entry was used.
struct RecordingRenderer : MRVideoRenderingV2Protocol {
    void displayPixelBuffer(VideoPixelBuffer buffer) override { keep(std::move(buffer), false); }
    void displayNV21PixelBuffer(VideoPixelBuffer buffer) override { keep(std::move(buffer), true); }
    void keep(VideoPixelBuffer buffer, bool nv21)
    {
        // Replacing the old picture drops this renderer's hold on its pixels, which lets their
        // buffer return to the pool.
        shown = std::move(buffer);
        calls.push_back(nv21);
    }
    VideoPixelBuffer shown;
    // One entry per call, so its size also tells how many pictures arrived.
    std::vector<bool> calls; // true for an NV21 call
};

} // namespace

TEST(VideoRenderingService, ItemsWithoutAFrameShowNothingAndMakeNoBuffer)
{
    VideoRenderingService service;
    RecordingRenderer renderer;
    QVFFFrameItem empty;
    service.renderFrame(nullptr, &renderer);
    service.renderFrame(&empty, &renderer);
    EXPECT_TRUE(renderer.calls.empty());
    // The pool is made with the first real conversion, so neither a null item nor one without a
    // frame may leave one behind.
    EXPECT_EQ(service.pixelBufferPoolRef(), nullptr);
}

TEST(VideoRenderingService, EachLayoutReachesTheViewInAFormItCanDraw)
{
    // The colour range picks between the limited and full variants of a layout: NV12 tagged MPEG
    // becomes NV12Limited, while planar 4:2:0 tagged JPEG becomes I420Full. Only NV21 takes the
    // separate NV21 entry.
    const struct {
        AVPixelFormat format;
        AVColorRange range;
        PixelUploadFormat expected;
        bool nv21Call;
    } cases[] = {
        {AV_PIX_FMT_NV21, AVCOL_RANGE_MPEG, PixelUploadFormat::NV21Limited, true},
        {AV_PIX_FMT_NV12, AVCOL_RANGE_MPEG, PixelUploadFormat::NV12Limited, false},
        {AV_PIX_FMT_YUV420P, AVCOL_RANGE_JPEG, PixelUploadFormat::I420Full, false},
        {AV_PIX_FMT_YUVJ420P, AVCOL_RANGE_JPEG, PixelUploadFormat::I420Full, false},
        {AV_PIX_FMT_UYVY422, AVCOL_RANGE_JPEG, PixelUploadFormat::UYVYFull, false},
        {AV_PIX_FMT_YUYV422, AVCOL_RANGE_MPEG, PixelUploadFormat::YUYV, false},
        {AV_PIX_FMT_BGR0, AVCOL_RANGE_UNSPECIFIED, PixelUploadFormat::BGRA, false},
        // Layouts without a pipeline arrive as BGRA, never as themselves.
        {AV_PIX_FMT_ARGB, AVCOL_RANGE_UNSPECIFIED, PixelUploadFormat::BGRA, false},
        {AV_PIX_FMT_RGB24, AVCOL_RANGE_UNSPECIFIED, PixelUploadFormat::BGRA, false},
        {AV_PIX_FMT_NV16, AVCOL_RANGE_MPEG, PixelUploadFormat::BGRA, false},
        {AV_PIX_FMT_GBRP, AVCOL_RANGE_UNSPECIFIED, PixelUploadFormat::BGRA, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(av_get_pix_fmt_name(c.format));
        // A fresh service and renderer for each case keep the pool and the call list of the
        // previous layout out of this one.
        VideoRenderingService service;
        RecordingRenderer renderer;
        AVFramePtr frame = pravelo::test::solidFrame(c.format, 64, 36, c.range);
        ASSERT_TRUE(frame);
        QVFFFrameItem item(frame.get());
        service.renderFrame(&item, &renderer);
        // Stops the test here if nothing arrived, since calls[0] is read next.
        ASSERT_EQ(renderer.calls.size(), 1u);
        EXPECT_EQ(renderer.calls[0], c.nv21Call);
        ASSERT_TRUE(renderer.shown.pixels);
        EXPECT_EQ(renderer.shown.pixels->format, c.expected);
        EXPECT_EQ(renderer.shown.pixels->width, 64);
        EXPECT_EQ(renderer.shown.pixels->height, 36);
    }
}

TEST(VideoRenderingService, TheFramesMatrixAndRangeTravelWithTheBuffer)
{
    VideoRenderingService service;
    AVFramePtr frame = pravelo::test::solidFrame(AV_PIX_FMT_YUV420P, 32, 32, AVCOL_RANGE_MPEG, AVCOL_SPC_BT470BG);
    auto buffer = service.createCVPixelBufferFromAVFrame(frame.get());
    ASSERT_TRUE(buffer);
    // The second tag is the full-range flag, false for an MPEG-range frame.
    EXPECT_EQ(buffer->tags, (ColorTags{AVCOL_SPC_BT470BG, false}));
    // The range is left unspecified on purpose: the YUVJ pixel format itself means full range, and
    // the tag must still say so.
    AVFramePtr jpeg = pravelo::test::solidFrame(AV_PIX_FMT_YUVJ420P, 32, 32, AVCOL_RANGE_UNSPECIFIED, AVCOL_SPC_BT709);
    buffer = service.createCVPixelBufferFromAVFrame(jpeg.get());
    ASSERT_TRUE(buffer);
    EXPECT_TRUE(buffer->tags.fullRange);
}

TEST(VideoRenderingService, APaneReusesAFewBuffersWhileSizeAndLayoutStay)
{
    VideoRenderingService service;
    RecordingRenderer renderer;
    // Collects the address of each picture's first plane. Repeats collapse in the set, so its size
    // is the number of different buffers seen.
    std::set<const uint8_t *> storage;
    // Each frame is filled with its own number. Frame 0 takes buffer A; frame 1 needs B because A
    // is still shown; showing B frees A for frame 2, and so on.
    for (int i = 0; i < 30; ++i) {
        AVFramePtr frame = pravelo::test::solidFrame(AV_PIX_FMT_YUV420P, 1280, 720, AVCOL_RANGE_MPEG, AVCOL_SPC_BT709,
                                   static_cast<uint8_t>(i));
        QVFFFrameItem item(frame.get());
        service.renderFrame(&item, &renderer);
        storage.insert(renderer.shown.pixels->planes[0].data());
        EXPECT_EQ(renderer.shown.pixels->planes[0][0], i); // the copy is of this frame
    }
    // The renderer holds one picture while the next is converted: two buffers take turns.
    EXPECT_LE(storage.size(), 2u);
    const auto pool = service.pixelBufferPoolRef();

    // A new size starts a new pool; buffers of the old size do not come back into it.
    AVFramePtr small = pravelo::test::solidFrame(AV_PIX_FMT_YUV420P, 640, 360);
    QVFFFrameItem item(small.get());
    service.renderFrame(&item, &renderer);
    EXPECT_NE(service.pixelBufferPoolRef(), pool);
    // The renderer holds the new pool's buffer, and the 1280x720 one it just let go belongs to the
    // old pool, so nothing is free here.
    EXPECT_EQ(service.pixelBufferPoolRef()->freeCount(), 0u);
}

TEST(VideoRenderingService, ABufferOutlivesItsServiceAndPool)
{
    // Declared outside the block so that it is still alive when the service, its pool and the
    // frame have been destroyed.
    VideoPixelBuffer kept;
    {
        VideoRenderingService service;
        AVFramePtr frame = pravelo::test::solidFrame(AV_PIX_FMT_NV12, 16, 16, AVCOL_RANGE_MPEG, AVCOL_SPC_UNSPECIFIED, 7);
        kept = *service.createCVPixelBufferFromAVFrame(frame.get());
    }
    ASSERT_TRUE(kept.pixels);
    // The fill value 7 is still readable, so the buffer owns its pixels and does not borrow them
    // from the frame or the service.
    EXPECT_EQ(kept.pixels->planes[0][0], 7);
    kept.pixels.reset(); // returns to no pool, without a crash
}
