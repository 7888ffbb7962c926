/*
 * Feeds pictures to the virtual camera device. start() resolves the ids and fetches the queue;
 * each render() then passes a shared admission check, settles the format for the picture's size
 * and enqueues. The methods that use the stored ids, queue, buffer or format take the one mutex,
 * and the helpers ending in Locked expect it to be held already. The mutex is not recursive, so a
 * restart from within render() has to go through those helpers, not through start() and stop().
 */
#include "output/virtualcamera/CoreMediaSinkStream.h"

#include <chrono>

#include "output/virtualcamera/OperationLog.h"

namespace pravelo::output {

using pravelo::log::Level;
using platform::ListFailure;

namespace {

constexpr const char *kReadyReply = "sc=1";
constexpr const char *kReadinessProbe = "random";

std::int64_t hostClockNs()
{
    // steady_clock is CLOCK_MONOTONIC on Linux: the clock video apps and the kernel stamp with.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// True when a listing worked; otherwise logs which step failed ("Failed devices
// CMIOObjectGetPropertyDataSize", "Failed deviceId CMIOObjectGetPropertyData", ...).
bool listed(ListFailure failure, const char *operation, const char *subject)
{
    if (failure == ListFailure::None)
        return true;
    PV_VCAM_LOG(Level::Error, operation, "Failed {} CMIOObjectGetPropertyData{}", subject,
                failure == ListFailure::Size ? "Size" : "");
    return false;
}

} // namespace

CoreMediaSinkStream::CoreMediaSinkStream(std::shared_ptr<platform::VirtualCameraDevice> device)
    : device(std::move(device)), scntSelector(platform::fourCharCode("scnt")),
      justSelector(platform::fourCharCode("just"))
{
}

std::optional<std::uint32_t> CoreMediaSinkStream::findCameraExtensionDeviceID() const
{
    constexpr const char *operation = "findCameraExtensionDeviceID()";
    const platform::DeviceList list = device->devices();
    if (!listed(list.failure, operation, "devices"))
        return std::nullopt;
    const platform::VirtualCameraDeviceInfo *camera = nullptr;
    for (const auto &info : list.devices) {
        if (platform::isVirtualCameraNode(info.card, info.driver)) {
            camera = &info;
            break;
        }
    }
    if (!camera)
        return std::nullopt;
    // The first match only settles which uniqueId counts; the id comes from the first matching
    // entry that has a nonzero one. With entries (id 0, uniqueId A) and (id 7, uniqueId A), the
    // result is 7.
    for (const auto &info : list.devices) {
        if (info.id != 0 && info.uniqueId == camera->uniqueId && platform::isVirtualCameraNode(info.card, info.driver))
            return info.id;
    }
    return std::nullopt;
}

std::optional<platform::StreamList> CoreMediaSinkStream::readStreams(std::uint32_t deviceId, const char *operation)
{
    platform::StreamList list = device->streams(deviceId);
    if (!listed(list.failure, operation, "deviceId"))
        return std::nullopt;
    return list;
}

std::optional<std::uint32_t> CoreMediaSinkStream::findStreamId(std::uint32_t deviceId)
{
    const auto list = readStreams(deviceId, "findStreamId(deviceId:)");
    // The position is what tells the streams apart, so a device listing one or three streams is
    // refused rather than guessed at.
    if (!list || list->streams.size() != 2)
        return std::nullopt;
    return list->streams[1];
}

std::optional<std::uint32_t> CoreMediaSinkStream::findStreamSource(std::uint32_t deviceId)
{
    const auto list = readStreams(deviceId, "findStreamSource(deviceId:)");
    if (!list || list->streams.empty())
        return std::nullopt;
    return list->streams[0];
}

std::shared_ptr<platform::VirtualCameraQueue> CoreMediaSinkStream::createQueue(std::uint32_t, std::uint32_t streamId)
{
    // The callback may outlive neither the sink nor the queue: the queue is dropped by this
    // object before it goes, and the flag is all the callback touches.
    platform::QueueCopy copy = device->copyBufferQueue(streamId, [this] { readyToEnqueue.store(true); });
    if (!copy.status.ok()) {
        PV_VCAM_LOG(Level::Error, "createQueue(deviceId:streamId:)", "failed CMIOStreamCopyBufferQueue:{} ({})",
                    copy.status.code, copy.status.detail);
        return nullptr;
    }
    return copy.queue;
}

bool CoreMediaSinkStream::start()
{
    std::lock_guard guard(lock);
    return startLocked();
}

// Runs for the first start and for restarts. Ids found earlier are reused, so a restart does no
// new device search.
bool CoreMediaSinkStream::startLocked()
{
    // Nothing is stored until all three ids are known.
    const auto device_ = deviceId_ ? deviceId_ : findCameraExtensionDeviceID();
    if (!device_)
        return false;
    const auto stream = streamId_ ? streamId_ : findStreamId(*device_);
    if (!stream)
        return false;
    const auto source = sourceStream ? sourceStream : findStreamSource(*device_);
    if (!source)
        return false;
    // Stored before the stream is started, so they stay known even if startStream fails, and the
    // next attempt goes straight to the queue.
    deviceId_ = device_;
    streamId_ = stream;
    sourceStream = source;

    // Fetched anew on each start, replacing the queue of the previous run. A failed copy leaves it
    // null, which admitPictureLocked checks before each picture.
    queue = createQueue(*device_, *stream);
    scntDataSize = device->propertyDataSize(*device_, scntSelector).value_or(0);

    const platform::DeviceStatus status = device->startStream(*device_, *stream);
    if (!status.ok()) {
        PV_VCAM_LOG(Level::Error, "start()", "{} ({})", status.code, status.detail);
        return false;
    }
    isStarting_.store(true);
    return true;
}

void CoreMediaSinkStream::stop()
{
    std::lock_guard guard(lock);
    stopLocked();
}

void CoreMediaSinkStream::stopLocked()
{
    // The exchange lets only one call through per successful start: a second stop, or a stop
    // before any start, does not reach the device.
    if (!isStarting_.exchange(false))
        return;
    if (deviceId_ && streamId_)
        device->stopStream(*deviceId_, *streamId_); // the status tells nothing the next start would not
}

bool CoreMediaSinkStream::isReadyLocked()
{
    if (!sourceStream)
        return false;
    // The probe must be written before the reply is read. A property that merely echoed its text
    // would return "random", which does not equal "sc=1" and so counts as not ready.
    device->setTextProperty(*sourceStream, justSelector, kReadinessProbe);
    const auto reply = device->textProperty(*sourceStream, justSelector);
    return reply && *reply == kReadyReply;
}

bool CoreMediaSinkStream::admitPictureLocked()
{
    if (!queue || !sourceStream)
        return false;
    if (!isReadyLocked())
        return false;
    const double fullness = queue->fullness();
    // A full queue costs this picture. The restart happens here on the calling thread with the
    // lock held, and its result is not used: the next picture goes through the same checks again.
    if (fullness >= 1.0) {
        PV_VCAM_LOG(Level::Info, "render(_:)", "fullness: {:.6f}", fullness);
        stopLocked();
        startLocked();
        return false;
    }
    return true;
}

void CoreMediaSinkStream::enqueueLocked(const platform::VideoFormat &format, const VirtualCameraPixelBuffer &buffer)
{
    const auto &bytes = buffer.bytes();
    // The time stamp is taken at the moment of handing over, not when the picture was composed. A
    // refused picture is logged and not retried.
    const platform::DeviceStatus status = queue->enqueue(format, bytes.data(), bytes.size(), hostClockNs());
    if (!status.ok())
        PV_VCAM_LOG(Level::Error, "render(_:)", "render error: {} ({})", status.detail, status.code);
}

void CoreMediaSinkStream::render(const VirtualCameraImage &image)
{
    std::lock_guard guard(lock);
    if (!admitPictureLocked())
        return;
    readyToEnqueue.store(false);
    // Tested after admission, so even an unusable picture can cause the restart of a full queue.
    if (!image.isUsable())
        return;

    // False as well when no buffer exists yet. For example, a first 1280x720 picture makes the
    // buffer and format and is dropped, the second is drawn and sent, a 1920x1080 one is dropped
    // again, and the next of that size is sent.
    const bool sameSize = pixelBuffer && pixelBuffer->width() == image.width && pixelBuffer->height() == image.height;
    if (sameSize && videoFormatDescription) {
        if (!pixelBuffer->draw(image)) {
            PV_VCAM_LOG(Level::Error, "render(_:)", "render error: the picture cannot be converted");
            return;
        }
        enqueueLocked(*videoFormatDescription, *pixelBuffer);
        return;
    }

    // A new size: make the buffer and ask the stream for the format; this picture is dropped.
    if (!sameSize) {
        pixelBuffer = createPixelBuffer(image.width, image.height);
        // After a failed creation pixelBuffer is empty, so the format left from the earlier size
        // cannot be used: the next picture counts as a new size.
        if (!pixelBuffer)
            return;
    }
    // streamId_ has a value here, since startLocked sets it together with sourceStream, which
    // admission has checked.
    videoFormatDescription = device->setFormat(*streamId_, image.width, image.height);
    // When the format is refused the buffer is kept, so later pictures of that size ask again,
    // each being dropped, but only the first one logs the warning.
    if (!videoFormatDescription && !sameSize)
        PV_VCAM_LOG(Level::Warn, "render(_:)", "the virtual camera does not take {} x {} pictures", image.width,
                    image.height);
}

// Needs no conversion and leaves pixelBuffer untouched, but shares videoFormatDescription with the
// other overload.
void CoreMediaSinkStream::render(const VirtualCameraPixelBuffer *buffer)
{
    std::lock_guard guard(lock);
    if (!admitPictureLocked())
        return;
    readyToEnqueue.store(false);
    if (!buffer)
        return;
    // A buffer is written only in a format of its own size: one of another size would reach the
    // readers as a torn picture, so it makes the format anew and is dropped like a first buffer.
    if (!videoFormatDescription || videoFormatDescription->width != buffer->width()
        || videoFormatDescription->height != buffer->height()) {
        // A refusal empties the description, so the next buffer asks again, whatever its size.
        videoFormatDescription = device->setFormat(*streamId_, buffer->width(), buffer->height());
        return;
    }
    enqueueLocked(*videoFormatDescription, *buffer);
}

// More than a read: it writes the probe to the reading stream, replacing any text set there
// through setJustProperty.
bool CoreMediaSinkStream::justProperty()
{
    std::lock_guard guard(lock);
    return isReadyLocked();
}

void CoreMediaSinkStream::setJustProperty(std::uint32_t streamId, const std::string &text)
{
    std::lock_guard guard(lock);
    device->setTextProperty(streamId, justSelector, text);
}

std::optional<std::string> CoreMediaSinkStream::getJustProperty(std::uint32_t streamId)
{
    std::lock_guard guard(lock);
    return device->textProperty(streamId, justSelector);
}

std::int64_t CoreMediaSinkStream::readScnt()
{
    std::lock_guard guard(lock);
    // startLocked sets the id and scntDataSize under this same lock, so a known id comes with the
    // size read for it.
    if (!deviceId_)
        return 0;
    return device->numberProperty(*deviceId_, scntSelector, scntDataSize);
}

std::optional<VirtualCameraPixelBuffer> CoreMediaSinkStream::createPixelBuffer(int width, int height)
{
    return VirtualCameraPixelBuffer::create(width, height);
}

std::optional<std::uint32_t> CoreMediaSinkStream::deviceId() const
{
    std::lock_guard guard(lock);
    return deviceId_;
}

std::optional<std::uint32_t> CoreMediaSinkStream::streamId() const
{
    std::lock_guard guard(lock);
    return streamId_;
}

} // namespace pravelo::output
