// The whole road on the loopback backend where no loopback module can be loaded: the manager and
// sink stream write through V4L2LoopbackDevice into a named pipe standing in for /dev/videoN, and
// ffmpeg reads it as raw YU12 like a video app reading the camera.

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "output/virtualcamera/VirtualCameraManager.h"
#include "platform/V4L2LoopbackDevice.h"
#include "support/Wait.h"
#include "support/VirtualCameraTestSupport.h"

using namespace pravelo;
using namespace pravelo::output;

TEST(LoopbackPipe, AppReadsTheMirroredPictureTheStudioWrote)
{
    QTemporaryDir folder;
    const std::string node = folder.filePath(QStringLiteral("video0")).toStdString();
    ASSERT_EQ(mkfifo(node.c_str(), 0600), 0);
    const QString received = folder.filePath(QStringLiteral("received.yuv"));
    QProcess app;
    app.start(QStringLiteral("ffmpeg"), {"-v", "error", "-f", "rawvideo", "-pix_fmt", "yuv420p", "-s", "640x360", "-i",
                                         QString::fromStdString(node), "-frames:v", "1", "-f", "rawvideo", "-y", received});
    ASSERT_TRUE(app.waitForStarted());

    platform::V4L2NodeAccess access;
    access.open = [](const std::string &path, int flags) {
        const int fd = ::open(path.c_str(), flags);
        if (fd >= 0 && (flags & O_ACCMODE) == O_WRONLY)
            fcntl(fd, F_SETPIPE_SZ, 1 << 20); // room for one whole picture, as the driver has
        return fd;
    };
    access.queryCaps = [](int) {
        return std::optional<platform::V4L2NodeCaps>({"Tovan Virtual Camera", "v4l2 loopback", "pipe"});
    };
    access.setOutputFormat = [](int, int width, int height) {
        return std::optional<platform::VideoFormat>(
            {width, height, platform::kPixelFormatYU12, platform::yu12PictureBytes(width, height)});
    };
    VirtualCameraManager manager(std::make_shared<platform::V4L2LoopbackDevice>(folder.path().toStdString(), access));
    manager.setUseHMirror(true);
    // The pipe takes a writer only once its reader has opened it.
    ASSERT_TRUE(test::waitUntil([&] { return manager.startCameraExtension(); }));

    const test::BgraPicture picture(640, 360);
    manager.sendImageToVirtualCamera(picture.image()); // makes the buffer and the format
    manager.sendImageToVirtualCamera(picture.image());
    ASSERT_TRUE(app.waitForFinished(pravelo::test::kWaitLimitMs));
    EXPECT_EQ(app.exitCode(), 0) << app.readAllStandardError().toStdString();
    manager.stopCameraExtension();

    auto expected = VirtualCameraPixelBuffer::create(640, 360);
    ASSERT_TRUE(expected->draw(picture.image().mirroredLeftToRight()));
    QFile file(received);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    ASSERT_EQ(static_cast<std::size_t>(bytes.size()), expected->bytes().size());
    EXPECT_TRUE(std::equal(expected->bytes().begin(), expected->bytes().end(),
                           reinterpret_cast<const std::uint8_t *>(bytes.constData())));
}
