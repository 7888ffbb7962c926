// The loopback backend against what this machine has: a folder of stray files named like video
// nodes (always), and the kernel's loopback device (only where the module is loaded with the
// studio's camera; elsewhere the test says why it skips).

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/V4L2LoopbackDevice.h"
#include "support/Wait.h"

using namespace pravelo::platform;

TEST(V4L2LoopbackDevice, StrayFilesNamedLikeNodesAreNeverDevices)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string root = folder.path().toStdString();
    ASSERT_EQ(mkfifo((root + "/video0").c_str(), 0600), 0); // a pipe: opening it must not hang
    QFile regular(folder.filePath(QStringLiteral("video1")));
    ASSERT_TRUE(regular.open(QIODevice::WriteOnly));
    regular.write("not a camera");
    regular.close();
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("video2")));
    QFile(folder.filePath(QStringLiteral("videoX"))).open(QIODevice::WriteOnly);

    V4L2LoopbackDevice device(root);
    const DeviceList list = device.devices();
    EXPECT_EQ(list.failure, ListFailure::None);
    EXPECT_TRUE(list.devices.empty());

    // Nothing named like a node is opened for writing unless it is the studio's camera.
    EXPECT_EQ(device.streams(1).failure, ListFailure::Size);
    EXPECT_FALSE(device.startStream(1, 3).ok());
    EXPECT_FALSE(device.startStream(2, 5).ok());
    EXPECT_FALSE(device.startStream(1, 2).ok()); // the reading stream is never written
    const QueueCopy copy = device.copyBufferQueue(3, {});
    ASSERT_TRUE(copy.status.ok());
    const std::uint8_t byte = 0;
    EXPECT_FALSE(copy.queue->enqueue(VideoFormat{1, 1, kPixelFormatYU12, 3}, &byte, 1, 0).ok());
    EXPECT_EQ(copy.queue->fullness(), 0.0);
}

TEST(V4L2LoopbackDevice, MissingFolderFailsTheListing)
{
    V4L2LoopbackDevice device("/nonexistent/pravelo-devices");
    EXPECT_EQ(device.devices().failure, ListFailure::Size);
}

TEST(V4L2LoopbackDevice, NoHandshakeIsNeeded)
{
    V4L2LoopbackDevice device("/nonexistent");
    const FourCharCode just = fourCharCode("just");
    EXPECT_TRUE(device.setTextProperty(2, just, "random"));
    EXPECT_EQ(device.textProperty(2, just), std::optional<std::string>("sc=1"));
    EXPECT_FALSE(device.textProperty(3, just)); // only the reading stream has it
    EXPECT_EQ(device.propertyDataSize(1, fourCharCode("scnt")), std::optional<std::uint32_t>(4));
    EXPECT_EQ(device.numberProperty(1, fourCharCode("scnt"), 4), 0);
}

// Writes one picture into the real loopback node and reads it back as an app would.
TEST(V4L2LoopbackDevice, RealNodeShowsThePicture)
{
    V4L2LoopbackDevice device;
    std::optional<VirtualCameraDeviceInfo> camera;
    for (const auto &info : device.devices().devices)
        if (isVirtualCameraNode(info.card, info.driver))
            camera = info;
    if (!camera)
        GTEST_SKIP() << "no /dev/video* node with card \"Tovan Virtual Camera\" and driver \"v4l2 loopback\": "
                        "the v4l2loopback module is not loaded here (it needs a kernel with modules)";
    const std::uint32_t output = 2 * camera->id + 1;
    ASSERT_TRUE(device.startStream(camera->id, output).ok());
    const VideoFormat format{V4L2LoopbackDevice::kDefaultWidth, V4L2LoopbackDevice::kDefaultHeight, kPixelFormatYU12,
                             yu12PictureBytes(1280, 720)};
    std::vector<std::uint8_t> picture(format.sizeImage, 128);
    std::fill(picture.begin(), picture.begin() + 1280 * 720, 200); // light grey
    auto queue = device.copyBufferQueue(output, {}).queue;
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(queue->enqueue(format, picture.data(), picture.size(), 0).ok());

    QTemporaryDir folder;
    const QString png = folder.filePath(QStringLiteral("out.png"));
    const QString node = QStringLiteral("/dev/video%1").arg(camera->id - 1);
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {"-v", "error", "-f", "v4l2", "-i", node, "-frames:v", "1", "-y", png});
    ASSERT_TRUE(ffmpeg.waitForFinished(pravelo::test::kWaitLimitMs));
    EXPECT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();
    EXPECT_TRUE(QFile::exists(png));
    device.stopStream(camera->id, output);
}

namespace {

// The loopback backend's own code over a pipe: "video0" in a folder of the test opens as the
// pipe's writing end, the pipe answers VIDIOC_QUERYCAP with the card and driver the test chose,
// and every output format is taken except the refused ones. The test reads what was written.
struct PipeNode {
    PipeNode()
    {
        EXPECT_EQ(pipe2(ends, O_NONBLOCK | O_CLOEXEC), 0);
        QFile(folder.filePath(QStringLiteral("video0"))).open(QIODevice::WriteOnly);
    }
    ~PipeNode()
    {
        close(ends[0]);
        close(ends[1]);
    }
    V4L2NodeAccess access()
    {
        V4L2NodeAccess access;
        access.open = [this](const std::string &path, int flags) {
            if (path != folder.filePath(QStringLiteral("video0")).toStdString()) {
                errno = ENOENT;
                return -1;
            }
            if ((flags & O_ACCMODE) == O_WRONLY)
                ++openedForWriting;
            return fcntl(ends[1], F_DUPFD_CLOEXEC, 0);
        };
        access.queryCaps = [this](int) { return caps; };
        access.setOutputFormat = [this](int, int width, int height) -> std::optional<VideoFormat> {
            formats.emplace_back(width, height);
            if (width == refusedWidth) {
                errno = EBUSY;
                return std::nullopt;
            }
            return VideoFormat{width, height, kPixelFormatYU12, yu12PictureBytes(width, height)};
        };
        return access;
    }
    // Everything waiting in the pipe.
    std::vector<std::uint8_t> drain() const
    {
        std::vector<std::uint8_t> bytes;
        std::uint8_t chunk[65536];
        for (ssize_t n; (n = read(ends[0], chunk, sizeof chunk)) > 0;)
            bytes.insert(bytes.end(), chunk, chunk + n);
        return bytes;
    }

    QTemporaryDir folder;
    int ends[2] = {-1, -1};
    V4L2NodeCaps caps{"Tovan Virtual Camera", "v4l2 loopback", "platform:v4l2loopback-000"};
    int openedForWriting = 0;
    int refusedWidth = -1;
    std::vector<std::pair<int, int>> formats;
};

} // namespace

TEST(V4L2LoopbackDevice, WritesWholePicturesAndReadsFullWhenTheNodeRefusesOne)
{
    PipeNode node;
    V4L2LoopbackDevice device(node.folder.path().toStdString(), node.access());
    const DeviceList list = device.devices();
    ASSERT_EQ(list.devices.size(), 1u);
    EXPECT_EQ(list.devices[0].id, 1u);
    EXPECT_EQ(list.devices[0].uniqueId, "platform:v4l2loopback-000");
    EXPECT_EQ(device.streams(1).streams, (std::vector<std::uint32_t>{2, 3}));

    ASSERT_TRUE(device.startStream(1, 3).ok());
    EXPECT_EQ(node.formats, (std::vector<std::pair<int, int>>{{1280, 720}}));
    const auto format = device.setFormat(3, 64, 48);
    ASSERT_TRUE(format);
    EXPECT_EQ(format->sizeImage, 64u * 48u * 3u / 2u);
    node.refusedWidth = 32;
    EXPECT_FALSE(device.setFormat(3, 32, 16));

    auto queue = device.copyBufferQueue(3, {}).queue;
    std::vector<std::uint8_t> picture(format->sizeImage);
    for (std::size_t i = 0; i < picture.size(); ++i)
        picture[i] = static_cast<std::uint8_t>(i * 7);
    ASSERT_TRUE(queue->enqueue(*format, picture.data(), picture.size(), 0).ok());
    EXPECT_EQ(node.drain(), picture) << "one write, the picture's bytes unchanged";
    const VideoFormat other{32, 16, kPixelFormatYU12, yu12PictureBytes(32, 16)};
    EXPECT_FALSE(queue->enqueue(other, picture.data(), other.sizeImage, 0).ok()) << "not the node's format";

    // Nobody reads: the pipe fills, a write is refused, and the queue reads full until one passes.
    int written = 0;
    while (queue->enqueue(*format, picture.data(), picture.size(), 0).ok() && written < 1000)
        ++written;
    EXPECT_LT(written, 1000);
    if (queue->fullness() < 1.0) { // the last write was cut short: the next one is refused whole
        EXPECT_FALSE(queue->enqueue(*format, picture.data(), picture.size(), 0).ok());
    }
    EXPECT_EQ(queue->fullness(), 1.0);
    node.drain();
    EXPECT_TRUE(queue->enqueue(*format, picture.data(), picture.size(), 0).ok());
    EXPECT_EQ(queue->fullness(), 0.0);

    device.stopStream(1, 3);
    EXPECT_FALSE(queue->enqueue(*format, picture.data(), picture.size(), 0).ok()) << "stopped: the node is closed";

    // Started again (as after a full queue), the node takes the size the sink stream still writes.
    ASSERT_TRUE(device.startStream(1, 3).ok());
    EXPECT_EQ(node.formats.back(), std::make_pair(64, 48));
    EXPECT_TRUE(queue->enqueue(*format, picture.data(), picture.size(), 0).ok());
}

TEST(V4L2LoopbackDevice, NodeThatIsNotOursIsNeverOpenedForPictures)
{
    for (const V4L2NodeCaps &caps : {V4L2NodeCaps{"Tovan Virtual Camera", "uvcvideo", "usb-1"},
                                     V4L2NodeCaps{"Dummy video device", "v4l2 loopback", "platform:v4l2loopback-000"}}) {
        PipeNode node;
        node.caps = caps;
        V4L2LoopbackDevice device(node.folder.path().toStdString(), node.access());
        const DeviceStatus status = device.startStream(1, 3);
        EXPECT_EQ(status.code, ENODEV) << caps.driver;
        EXPECT_TRUE(node.formats.empty()) << "no format is set on a node that is not ours";
        EXPECT_TRUE(node.drain().empty());
    }
}
