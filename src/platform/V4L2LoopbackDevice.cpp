/*
 * Presents V4L2 nodes as numbered devices and writes pictures into one of them. devices() turns
 * videoN into device id N + 1; that device's streams are 2 * id and 2 * id + 1, and the odd one is
 * written to. startStream opens and checks the node and puts its descriptor in a Writer, which the
 * queues from copyBufferQueue share and write through under its lock. Opening, capability queries
 * and format setting go through V4L2NodeAccess, but write and close are called directly, so an
 * access must supply real file descriptors.
 */
#include "platform/V4L2LoopbackDevice.h"

#include <cerrno>
#include <charconv>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pravelo::platform {

namespace {

const FourCharCode kJust = fourCharCode("just");
const FourCharCode kScnt = fourCharCode("scnt");
constexpr const char *kReadyReply = "sc=1";

std::string fixedText(const __u8 *bytes, std::size_t size)
{
    const auto *chars = reinterpret_cast<const char *>(bytes);
    return std::string(chars, strnlen(chars, size));
}

// An ioctl that is retried when a signal interrupts it.
int xioctl(int fd, unsigned long request, void *argument)
{
    int result;
    do {
        result = ioctl(fd, request, argument);
    } while (result == -1 && errno == EINTR);
    return result;
}

// The capabilities of an open video node; none for anything that is not a V4L2 character device
// (a stray file or pipe named like a node is never asked).
std::optional<V4L2NodeCaps> queryKernelCaps(int fd)
{
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode))
        return std::nullopt;
    v4l2_capability caps {};
    if (xioctl(fd, VIDIOC_QUERYCAP, &caps) != 0)
        return std::nullopt;
    return V4L2NodeCaps{fixedText(caps.card, sizeof caps.card), fixedText(caps.driver, sizeof caps.driver),
                    fixedText(caps.bus_info, sizeof caps.bus_info)};
}

// N of "videoN", or none for any other name.
std::optional<std::uint32_t> nodeNumber(std::string_view name)
{
    constexpr std::string_view prefix = "video";
    if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix)
        return std::nullopt;
    const std::string_view digits = name.substr(prefix.size());
    std::uint32_t number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // Trailing characters, as in "video0x", are refused. The bound keeps the derived ids within 31
    // bits: the largest N, 0x3FFFFFFE, gives device 0x3FFFFFFF and writing stream 0x7FFFFFFF.
    if (error != std::errc() || end != digits.data() + digits.size() || number >= 0x7FFFFFFE / 2)
        return std::nullopt;
    return number;
}

DeviceStatus errnoStatus(int code, const std::string &what)
{
    return DeviceStatus{code, what + ": " + std::strerror(code)};
}

std::optional<VideoFormat> setKernelOutputFormat(int fd, int width, int height)
{
    v4l2_format format {};
    format.type = V4L2_BUF_TYPE_VIDEO_OUTPUT;
    format.fmt.pix.width = static_cast<__u32>(width);
    format.fmt.pix.height = static_cast<__u32>(height);
    format.fmt.pix.pixelformat = kPixelFormatYU12;
    format.fmt.pix.field = V4L2_FIELD_NONE;
    format.fmt.pix.bytesperline = static_cast<__u32>(width);
    format.fmt.pix.sizeimage = static_cast<__u32>(yu12PictureBytes(width, height));
    format.fmt.pix.colorspace = V4L2_COLORSPACE_SMPTE170M;
    if (xioctl(fd, VIDIOC_S_FMT, &format) != 0)
        return std::nullopt;
    // The driver may answer with another size; only the asked one is taken.
    if (format.fmt.pix.width != static_cast<__u32>(width) || format.fmt.pix.height != static_cast<__u32>(height)
        || format.fmt.pix.pixelformat != kPixelFormatYU12)
        return std::nullopt;
    return VideoFormat{width, height, kPixelFormatYU12, yu12PictureBytes(width, height)};
}

} // namespace

V4L2NodeAccess V4L2NodeAccess::kernel()
{
    return V4L2NodeAccess{[](const std::string &path, int flags) { return ::open(path.c_str(), flags); },
                          queryKernelCaps, setKernelOutputFormat};
}

// State shared by the device and the queues it hands out; the shared_ptr keeps the lock and fields
// alive for a queue that outlives the device.
struct V4L2LoopbackDevice::Writer {
    mutable std::mutex lock;
    int fd = -1;                       // guarded by lock
    std::uint32_t streamId = 0;        // guarded by lock
    std::optional<VideoFormat> format; // guarded by lock
    bool full = false;                 // guarded by lock: the last write was refused with EAGAIN
    // The size last taken, kept across a stop: a restart (a full queue) opens the node in the
    // format the sink stream is still writing, not in the default one.
    int wantedWidth = V4L2LoopbackDevice::kDefaultWidth;   // guarded by lock
    int wantedHeight = V4L2LoopbackDevice::kDefaultHeight; // guarded by lock

    // The caller holds the lock. Stream id 0 matches no queue, since copyBufferQueue accepts none
    // below 3, and the wanted size is left alone for the next start.
    void closeNode()
    {
        if (fd >= 0)
            close(fd);
        fd = -1;
        streamId = 0;
        format.reset();
        full = false;
    }
};

namespace {

class LoopbackQueue : public VirtualCameraQueue {
public:
    LoopbackQueue(std::shared_ptr<V4L2LoopbackDevice::Writer> writer, std::uint32_t streamId)
        : writer(std::move(writer)), streamId(streamId)
    {
    }

    // There is nothing in between: 1.0 after a write refused with EAGAIN, until a later write ends
    // otherwise or the node is closed.
    double fullness() const override
    {
        std::lock_guard guard(writer->lock);
        return writer->full ? 1.0 : 0.0;
    }

    DeviceStatus enqueue(const VideoFormat &format, const std::uint8_t *bytes, std::size_t size,
                         std::int64_t) override
    {
        std::lock_guard guard(writer->lock);
        // A queue may outlive its stream: after a stop, or a start of another stream, its pictures
        // are refused here. It works again once its own stream is started.
        if (writer->fd < 0 || writer->streamId != streamId)
            return DeviceStatus{EBADF, "the stream is not started"};
        if (!writer->format || *writer->format != format || size != format.sizeImage)
            return DeviceStatus{EINVAL, "the picture does not match the node's format"};
        ssize_t written;
        do {
            written = write(writer->fd, bytes, size);
        } while (written < 0 && errno == EINTR);
        if (written < 0) {
            const int code = errno;
            // The node is opened with O_NONBLOCK, so a write that would block ends in EAGAIN. The
            // picture is not kept here; the caller has to offer it again.
            writer->full = code == EAGAIN;
            return errnoStatus(code, "write");
        }
        writer->full = false;
        if (static_cast<std::size_t>(written) != size)
            return DeviceStatus{EIO, "short write: " + std::to_string(written) + " of " + std::to_string(size) + " bytes"};
        return {};
    }

private:
    const std::shared_ptr<V4L2LoopbackDevice::Writer> writer;
    const std::uint32_t streamId;
};

} // namespace

V4L2LoopbackDevice::V4L2LoopbackDevice(std::string deviceDirectory, V4L2NodeAccess access)
    : directory(std::move(deviceDirectory)), access(std::move(access)), writer(std::make_shared<Writer>())
{
}

std::optional<V4L2NodeCaps> V4L2LoopbackDevice::queryCaps(const std::string &path) const
{
    const int fd = access.open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    auto caps = access.queryCaps(fd);
    close(fd);
    return caps;
}

V4L2LoopbackDevice::~V4L2LoopbackDevice()
{
    // Queues may still hold the Writer. Taking the lock waits for a write in progress, and the
    // closed node makes later enqueue calls fail with EBADF.
    std::lock_guard guard(writer->lock);
    writer->closeNode();
}

DeviceList V4L2LoopbackDevice::devices() const
{
    DeviceList list;
    DIR *folder = opendir(directory.c_str());
    if (!folder) {
        list.failure = ListFailure::Size;
        return list;
    }
    // readdir returns null both at the end and on an error, and only errno tells them apart. It is
    // cleared again after queryCaps, which may leave a value in it.
    errno = 0;
    while (const dirent *entry = readdir(folder)) {
        const auto number = nodeNumber(entry->d_name);
        if (!number)
            continue;
        const auto caps = queryCaps(directory + "/" + entry->d_name);
        if (caps)
            list.devices.push_back({*number + 1, caps->card, caps->driver, caps->busInfo});
        errno = 0;
    }
    // A failed read discards the nodes found so far, so a partial list is not taken for a full
    // one.
    if (errno != 0)
        list = DeviceList{ListFailure::Data, {}};
    closedir(folder);
    return list;
}

// Reverses the numbering of devices(): id 1 is video0. Id 0 would wrap around, so the callers rule
// it out first.
std::string V4L2LoopbackDevice::nodePath(std::uint32_t deviceId) const
{
    return directory + "/video" + std::to_string(deviceId - 1);
}

bool V4L2LoopbackDevice::isOutputStreamOf(std::uint32_t deviceId, std::uint32_t streamId) const
{
    return deviceId != 0 && streamId == 2 * deviceId + 1;
}

StreamList V4L2LoopbackDevice::streams(std::uint32_t deviceId)
{
    if (deviceId == 0 || !queryCaps(nodePath(deviceId)))
        return StreamList{ListFailure::Size, {}};
    return StreamList{ListFailure::None, {2 * deviceId, 2 * deviceId + 1}};
}

// Only the form of the id is checked, 3 being the writing stream of device 1; the node need not
// exist. Until startStream has run for that id, enqueue answers EBADF.
QueueCopy V4L2LoopbackDevice::copyBufferQueue(std::uint32_t streamId, std::function<void()>)
{
    // The kernel tells nothing when a reader takes a picture, so `altered` is never called.
    if (streamId < 3 || streamId % 2 == 0)
        return QueueCopy{DeviceStatus{EINVAL, "not a writing stream"}, nullptr};
    return QueueCopy{{}, std::make_shared<LoopbackQueue>(writer, streamId)};
}

DeviceStatus V4L2LoopbackDevice::startStream(std::uint32_t deviceId, std::uint32_t streamId)
{
    if (!isOutputStreamOf(deviceId, streamId))
        return DeviceStatus{EINVAL, "not the writing stream of the device"};
    // The new descriptor stays local until every check has passed, so a failed start leaves the
    // Writer as it was.
    const std::string path = nodePath(deviceId);
    const int fd = access.open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errnoStatus(errno, "open " + path);
    // The node may have changed since it was listed: check again on the very file we write to.
    const auto caps = access.queryCaps(fd);
    if (!caps || !isVirtualCameraNode(caps->card, caps->driver)) {
        close(fd);
        return DeviceStatus{ENODEV, path + " is not the studio's virtual camera"};
    }
    int width, height;
    {
        std::lock_guard guard(writer->lock);
        width = writer->wantedWidth;
        height = writer->wantedHeight;
    }
    // setOutputFormat also returns nothing when the driver picks another size, though no call
    // failed. With errno cleared first, that case is reported as EINVAL and not as a leftover
    // code.
    errno = 0;
    const auto format = access.setOutputFormat(fd, width, height);
    if (!format) {
        const int code = errno != 0 ? errno : EINVAL;
        close(fd);
        return errnoStatus(code, "VIDIOC_S_FMT " + path);
    }
    std::lock_guard guard(writer->lock);
    writer->closeNode();
    writer->fd = fd;
    writer->streamId = streamId;
    writer->format = format;
    return {};
}

DeviceStatus V4L2LoopbackDevice::stopStream(std::uint32_t, std::uint32_t streamId)
{
    std::lock_guard guard(writer->lock);
    // A late stop for a stream that has since been replaced does not close the newer one, and
    // still counts as success.
    if (writer->streamId == streamId)
        writer->closeNode();
    return {};
}

std::optional<VideoFormat> V4L2LoopbackDevice::setFormat(std::uint32_t streamId, int width, int height)
{
    std::lock_guard guard(writer->lock);
    if (writer->fd < 0 || writer->streamId != streamId || width <= 0 || height <= 0)
        return std::nullopt;
    if (writer->format && writer->format->width == width && writer->format->height == height)
        return writer->format;
    auto format = access.setOutputFormat(writer->fd, width, height);
    // The wanted size changes only once the driver has taken it, so a refused size is not tried
    // again at the next start.
    if (format) {
        writer->format = format;
        writer->wantedWidth = width;
        writer->wantedHeight = height;
    }
    return format;
}

// Accepts kJust for even ids from 2 up, the form of each device's first stream id, and ignores the
// text: nothing is stored, and textProperty keeps giving its fixed reply.
bool V4L2LoopbackDevice::setTextProperty(std::uint32_t objectId, FourCharCode selector, const std::string &)
{
    return selector == kJust && objectId >= 2 && objectId % 2 == 0;
}

std::optional<std::string> V4L2LoopbackDevice::textProperty(std::uint32_t objectId, FourCharCode selector)
{
    if (selector != kJust || objectId < 2 || objectId % 2 != 0)
        return std::nullopt;
    return std::string(kReadyReply);
}

// Only kScnt on a non-zero object has a size, 4 bytes; numberProperty answers 0 whatever is asked.
std::optional<std::uint32_t> V4L2LoopbackDevice::propertyDataSize(std::uint32_t objectId, FourCharCode selector)
{
    if (selector != kScnt || objectId == 0)
        return std::nullopt;
    return sizeof(std::uint32_t);
}

std::int64_t V4L2LoopbackDevice::numberProperty(std::uint32_t, FourCharCode, std::uint32_t)
{
    return 0;
}

} // namespace pravelo::platform
