#include "media/compose/QVVideoCompositor.h"

#include "platform/Log.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include <opencv2/imgproc.hpp>

extern "C" {
#include <libavutil/imgutils.h>
}

namespace pravelo::media {

namespace {

FrameWithBufferPtr allocI420(int width, int height)
{
    FrameWithBufferPtr frame(av_frame_alloc());
    if (!frame)
        return nullptr;
    frame->width = width;
    frame->height = height;
    frame->format = AV_PIX_FMT_YUV420P;
    if (av_image_alloc(frame->data, frame->linesize, width, height, AV_PIX_FMT_YUV420P, 1) < 0) {
        frame->data[0] = nullptr;
        return nullptr;
    }
    return frame;
}

// Limited-range black: luma 16, both chroma planes 128.
FrameWithBufferPtr makeBlack(int width, int height)
{
    FrameWithBufferPtr frame = allocI420(width, height);
    if (!frame)
        return nullptr;
    std::memset(frame->data[0], 16, static_cast<size_t>(frame->linesize[0]) * height);
    const int chromaRows = (height + 1) / 2;
    std::memset(frame->data[1], 128, static_cast<size_t>(frame->linesize[1]) * chromaRows);
    std::memset(frame->data[2], 128, static_cast<size_t>(frame->linesize[2]) * chromaRows);
    return frame;
}

int roundTowardZeroEven(int v) { return v - v % 2; }

int floorHalf(int v) { return v >= 0 ? v / 2 : -((1 - v) / 2); }

// One plane of a picture drawn through its coverage: each sample becomes
// (d x (255 - a) + s x a) / 255 rounded to nearest, a being the coverage byte of the source luma
// sample at (maskStep x column, maskStep x row); clipped to the destination. Rounding once keeps a
// half-transparent overlay within one level of the exact blend.
void blendCoverage(uint8_t *dst, int dstStride, int dstW, int dstH, const uint8_t *src, int srcStride, int srcW,
                   int srcH, int x, int y, const uint8_t *alpha, int alphaStride, int maskStep)
{
    const int col0 = std::max(0, -x), row0 = std::max(0, -y);
    const int col1 = std::min(srcW, dstW - x), row1 = std::min(srcH, dstH - y);
    for (int r = row0; r < row1; ++r) {
        uint8_t *d = dst + static_cast<ptrdiff_t>(r + y) * dstStride + x;
        const uint8_t *s = src + static_cast<ptrdiff_t>(r) * srcStride;
        const uint8_t *m = alpha + static_cast<ptrdiff_t>(r) * maskStep * alphaStride;
        for (int c = col0; c < col1; ++c) {
            const int a = m[c * maskStep];
            d[c] = static_cast<uint8_t>((d[c] * (255 - a) + s[c] * a + 127) / 255);
        }
    }
}

// A YUV420P picture with one coverage byte per luma sample drawn at (x, y); chroma sample (i, j)
// lands on (i + floor(y / 2), j + floor(x / 2)) and takes the coverage of luma (2i, 2j).
void drawWithCoverage(AVFrame *dst, const AVFrame *src, int x, int y, const std::vector<uint8_t> &alpha)
{
    if (alpha.size() < static_cast<size_t>(src->width) * static_cast<size_t>(src->height))
        return;
    blendCoverage(dst->data[0], dst->linesize[0], dst->width, dst->height, src->data[0], src->linesize[0], src->width,
                  src->height, x, y, alpha.data(), src->width, 1);
    const int cx = floorHalf(x), cy = floorHalf(y);
    for (int plane = 1; plane <= 2; ++plane)
        blendCoverage(dst->data[plane], dst->linesize[plane], (dst->width + 1) / 2, (dst->height + 1) / 2,
                      src->data[plane], src->linesize[plane], (src->width + 1) / 2, (src->height + 1) / 2, cx, cy,
                      alpha.data(), src->width, 2);
}

// A scaled edge as an integer: floored, and held well inside the int range so that no rectangle,
// however far off the picture, converts out of range.
int scaledEdge(double value)
{
    constexpr double kLimit = 1 << 30;
    return static_cast<int>(std::floor(std::clamp(value, -kLimit, kLimit)));
}

// The canvas the context measures in and, for an image to be scaled later, its own picture (a deep
// copy: the context's owner may draw into its matrix again). Any earlier scaled copy is dropped.
void keepCanvas(OverlayEntry &entry, const QVBaseOverlayContext &context)
{
    entry.canvasWidth = std::max(0, context.canvasWidth);
    entry.canvasHeight = std::max(0, context.canvasHeight);
    entry.scaledFrame.reset();
    entry.scaledAlpha.clear();
    entry.scaledWidth = entry.scaledHeight = 0;
    const auto *image = dynamic_cast<const QVImageOverlayContext *>(&context);
    // copyTo keeps the earlier copy's buffer when the size is the same (a drag pictures one
    // size again and again); the entry's matrix is never shared, so that is safe.
    if (image && entry.canvasWidth > 0)
        image->image.copyTo(entry.source);
    else
        entry.source.release();
}

} // namespace

QVRect placeOnPicture(const QVRect &rect, int canvasWidth, int canvasHeight, int pictureWidth, int pictureHeight)
{
    if (canvasWidth <= 0 || pictureWidth <= 0 || pictureHeight <= 0)
        return rect;
    if (canvasWidth == pictureWidth && (canvasHeight <= 0 ? true : canvasHeight == pictureHeight))
        return rect;
    const double sx = static_cast<double>(pictureWidth) / canvasWidth;
    const double sy = canvasHeight > 0 ? static_cast<double>(pictureHeight) / canvasHeight : sx;
    const int left = scaledEdge(rect.x * sx);
    const int top = scaledEdge(rect.y * sy);
    const int right = scaledEdge((static_cast<double>(rect.x) + rect.width) * sx);
    const int bottom = scaledEdge((static_cast<double>(rect.y) + rect.height) * sy);
    return {left, top, right - left, bottom - top};
}

QVVideoCompositor::QVVideoCompositor(int width, int height, int frameRate)
    : width_(width), height_(height), frameRate_(frameRate)
{
}

QVVideoCompositor::~QVVideoCompositor()
{
    stop();
    std::lock_guard lock(queueMutex_);
    queue_.clear();
}

void QVVideoCompositor::wakeWorker()
{
    // Taking the queue lock orders the change before the worker's next look at its predicate.
    { std::lock_guard lock(queueMutex_); }
    queueCv_.notify_all();
}

void QVVideoCompositor::start()
{
    std::lock_guard control(controlMutex_);
    if (running_.load())
        return;
    if (worker_) { // a worker that was stopped from its own callback
        worker_->join();
        worker_.reset();
    }
    {
        std::lock_guard lock(settingsMutex_);
        running_ = true;
    }
    worker_ = QVFFThread::startNamed("compositor", [this] { run(); });
    if (!worker_) {
        PV_LOG_ERROR("QVVideoCompositor::start: thread constructor failed: {}", "compositor");
        std::lock_guard lock(settingsMutex_);
        running_ = false;
    }
}

void QVVideoCompositor::stop()
{
    std::lock_guard control(controlMutex_);
    {
        std::lock_guard lock(settingsMutex_);
        running_ = false;
    }
    wakeWorker();
    // Joined, not destroyed: the worker first works off the queued pictures. From the worker's
    // own callback the join returns at once and the next start joins it.
    if (worker_)
        worker_->join();
}

void QVVideoCompositor::setScreenOpen(bool open)
{
    {
        std::lock_guard lock(settingsMutex_);
        screenOpen_ = open;
    }
    wakeWorker();
}

void QVVideoCompositor::setCropSize(int x, int y, int width, int height)
{
    std::lock_guard lock(settingsMutex_);
    crop_ = {roundTowardZeroEven(x), roundTowardZeroEven(y), width, height};
}

QVRect QVVideoCompositor::cropSize() const
{
    std::lock_guard lock(settingsMutex_);
    return crop_;
}

void QVVideoCompositor::setFrameCallback(FrameCallback callback) { callback_.set(std::move(callback)); }

void QVVideoCompositor::clearFrameCallback() { callback_.clear(); }

void QVVideoCompositor::pushFrame(AVFrame *frame)
{
    FrameWithBufferPtr given(frame);
    if (!frame || !running_.load())
        return;
    // Queued as handed over: a reference-counted picture is copied only when something is drawn
    // on it (ownPicture), so one that passes unchanged is never copied.
    {
        std::lock_guard lock(queueMutex_);
        bool keyMark = false; // a dropped picture's key mark goes to the next one kept
        while (static_cast<int>(queue_.size()) >= kMaxQueuedFrames) {
            keyMark = keyMark || queue_.front()->pict_type == AV_PICTURE_TYPE_I;
            queue_.pop_front();
        }
        if (keyMark)
            (queue_.empty() ? given : queue_.front())->pict_type = AV_PICTURE_TYPE_I;
        queue_.push_back(std::move(given));
    }
    queueCv_.notify_all();
}

int QVVideoCompositor::queuedFrames() const
{
    std::lock_guard lock(queueMutex_);
    return static_cast<int>(queue_.size());
}

FrameWithBufferPtr QVVideoCompositor::nextFrame()
{
    std::unique_lock lock(queueMutex_);
    for (;;) {
        if (!queue_.empty()) {
            FrameWithBufferPtr frame = std::move(queue_.front());
            queue_.pop_front();
            return frame;
        }
        // A stopped compositor still works off what was queued, then ends.
        if (!running_.load())
            return nullptr;
        if (!screenOpen_.load()) {
            lock.unlock();
            FrameWithBufferPtr black = makeBlack(width_, height_);
            // Black pictures come at the frame rate, less the time it takes to compose one.
            const int delayMs = frameRate_ > 0 ? 1000 / frameRate_ - 10 : 0;
            lock.lock();
            if (delayMs > 0)
                queueCv_.wait_for(lock, std::chrono::milliseconds(delayMs), [this] { return !running_.load(); });
            if (!running_.load() && queue_.empty())
                return nullptr;
            if (black)
                return black;
            continue;
        }
        queueCv_.wait(lock, [this] { return !queue_.empty() || !running_.load() || !screenOpen_.load(); });
    }
}

void QVVideoCompositor::run()
{
    while (FrameWithBufferPtr frame = nextFrame()) {
        applyCutOut(frame);
        drawOverlays(frame);
        // The working picture is handed over as it is: the receiver owns it from here on.
        const FrameCallback callback = callback_.get();
        if (callback)
            callback(frame.release());
    }
}

bool QVVideoCompositor::ownPicture(FrameWithBufferPtr &frame)
{
    // A plain picture block handed over is this compositor's; so is a reference-counted picture
    // nobody else holds. Any other may still be read through its other references.
    if (!frame->buf[0] || av_frame_is_writable(frame.get()))
        return true;
    FrameWithBufferPtr copy(copyAVFrame(frame.get()));
    if (!copy)
        return false;
    copy->pict_type = frame->pict_type; // the encoder's key picture mark travels with the picture
    frame = std::move(copy);
    return true;
}

void QVVideoCompositor::applyCutOut(FrameWithBufferPtr &picture) const
{
    AVFrame *frame = picture.get();
    QVRect r = cropSize();
    if (r.x < 0 || r.y < 0 || (r.x == 0 && r.y == 0 && r.width == 0 && r.height == 0))
        return;
    if (r.width <= 0 || r.height <= 0 || r.x >= frame->width || r.y >= frame->height)
        return;
    // Clamped into the picture, so a rectangle sticking out never reads outside it.
    r.width = std::min(r.width, frame->width - r.x);
    r.height = std::min(r.height, frame->height - r.y);
    if (r.width >= frame->width || r.height >= frame->height)
        return;
    FrameWithBufferPtr piece(cropScaleI420Frame(frame, r.x, r.y, r.width, r.height, width_, height_));
    if (!piece || piece->width != frame->width || piece->height != frame->height)
        return;
    // The cut-out is a picture of its own: it takes the place of the one it was cut from.
    piece->pts = frame->pts;
    piece->pkt_dts = frame->pkt_dts;
    piece->time_base = frame->time_base;
    piece->pict_type = frame->pict_type;
    picture = std::move(piece);
}

void QVVideoCompositor::drawOverlays(FrameWithBufferPtr &picture)
{
    std::lock_guard lock(overlayMutex_);
    bool owned = false;
    for (OverlayEntry &entry : overlays_) {
        if (!entry.visible || entry.kind == QVBaseOverlayContext::kKindUnset || !entry.frame)
            continue;
        if (!owned && !(owned = ownPicture(picture)))
            return;
        AVFrame *frame = picture.get();
        const QVRect place =
            placeOnPicture(entry.rect, entry.canvasWidth, entry.canvasHeight, frame->width, frame->height);
        if (entry.kind == QVBaseOverlayContext::kKindImage) {
            drawImageOverlay(frame, entry, place);
            continue;
        }
        if (entry.frame->width == place.width && entry.frame->height == place.height) {
            overlayI420Frame(frame, entry.frame.get(), place.x, place.y, {}, 1.0f);
            continue;
        }
        FrameWithBufferPtr scaled(scaleI420Frame(entry.frame.get(), place.width, place.height));
        if (scaled)
            overlayI420Frame(frame, scaled.get(), place.x, place.y, {}, 1.0f);
    }
}

void QVVideoCompositor::drawImageOverlay(AVFrame *frame, OverlayEntry &entry, const QVRect &place)
{
    const AVFrame *picture = entry.frame.get();
    const std::vector<uint8_t> *alpha = &entry.alpha;
    // The prepared picture has even sizes; the place of a scaled one is compared the same way.
    const int width = place.width & ~1, height = place.height & ~1;
    if (entry.canvasWidth > 0 && (width != picture->width || height != picture->height)) {
        if (entry.scaledWidth != width || entry.scaledHeight != height) {
            entry.scaledWidth = width;
            entry.scaledHeight = height;
            entry.scaledFrame.reset();
            entry.scaledAlpha.clear();
            if (width >= 2 && height >= 2 && !entry.source.empty()) {
                try {
                    cv::Mat resized;
                    const bool shrinking = width < entry.source.cols;
                    cv::resize(entry.source, resized, cv::Size(width, height), 0, 0,
                               shrinking ? cv::INTER_AREA : cv::INTER_LINEAR);
                    entry.scaledFrame = prepareImage(resized, entry.scaledAlpha);
                } catch (const cv::Exception &error) {
                    PV_LOG_ERROR("QVVideoCompositor: overlay {} not scaled: {}", entry.uid, error.what());
                }
            }
        }
        if (!entry.scaledFrame)
            return;
        picture = entry.scaledFrame.get();
        alpha = &entry.scaledAlpha;
    }
    if (alpha->empty())
        overlayI420Frame(frame, picture, place.x, place.y, {}, 1.0f);
    else
        drawWithCoverage(frame, picture, place.x, place.y, *alpha);
}

FrameWithBufferPtr QVVideoCompositor::prepareImage(const cv::Mat &image, std::vector<uint8_t> &alpha)
{
    alpha.clear();
    if (image.empty() || image.depth() != CV_8U || (image.channels() != 3 && image.channels() != 4))
        return nullptr;
    const int width = image.cols & ~1;
    const int height = image.rows & ~1;
    if (width < 2 || height < 2)
        return nullptr;
    const cv::Mat part = image(cv::Rect(0, 0, width, height));
    try {
        FrameWithBufferPtr frame = allocI420(width, height);
        if (!frame)
            return nullptr;
        if (part.channels() == 4) {
            // The coverage goes straight into the vector: one byte per pixel, rows of width.
            alpha.resize(static_cast<size_t>(width) * height);
            cv::Mat coverage(height, width, CV_8UC1, alpha.data());
            cv::extractChannel(part, coverage, 3);
        }
        // Colours are straight (not multiplied by the coverage), so they convert as they are. Even
        // sizes and alignment 1: the three planes lie back to back exactly as OpenCV's I420 does,
        // so the conversion writes into the frame itself.
        cv::Mat yuv(height * 3 / 2, width, CV_8UC1, frame->data[0]);
        cv::cvtColor(part, yuv, part.channels() == 4 ? cv::COLOR_RGBA2YUV_I420 : cv::COLOR_RGB2YUV_I420);
        if (yuv.data != frame->data[0]) { // OpenCV chose its own buffer after all
            alpha.clear();
            return nullptr;
        }
        return frame;
    } catch (const cv::Exception &error) {
        PV_LOG_ERROR("QVVideoCompositor::prepareImage: {}", error.what());
        alpha.clear();
        return nullptr;
    }
}

void QVVideoCompositor::addImageOverlay(const QVImageOverlayContext &context)
{
    OverlayEntry entry;
    entry.frame = prepareImage(context.image, entry.alpha);
    if (!entry.frame)
        return;
    entry.kind = context.kind;
    entry.visible = context.visible;
    entry.uid = context.uid();
    entry.rect = {context.rect.x, context.rect.y, entry.frame->width, entry.frame->height};
    keepCanvas(entry, context);
    addOverlayOnce(std::move(entry));
}

void QVVideoCompositor::updateImageOverlay(const QVImageOverlayContext &context)
{
    std::vector<uint8_t> alpha;
    FrameWithBufferPtr frame = prepareImage(context.image, alpha);
    if (!frame)
        return;
    std::lock_guard lock(overlayMutex_);
    if (OverlayEntry *entry = findOverlay(context.uid())) {
        entry->kind = context.kind;
        entry->visible = context.visible;
        entry->rect = {context.rect.x, context.rect.y, frame->width, frame->height};
        entry->alpha = std::move(alpha);
        entry->frame = std::move(frame);
        keepCanvas(*entry, context);
    }
}

void QVVideoCompositor::addVideoOverlay(const QVVideoOverlayContext &context)
{
    OverlayEntry entry;
    entry.kind = context.kind;
    entry.visible = context.visible;
    entry.uid = context.uid();
    entry.rect = context.rect;
    keepCanvas(entry, context);
    addOverlayOnce(std::move(entry));
}

void QVVideoCompositor::updateVideoOverlay(QVVideoOverlayContext &context)
{
    FrameWithBufferPtr copy;
    if (context.frame) {
        copy.reset(copyAVFrame(context.frame.get()));
        context.frame.reset();
    }
    std::lock_guard lock(overlayMutex_);
    if (OverlayEntry *entry = findOverlay(context.uid())) {
        entry->kind = context.kind;
        entry->visible = context.visible;
        entry->rect = context.rect;
        entry->frame = std::move(copy);
        keepCanvas(*entry, context);
    }
}

OverlayEntry *QVVideoCompositor::findOverlay(int32_t uid)
{
    const auto it = std::find_if(overlays_.begin(), overlays_.end(), [&](const OverlayEntry &e) { return e.uid == uid; });
    return it == overlays_.end() ? nullptr : &*it;
}

void QVVideoCompositor::addOverlayOnce(OverlayEntry entry)
{
    std::lock_guard lock(overlayMutex_);
    if (!findOverlay(entry.uid))
        overlays_.push_back(std::move(entry));
}

void QVVideoCompositor::removeOverlay(int32_t uid)
{
    std::lock_guard lock(overlayMutex_);
    if (const OverlayEntry *entry = findOverlay(uid))
        overlays_.erase(overlays_.begin() + (entry - overlays_.data()));
}

std::vector<int32_t> QVVideoCompositor::overlayUids() const
{
    std::lock_guard lock(overlayMutex_);
    std::vector<int32_t> uids;
    for (const OverlayEntry &entry : overlays_)
        uids.push_back(entry.uid);
    return uids;
}

VideoCompositor::~VideoCompositor() = default;

void VideoCompositor::create(const VideoParams &params)
{
    auto core = std::make_unique<QVVideoCompositor>(params.width, params.height, params.fps);
    std::unique_lock lock(coreMutex_);
    core_ = std::move(core); // the old core stops and joins its worker here
}

bool VideoCompositor::hasCore() const
{
    std::shared_lock lock(coreMutex_);
    return core_ != nullptr;
}

QVVideoCompositor *VideoCompositor::core() const
{
    std::shared_lock lock(coreMutex_);
    return core_.get();
}

// Runs call on the core under the shared lock; false when there is none.
#define PV_WITH_CORE(call)                                                                                       \
    std::shared_lock lock(coreMutex_);                                                                           \
    if (!core_)                                                                                                  \
        return;                                                                                                  \
    core_->call

void VideoCompositor::setFrameCallback(QVVideoCompositor::FrameCallback callback)
{
    PV_WITH_CORE(setFrameCallback(std::move(callback)));
}

void VideoCompositor::start() { PV_WITH_CORE(start()); }

void VideoCompositor::stop() { PV_WITH_CORE(stop()); }

void VideoCompositor::setScreenOpen(bool open) { PV_WITH_CORE(setScreenOpen(open)); }

void VideoCompositor::pushFrame(AVFrame *frame)
{
    std::shared_lock lock(coreMutex_);
    if (core_)
        core_->pushFrame(frame);
    else
        freeFrameWithBuffer(frame);
}

void VideoCompositor::setCropSize(int x, int y, int width, int height)
{
    PV_WITH_CORE(setCropSize(x, y, width, height));
}

void VideoCompositor::addImageOverlay(const QVBaseOverlayContext &context)
{
    if (const auto *image = dynamic_cast<const QVImageOverlayContext *>(&context)) {
        PV_WITH_CORE(addImageOverlay(*image));
    }
}

void VideoCompositor::updateImageOverlay(const QVBaseOverlayContext &context)
{
    if (const auto *image = dynamic_cast<const QVImageOverlayContext *>(&context)) {
        PV_WITH_CORE(updateImageOverlay(*image));
    }
}

void VideoCompositor::addVideoOverlay(const QVBaseOverlayContext &context)
{
    if (const auto *video = dynamic_cast<const QVVideoOverlayContext *>(&context)) {
        PV_WITH_CORE(addVideoOverlay(*video));
    }
}

void VideoCompositor::updateVideoOverlay(QVBaseOverlayContext &context)
{
    if (auto *video = dynamic_cast<QVVideoOverlayContext *>(&context)) {
        PV_WITH_CORE(updateVideoOverlay(*video));
    }
}

void VideoCompositor::removeOverlay(int32_t uid) { PV_WITH_CORE(removeOverlay(uid)); }

#undef PV_WITH_CORE

} // namespace pravelo::media
