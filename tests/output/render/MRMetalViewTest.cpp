/*
 * Checks the path of a video picture from decoded frame to drawn pixels, on both the OpenGL and
 * the raster renderer. In the view tests a frame is wrapped in a QVFFFrameItem, handed to
 * VideoRenderingService::renderFrame and taken over by an MRMetalView once the GUI thread
 * processes events; the grabbed pane or a snapshot is then compared with ffmpeg's RGB rendering of
 * the same samples. Checks of pipelines and offscreen targets sit behind onOpenGL(), as the raster
 * run is judged by its pixels alone. Tests of quad ratios, colour constants, path choice, raster
 * conversion and sample buffers work on plain values and need no view.
 */
#include "output/render/GLSnapshot.h"
#include "output/render/MRMetalPipelines.h"
#include "output/render/MRMetalView.h"
#include "output/render/RasterPicture.h"
#include "output/render/RenderPath.h"
#include "output/render/VideoRenderingService.h"

#include "RenderFixtures.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

using namespace pravelo::output;
using pravelo::media::AVFramePtr;
using pravelo::media::PixelBuffer;
using pravelo::media::PixelUploadFormat;
using pravelo::media::QVFFFrameItem;
using pravelo::test::makeBars;

namespace {

// Views on one path; the tests that hold on both run once per path (MRMetalViewTest).
class ViewFixture : public ::testing::Test {
protected:
    explicit ViewFixture(RenderPath path) : path_(path) {}

    // A fatal failure in SetUp keeps the test body from running, so without a window system no
    // view is ever built. windowSystem() also has to come first because it creates the
    // QApplication that widgets need.
    void SetUp() override
    {
        ASSERT_TRUE(pravelo::test::windowSystem()) << "no X server with OpenGL";
        ASSERT_TRUE(dir_.isValid());
    }

    bool onOpenGL() const { return path_ == RenderPath::OpenGL; }

    // A shown view of the given size.
    std::unique_ptr<MRMetalView> makeView(int width, int height, uint64_t mode = kRenderingModeStretch)
    {
        // The rendering mode and size are set before show(), so the first exposed state of the
        // view already has both.
        auto view = std::make_unique<MRMetalView>(path_);
        view->setRenderingMode(mode);
        view->resize(width, height);
        view->show();
        // EXPECT rather than ASSERT, because gtest's fatal assertions work only in functions
        // returning void. The view is therefore returned even when one of these checks has failed.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        EXPECT_TRUE(view->isSupported());
        return view;
    }

    // Shows one frame through the service and waits until the view has taken it.
    static bool show(MRMetalView &view, VideoRenderingService &service, const AVFrame *frame)
    {
        // The buffer's address tells the new picture from the old one. The view still holds the
        // old buffer while the new one is made, so the addresses differ even if the same frame is
        // shown twice in a row, as the snapshot test does.
        const PixelBuffer *before = view.pixelBuffer().pixels.get();
        QVFFFrameItem item(frame);
        service.renderFrame(&item, &view);
        // qWaitFor processes events while it polls, which lets the view take the picture on this
        // thread. It returns false on timeout, so callers wrap show() in ASSERT_TRUE and don't
        // grab a stale picture.
        return QTest::qWaitFor([&] { return view.pixelBuffer().pixels && view.pixelBuffer().pixels.get() != before; });
    }

    // Bypasses the service and its frame conversion, so a test picks the exact buffer and tags. It
    // handles the pending events once and doesn't wait for a change, which makes it usable for a
    // picture the view is expected to refuse; show() would run into its timeout there.
    static void showDirect(MRMetalView &view, VideoPixelBuffer buffer)
    {
        view.displayPixelBuffer(std::move(buffer));
        QCoreApplication::processEvents();
    }

    std::string dir() const { return dir_.path().toStdString(); }

    const RenderPath path_;
    // Holds the raw files ffmpeg writes and is deleted with the fixture. Frames and reference
    // images are copied into memory by makeBars, so they don't depend on it afterwards.
    QTemporaryDir dir_;
};

class MRMetalViewTest : public ViewFixture, public ::testing::WithParamInterface<RenderPath> {
protected:
    // GetParam() is static and gtest sets the parameter before it constructs the fixture, so it
    // can be passed to ViewFixture although the WithParamInterface base is constructed later.
    MRMetalViewTest() : ViewFixture(GetParam()) {}
};

class MRMetalViewOpenGLTest : public ViewFixture {
protected:
    MRMetalViewOpenGLTest() : ViewFixture(RenderPath::OpenGL) {}
};

// Makes a uniform buffer with every byte 128 by way of the real frame conversion. Returns null if
// the frame can't be allocated, the conversion fails or the result has another upload format than
// expected, so a test's ASSERT on the pointer also proves which format it works with.
std::shared_ptr<PixelBuffer> solid(PixelUploadFormat format, AVPixelFormat avFormat, int width, int height,
                                   AVColorRange range = AVCOL_RANGE_MPEG)
{
    AVFramePtr frame = pravelo::test::solidFrame(avFormat, width, height, range, AVCOL_SPC_UNSPECIFIED, 128);
    auto buffer = frame ? pravelo::media::FFTConvertUtil::pixelBufferFromAVFrame(frame.get()) : std::nullopt;
    if (!buffer || buffer->format != format)
        return nullptr;
    return std::make_shared<PixelBuffer>(std::move(*buffer));
}

} // namespace

// The ratio scales a quad that covers the pane at {1, 1}. For a 1920x1080 picture in a 1000x1000
// pane, Fit keeps the full width and needs 1000 * 1080 / 1920 = 562.5 rows, hence y = 0.5625. Fill
// keeps the full height and lets x grow to 1.7778, so the sides lie outside the pane. An empty
// pane or picture has no aspect ratio to divide by and gives {1, 1}.
TEST(MRMetalViewRatio, QuadRatioPerMode)
{
    const struct {
        uint64_t mode;
        QSizeF bounds;
        QSize picture;
        Float2 expected;
    } cases[] = {
        {kRenderingModeStretch, {1000, 1000}, {1920, 1080}, {1, 1}},
        {kRenderingModeStretch, {300, 700}, {640, 480}, {1, 1}},
        {kRenderingModeFit, {1000, 1000}, {1920, 1080}, {1, 0.5625f}},
        {kRenderingModeFill, {1000, 1000}, {1920, 1080}, {1920.0f / 1080.0f, 1}},
        {kRenderingModeFit, {1000, 1000}, {1080, 1920}, {0.5625f, 1}},
        {kRenderingModeFill, {1000, 1000}, {1080, 1920}, {1, 1920.0f / 1080.0f}},
        {kRenderingModeFit, {1280, 720}, {1920, 1080}, {1, 1}},
        {kRenderingModeFit, {0, 0}, {1920, 1080}, {1, 1}}, // a pane not laid out yet
        {kRenderingModeFill, {1000, 1000}, {0, 0}, {1, 1}},
        {7, {1000, 1000}, {1920, 1080}, {1, 1}}, // unknown modes stretch
    };
    for (const auto &c : cases) {
        const Float2 r = MRMetalView::computeNormalizedSize(c.bounds, c.picture, c.mode);
        EXPECT_NEAR(r.x, c.expected.x, 1e-4f) << "mode " << c.mode;
        EXPECT_NEAR(r.y, c.expected.y, 1e-4f) << "mode " << c.mode;
    }
}

// Matrix and range are independent inputs: the tag picks BT.601 or BT.709, the range flag picks
// the luma offset. Limited range starts at code 16, so -16/255 brings black to zero; full range
// needs no luma shift. The chroma offset is -0.5 in both, as chroma is centred on the middle of
// its range.
TEST(ColorConversion, CoefficientsAndOffsetFollowMatrixAndRange)
{
    const struct {
        ColorTags tags;
        ColorMatrixType type;
        float yOffset;
    } cases[] = {
        {{AVCOL_SPC_BT709, false}, ColorMatrixType::BT709Video, -16.0f / 255},
        {{AVCOL_SPC_UNSPECIFIED, false}, ColorMatrixType::BT709Video, -16.0f / 255},
        {{AVCOL_SPC_SMPTE170M, false}, ColorMatrixType::BT601Video, -16.0f / 255},
        {{AVCOL_SPC_BT470BG, false}, ColorMatrixType::BT601Video, -16.0f / 255},
        {{AVCOL_SPC_BT470BG, true}, ColorMatrixType::BT601Full, 0},
        {{AVCOL_SPC_BT709, true}, ColorMatrixType::BT709Full, 0},
        {{AVCOL_SPC_UNSPECIFIED, true}, ColorMatrixType::BT709Full, 0},
    };
    for (const auto &c : cases) {
        const ColorConversion conversion = conversionFor(c.tags);
        EXPECT_EQ(conversion.type, c.type);
        EXPECT_FLOAT_EQ(conversion.offset[0], c.yOffset);
        EXPECT_FLOAT_EQ(conversion.offset[1], -0.5f);
        EXPECT_FLOAT_EQ(conversion.offset[2], -0.5f);
    }
    // Packed layouts have another default than planar ones: untagged limited samples are taken as
    // BT.601 here, while conversionFor gives BT.709 for the same tags. An explicit tag wins in
    // both.
    EXPECT_EQ(packedConversionFor({AVCOL_SPC_UNSPECIFIED, false}).type, ColorMatrixType::BT601Video);
    EXPECT_EQ(packedConversionFor({AVCOL_SPC_BT709, false}).type, ColorMatrixType::BT709Video);
    EXPECT_EQ(createMatrix(ColorMatrixType::BT601Full, true).matrix[5], 1.765f); // Cb into blue
}

TEST_P(MRMetalViewTest, EveryLayoutDrawsTrueColours)
{
    using pravelo::test::BarsSpec;
    // The matrix name and the flag say how ffmpeg makes the samples; the two AVCOL values are what
    // the frame claims about them. Untagged rows therefore get true colours only if the renderer's
    // default matches the matrix used, such as bt709 for yuv420p and bt601 for uyvy422. The type
    // is left empty for BGRA rows, where it isn't compared.
    const struct {
        BarsSpec bars;
        const char *fragment;
        ColorMatrixType type;
    } cases[] = {
        {{AV_PIX_FMT_YUV420P, "bt709", false, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG}, "yuv420pFragmentShader", ColorMatrixType::BT709Video},
        {{AV_PIX_FMT_YUV420P, "bt709", false, AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_MPEG}, "yuv420pFragmentShader", ColorMatrixType::BT709Video},
        {{AV_PIX_FMT_YUV420P, "bt601", false, AVCOL_SPC_SMPTE170M, AVCOL_RANGE_MPEG}, "yuv420pFragmentShader", ColorMatrixType::BT601Video},
        {{AV_PIX_FMT_YUV420P, "bt601", true, AVCOL_SPC_BT470BG, AVCOL_RANGE_JPEG}, "yuv420pFragmentShader", ColorMatrixType::BT601Full},
        {{AV_PIX_FMT_YUV420P, "bt709", true, AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_JPEG}, "yuv420pFragmentShader", ColorMatrixType::BT709Full},
        {{AV_PIX_FMT_YUVJ420P, "bt601", true, AVCOL_SPC_BT470BG, AVCOL_RANGE_JPEG}, "yuv420pFragmentShader", ColorMatrixType::BT601Full},
        {{AV_PIX_FMT_NV12, "bt709", false, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG}, "nv12FragmentShader", ColorMatrixType::BT709Video},
        {{AV_PIX_FMT_NV12, "bt601", false, AVCOL_SPC_SMPTE170M, AVCOL_RANGE_MPEG}, "nv12FragmentShader", ColorMatrixType::BT601Video},
        {{AV_PIX_FMT_NV12, "bt601", true, AVCOL_SPC_BT470BG, AVCOL_RANGE_JPEG}, "nv12FragmentShader", ColorMatrixType::BT601Full},
        {{AV_PIX_FMT_NV21, "bt709", false, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG}, "nv21FragmentShader", ColorMatrixType::BT709Video},
        {{AV_PIX_FMT_UYVY422, "bt601", false, AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_MPEG}, "uyvy422FragmentShader", ColorMatrixType::BT601Video},
        {{AV_PIX_FMT_UYVY422, "bt601", true, AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_JPEG}, "uyvy422FragmentShader", ColorMatrixType::BT601Full},
        {{AV_PIX_FMT_YUYV422, "bt709", false, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG}, "uyvy422FragmentShader", ColorMatrixType::BT709Video},
        {{AV_PIX_FMT_YUYV422, "bt601", true, AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_JPEG}, "uyvy422FragmentShader", ColorMatrixType::BT601Full},
        {{AV_PIX_FMT_BGRA, "rgb", true, AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_UNSPECIFIED}, "bgraFragmentShader", {}},
        // Layouts without a pipeline of their own are drawn as BGRA.
        {{AV_PIX_FMT_RGB24, "rgb", true, AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_UNSPECIFIED}, "bgraFragmentShader", {}},
        {{AV_PIX_FMT_ARGB, "rgb", true, AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_UNSPECIFIED}, "bgraFragmentShader", {}},
        {{AV_PIX_FMT_YUV444P, "bt601", false, AVCOL_SPC_SMPTE170M, AVCOL_RANGE_MPEG}, "bgraFragmentShader", {}},
    };
    std::vector<BarsSpec> specs;
    for (const auto &c : cases)
        specs.push_back(c.bars);
    // One batch for the whole table, so ffmpeg runs twice in total and not twice per layout.
    // Results keep the order of the specs, which is why bars[i] can be matched with cases[i]
    // below.
    const auto bars = pravelo::test::makeBars(dir(), specs, 1280, 720);
    auto view = makeView(1280, 720);
    VideoRenderingService service;
    for (size_t i = 0; i < bars.size(); ++i) {
        const auto &c = cases[i];
        // The label also becomes part of the screenshot's file name, so it must differ between
        // cases. The "untagged" suffix keeps the first two yuv420p rows from overwriting each
        // other.
        const std::string label = std::string(av_get_pix_fmt_name(c.bars.format)) + " " + c.bars.matrix +
                                  (c.bars.full ? " full" : " limited") +
                                  (c.bars.tag == AVCOL_SPC_UNSPECIFIED ? " untagged" : "");
        SCOPED_TRACE(label);
        ASSERT_TRUE(bars[i].frame) << "ffmpeg made no bars";
        ASSERT_TRUE(show(*view, service, bars[i].frame.get()));
        const QImage shown = view->grabFramebuffer();
        ASSERT_EQ(shown.size(), QSize(1280, 720));
        if (onOpenGL()) {
            ASSERT_TRUE(view->metalPipeline());
            EXPECT_STREQ(view->metalPipeline()->fragmentFuctionName(), c.fragment);
            // The BGRA pipeline is left out because its samples are RGB already and the table
            // gives no conversion type for it.
            if (std::string(c.fragment) != "bgraFragmentShader") {
                ASSERT_TRUE(view->metalPipeline()->conversion());
                EXPECT_EQ(view->metalPipeline()->conversion()->type, c.type);
            }
        }
        // On 1280x720 the grid has 32 x 18 = 576 patches, and those lying across a bar's edge are
        // skipped. The lower bound of 200 keeps the test from passing when hardly any patch was
        // compared. A patch counts as wrong if the mean of one channel is off by more than 3
        // levels.
        const auto report = pravelo::test::comparePatches(shown, bars[i].reference, 3);
        EXPECT_GE(report.compared, 200);
        EXPECT_EQ(report.wrong, 0) << report.firstWrong;
        pravelo::test::saveScreenshot(shown, QString(renderPathName(GetParam())) + "-bars-" +
                                                 QString::fromStdString(label).replace(' ', '-'));
    }
}

TEST_P(MRMetalViewTest, ThreeModesInASquarePane)
{
    const auto bars = makeBars(dir(), {AV_PIX_FMT_NV12, "bt709", false, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG}, 1920, 1080);
    ASSERT_TRUE(bars.frame);
    const struct {
        uint64_t mode;
        const char *name;
        bool blackBars;
    } cases[] = {{kRenderingModeStretch, "stretch", false}, {kRenderingModeFill, "fill", false}, {kRenderingModeFit, "fit", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Every mode gets a fresh view, so nothing drawn in an earlier mode can show up in the
        // margins that are checked.
        auto view = makeView(1000, 1000, c.mode);
        VideoRenderingService service;
        ASSERT_TRUE(show(*view, service, bars.frame.get()));
        const QImage shown = view->grabFramebuffer();
        pravelo::test::saveScreenshot(shown, QString(renderPathName(GetParam())) + "-mode-" + c.name);
        // Fit leaves 218.75 rows of black above and below the picture; the others cover the pane.
        EXPECT_EQ(shown.pixelColor(500, 100) == QColor(Qt::black), c.blackBars);
        // In Fit the picture spans rows 218.75 to 781.25, so rows 100 and 900 lie in the black
        // margins, while row 400 below is inside the picture in all three modes. Comparing the
        // equality with blackBars checks both directions: black for Fit, not black for the others.
        EXPECT_EQ(shown.pixelColor(500, 900) == QColor(Qt::black), c.blackBars);
        EXPECT_NE(shown.pixelColor(500, 400), QColor(Qt::black));
    }
}

TEST_F(MRMetalViewOpenGLTest, PipelineClassesChangeOnlyWithTheLayoutFamily)
{
    auto view = makeView(320, 180);
    const auto uyvy = solid(PixelUploadFormat::UYVYLimited, AV_PIX_FMT_UYVY422, 64, 36);
    const auto yuyv = solid(PixelUploadFormat::YUYV, AV_PIX_FMT_YUYV422, 64, 36);
    const auto uyvyFull = solid(PixelUploadFormat::UYVYFull, AV_PIX_FMT_UYVY422, 64, 36, AVCOL_RANGE_JPEG);
    const auto argb = solid(PixelUploadFormat::ARGB32, AV_PIX_FMT_ARGB, 64, 36);
    // Also guards the formats, since solid() returns null when a conversion yields another layout
    // than the one named.
    ASSERT_TRUE(uyvy && yuyv && uyvyFull && argb);

    showDirect(*view, {uyvy, {}});
    // Grabbing makes the view draw, so the pipeline and its build count are read after a real draw
    // with the new picture.
    view->grabFramebuffer();
    const MRMetalBasePipeline *first = view->metalPipeline();
    ASSERT_TRUE(dynamic_cast<const MRMetalUYVY422Pipeline *>(first));
    // A cast to a base class succeeds for derived classes too, so the first cast alone would not
    // rule out the YUYV pipeline.
    EXPECT_FALSE(dynamic_cast<const MRMetalYUYV422Pipeline *>(first));
    EXPECT_EQ(first->conversionBuilds(), 1);

    // A full-range UYVY picture stays with the UYVY pipeline; only its constants change.
    showDirect(*view, {uyvyFull, {AVCOL_SPC_UNSPECIFIED, true}});
    view->grabFramebuffer();
    // The same address means the pipeline object was kept; the count going from 1 to 2 shows that
    // its conversion was rebuilt for the new range.
    EXPECT_EQ(view->metalPipeline(), first);
    EXPECT_EQ(first->conversion()->type, ColorMatrixType::BT601Full);
    EXPECT_EQ(first->conversionBuilds(), 2);

    showDirect(*view, {yuyv, {}});
    view->grabFramebuffer();
    // The pipeline may have been replaced with the change of family, so the pointer in first is
    // not used from here on. The new pipeline counts its own builds, starting again at 1.
    const MRMetalBasePipeline *second = view->metalPipeline();
    ASSERT_TRUE(dynamic_cast<const MRMetalYUYV422Pipeline *>(second));
    EXPECT_EQ(second->conversionBuilds(), 1);

    // A layout without a pipeline keeps the pipeline and the picture shown.
    showDirect(*view, {argb, {}});
    EXPECT_EQ(view->metalPipeline(), second);
    // yuyv is still the picture held, by address: the ARGB buffer has replaced neither the
    // pipeline nor the pixels.
    EXPECT_EQ(view->pixelBuffer().pixels, yuyv);
}

TEST_P(MRMetalViewTest, SnapshotsShowThePictureAtItsOwnSize)
{
    auto view = makeView(640, 360);
    EXPECT_TRUE(view->snapshot().isNull()); // nothing shown yet

    VideoRenderingService service;
    // Both makeBars calls write the same file names in the same directory and the second
    // overwrites the first. That does no harm, as the first call has already copied its samples
    // and reference into memory.
    const auto big = makeBars(dir(), {AV_PIX_FMT_YUV420P, "bt709", false, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG}, 1920, 1080);
    const auto small = makeBars(dir(), {AV_PIX_FMT_NV12, "bt709", false, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG}, 1280, 720);
    ASSERT_TRUE(big.frame && small.frame);

    ASSERT_TRUE(show(*view, service, big.frame.get()));
    const QImage first = view->snapshot();
    ASSERT_EQ(first.size(), QSize(1920, 1080));
    // Remembered to see whether the next snapshot reuses the offscreen target. Two snapshots at
    // 1920x1080 leave the count of targets at 1; the 1280x720 picture further down needs another
    // size and raises it to 2.
    const auto *target = view->offscreenRendering();
    ASSERT_TRUE(show(*view, service, big.frame.get()));
    EXPECT_EQ(view->snapshot().size(), QSize(1920, 1080));
    if (onOpenGL()) {
        EXPECT_EQ(view->offscreenRendering(), target);
        EXPECT_EQ(view->offscreenTargetsMade(), 1);
    }
    // The pane is only 640x360, so matching the full-size reference shows that the snapshot is
    // drawn from the picture itself and is not an enlarged copy of the pane. The grid has 48 x 27
    // = 1296 patches here.
    const auto report = pravelo::test::comparePatches(first, big.reference, 3);
    EXPECT_GE(report.compared, 400);
    EXPECT_EQ(report.wrong, 0) << report.firstWrong;
    pravelo::test::saveScreenshot(first, QString(renderPathName(GetParam())) + "-snapshot-1920x1080");

    ASSERT_TRUE(show(*view, service, small.frame.get()));
    EXPECT_EQ(view->snapshot().size(), QSize(1280, 720));
    if (onOpenGL()) {
        EXPECT_EQ(view->offscreenTargetsMade(), 2);
    }
}

TEST_P(MRMetalViewTest, SnapshotEqualsTheScreen)
{
    // Pane and picture have the same size, so neither drawing is scaled and the two images can be
    // compared byte for byte.
    auto view = makeView(1280, 720);
    VideoRenderingService service;
    const auto bars = makeBars(dir(), {AV_PIX_FMT_NV12, "bt709", false, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG}, 1280, 720);
    ASSERT_TRUE(bars.frame);
    ASSERT_TRUE(show(*view, service, bars.frame.get()));
    const QImage screen = view->grabFramebuffer().convertToFormat(QImage::Format_RGB888);
    const QImage snap = view->snapshot().convertToFormat(QImage::Format_RGB888);
    // Must be fatal: the loop below takes its bounds from snap and would read past the rows of a
    // smaller screen image.
    ASSERT_EQ(snap.size(), screen.size());
    // Counts differing rows, not pixels. Only width * 3 bytes of each row are compared, because
    // QImage may pad its scan lines and the padding has no defined content.
    int differing = 0;
    for (int y = 0; y < snap.height(); ++y)
        differing += std::memcmp(snap.constScanLine(y), screen.constScanLine(y), snap.width() * 3) != 0;
    EXPECT_EQ(differing, 0);
}

TEST_P(MRMetalViewTest, TheMediaThreadNeverWaitsForTheWindow)
{
    auto view = makeView(320, 180);
    VideoRenderingService service;
    // Frame i has luma i * 4, so the last one is 59 * 4 = 236. The count must not exceed 64: frame
    // 64 would wrap to 0 in a byte and the final value waited for below would never appear.
    constexpr int kFrames = 60;
    std::mutex mutex;
    std::condition_variable done;
    int rendered = 0;
    std::thread media([&] {
        for (int i = 0; i < kFrames; ++i) {
            AVFramePtr frame = pravelo::media::makeFrame();
            frame->format = AV_PIX_FMT_YUV420P;
            frame->width = 64;
            frame->height = 36;
            // Full range with neutral chroma (128) makes the drawn grey equal to the luma value,
            // so the final pixel can be compared with 236 directly.
            frame->color_range = AVCOL_RANGE_JPEG;
            if (av_frame_get_buffer(frame.get(), 0) < 0)
                return;
            for (int p = 0; p < 3; ++p) {
                // 4:2:0 chroma has half the luma rows, 18 for 36. The fill runs over the whole
                // line size, padding included.
                const int rows = p ? 18 : 36;
                std::fill(frame->data[p], frame->data[p] + frame->linesize[p] * rows,
                          p ? uint8_t{128} : static_cast<uint8_t>(i * 4));
            }
            // The item and its frame die at the end of each pass, while the GUI thread is still
            // blocked, so a picture shown later can't depend on either of them.
            QVFFFrameItem item(frame.get());
            service.renderFrame(&item, view.get());
            std::lock_guard lock(mutex);
            ++rendered;
            done.notify_all();
        }
    });
    // The GUI thread is held here, taking no events, until all frames went through.
    {
        std::unique_lock lock(mutex);
        // If renderFrame waited for the GUI thread, this wait and that call would block each
        // other. The predicate covers frames that were finished before the wait began.
        done.wait(lock, [&] { return rendered == kFrames; });
    }
    media.join();
    // Waits for the content of the last frame and not for 60 changes, since the view is free to
    // skip pictures that were overtaken before it took them.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return view->pixelBuffer().pixels && view->pixelBuffer().pixels->planes[0][0] == (kFrames - 1) * 4;
    }));
    const QColor shown = view->grabFramebuffer().pixelColor(160, 90);
    for (int channel : {shown.red(), shown.green(), shown.blue()})
        EXPECT_NEAR(channel, (kFrames - 1) * 4, 2);
}

TEST_P(MRMetalViewTest, APausedPictureIsShownAnewWhenThePaneChangesSize)
{
    const auto bars = makeBars(dir(), {AV_PIX_FMT_YUV420P, "bt709", false, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG}, 1280, 720);
    ASSERT_TRUE(bars.frame);
    auto view = makeView(1280, 720, kRenderingModeFit);
    VideoRenderingService service;
    ASSERT_TRUE(show(*view, service, bars.frame.get()));
    // No new picture comes: the one shown fits the smaller pane, colours kept, bars above and below.
    view->resize(640, 480);
    // Delivers the resize to the view before the pane is grabbed.
    QCoreApplication::processEvents();
    const QImage shown = view->grabFramebuffer();
    ASSERT_EQ(shown.size(), QSize(640, 480));
    EXPECT_EQ(shown.pixelColor(320, 40), QColor(Qt::black));
    EXPECT_EQ(shown.pixelColor(320, 440), QColor(Qt::black));
    // In a 640x480 pane the 16:9 picture is 640x360, leaving (480 - 360) / 2 = 60 black rows above
    // and below. Rows 40 and 440 checked above lie in these bars, and the cut from row 60 holds
    // exactly the picture.
    const QImage inside = shown.copy(0, 60, 640, 360);
    const QImage reference = bars.reference.scaled(640, 360, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const auto report = pravelo::test::comparePatches(inside, reference, 3);
    EXPECT_GE(report.compared, 40);
    EXPECT_EQ(report.wrong, 0) << report.firstWrong;
}

// The path's name becomes the test's suffix, so renderPathName must give distinct names of
// letters, digits and underscores, as gtest demands of parameter names.
INSTANTIATE_TEST_SUITE_P(Paths, MRMetalViewTest, ::testing::Values(RenderPath::OpenGL, RenderPath::Raster),
                         [](const auto &info) { return std::string(renderPathName(info.param)); });

// A forced path beats the detected renderer but can't replace a missing context: forced OpenGL
// without one gives None, not Raster. Forced raster works even headless, where an unset choice
// gives None. The row "OpenGL" proves that case is ignored: taken as an unknown word it would be
// treated as unset and yield Raster.
TEST(RenderPath, SoftwareRenderersDrawRasterHardwareKeepsOpenGL)
{
    const struct {
        RenderPathInputs inputs;
        RenderPath expected;
    } cases[] = {
        {{"", false, "llvmpipe (LLVM 15.0.6, 256 bits)"}, RenderPath::Raster},
        {{"", false, "softpipe"}, RenderPath::Raster},
        {{"", false, "Software Rasterizer (swrast)"}, RenderPath::Raster},
        {{"", false, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)"}, RenderPath::OpenGL},
        {{"", false, "NVIDIA GeForce RTX 3060/PCIe/SSE2"}, RenderPath::OpenGL},
        {{"", false, std::nullopt}, RenderPath::Raster}, // no OpenGL at all still shows pictures
        {{"opengl", false, "llvmpipe (LLVM 15.0.6, 256 bits)"}, RenderPath::OpenGL},
        {{"OpenGL", false, std::nullopt}, RenderPath::None},
        {{"raster", false, "NVIDIA GeForce RTX 3060/PCIe/SSE2"}, RenderPath::Raster},
        {{"raster", true, std::nullopt}, RenderPath::Raster},
        {{"", true, std::nullopt}, RenderPath::None},
        {{"opengl", true, std::nullopt}, RenderPath::None},
        {{"vulkan", false, "NVIDIA GeForce RTX 3060/PCIe/SSE2"}, RenderPath::OpenGL}, // unknown: chosen as unset
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.inputs.forced + " / " + c.inputs.glRenderer.value_or("no context") +
                     (c.inputs.headless ? " / headless" : ""));
        EXPECT_EQ(chooseRenderPath(c.inputs), c.expected);
    }
}

// A picture whose planes do not hold what its size says (a damaged or lying source) is
// refused, never read past its end.
TEST(RasterPictureMaker, PlanesShorterThanThePictureAreRefused)
{
    const auto nv12 = solid(PixelUploadFormat::NV12Limited, AV_PIX_FMT_NV12, 64, 36);
    const auto i420 = solid(PixelUploadFormat::I420Limited, AV_PIX_FMT_YUV420P, 64, 36);
    const auto uyvy = solid(PixelUploadFormat::UYVYLimited, AV_PIX_FMT_UYVY422, 64, 36);
    const auto bgra = solid(PixelUploadFormat::BGRA, AV_PIX_FMT_BGRA, 64, 36);
    ASSERT_TRUE(nv12 && i420 && uyvy && bgra);
    // Each damage makes one claim of the buffer disagree with its data. Doubling the NV12 height
    // claims 72 rows where the planes hold 36 and 18; a width of stride + 2 no longer fits into a
    // row; the BGRA plane is cut to 100 bytes where 64 x 36 pixels need at least 9216.
    const struct {
        const char *name;
        std::shared_ptr<PixelBuffer> source;
        std::function<void(PixelBuffer &)> damage;
    } cases[] = {
        {"nv12 short chroma", nv12, [](PixelBuffer &p) { p.planes[1].resize(p.planes[1].size() / 2); }},
        {"nv12 taller than its rows", nv12, [](PixelBuffer &p) { p.height *= 2; }},
        {"i420 missing a plane", i420, [](PixelBuffer &p) { p.planeCount = 2; }},
        {"i420 narrow stride", i420, [](PixelBuffer &p) { p.width = p.strides[0] + 2; }},
        {"uyvy short rows", uyvy, [](PixelBuffer &p) { p.planeHeights[0] = 10; }},
        {"bgra short plane", bgra, [](PixelBuffer &p) { p.planes[0].resize(100); }},
        {"no size", bgra, [](PixelBuffer &p) { p.width = 0; }},
        {"argb has no conversion", bgra, [](PixelBuffer &p) { p.format = PixelUploadFormat::ARGB32; }},
    };
    // One maker serves all cases, so a refused picture must also leave it able to convert the
    // sound one that opens the next case.
    RasterPictureMaker maker;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(maker.convert({c.source, {}}, {32, 18}).isNull()); // the sound picture converts
        // The damage goes to a copy because several cases start from the same source; nv12 and
        // i420 are used twice and bgra three times.
        auto damaged = std::make_shared<PixelBuffer>(*c.source);
        c.damage(*damaged);
        EXPECT_TRUE(maker.convert({damaged, {}}, {32, 18}).isNull());
        // Tried again at the picture's own claimed size, so that the refusal doesn't depend on the
        // picture being scaled.
        EXPECT_TRUE(maker.convert({damaged, {}}, {damaged->width, damaged->height}).isNull());
    }
    // An empty target gives a null image even for a sound picture.
    EXPECT_TRUE(maker.convert({nv12, {}}, {0, 18}).isNull());
}

TEST(VideoSampleBuffer, APictureBecomesAReadySampleShownAtOnce)
{
    const auto nv12 = solid(PixelUploadFormat::NV12Limited, AV_PIX_FMT_NV12, 64, 36);
    ASSERT_TRUE(nv12);
    // Tags other than the untagged default, so the comparison of the format description shows that
    // they were carried over.
    const ColorTags tags{AVCOL_SPC_SMPTE170M, false};
    const auto sample = createSampleBufferRefFromCVPixelBufferRef({nv12, tags});
    ASSERT_TRUE(sample);
    EXPECT_EQ(sample->imageBuffer.pixels, nv12); // shared, not copied
    EXPECT_EQ(sample->formatDescription, (VideoFormatDescription{PixelUploadFormat::NV12Limited, 64, 36, tags}));
    EXPECT_TRUE(sample->dataReady);
    EXPECT_TRUE(sample->displayImmediately);
    // The sample has no times at all; displayImmediately is what gets it shown without a schedule.
    for (const MediaTime &time :
         {sample->timing.duration, sample->timing.presentationTimeStamp, sample->timing.decodeTimeStamp})
        EXPECT_FALSE(time.isValid());

    // Has a format but neither size nor planes: a buffer object that exists is not enough to make
    // a sample.
    auto empty = std::make_shared<PixelBuffer>();
    empty->format = PixelUploadFormat::NV12Limited;
    EXPECT_FALSE(createSampleBufferRefFromCVPixelBufferRef({}));
    EXPECT_FALSE(createSampleBufferRefFromCVPixelBufferRef({empty, tags}));
}

TEST_P(MRMetalViewTest, SamplesAreShownWithTheirDescriptionsTags)
{
    // BT.601 limited samples that do not say so themselves: the description's tags decide.
    const auto bars = makeBars(dir(), {AV_PIX_FMT_NV21, "bt601", false, AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_MPEG}, 1280, 720);
    ASSERT_TRUE(bars.frame);
    VideoRenderingService service;
    auto picture = service.createCVPixelBufferFromAVFrame(bars.frame.get());
    ASSERT_TRUE(picture);
    auto sample = createSampleBufferRefFromCVPixelBufferRef(*picture);
    ASSERT_TRUE(sample);
    // Untagged NV21 would be drawn with the BT.709 default, so the bars match the reference only
    // if these tags reach the view.
    sample->formatDescription.tags = {AVCOL_SPC_SMPTE170M, false};

    auto view = makeView(1280, 720);
    // Both rejected samples are copies with a single field changed, so each refusal has one
    // possible cause: the ready flag, or a described width of 640 for a picture 1280 wide.
    VideoSampleBuffer notReady = *sample;
    notReady.dataReady = false;
    VideoSampleBuffer otherSize = *sample;
    otherSize.formatDescription.width = 640;
    EXPECT_FALSE(view->displaySampleBuffer(notReady));
    EXPECT_FALSE(view->displaySampleBuffer(otherSize));
    // Gives a picture queued by mistake the chance to arrive, as the check below would otherwise
    // pass too early.
    QCoreApplication::processEvents();
    EXPECT_FALSE(view->pixelBuffer().pixels);

    ASSERT_TRUE(view->displaySampleBuffer(*sample));
    // Equal addresses show that the view holds the sample's own buffer and not a copy.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->pixelBuffer().pixels == picture->pixels; }));
    const QImage shown = view->grabFramebuffer();
    if (onOpenGL()) {
        EXPECT_STREQ(view->metalPipeline()->fragmentFuctionName(), "nv21FragmentShader");
        ASSERT_TRUE(view->metalPipeline()->conversion());
        EXPECT_EQ(view->metalPipeline()->conversion()->type, ColorMatrixType::BT601Video);
    }
    const auto report = pravelo::test::comparePatches(shown, bars.reference, 3);
    EXPECT_GE(report.compared, 200);
    EXPECT_EQ(report.wrong, 0) << report.firstWrong;
}

// Run by its own CTest entry on Qt's "offscreen" platform, which has no OpenGL for widgets:
// the view shows nothing and takes no snapshot, and feeding it is harmless; forced onto the raster
// path it shows the picture.
TEST(MRMetalViewOffscreen, ShowsNothingWithoutOpenGL)
{
    // With any other platform the expectations of a missing OpenGL would not hold, so the test
    // skips itself there.
    if (qEnvironmentVariable("QT_QPA_PLATFORM") != QLatin1String("offscreen"))
        GTEST_SKIP() << "runs on the offscreen platform only";
    // The result is ignored on purpose: lacking OpenGL is the condition under test, and only the
    // application object is needed.
    pravelo::test::windowSystem(); // the application, on the offscreen platform
    MRMetalView view;
    view.resize(320, 180);
    view.show();
    EXPECT_FALSE(view.isSupported());
    VideoRenderingService service;
    AVFramePtr frame = pravelo::media::makeFrame();
    frame->format = AV_PIX_FMT_NV12;
    frame->width = 64;
    frame->height = 36;
    ASSERT_GE(av_frame_get_buffer(frame.get(), 0), 0);
    QVFFFrameItem item(frame.get());
    service.renderFrame(&item, &view);
    QCoreApplication::processEvents();
    EXPECT_FALSE(view.pixelBuffer().pixels);
    EXPECT_TRUE(view.snapshot().isNull());

    // The raster path needs no OpenGL: forced, it shows the picture even here.
    MRMetalView raster(RenderPath::Raster);
    raster.resize(320, 180);
    raster.show();
    ASSERT_TRUE(raster.isSupported());
    // Luma 235 with neutral chroma is white in limited range. NV12 keeps both chroma parts
    // interleaved in one plane of 18 rows, so a single fill covers them.
    std::fill(frame->data[0], frame->data[0] + frame->linesize[0] * 36, uint8_t{235});
    std::fill(frame->data[1], frame->data[1] + frame->linesize[1] * 18, uint8_t{128});
    frame->color_range = AVCOL_RANGE_MPEG;
    QVFFFrameItem white(frame.get());
    service.renderFrame(&white, &raster);
    ASSERT_TRUE(QTest::qWaitFor([&] { return raster.pixelBuffer().pixels != nullptr; }));
    // If the range tag were ignored, luma 235 would come out as grey 235 and miss the bound of
    // 252.
    const QColor shown = raster.grabFramebuffer().pixelColor(160, 90); // video-range white
    for (int channel : {shown.red(), shown.green(), shown.blue()})
        EXPECT_GE(channel, 252);
    // The snapshot has the size of the picture, not that of the 320x180 pane.
    EXPECT_EQ(raster.snapshot().size(), QSize(64, 36));
}

// The snapshot functions report failure through a null image, so callers test isNull() and get no
// error code or exception to handle.
TEST(GLSnapshot, NothingWithoutAContextAFramebufferOrASize)
{
    EXPECT_TRUE(snapshot(nullptr, nullptr, {16, 16}).isNull());
    EXPECT_TRUE(snapshotFBO(0, {16, 16}).isNull());
    EXPECT_TRUE(snapshotFBO(1, {0, 16}).isNull());
    EXPECT_TRUE(snapshotFBO(1, {16, 16}).isNull()); // no current context
}
