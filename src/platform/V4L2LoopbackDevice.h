#pragma once
// The virtual camera on the kernel's loopback video device (the v4l2loopback module, loaded with
// card_label="Tovan Virtual Camera"). Apps open the node like any webcam; the studio writes
// YU12 pictures into it.
//
// How the node maps onto VirtualCameraDevice:
// - each /dev/videoN that answers VIDIOC_QUERYCAP is a device with id N + 1 (0 means no device),
//   its unique id the driver's bus info;
// - the node shows as two streams, the reading (capture) one first, id 2(N + 1), then the writing
//   (output) one, id 2(N + 1) + 1;
// - starting the writing stream opens the node write-only and non-blocking and sets the output
//   format to YU12 of 1280 x 720 (or of the size last taken, when the stream is started again);
//   stopping closes it. A node whose card and driver are not the
//   studio's camera is never opened for writing;
// - there is no readiness handshake: 'just' can be written and always reads "sc=1"; 'scnt' reads 0;
// - a write refused with EAGAIN makes the queue read as full (1.0) until the next write succeeds;
//   the driver stamps each picture's time itself.
//
// Threads: see VirtualCameraDevice.h. The open node is guarded by its own lock, so a queue kept
// by the sink stays safe while the stream is stopped and started again.
//
// The three calls that need the kernel's device go through V4L2NodeAccess, so that tests stand a
// pipe in for the node where no loopback module can be loaded; writing and closing are always the
// real calls on whatever was opened.

#include <memory>
#include <mutex>
#include <string>

#include "platform/VirtualCameraDevice.h"

namespace pravelo::platform {

struct V4L2NodeCaps {
    std::string card;
    std::string driver;
    std::string busInfo;
};

struct V4L2NodeAccess {
    // open(2): a file descriptor, or -1 with errno set.
    std::function<int(const std::string &path, int flags)> open;
    // VIDIOC_QUERYCAP on an open node; none for anything that is not a V4L2 character device.
    std::function<std::optional<V4L2NodeCaps>(int fd)> queryCaps;
    // VIDIOC_S_FMT of the output to width x height YU12; the format taken, or none (errno set).
    std::function<std::optional<VideoFormat>(int fd, int width, int height)> setOutputFormat;

    // The kernel's calls.
    static V4L2NodeAccess kernel();
};

class V4L2LoopbackDevice : public VirtualCameraDevice {
public:
    static constexpr int kDefaultWidth = 1280;
    static constexpr int kDefaultHeight = 720;

    // deviceDirectory: where the video nodes are ("/dev"; tests point it at a folder of their own).
    explicit V4L2LoopbackDevice(std::string deviceDirectory = "/dev", V4L2NodeAccess access = V4L2NodeAccess::kernel());
    ~V4L2LoopbackDevice() override;

    DeviceList devices() const override;
    StreamList streams(std::uint32_t deviceId) override;
    QueueCopy copyBufferQueue(std::uint32_t streamId, std::function<void()> altered) override;
    DeviceStatus startStream(std::uint32_t deviceId, std::uint32_t streamId) override;
    DeviceStatus stopStream(std::uint32_t deviceId, std::uint32_t streamId) override;
    std::optional<VideoFormat> setFormat(std::uint32_t streamId, int width, int height) override;
    bool setTextProperty(std::uint32_t objectId, FourCharCode selector, const std::string &text) override;
    std::optional<std::string> textProperty(std::uint32_t objectId, FourCharCode selector) override;
    std::optional<std::uint32_t> propertyDataSize(std::uint32_t objectId, FourCharCode selector) override;
    std::int64_t numberProperty(std::uint32_t objectId, FourCharCode selector, std::uint32_t dataSize) override;

    // The open writing node, shared with the queues handed out.
    struct Writer;

private:
    std::optional<V4L2NodeCaps> queryCaps(const std::string &path) const;
    std::string nodePath(std::uint32_t deviceId) const;
    bool isOutputStreamOf(std::uint32_t deviceId, std::uint32_t streamId) const;

    const std::string directory;
    const V4L2NodeAccess access;
    const std::shared_ptr<Writer> writer;
};

} // namespace pravelo::platform
