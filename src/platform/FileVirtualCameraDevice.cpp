/*
 * Plays the camera device from a script held in memory and counts what is done to it. A caller
 * copies a queue, starts a stream and enqueues pictures; the queue forwards each one to take(),
 * which checks it, appends it to the record file if there is one, counts it and then reports
 * through the altered callback. Script and counts share one lock, and all queues feed the same
 * counts. The record reader decodes the same header layout that take() writes.
 */
#include "platform/FileVirtualCameraDevice.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

namespace pravelo::platform {

namespace {

constexpr std::uint32_t kRecordMagic = v4l2FourCC('P', 'V', 'C', 'R');
// Four 4-byte fields at offsets 0, 4, 8 and 12, then two 8-byte fields at 16 and 24: 16 + 16 = 32.
// The writer and the reader both use these offsets, so they must change together.
constexpr std::size_t kHeaderBytes = 32;
const FourCharCode kJust = fourCharCode("just");
const FourCharCode kScnt = fourCharCode("scnt");

// Shifts instead of copying memory, so the file is the same on any host byte order: 640 (0x280) as
// a 32-bit value becomes 80 02 00 00. A negative value is written as its two's complement bytes.
template <class T> void putLittleEndian(std::uint8_t *to, T value)
{
    for (std::size_t i = 0; i < sizeof(T); ++i)
        to[i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> (8 * i));
}

// Gathers the bytes unsigned, then casts to T, which brings back the sign of a negative host time.
template <class T> T getLittleEndian(const std::uint8_t *from)
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        value |= static_cast<std::uint64_t>(from[i]) << (8 * i);
    return static_cast<T>(value);
}

// Holds the device by reference, so the device must outlive every queue it hands out, although the
// queue itself is shared.
class FileQueue : public VirtualCameraQueue {
public:
    FileQueue(FileVirtualCameraDevice &device, std::function<void()> altered)
        : device(device), altered(std::move(altered))
    {
    }
    double fullness() const override { return device.fullness(); }
    DeviceStatus enqueue(const VideoFormat &format, const std::uint8_t *bytes, std::size_t size,
                         std::int64_t hostTimeNs) override
    {
        return device.take(format, bytes, size, hostTimeNs, altered);
    }

private:
    FileVirtualCameraDevice &device;
    const std::function<void()> altered;
};

} // namespace

VirtualCameraDeviceInfo scriptedVirtualCamera(std::uint32_t id)
{
    return VirtualCameraDeviceInfo{id, std::string(kVirtualCameraName), std::string(kLoopbackDriverName),
                                   "platform:v4l2loopback-" + std::to_string(id)};
}

std::vector<VirtualCameraRecord> readVirtualCameraRecords(const std::string &path)
{
    std::vector<VirtualCameraRecord> records;
    std::ifstream in(path, std::ios::binary);
    std::uint8_t header[kHeaderBytes];
    // A file that cannot be opened fails the first read too and gives an empty list.
    while (in.read(reinterpret_cast<char *>(header), kHeaderBytes)) {
        if (getLittleEndian<std::uint32_t>(header) != kRecordMagic)
            break;
        VirtualCameraRecord record;
        record.width = static_cast<int>(getLittleEndian<std::uint32_t>(header + 4));
        record.height = static_cast<int>(getLittleEndian<std::uint32_t>(header + 8));
        record.pixelFormat = getLittleEndian<std::uint32_t>(header + 12);
        record.hostTimeNs = getLittleEndian<std::int64_t>(header + 16);
        const auto size = getLittleEndian<std::uint64_t>(header + 24);
        // Checked before the resize, so a damaged length cannot ask for a huge allocation; exactly
        // 1 GiB still passes.
        if (size > (std::uint64_t{1} << 30))
            break;
        record.bytes.resize(size);
        if (!in.read(reinterpret_cast<char *>(record.bytes.data()), static_cast<std::streamsize>(size)))
            break;
        records.push_back(std::move(record));
    }
    return records;
}

FileVirtualCameraDevice::FileVirtualCameraDevice(FileVirtualCameraScript script) : script_(std::move(script)) {}

FileVirtualCameraScript FileVirtualCameraDevice::script() const
{
    std::lock_guard guard(lock);
    return script_;
}

// Replaces the whole script but leaves the counts and the running state alone. Since startStream()
// counts failingStarts down in the stored script, putting back an older copy also restores its
// remaining failures.
void FileVirtualCameraDevice::setScript(FileVirtualCameraScript script)
{
    std::lock_guard guard(lock);
    script_ = std::move(script);
}

FileVirtualCameraDevice::Counts FileVirtualCameraDevice::counts() const
{
    std::lock_guard guard(lock);
    return counts_;
}

DeviceList FileVirtualCameraDevice::devices() const
{
    std::lock_guard guard(lock);
    if (script_.deviceListFailure != ListFailure::None)
        return DeviceList{script_.deviceListFailure, {}};
    return DeviceList{ListFailure::None, script_.devices};
}

StreamList FileVirtualCameraDevice::streams(std::uint32_t deviceId)
{
    std::lock_guard guard(lock);
    if (script_.streamListFailure != ListFailure::None)
        return StreamList{script_.streamListFailure, {}};
    StreamList list;
    // Ids are spaced 16 apart per device, so device 7 with two streams lists 112 and 113. The
    // limit of 15 keeps its highest id at 126, below device 8's first, 128.
    for (int i = 0; i < std::clamp(script_.streamCount, 0, 15); ++i)
        list.streams.push_back(firstStreamId(deviceId) + static_cast<std::uint32_t>(i));
    return list;
}

QueueCopy FileVirtualCameraDevice::copyBufferQueue(std::uint32_t, std::function<void()> altered)
{
    std::lock_guard guard(lock);
    if (script_.queueCopyFails)
        return QueueCopy{DeviceStatus{-12785, "no queue"}, nullptr};
    ++counts_.queueCopies;
    return QueueCopy{{}, std::make_shared<FileQueue>(*this, std::move(altered))};
}

DeviceStatus FileVirtualCameraDevice::startStream(std::uint32_t deviceId, std::uint32_t streamId)
{
    std::lock_guard guard(lock);
    // With failingStarts at 2, two calls fail and the third succeeds. A failed start changes
    // neither the counts nor the running state.
    if (script_.failingStarts > 0) {
        --script_.failingStarts;
        return DeviceStatus{-12782, "scripted start failure"};
    }
    ++counts_.starts;
    counts_.running = true;
    counts_.lastStartedDevice = deviceId;
    counts_.lastStartedStream = streamId;
    return {};
}

// Succeeds and is counted even when nothing runs; from here on take() refuses pictures until the
// next start.
DeviceStatus FileVirtualCameraDevice::stopStream(std::uint32_t, std::uint32_t)
{
    std::lock_guard guard(lock);
    ++counts_.stops;
    counts_.running = false;
    return {};
}

std::optional<VideoFormat> FileVirtualCameraDevice::setFormat(std::uint32_t, int width, int height)
{
    std::lock_guard guard(lock);
    // Counted before the size is judged, so refused requests show up in the count as well.
    ++counts_.formatRequests;
    const auto size = std::make_pair(width, height);
    if (width <= 0 || height <= 0
        || std::find(script_.refusedSizes.begin(), script_.refusedSizes.end(), size) != script_.refusedSizes.end())
        return std::nullopt;
    return VideoFormat{width, height, kPixelFormatYU12, yu12PictureBytes(width, height)};
}

bool FileVirtualCameraDevice::setTextProperty(std::uint32_t objectId, FourCharCode selector, const std::string &)
{
    std::lock_guard guard(lock);
    // A multiple of 16 is the first stream of a device: 112 passes for device 7, 113 does not.
    if (selector != kJust || !script_.hasJust || objectId % 16 != 0)
        return false;
    // The text is not kept; textProperty() answers with the script's justReply whatever was
    // written.
    ++counts_.justWrites;
    return true;
}

std::optional<std::string> FileVirtualCameraDevice::textProperty(std::uint32_t objectId, FourCharCode selector)
{
    std::lock_guard guard(lock);
    if (selector != kJust || !script_.hasJust || objectId % 16 != 0)
        return std::nullopt;
    return script_.justReply;
}

std::optional<std::uint32_t> FileVirtualCameraDevice::propertyDataSize(std::uint32_t, FourCharCode selector)
{
    // Depends on the selector alone and reads no shared state, so it needs no lock.
    if (selector != kScnt)
        return std::nullopt;
    return sizeof(std::int32_t);
}

std::int64_t FileVirtualCameraDevice::numberProperty(std::uint32_t, FourCharCode selector, std::uint32_t dataSize)
{
    std::lock_guard guard(lock);
    // The count covers the whole device, whichever object is asked; another selector or a zero
    // size gives 0.
    return selector == kScnt && dataSize > 0 ? counts_.enqueued : 0;
}

double FileVirtualCameraDevice::fullness() const
{
    std::lock_guard guard(lock);
    return script_.fullness;
}

DeviceStatus FileVirtualCameraDevice::take(const VideoFormat &format, const std::uint8_t *bytes, std::size_t size,
                                           std::int64_t hostTimeNs, const std::function<void()> &altered)
{
    {
        // The lock lasts only for this block. The mutex is not recursive, so an altered callback
        // that asked the device for counts() or fullness() would deadlock if it were still held.
        std::lock_guard guard(lock);
        if (!counts_.running)
            return DeviceStatus{EBADF, "the stream is not started"};
        if (size != format.sizeImage)
            return DeviceStatus{EINVAL, "the picture does not match its format"};
        if (!script_.recordPath.empty()) {
            // Opened in append mode for each picture and closed at the end of this block, so
            // records from earlier pictures stay in front and the file is not held open in
            // between.
            std::ofstream out(script_.recordPath, std::ios::binary | std::ios::app);
            std::uint8_t header[kHeaderBytes];
            putLittleEndian(header, kRecordMagic);
            putLittleEndian(header + 4, static_cast<std::uint32_t>(format.width));
            putLittleEndian(header + 8, static_cast<std::uint32_t>(format.height));
            putLittleEndian(header + 12, format.pixelFormat);
            putLittleEndian(header + 16, hostTimeNs);
            putLittleEndian(header + 24, static_cast<std::uint64_t>(size));
            out.write(reinterpret_cast<const char *>(header), kHeaderBytes);
            out.write(reinterpret_cast<const char *>(bytes), static_cast<std::streamsize>(size));
            // Returns before the count and the callback, so a picture whose write is seen to fail
            // is not reported as taken.
            if (!out)
                return DeviceStatus{EIO, "cannot write " + script_.recordPath};
        }
        ++counts_.enqueued;
    }
    if (altered)
        altered();
    return {};
}

} // namespace pravelo::platform
