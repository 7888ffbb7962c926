#pragma once
// The virtual camera's device as the sink stream sees it: a list of devices, each with streams
// (the stream apps read first, the stream the studio writes second), a text property 'just' on
// the reading stream, a number property 'scnt' on the device, and the writing stream's queue
// that takes one picture at a time with its host-clock time.
//
// Backends: V4L2LoopbackDevice (the kernel's loopback video device, the default) and
// FileVirtualCameraDevice (a scripted twin that writes every picture into a file, for tests).
//
// Threads: devices() may be called from any thread at any time. Every other call comes from the
// one sink stream that uses the backend, which serialises them under its own lock.
// Plain C++, no Qt.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FourCharCode.h"

namespace pravelo::platform {

// The name apps show for the studio's camera, and the driver name of the kernel's loopback device.
inline constexpr std::string_view kVirtualCameraName = "Tovan Virtual Camera";
inline constexpr std::string_view kLoopbackDriverName = "v4l2 loopback";

// A device is the studio's camera only when its card names it and its driver is the loopback
// driver: a real webcam that happens to carry the name never receives the studio's pictures.
bool isVirtualCameraNode(std::string_view card, std::string_view driver);

// V4L2 pixel-format codes are little-endian: the first character is the least significant byte.
// They are not four-character codes in the sense of platform/FourCharCode.h.
constexpr std::uint32_t v4l2FourCC(char a, char b, char c, char d)
{
    return static_cast<std::uint32_t>(static_cast<unsigned char>(a))
         | static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 8
         | static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 16
         | static_cast<std::uint32_t>(static_cast<unsigned char>(d)) << 24;
}
// Planar 4:2:0, Y then U then V: what video apps read most widely.
inline constexpr std::uint32_t kPixelFormatYU12 = v4l2FourCC('Y', 'U', '1', '2');

// The picture format a writing stream has taken.
struct VideoFormat {
    int width = 0;
    int height = 0;
    std::uint32_t pixelFormat = kPixelFormatYU12;
    std::size_t sizeImage = 0; // bytes of one picture

    bool operator==(const VideoFormat &) const = default;
};

// Bytes of one YU12 picture: a full-size luma plane and two quarter-size chroma planes (rounded up).
std::size_t yu12PictureBytes(int width, int height);

struct VirtualCameraDeviceInfo {
    std::uint32_t id = 0;   // never 0: 0 stands for no object
    std::string card;       // the name apps show
    std::string driver;
    std::string uniqueId;   // stable while the device exists
};

// A listing fails at one of two steps: learning its size, or reading it.
enum class ListFailure { None, Size, Data };

struct DeviceList {
    ListFailure failure = ListFailure::None;
    std::vector<VirtualCameraDeviceInfo> devices;
};

struct StreamList {
    ListFailure failure = ListFailure::None;
    std::vector<std::uint32_t> streams;
};

// An error as a value: code 0 is success; otherwise a code of the backend (an errno for the
// kernel device) and a readable detail.
struct DeviceStatus {
    int code = 0;
    std::string detail;
    bool ok() const { return code == 0; }
};

// The writing stream's queue. Each enqueue hands over one whole picture; the queue copies what it
// keeps, so the caller may reuse its buffer at once.
class VirtualCameraQueue {
public:
    virtual ~VirtualCameraQueue() = default;
    // 0.0 (empty) to 1.0 (full: the reader takes no picture now).
    virtual double fullness() const = 0;
    // One picture of `format`, `size` bytes; hostTimeNs is CLOCK_MONOTONIC in nanoseconds.
    virtual DeviceStatus enqueue(const VideoFormat &format, const std::uint8_t *bytes, std::size_t size,
                                 std::int64_t hostTimeNs) = 0;
};

struct QueueCopy {
    DeviceStatus status;
    std::shared_ptr<VirtualCameraQueue> queue; // set when status is ok
};

class VirtualCameraDevice {
public:
    virtual ~VirtualCameraDevice() = default;

    virtual DeviceList devices() const = 0;
    virtual StreamList streams(std::uint32_t deviceId) = 0;

    // The writing stream's queue; `altered` is called (on any thread) when the queue has taken or
    // given up a picture.
    virtual QueueCopy copyBufferQueue(std::uint32_t streamId, std::function<void()> altered) = 0;
    virtual DeviceStatus startStream(std::uint32_t deviceId, std::uint32_t streamId) = 0;
    virtual DeviceStatus stopStream(std::uint32_t deviceId, std::uint32_t streamId) = 0;

    // Asks the writing stream to take pictures of width x height in YU12. The format taken, or
    // none when the stream refuses it.
    virtual std::optional<VideoFormat> setFormat(std::uint32_t streamId, int width, int height) = 0;

    // Custom properties by selector ('just' on a stream, 'scnt' on a device).
    // setTextProperty: false when the object has no such property or it cannot be set.
    virtual bool setTextProperty(std::uint32_t objectId, FourCharCode selector, const std::string &text) = 0;
    virtual std::optional<std::string> textProperty(std::uint32_t objectId, FourCharCode selector) = 0;
    virtual std::optional<std::uint32_t> propertyDataSize(std::uint32_t objectId, FourCharCode selector) = 0;
    virtual std::int64_t numberProperty(std::uint32_t objectId, FourCharCode selector, std::uint32_t dataSize) = 0;
};

} // namespace pravelo::platform
