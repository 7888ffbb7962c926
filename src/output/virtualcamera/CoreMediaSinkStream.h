#pragma once
// The studio's end of the virtual camera: it finds the camera's device and its two streams
// (apps read the first; the studio writes the second), starts the writing stream, asks before
// every picture whether the camera wants pictures ('just' answers "sc=1"), converts each BGRA
// picture into its one reused YU12 buffer and hands it with its host-clock time to the stream's
// queue, and starts the stream again when the queue is full.
//
// Steps of a session:
//   start()  : find the device (first listed device whose card and driver are the studio's
//              camera), its writing and reading streams, copy the queue, read the size of
//              'scnt', start the writing stream -> isStarting.
//   render() : queue and reading stream known -> readiness -> fullness below 1.0 -> picture
//              of the buffer's size -> draw, enqueue. A picture of another size makes a new
//              buffer and asks the stream for that format; the picture itself is dropped.
//   stop()   : isStarting off, stop the stream when device and stream are known.
// Ids, once found, are kept for the life of the object.
//
// Threads: render() runs on the thread that delivers composed pictures, start() on the main
// thread (and on the picture thread when a full queue forces a restart), stop() on its caller's.
// start, stop and render are serialised by `lock`; isStarting and readyToEnqueue are atomics
// read without it. findCameraExtensionDeviceID() touches no field and runs on any thread.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "output/virtualcamera/VirtualCameraImage.h"
#include "output/virtualcamera/VirtualCameraPixelBuffer.h"
#include "platform/VirtualCameraDevice.h"

namespace pravelo::output {

class CoreMediaSinkStream {
public:
    explicit CoreMediaSinkStream(std::shared_ptr<platform::VirtualCameraDevice> device);

    // The device id of the studio's camera, or none when it is not there. Searches every time.
    std::optional<std::uint32_t> findCameraExtensionDeviceID() const;
    // The writing stream (the second of exactly two), or none.
    std::optional<std::uint32_t> findStreamId(std::uint32_t deviceId);
    // The reading stream (the first of at least one), or none.
    std::optional<std::uint32_t> findStreamSource(std::uint32_t deviceId);

    // True when the writing stream was started.
    bool start();
    // Stops the writing stream if it runs; keeps ids, queue, buffer and format.
    void stop();

    // Draws one picture into the buffer and hands it to the camera (see the steps above).
    void render(const VirtualCameraImage &image);
    // Hands a ready YU12 buffer to the camera unchanged; none is dropped.
    void render(const VirtualCameraPixelBuffer *buffer);

    // The readiness question on its own; false while the reading stream is unknown.
    bool justProperty();
    void setJustProperty(std::uint32_t streamId, const std::string &text);
    std::optional<std::string> getJustProperty(std::uint32_t streamId);
    // The device's 'scnt' with the size read at start; 0 without a device.
    std::int64_t readScnt();

    static std::optional<VirtualCameraPixelBuffer> createPixelBuffer(int width, int height);

    bool isStarting() const { return isStarting_.load(); }
    std::optional<std::uint32_t> deviceId() const;
    std::optional<std::uint32_t> streamId() const;

private:
    bool startLocked();
    void stopLocked();
    std::optional<platform::StreamList> readStreams(std::uint32_t deviceId, const char *function);
    std::shared_ptr<platform::VirtualCameraQueue> createQueue(std::uint32_t deviceId, std::uint32_t streamId);
    bool isReadyLocked();
    // Steps shared by both render forms: drops the picture (false) when there is no queue or
    // reading stream, the camera is not ready, or the queue is full (restarting the stream).
    bool admitPictureLocked();
    void enqueueLocked(const platform::VideoFormat &format, const VirtualCameraPixelBuffer &buffer);

    const std::shared_ptr<platform::VirtualCameraDevice> device;

    mutable std::mutex lock;
    std::optional<VirtualCameraPixelBuffer> pixelBuffer;            // guarded by lock
    std::optional<platform::VideoFormat> videoFormatDescription;    // guarded by lock
    std::optional<std::uint32_t> deviceId_;                         // guarded by lock
    std::optional<std::uint32_t> streamId_;                         // guarded by lock
    std::optional<std::uint32_t> sourceStream;                      // guarded by lock
    std::atomic<bool> isStarting_{false};
    std::atomic<bool> readyToEnqueue{false};
    std::shared_ptr<platform::VirtualCameraQueue> queue;            // guarded by lock
    const platform::FourCharCode scntSelector;
    const platform::FourCharCode justSelector;
    std::uint32_t scntDataSize = 0;                                 // guarded by lock
};

} // namespace pravelo::output
