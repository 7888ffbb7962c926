// The loopback backend against what this machine has: a folder of stray files named like video
// nodes (always), and the kernel's loopback device (only where the module is loaded with the
// studio's camera; elsewhere the test says why it skips).

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/V4L2LoopbackDevice.h"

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
    ASSERT_TRUE(ffmpeg.waitForFinished(30'000));
    EXPECT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();
    EXPECT_TRUE(QFile::exists(png));
    device.stopStream(camera->id, output);
}
