#pragma once
// A scripted twin of the virtual camera's device: it behaves as its script says (which devices
// exist, how many streams they have, what 'just' answers, how full the queue is, whether starts
// fail, which picture sizes are refused) and appends every picture it is given to a file, so that
// a test can read back exactly what the sink stream wrote.
//
// Record file: a sequence of records, each a 32-byte header, little-endian
//   u32 magic "PVCR" | u32 width | u32 height | u32 V4L2 pixel format | i64 host time (ns) | u64 n
// followed by the n bytes of the picture.
//
// Threads: every call takes the device's lock; tests may change the script between pictures.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/VirtualCameraDevice.h"

namespace pravelo::platform {

struct FileVirtualCameraScript {
    std::vector<VirtualCameraDeviceInfo> devices;
    ListFailure deviceListFailure = ListFailure::None;
    ListFailure streamListFailure = ListFailure::None;
    int streamCount = 2;                  // per device
    bool hasJust = true;                  // the reading stream has 'just'
    std::string justReply = "sc=1";
    double fullness = 0.0;
    int failingStarts = 0;                // the next n starts fail
    bool queueCopyFails = false;
    std::vector<std::pair<int, int>> refusedSizes;
    std::string recordPath;               // empty: pictures are counted, not written
};

// A device that a script lists as the studio's camera (card "Tovan Virtual Camera", the loopback
// driver), with a given id.
VirtualCameraDeviceInfo scriptedVirtualCamera(std::uint32_t id = 7);

struct VirtualCameraRecord {
    int width = 0;
    int height = 0;
    std::uint32_t pixelFormat = 0;
    std::int64_t hostTimeNs = 0;
    std::vector<std::uint8_t> bytes;
};

// Every record of a record file; stops at the first incomplete or damaged record.
std::vector<VirtualCameraRecord> readVirtualCameraRecords(const std::string &path);

class FileVirtualCameraDevice : public VirtualCameraDevice {
public:
    explicit FileVirtualCameraDevice(FileVirtualCameraScript script = {});

    // The script, to read or change between calls.
    FileVirtualCameraScript script() const;
    void setScript(FileVirtualCameraScript script);

    // What has happened so far.
    struct Counts {
        int starts = 0;             // successful starts
        int stops = 0;
        int queueCopies = 0;
        int justWrites = 0;
        int formatRequests = 0;
        int enqueued = 0;           // pictures taken
        std::uint32_t lastStartedDevice = 0;
        std::uint32_t lastStartedStream = 0;
        bool running = false;
    };
    Counts counts() const;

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

    // Used by the queue it hands out.
    double fullness() const;
    DeviceStatus take(const VideoFormat &format, const std::uint8_t *bytes, std::size_t size,
                      std::int64_t hostTimeNs, const std::function<void()> &altered);

private:
    std::uint32_t firstStreamId(std::uint32_t deviceId) const { return deviceId * 16; }

    mutable std::mutex lock;
    FileVirtualCameraScript script_; // guarded by lock
    Counts counts_;                  // guarded by lock
};

} // namespace pravelo::platform
