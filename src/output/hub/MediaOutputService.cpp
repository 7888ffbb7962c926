#include "output/hub/MediaOutputService.h"

#include "devices/QVGlobalManger.h"
#include "media/picture/QVStreamVideoScale.h"
#include "output/material/MaterialService.h"
#include "output/virtualcamera/VirtualCameraManager.h"
#include "platform/Log.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <shared_mutex>

extern "C" {
#include <libavutil/frame.h>
}

namespace pravelo::output {

using devices::QVDeviceEntity;
using media::QVFFFrameItem;

// The cameras and the compositor hold their delegate weakly and may call it on their own threads
// while the hub goes away: they reach it through this object, which the hub cuts off (waiting for
// calls in progress) before it is destroyed.
class MediaOutputService::Intake : public devices::QVDeviceEntityDelegate, public MaterialServiceDelegate {
public:
    explicit Intake(MediaOutputService *hub) : hub_(hub) {}

    void detach()
    {
        std::unique_lock lock(mutex_);
        hub_ = nullptr;
    }

    void receivedVideoFrame(QVDeviceEntity *device, std::shared_ptr<QVFFFrameItem> item) override
    {
        std::shared_lock lock(mutex_);
        if (hub_)
            hub_->receivedVideoFrame(device, item);
    }
    // The sound road is not part of the hub yet.
    void receivedAudioFrame(QVDeviceEntity *, std::shared_ptr<QVFFFrameItem>) override {}
    void videoStreamTimeBase(QVDeviceEntity *, double videoTimeBase, double videoAverageDuration, double) override
    {
        std::shared_lock lock(mutex_);
        if (hub_)
            hub_->startStream(videoTimeBase, videoAverageDuration);
    }
    void receivedVideoFrame(MaterialService &, media::FrameWithBufferPtr frame) override
    {
        std::shared_lock lock(mutex_);
        if (hub_ && frame)
            hub_->composedFrame(frame.get());
    }

private:
    std::shared_mutex mutex_;
    MediaOutputService *hub_; // guarded by mutex_
};

namespace {

double steadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

MediaOutputService &MediaOutputService::shared()
{
    static MediaOutputService *hub = [] {
        Collaborators with;
        with.cameras = [] { return devices::QVConnectedService::shared()->snapshot(); };
        with.encoderVideo = &devices::QVGlobalManger::encoderVideoframe;
        with.materials = &MaterialService::shared();
        with.virtualCamera = &VirtualCameraManager::shared();
        auto *made = new MediaOutputService(std::move(with));
        made->observe(devices::QVConnectedService::shared());
        return made;
    }();
    return *hub;
}

MediaOutputService::MediaOutputService(Collaborators collaborators, QObject *parent)
    : QObject(parent),
      collaborators_(std::move(collaborators)),
      pacer_(nullptr, collaborators_.monotonic ? collaborators_.monotonic : VideoPacer::MonotonicClock(steadySeconds)),
      intake_(std::make_shared<Intake>(this))
{
    if (collaborators_.materials)
        collaborators_.materials->setDelegate(intake_);
    if (collaborators_.virtualCamera) {
        collaborators_.virtualCamera->setUseHMirror(true);
        collaborators_.virtualCamera->startCameraExtension();
    }
}

MediaOutputService::~MediaOutputService()
{
    intake_->detach();
    queue_.stop(); // no stream start may follow
    stopStream();
}

void MediaOutputService::observe(devices::QVConnectedService *service)
{
    using devices::QVConnectedService;
    connect(service, &QVConnectedService::connectedServiceDeviceChangedNotification, this,
            &MediaOutputService::deviceChanged, Qt::DirectConnection);
    connect(service, &QVConnectedService::connectedServiceDeviceConnnectedNotification, this,
            &MediaOutputService::deviceOnline, Qt::DirectConnection);
    connect(service, &QVConnectedService::connectedServiceDeviceDisconnnectedNotification, this,
            &MediaOutputService::deviceOffline, Qt::DirectConnection);
    connect(service, &QVConnectedService::connectedServiceDeviceAddNotification, this,
            &MediaOutputService::deviceAdd, Qt::DirectConnection);
    connect(service, &QVConnectedService::connectedServiceDeviceRemoveNotification, this,
            &MediaOutputService::deviceRemove, Qt::DirectConnection);
    connect(service, &QVConnectedService::connectedServiceResolutionChangedNotification, this,
            &MediaOutputService::resolutionChanged, Qt::DirectConnection);
}

// --- device notices

void MediaOutputService::deviceChanged() { clearQueue(); }

void MediaOutputService::deviceOnline()
{
    if (const auto snapshot = collaborators_.cameras())
        for (const auto &device : snapshot->connectedDevices)
            if (device)
                device->setDelegate(intake_);
}

void MediaOutputService::deviceOffline(QVDeviceEntity *device)
{
    const auto snapshot = collaborators_.cameras();
    if (snapshot && snapshot->currentDevice.get() == device)
        clearQueue();
    if (!anyCameraConnected())
        stopStream();
}

void MediaOutputService::deviceAdd() { clearQueue(); }

void MediaOutputService::deviceRemove(QVDeviceEntity *)
{
    clearQueue();
    if (!anyCameraConnected())
        stopStream();
}

void MediaOutputService::resolutionChanged()
{
    clearQueue();
    tracking_.store(false);
    zoom_.store(false);
}

bool MediaOutputService::anyCameraConnected() const
{
    const auto snapshot = collaborators_.cameras();
    return snapshot && !snapshot->connectedDevices.empty();
}

// --- switches

void MediaOutputService::setDelegate(std::weak_ptr<MediaOutputServiceDelegate> delegate)
{
    std::lock_guard lock(delegateMutex_);
    delegate_ = std::move(delegate);
}

void MediaOutputService::setFaceDetectionBlk(FaceCallback callback)
{
    std::lock_guard lock(faceMutex_);
    faceDetectionBlk_ = std::move(callback);
}

void MediaOutputService::setCropRect(const QRectF &rect)
{
    std::lock_guard lock(cropMutex_);
    cropRect_ = rect;
}

QRectF MediaOutputService::cropRect() const
{
    std::lock_guard lock(cropMutex_);
    return cropRect_;
}

QRectF MediaOutputService::clippedCrop(const QRectF &rect, int width, int height)
{
    if (!(rect.width() > 0.0) || !(rect.height() > 0.0) || width <= 0 || height <= 0)
        return {};
    const auto even = [](double value) { return static_cast<int>(std::floor(value / 2.0)) * 2; };
    const int left = std::clamp(even(std::max(rect.x(), 0.0)), 0, width);
    const int top = std::clamp(even(std::max(rect.y(), 0.0)), 0, height);
    const double right = std::min(rect.x() + rect.width(), static_cast<double>(width));
    const double bottom = std::min(rect.y() + rect.height(), static_cast<double>(height));
    const int w = even(right - left);
    const int h = even(bottom - top);
    if (w <= 0 || h <= 0)
        return {};
    return QRectF(left, top, w, h);
}

std::shared_ptr<QVFFFrameItem> MediaOutputService::zoomed(const std::shared_ptr<QVFFFrameItem> &item,
                                                          const QRectF &crop)
{
    const AVFrame *frame = item ? item->frame() : nullptr;
    if (!frame)
        return item;
    const QRectF inside = clippedCrop(crop, frame->width, frame->height);
    if (inside.isEmpty())
        return item;
    const media::FrameWithBufferPtr scaled(media::QVStreamVideoScale::cropScaleFrame(
        frame, cv::Rect2d(inside.x(), inside.y(), inside.width(), inside.height()), frame->width, frame->height));
    if (!scaled)
        return item;
    auto made = std::make_shared<QVFFFrameItem>(scaled.get());
    if (!made->frame())
        return item;
    made->setPts(item->pts());
    made->setDuration(item->duration());
    return made;
}

// --- stream

std::shared_ptr<devices::QVDeviceEntityDelegate> MediaOutputService::cameraDelegate() const { return intake_; }

bool MediaOutputService::isStreaming() const
{
    std::lock_guard lock(threadMutex_);
    return thread_ != nullptr;
}

void MediaOutputService::receivedVideoFrame(QVDeviceEntity *device, const std::shared_ptr<QVFFFrameItem> &item)
{
    if (!item || !item->frame())
        return;
    const auto snapshot = collaborators_.cameras();
    if (!snapshot || !device || snapshot->currentDevice.get() != device)
        return;
    pacer_.enQueue(item->frame());
}

void MediaOutputService::startStream(double videoSecondsPerTick, double frameSeconds)
{
    queue_.post([this, videoSecondsPerTick, frameSeconds] {
        pacer_.setStream(videoSecondsPerTick, frameSeconds);
        std::lock_guard lock(threadMutex_);
        abortRequest_.store(false);
        if (!thread_) {
            thread_ = media::QVFFThread::startNamed(kMediaThreadName, [this] { videoThreadFunc(); });
            if (!thread_)
                PV_LOG_ERROR("MediaOutputService::startStream: the media thread did not start");
        }
    });
}

void MediaOutputService::stopStream()
{
    std::unique_ptr<media::QVFFThread> thread;
    {
        std::lock_guard lock(threadMutex_);
        abortRequest_.store(true);
        thread = std::move(thread_);
    }
    {
        std::lock_guard lock(sleepMutex_);
        wake_.notify_all();
    }
    if (thread) {
        thread->cancel();
        thread->join();
    }
    clearQueue();
}

void MediaOutputService::clearQueue() { pacer_.clear(); }

void MediaOutputService::videoThreadFunc()
{
    double waitSeconds = 0.0;
    while (!abortRequest_.load()) {
        if (waitSeconds > 0.0) {
            std::unique_lock lock(sleepMutex_);
            wake_.wait_for(lock, std::chrono::duration<double>(waitSeconds), [this] { return abortRequest_.load(); });
        }
        if (abortRequest_.load())
            return;
        const VideoPacer::Cycle cycle = pacer_.cycle();
        if (cycle.due)
            outputProcess(cycle.due);
        waitSeconds = cycle.waitSeconds;
    }
}

// --- output

void MediaOutputService::outputProcess(const std::shared_ptr<QVFFFrameItem> &item)
{
    const AVFrame *frame = item ? item->frame() : nullptr;
    if (!frame)
        return;
    if (tracking_.load() && zoom_.load())
        reportFace(frame);
    const std::shared_ptr<QVFFFrameItem> out = zoom_.load() ? zoomed(item, cropRect()) : item;
    if (collaborators_.materials)
        collaborators_.materials->enQueueVideoFrame(out->frame());
    else
        composedFrame(out->frame());

    std::shared_ptr<MediaOutputServiceDelegate> delegate;
    {
        std::lock_guard lock(delegateMutex_);
        delegate = delegate_.lock();
    }
    if (delegate)
        delegate->outputVideoFrame(*this, out);
}

void MediaOutputService::reportFace(const AVFrame *frame)
{
    const QRectF face = faceDetection_.faceDectectWithFrame(frame);
    if (!(face.width() > 0.0) || !(face.height() > 0.0))
        return;
    FaceCallback callback;
    {
        std::lock_guard lock(faceMutex_);
        callback = faceDetectionBlk_;
    }
    if (callback)
        callback(face.x(), face.y(), face.width(), face.height(), frame->width, frame->height);
}

void MediaOutputService::composedFrame(const AVFrame *frame)
{
    if (virtualCameraOn_.load() && collaborators_.virtualCamera)
        sendToVirtualCamera(frame);
    const QVFFFrameItem item(frame);
    if (item.frame() && collaborators_.encoderVideo)
        collaborators_.encoderVideo(item);
}

void MediaOutputService::sendToVirtualCamera(const AVFrame *frame)
{
    const int source[3] = {frame->format, frame->width, frame->height};
    if (!std::equal(source, source + 3, videoScaleSource_)) {
        videoScale_ = media::QVFFVideoScale::create(frame->format, AV_PIX_FMT_BGRA, frame->width, frame->height,
                                                    kVirtualCameraWidth, kVirtualCameraHeight);
        std::copy(source, source + 3, videoScaleSource_);
        if (!videoScale_)
            PV_LOG_ERROR("MediaOutputService::sendToVirtualCamera: no converter for format {} {}x{}", frame->format,
                         frame->width, frame->height);
    }
    AVFrame *bgra = nullptr;
    if (!videoScale_ || !videoScale_->rescaleFrame(frame, &bgra) || !bgra)
        return;
    VirtualCameraImage image;
    image.bgra = bgra->data[0];
    image.width = bgra->width;
    image.height = bgra->height;
    image.strideBytes = bgra->linesize[0];
    collaborators_.virtualCamera->sendImageToVirtualCamera(image);
}

} // namespace pravelo::output
