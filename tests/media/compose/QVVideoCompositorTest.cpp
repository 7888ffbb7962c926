/*
 * Runs the video compositor on small generated pictures and checks single pixels of what comes
 * out. A picture is pushed into the compositor's queue, its worker crops it and draws the
 * overlays, and the frame callback passes the result to a collector on which the test waits.
 * Frames change owner at each of these steps, so the tests hand them over with release and take
 * them back in owning pointers. Further tests cover starting and stopping, the full queue, the
 * black picture of a closed screen, and when a buffer may be drawn on in place. The last two
 * compare blending with FFmpeg and check the arithmetic that places overlays.
 */
#include "support/PeerProcess.h"
#include "support/Wait.h"
#include "media/compose/QVVideoCompositor.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>

extern "C" {
#include <libavutil/imgutils.h>
}

using namespace pravelo::media;

using pravelo::media::FrameWithBufferPtr;
using namespace std::chrono_literals;

namespace {

// A YUV420P picture of one luma value per quadrant (top-left, top-right, bottom-left,
// bottom-right) and the given chroma.
FrameWithBufferPtr quadrants(int width, int height, const uint8_t (&luma)[4], uint8_t u = 128, uint8_t v = 128)
{
    // The format and size have to be set by hand, because av_image_alloc fills in nothing but the
    // plane pointers and line sizes.
    FrameWithBufferPtr frame(av_frame_alloc());
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    // Allocates all three planes as one block with no padding, and leaves the frame's buf entries
    // empty. That makes it a plain picture, which the compositor treats differently from a
    // reference-counted one.
    if (av_image_alloc(frame->data, frame->linesize, width, height, AV_PIX_FMT_YUV420P, 1) < 0)
        return nullptr;
    // The two comparisons form the index: the lower half adds 2 and the right half adds 1, so the
    // bottom-left quadrant takes luma[2].
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            frame->data[0][y * frame->linesize[0] + x] = luma[(y >= height / 2) * 2 + (x >= width / 2)];
    // Fills whole rows including any padding; a chroma plane has half as many rows as the picture,
    // so the height should be even.
    std::memset(frame->data[1], u, static_cast<size_t>(frame->linesize[1]) * height / 2);
    std::memset(frame->data[2], v, static_cast<size_t>(frame->linesize[2]) * height / 2);
    return frame;
}

FrameWithBufferPtr flat(int width, int height, uint8_t y, uint8_t u = 128, uint8_t v = 128)
{
    const uint8_t luma[4] = {y, y, y, y};
    return quadrants(width, height, luma, u, v);
}

// Does no bounds check; the row is found through the line size, which may be larger than the
// width.
uint8_t lumaAt(const AVFrame *frame, int x, int y) { return frame->data[0][y * frame->linesize[0] + x]; }

// Collects the composed pictures.
class Collector {
public:
    // The callback takes ownership of each composed frame. It also holds a pointer to this
    // collector, so the compositor must have nothing left to deliver once the collector is gone.
    explicit Collector(QVVideoCompositor &compositor)
    {
        compositor.setFrameCallback([this](AVFrame *frame) {
            std::lock_guard lock(mutex_);
            frames_.emplace_back(frame);
            cv_.notify_all();
        });
    }
    // Returns the oldest picture not yet taken, or null when none arrives in time, so a compositor
    // that stays silent fails a test instead of hanging it.
    FrameWithBufferPtr next(std::chrono::milliseconds timeout = 5s)
    {
        std::unique_lock lock(mutex_);
        // The condition is checked before waiting too, so a picture that came before the call is
        // found at once.
        if (!cv_.wait_for(lock, timeout, [this] { return !frames_.empty(); }))
            return nullptr;
        FrameWithBufferPtr frame = std::move(frames_.front());
        frames_.pop_front();
        return frame;
    }
    // Counts the pictures waiting to be taken, not all that ever arrived.
    size_t count()
    {
        std::lock_guard lock(mutex_);
        return frames_.size();
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<FrameWithBufferPtr> frames_;
};

// Pushes one picture through a running compositor and returns what comes out.
FrameWithBufferPtr compose(QVVideoCompositor &compositor, Collector &collector, FrameWithBufferPtr input)
{
    // The compositor must be running and the collector empty; otherwise the result is null after
    // the timeout or belongs to an earlier picture.
    compositor.pushFrame(input.release());
    return collector.next();
}

cv::Mat solidRgba(int width, int height, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255)
{
    // The scalar fills the channels in the order given, so the matrix holds R, G, B, A and not
    // OpenCV's customary B, G, R.
    return cv::Mat(height, width, CV_8UC4, cv::Scalar(r, g, b, a));
}

} // namespace

TEST(QVVideoCompositorTest, StartThenStopAtOnceNeverHangsAndKeepsEarlyPictures)
{
    // Repeated many times because a race between start and stop depends on timing and may not show
    // in a single round.
    for (int i = 0; i < 200; ++i) {
        QVVideoCompositor compositor(64, 48, 30);
        compositor.start();
        compositor.stop();
        EXPECT_FALSE(compositor.isRunning());
    }
    // A picture pushed right after start is not lost to a worker that has not begun yet.
    QVVideoCompositor compositor(64, 48, 30);
    Collector collector(compositor);
    compositor.start();
    compositor.pushFrame(flat(64, 48, 90).release());
    // Stopping works off the queue before the worker ends, so the picture must come out even if
    // the worker had not yet looked at it.
    compositor.stop();
    FrameWithBufferPtr out = collector.next(1s);
    ASSERT_TRUE(out);
    EXPECT_EQ(lumaAt(out.get(), 10, 10), 90);
    // Restarting after a stop works, and pictures pushed while stopped are dropped.
    compositor.pushFrame(flat(64, 48, 10).release());
    // Zero shows that the picture was refused at once and will not come out after the restart.
    EXPECT_EQ(compositor.queuedFrames(), 0);
    // The collector's callback is not set again: it survives the stop.
    compositor.start();
    EXPECT_TRUE(compose(compositor, collector, flat(64, 48, 70)));
}

TEST(QVVideoCompositorTest, FullQueueDropsTheOldestPicture)
{
    QVVideoCompositor compositor(32, 32, 30);
    // The first promise tells the test that the worker is inside the callback, the second lets the
    // worker go on. Holding it there makes the fill level of the queue predictable.
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::mutex mutex;
    std::vector<int64_t> seen;
    std::atomic<bool> first{true};
    compositor.setFrameCallback([&](AVFrame *frame) {
        {
            std::lock_guard lock(mutex);
            seen.push_back(frame->pts);
        }
        // The callback owns the frame it receives and has to free it.
        pravelo::media::freeFrameWithBuffer(frame);
        // The exchange lets the first call alone block; a second set_value on the same promise
        // would throw.
        if (first.exchange(false)) {
            entered.set_value();
            released.wait();
        }
    });
    compositor.start();
    auto push = [&](int64_t pts) {
        FrameWithBufferPtr frame = flat(32, 32, 50);
        frame->pts = pts;
        compositor.pushFrame(frame.release());
    };
    push(0);
    // Picture 0 must have left the queue before it is filled, or it would take up a place and
    // shift which picture is dropped.
    entered.get_future().wait();
    // Twelve pictures meet a worker that takes none. The expected list lacks picture 1 alone, so
    // the queue holds eleven: the twelfth push pushes out the oldest.
    for (int64_t pts = 1; pts <= 12; ++pts)
        push(pts);
    EXPECT_EQ(compositor.queuedFrames(), QVVideoCompositor::kMaxQueuedFrames);
    // Has to come before the stop, which waits for the worker; a worker still held in the callback
    // would block it for good.
    release.set_value();
    compositor.stop(); // works off the queue first
    std::vector<int64_t> expected{0};
    for (int64_t pts = 2; pts <= 12; ++pts)
        expected.push_back(pts);
    // Read without the mutex, as the worker has ended by now.
    EXPECT_EQ(seen, expected);
}

TEST(QVVideoCompositorTest, ClosedScreenSendsBlackAtTheFrameRateOpenScreenWaits)
{
    QVVideoCompositor compositor(64, 48, 30);
    Collector collector(compositor);
    compositor.start();
    // More than four picture periods at 30 per second, enough for a wrongly sent picture to
    // appear.
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(collector.count(), 0u); // open screen, no pictures: nothing

    compositor.setScreenOpen(false);
    // Five pictures at 30 per second take about 170 ms. No input is pushed, so the compositor has
    // to make them by itself.
    EXPECT_TRUE(pravelo::test::waitUntil([&collector] { return collector.count() >= 5; }));
    compositor.setScreenOpen(true);
    // Paced at the frame rate, not a burst: a handful, not hundreds, by the time five have come.
    EXPECT_LE(collector.count(), 30u);
    FrameWithBufferPtr black = collector.next();
    ASSERT_TRUE(black);
    EXPECT_EQ(black->width, 64);
    EXPECT_EQ(black->height, 48);
    // Black in limited range is luma 16 with both chroma values at the neutral 128; zeros in all
    // planes would show as green.
    EXPECT_EQ(lumaAt(black.get(), 5, 5), 16);
    EXPECT_EQ(black->data[1][0], 128);
    EXPECT_EQ(black->data[2][0], 128);
    compositor.stop();
}

// Each case sets a cut-out, reads back what was stored, and then tells from two corners which part
// of the source fills the picture.
TEST(QVVideoCompositorTest, CutOutIsRoundedClampedOrSkipped)
{
    const uint8_t luma[4] = {50, 100, 150, 200};
    struct Case {
        const char *name;
        QVRect set;
        QVRect stored;
        // Equal values mean that the result shows one quadrant only; 50 and 200 mean that the
        // whole source is still there.
        uint8_t topLeft, bottomRight; // luma of the composed picture's corners
    };
    // The 640x360 cut-out at the origin is exactly the top-left quadrant, so both corners are 50
    // once it is scaled up. At 960,540 only 320x180 lies inside the picture, all in the
    // bottom-right quadrant, hence 200 twice. The stored rectangle there is still the one that was
    // set: clamping happens during composing, while the rounding of an odd origin already shows in
    // the stored value.
    const Case cases[] = {
        {"odd origin rounded toward zero", {1, 1, 640, 360}, {0, 0, 640, 360}, 50, 50},
        {"sticking out: clamped into the picture", {960, 540, 640, 360}, {960, 540, 640, 360}, 200, 200},
        {"whole picture: not applied", {0, 0, 1280, 720}, {0, 0, 1280, 720}, 50, 200},
        {"negative origin: skipped", {-2, 0, 100, 100}, {-2, 0, 100, 100}, 50, 200},
        {"all zeros: off", {0, 0, 0, 0}, {0, 0, 0, 0}, 50, 200},
        {"origin outside: skipped", {1400, 0, 100, 100}, {1400, 0, 100, 100}, 50, 200},
    };
    QVVideoCompositor compositor(1280, 720, 30);
    Collector collector(compositor);
    compositor.start();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        compositor.setCropSize(c.set.x, c.set.y, c.set.width, c.set.height);
        const QVRect stored = compositor.cropSize();
        EXPECT_EQ(stored.x, c.stored.x);
        EXPECT_EQ(stored.y, c.stored.y);
        EXPECT_EQ(stored.width, c.stored.width);
        EXPECT_EQ(stored.height, c.stored.height);
        FrameWithBufferPtr out = compose(compositor, collector, quadrants(1280, 720, luma));
        ASSERT_TRUE(out);
        // The output keeps the compositor's size even when a smaller part was cut out.
        EXPECT_EQ(out->width, 1280);
        // The points lie a few pixels inside the corners, away from the picture's edge.
        EXPECT_EQ(lumaAt(out.get(), 4, 4), c.topLeft);
        EXPECT_EQ(lumaAt(out.get(), 1275, 715), c.bottomRight);
    }
    compositor.stop();
}

TEST(QVVideoCompositorTest, OverlaysStackInOrderAndFollowUpdatesAndRemovals)
{
    QVVideoCompositor compositor(320, 240, 30);
    Collector collector(compositor);
    compositor.start();

    QVImageOverlayContext white, black;
    white.setUid(1);
    white.visible = true;
    // Width and height 0 mean that the image is drawn at its own size, here over 20 to 119 on both
    // axes; the black one covers 60 to 159.
    white.rect = {20, 20, 0, 0};
    white.image = solidRgba(100, 100, 255, 255, 255);
    black.setUid(2);
    black.visible = true;
    black.rect = {60, 60, 0, 0};
    black.image = solidRgba(100, 100, 0, 0, 0);
    compositor.addImageOverlay(white);
    compositor.addImageOverlay(black);
    QVImageOverlayContext duplicate;
    duplicate.setUid(1);
    duplicate.visible = true;
    duplicate.image = solidRgba(10, 10, 0, 0, 0);
    compositor.addImageOverlay(duplicate); // the uid exists: ignored
    // The uids are listed in drawing order, from the bottom to the top.
    EXPECT_EQ(compositor.overlayUids(), (std::vector<int32_t>{1, 2}));

    FrameWithBufferPtr out = compose(compositor, collector, flat(320, 240, 128));
    ASSERT_TRUE(out);
    // RGB white becomes luma 235 and RGB black 16, the ends of the limited range. The three points
    // are covered by one, two and no overlays.
    EXPECT_EQ(lumaAt(out.get(), 30, 30), 235); // white only
    EXPECT_EQ(lumaAt(out.get(), 100, 100), 16); // overlap: the later one on top
    EXPECT_EQ(lumaAt(out.get(), 5, 5), 128);    // background

    // An update keeps the place in the order.
    white.rect = {40, 40, 0, 0};
    compositor.updateImageOverlay(white);
    out = compose(compositor, collector, flat(320, 240, 128));
    EXPECT_EQ(lumaAt(out.get(), 30, 30), 128);
    EXPECT_EQ(lumaAt(out.get(), 100, 100), 16);

    // Removing and adding again puts it on top.
    compositor.removeOverlay(1);
    compositor.addImageOverlay(white);
    EXPECT_EQ(compositor.overlayUids(), (std::vector<int32_t>{2, 1}));
    out = compose(compositor, collector, flat(320, 240, 128));
    EXPECT_EQ(lumaAt(out.get(), 100, 100), 235);

    // Hidden overlays are not drawn.
    white.visible = false;
    compositor.updateImageOverlay(white);
    out = compose(compositor, collector, flat(320, 240, 128));
    // White was on top at this point before, so seeing black shows that hiding it uncovers the
    // overlay below.
    EXPECT_EQ(lumaAt(out.get(), 100, 100), 16);
    compositor.stop();
}

// The compositor draws into the pictures it is given. A plain picture block handed over is its
// own and is drawn on in place; a reference-counted picture may be read elsewhere at the same
// time, so what others hold never changes; referenceOrCopy makes a plain copy of a plain source.

namespace {
// A reference-counted copy of a picture (as a decoder's or the shared programme's is), or null.
FrameWithBufferPtr referenceCounted(const AVFrame *picture)
{
    FrameWithBufferPtr copy(av_frame_alloc());
    copy->format = picture->format;
    copy->width = picture->width;
    copy->height = picture->height;
    // The buffer is allocated from the format and size set above, so those must come first. The
    // pixels are then copied, which leaves the result independent of the picture passed in; that
    // one may be a temporary.
    if (av_frame_get_buffer(copy.get(), 0) < 0 || av_frame_copy(copy.get(), picture) < 0)
        return nullptr;
    return copy;
}
} // namespace

TEST(QVVideoCompositorTest, DrawsInPlaceOnlyOnPicturesItOwns)
{
    QVVideoCompositor compositor(64, 48, 30);
    Collector collector(compositor);
    compositor.start();
    QVImageOverlayContext white;
    white.setUid(1);
    white.visible = true;
    white.rect = {0, 0, 0, 0};
    white.image = solidRgba(16, 16, 255, 255, 255);
    compositor.addImageOverlay(white);

    FrameWithBufferPtr plain = flat(64, 48, 100);
    // Remembered before the frame is moved away, to compare addresses afterwards.
    const uint8_t *block = plain->data[0];
    FrameWithBufferPtr out = compose(compositor, collector, std::move(plain));
    ASSERT_TRUE(out);
    EXPECT_EQ(out->data[0], block); // taken over, not copied
    EXPECT_EQ(lumaAt(out.get(), 4, 4), 235);

    FrameWithBufferPtr shared = referenceCounted(flat(64, 48, 100).get());
    ASSERT_TRUE(shared);
    FrameWithBufferPtr plainSource = flat(64, 48, 100);
    // The first source has reference-counted buffers and the second has none. Through
    // referenceOrCopy one arrives as a further reference and the other as a copy, yet the outcome
    // must be the same: drawn on elsewhere, with the source untouched.
    for (const AVFrame *source : std::initializer_list<const AVFrame *>{shared.get(), plainSource.get()}) {
        SCOPED_TRACE(source->buf[0] ? "reference-counted" : "plain");
        out = compose(compositor, collector, FrameWithBufferPtr(referenceOrCopy(source)));
        ASSERT_TRUE(out);
        EXPECT_NE(out->data[0], source->data[0]);
        EXPECT_EQ(lumaAt(out.get(), 4, 4), 235);
        EXPECT_EQ(lumaAt(source, 4, 4), 100); // the source is left as it was
    }
    compositor.stop();
}

TEST(QVVideoCompositorTest, APictureLeftUnchangedPassesAsTheSameReference)
{
    // A picture others still read (a decoder's, the programme shared by two jobs) is copied only
    // when something is drawn on it; otherwise it goes on as a reference to the same buffer.
    QVVideoCompositor compositor(64, 48, 30);
    Collector collector(compositor);
    compositor.start();
    FrameWithBufferPtr shared = referenceCounted(flat(64, 48, 100).get());
    ASSERT_TRUE(shared);
    // Sends a new reference to the shared picture through the compositor and tells whether the
    // same buffer came out. The result is released on return, so it does not count as a holder in
    // the next call.
    const auto passes = [&](const char *what, bool same) {
        SCOPED_TRACE(what);
        const FrameWithBufferPtr out = compose(compositor, collector, FrameWithBufferPtr(referenceOrCopy(shared.get())));
        ASSERT_TRUE(out);
        // Compares the underlying buffers, because each reference has an AVBufferRef of its own
        // even when the pixels are shared.
        EXPECT_EQ(out->buf[0] && out->buf[0]->buffer == shared->buf[0]->buffer, same);
        EXPECT_EQ(out->data[0] == shared->data[0], same);
        EXPECT_EQ(lumaAt(shared.get(), 4, 4), 100); // never drawn on
    };
    passes("nothing to draw", true);
    QVImageOverlayContext white;
    white.setUid(1);
    white.visible = false;
    white.rect = {0, 0, 0, 0};
    white.image = solidRgba(16, 16, 255, 255, 255);
    compositor.addImageOverlay(white);
    passes("a hidden overlay", true);
    compositor.setCropSize(0, 0, 32, 24);
    passes("a cut-out", false);
    // All zeros switch the cut-out off again, so the copy expected next can only be due to the
    // overlay.
    compositor.setCropSize(0, 0, 0, 0);
    white.visible = true;
    compositor.updateImageOverlay(white);
    passes("a shown overlay", false);

    // A reference nobody else holds is the compositor's own: drawn on in place.
    FrameWithBufferPtr alone(referenceOrCopy(shared.get()));
    shared.reset();
    const uint8_t *block = alone->data[0];
    const FrameWithBufferPtr out = compose(compositor, collector, std::move(alone));
    ASSERT_TRUE(out);
    // Needs the buffer to have a single holder: with a second one the compositor would have to
    // copy before drawing.
    EXPECT_EQ(out->data[0], block);
    EXPECT_EQ(lumaAt(out.get(), 4, 4), 235);
    compositor.stop();
}

TEST(QVVideoCompositorTest, ImageOverlaysKeepEvenSizesAndAreClippedToThePicture)
{
    QVVideoCompositor compositor(320, 240, 30);
    Collector collector(compositor);
    compositor.start();
    struct Case {
        const char *name;
        int x, y, width, height;
        // Points as x and y that must show the white image or the grey background; they lie next
        // to its edges, so an error of one pixel shows.
        std::vector<std::pair<int, int>> covered, uncovered;
    };
    // The 80x80 image at 280,200 has 40x40 pixels inside the 320x240 picture, ending at 319,239.
    // Shifted to -40,-40, its last 40 rows and columns remain and cover 0 to 39.
    const Case cases[] = {
        {"odd size cut to even", 0, 0, 301 / 2, 201 / 2, {{149, 99}}, {{150, 100}}}, // 151 x 101 -> 150 x 100
        {"partly outside: clipped", 280, 200, 80, 80, {{319, 239}, {280, 200}}, {{279, 199}}},
        {"partly outside to the left", -40, -40, 80, 80, {{0, 0}, {39, 39}}, {{40, 40}}},
        {"wholly outside: not drawn", 400, 10, 40, 40, {}, {{319, 10}, {0, 10}}},
    };
    int uid = 10;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QVImageOverlayContext context;
        // A new uid for each case, since an overlay whose uid already exists would be ignored.
        context.setUid(++uid);
        context.visible = true;
        context.rect = {c.x, c.y, 0, 0};
        context.image = solidRgba(c.width, c.height, 255, 255, 255);
        compositor.addImageOverlay(context);
        FrameWithBufferPtr out = compose(compositor, collector, flat(320, 240, 128));
        ASSERT_TRUE(out);
        for (auto [x, y] : c.covered)
            EXPECT_EQ(lumaAt(out.get(), x, y), 235) << x << "," << y;
        for (auto [x, y] : c.uncovered)
            EXPECT_EQ(lumaAt(out.get(), x, y), 128) << x << "," << y;
        // Without this the image would still be drawn in the next case and cover points that
        // should be background.
        compositor.removeOverlay(uid);
    }
    compositor.stop();
}

TEST(QVVideoCompositorTest, VideoOverlayIsScaledToItsRectangleAndConsumesTheFrame)
{
    QVVideoCompositor compositor(320, 240, 30);
    Collector collector(compositor);
    compositor.start();
    QVVideoOverlayContext pip;
    pip.setUid(7);
    pip.visible = true;
    // A video overlay is scaled to the size given here, so the 1920x1080 frame shrinks to 64x36
    // and covers x 100 to 163 and y 80 to 115.
    pip.rect = {100, 80, 64, 36};
    compositor.addVideoOverlay(pip);
    // No picture yet: nothing drawn.
    FrameWithBufferPtr out = compose(compositor, collector, flat(320, 240, 128));
    EXPECT_EQ(lumaAt(out.get(), 120, 90), 128);

    FrameWithBufferPtr camera = flat(1920, 1080, 200);
    // The overlay gets a copy of its own, because the update takes the frame away and the camera
    // picture is needed again below.
    pip.frame.reset(pravelo::media::copyAVFrame(camera.get()));
    compositor.updateVideoOverlay(pip);
    EXPECT_FALSE(pip.frame); // consumed
    out = compose(compositor, collector, flat(320, 240, 128));
    EXPECT_EQ(lumaAt(out.get(), 100, 80), 200);
    EXPECT_EQ(lumaAt(out.get(), 163, 115), 200);
    // One pixel beyond the bottom-right corner in both directions, so a rectangle drawn too large
    // would be seen.
    EXPECT_EQ(lumaAt(out.get(), 164, 116), 128);

    // An update for a uid that does not exist still takes the frame out of the slot.
    QVVideoOverlayContext stranger;
    stranger.setUid(99);
    stranger.frame.reset(pravelo::media::copyAVFrame(camera.get()));
    compositor.updateVideoOverlay(stranger);
    EXPECT_FALSE(stranger.frame);
    // The update did not add the unknown uid; only an add does that.
    EXPECT_EQ(compositor.overlayUids(), (std::vector<int32_t>{7}));
    compositor.stop();
}

TEST(QVVideoCompositorTest, HolderForwardsOnlyMatchingContexts)
{
    // A holder starts without a compositor and has to accept calls in that state.
    VideoCompositor holder;
    QVImageOverlayContext image;
    image.setUid(1);
    image.image = solidRgba(4, 4, 1, 2, 3);
    holder.addImageOverlay(image); // no core: nothing happens
    holder.pushFrame(flat(8, 8, 1).release());
    // The frame rate comes first, then the width and height that the core reports below.
    holder.create(VideoParams{30, 64, 48, 64, 48});
    ASSERT_TRUE(holder.hasCore());
    EXPECT_EQ(holder.core()->width(), 64);
    EXPECT_EQ(holder.core()->frameRate(), 30);
    QVVideoOverlayContext video;
    video.setUid(2);
    // The parameter accepts either context class, so the mismatch is not caught by the compiler
    // and has to be recognised at run time.
    holder.addVideoOverlay(image); // wrong class: ignored
    holder.addImageOverlay(video); // wrong class: ignored
    holder.addImageOverlay(image);
    holder.addVideoOverlay(video);
    EXPECT_EQ(holder.core()->overlayUids(), (std::vector<int32_t>{1, 2}));
}

// The overlay picture is RGBA with straight alpha: the compositor must blend it the way FFmpeg's
// overlay filter blends the same picture over the same background.
TEST(QVVideoCompositorTest, HalfTransparentOverlayMatchesFFmpegOverlayFilter)
{
    const int bgW = 320, bgH = 240, ovW = 128, ovH = 96, posX = 64, posY = 48;
    FrameWithBufferPtr background(av_frame_alloc());
    background->format = AV_PIX_FMT_YUV420P;
    background->width = bgW;
    background->height = bgH;
    // Alignment 1 makes each row exactly as long as the picture is wide and puts the planes
    // directly behind each other. The index arithmetic below and the single write to the file both
    // depend on that.
    ASSERT_GE(av_image_alloc(background->data, background->linesize, bgW, bgH, AV_PIX_FMT_YUV420P, 1), 0);
    // Luma runs from 30 to 219 and changes from pixel to pixel, so an overlay shifted by one pixel
    // would not match.
    for (int y = 0; y < bgH; ++y)
        for (int x = 0; x < bgW; ++x)
            background->data[0][y * bgW + x] = static_cast<uint8_t>(30 + (x + 2 * y) % 190);
    for (int y = 0; y < bgH / 2; ++y)
        for (int x = 0; x < bgW / 2; ++x) {
            background->data[1][y * bgW / 2 + x] = static_cast<uint8_t>(60 + (x * 3) % 130);
            background->data[2][y * bgW / 2 + x] = static_cast<uint8_t>(70 + (y * 5) % 120);
        }
    // Colour and coverage constant over each 2 x 2 block, so that how chroma is subsampled does not
    // matter: transparent, half-transparent and opaque blocks, text-like colours on nothing.
    cv::Mat overlay(ovH, ovW, CV_8UC4);
    for (int y = 0; y < ovH; ++y)
        for (int x = 0; x < ovW; ++x) {
            const int bx = x / 2, by = y / 2;
            // The first 16 columns are transparent and those from 114 on are opaque. Between them
            // the alpha is 128, 148 or 168, changing with each row of blocks.
            const uint8_t alpha = static_cast<uint8_t>(bx < 8 ? 0 : bx > 56 ? 255 : 128 + (by % 3) * 20);
            overlay.at<cv::Vec4b>(y, x) = cv::Vec4b(static_cast<uint8_t>((bx * 13) % 256),
                                                    static_cast<uint8_t>((by * 17) % 256),
                                                    static_cast<uint8_t>(200 - (bx % 50)), alpha);
        }

    // The process id in the name keeps test processes that run at the same time from overwriting
    // each other's files.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("pravelo-overlay-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    {
        // The inner block closes both files, and so flushes them, before ffmpeg reads them.
        std::ofstream bg(dir / "bg.yuv", std::ios::binary);
        // One write covers all planes: 320 x 240 x 3 / 2 = 115,200 bytes.
        bg.write(reinterpret_cast<const char *>(background->data[0]), bgW * bgH * 3 / 2);
        std::ofstream ov(dir / "ov.rgba", std::ios::binary);
        // A matrix created in one piece has no gaps between its rows, so its 49,152 bytes can be
        // written at once.
        ov.write(reinterpret_cast<const char *>(overlay.data), static_cast<std::streamsize>(overlay.total() * 4));
    }
    const std::string size = std::to_string(bgW) + "x" + std::to_string(bgH);
    const std::string ovSize = std::to_string(ovW) + "x" + std::to_string(ovH);
    // The background goes in as yuv420p and is blended in that format, so only the overlay has its
    // colours converted. The result of the call is not looked at here; a run that failed shows as
    // a short file below.
    pravelo::test::runOutput(
        {"ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "yuv420p", "-s", size, "-i",
         (dir / "bg.yuv").string(), "-f", "rawvideo", "-pix_fmt", "rgba", "-s", ovSize, "-i",
         (dir / "ov.rgba").string(), "-filter_complex",
         "sws_flags=neighbor;[0:v][1:v]overlay=x=" + std::to_string(posX) + ":y=" + std::to_string(posY) +
             ":format=yuv420",
         "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "yuv420p", (dir / "ref.yuv").string()});
    std::vector<uint8_t> reference(bgW * bgH * 3 / 2);
    {
        std::ifstream ref(dir / "ref.yuv", std::ios::binary);
        ref.read(reinterpret_cast<char *>(reference.data()), static_cast<std::streamsize>(reference.size()));
        ASSERT_EQ(ref.gcount(), static_cast<std::streamsize>(reference.size())) << "ffmpeg made no reference";
    }
    // The reference is in memory by now, so the files are no longer needed.
    std::filesystem::remove_all(dir);

    QVVideoCompositor compositor(bgW, bgH, 30);
    Collector collector(compositor);
    compositor.start();
    QVImageOverlayContext context;
    context.setUid(1);
    context.visible = true;
    context.rect = {posX, posY, 0, 0};
    context.image = overlay;
    compositor.addImageOverlay(context);
    FrameWithBufferPtr out = compose(compositor, collector, FrameWithBufferPtr(pravelo::media::copyAVFrame(background.get())));
    // Stopped before the comparison, which may leave the test early.
    compositor.stop();
    ASSERT_TRUE(out);

    int worst = 0;
    // Start of the current plane in the reference, which has no padding: 0 for Y, 76,800 for U and
    // 96,000 for V.
    size_t offset = 0;
    for (int plane = 0; plane < 3; ++plane) {
        const int w = plane ? bgW / 2 : bgW, h = plane ? bgH / 2 : bgH;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // The composed frame is addressed through its own line size, which may include
                // padding, while the reference uses the bare width. Converting to int first keeps
                // the difference signed.
                const int diff = std::abs(int(out->data[plane][y * out->linesize[plane] + x]) -
                                          int(reference[offset + static_cast<size_t>(y) * w + x]));
                worst = std::max(worst, diff);
                // A difference of 2 is allowed for rounding. The first larger one ends the test,
                // as a wrong blend would otherwise report thousands of pixels.
                if (diff > 2) {
                    ADD_FAILURE() << "plane " << plane << " at " << x << "," << y << " differs by " << diff;
                    return;
                }
            }
        offset += static_cast<size_t>(w) * h;
    }
    EXPECT_LE(worst, 2);
}

TEST(QVVideoCompositorTest, OverlayPlaceFollowsThePictureSize)
{
    struct Case {
        QVRect rect;
        // The canvas is the size for which the rectangle was laid out, the picture is the one it
        // is drawn on; the ratio of the two scales the rectangle.
        int canvasWidth, canvasHeight, pictureWidth, pictureHeight;
        QVRect expected;
    };
    // Both edges are scaled and floored, and the size is their difference. At half size, 1 to 4
    // becomes 0 to 2, two wide, and its neighbour from 4 to 7 becomes 2 to 3, one wide, so they
    // still touch at 2. On 640x480, the top edge 440 x 480 / 720 gives 293 and the bottom edge
    // gives 413, hence a height of 120.
    const Case cases[] = {
        // No canvas, or the picture at the canvas size: as given.
        {{200, 440, 320, 180}, 0, 0, 640, 360, {200, 440, 320, 180}},
        {{200, 440, 320, 180}, 1280, 720, 1280, 720, {200, 440, 320, 180}},
        {{200, 440, 320, 180}, 1280, 720, 640, 360, {100, 220, 160, 90}},
        {{100, 220, 160, 90}, 640, 360, 1920, 1080, {300, 660, 480, 270}},
        // Edges floored, so overlays that meet still meet.
        {{1, 1, 3, 3}, 1280, 720, 640, 360, {0, 0, 2, 2}},
        {{4, 4, 3, 3}, 1280, 720, 640, 360, {2, 2, 1, 1}},
        // No canvas height: the width ratio on both axes.
        {{200, 440, 320, 180}, 1280, 0, 640, 480, {100, 220, 160, 90}},
        // A picture of another shape: each axis by its own ratio.
        {{200, 440, 320, 180}, 1280, 720, 640, 480, {100, 293, 160, 120}},
        // Far off the picture: held in range, never an overflow.
        {{2000000000, 0, 2000000000, 10}, 100, 100, 1000, 1000, {1 << 30, 0, 0, 100}},
    };
    // In the last case both the left and the right edge are held at 1 << 30, which leaves a width
    // of 0, while the vertical axis is scaled by ten as usual.
    for (const Case &c : cases) {
        const QVRect placed = placeOnPicture(c.rect, c.canvasWidth, c.canvasHeight, c.pictureWidth, c.pictureHeight);
        // All four values are checked in one condition so that a failure prints the whole
        // rectangle.
        EXPECT_TRUE(placed.x == c.expected.x && placed.y == c.expected.y && placed.width == c.expected.width &&
                    placed.height == c.expected.height)
            << c.rect.x << "," << c.rect.y << " on " << c.pictureWidth << "x" << c.pictureHeight << " gives "
            << placed.x << "," << placed.y << " " << placed.width << "x" << placed.height;
    }
}
