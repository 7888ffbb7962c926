/*
 * Drives the manager with a recording device in place of a real camera and checks which frames
 * reach it, and in what form. Frames pass only between start and stop; pictures may be mirrored on
 * the way, while pixel buffers go through as they are. The device's script decides whether a
 * camera is found, which in turn decides whether an install is launched. The last test compares
 * the recorded bytes with ffmpeg's own conversion, so it needs the ffmpeg program on the path.
 */
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <optional>

#include <gtest/gtest.h>

#include "output/virtualcamera/VirtualCameraManager.h"
#include "support/Wait.h"
#include "support/TestPaths.h"
#include "support/VirtualCameraTestSupport.h"

using namespace pravelo;
using namespace pravelo::output;
using platform::FileVirtualCameraScript;
using test::BgraPicture;
using test::RecordingDevice;

namespace {

// For results that come through Qt events: the condition is looked at again after each turn of
// event processing.
bool processEventsUntil(const std::function<bool()> &done)
{
    return test::waitUntil([&] {
        QCoreApplication::processEvents();
        return done();
    });
}

// Converts raw pictures with ffmpeg; true when it succeeded.
bool ffmpeg(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("ffmpeg"), QStringList{"-v", "error", "-y"} + arguments);
    // The order matters: waitForFinished is false when ffmpeg could not be started or took too
    // long, and the exit code means something only after a normal exit.
    return process.waitForFinished(pravelo::test::kWaitLimitMs) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// A file that cannot be opened gives an empty array, which the size checks in the callers then
// catch.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(VirtualCameraManager, SendsNothingBeforeStartOrAfterStop)
{
    RecordingDevice recording;
    VirtualCameraManager manager(recording.device);
    const BgraPicture picture(1280, 720);
    auto buffer = VirtualCameraPixelBuffer::create(1280, 720);
    // Both forms are tried, and more than once, so that a send which only takes effect from the
    // second call on would show up too.
    for (int i = 0; i < 3; ++i) {
        manager.sendImageToVirtualCamera(picture.image());
        manager.sendPixelBufferToVirtualCamera(&*buffer);
    }
    EXPECT_EQ(recording.device->counts().justWrites, 0) << "nothing reaches the sink stream";

    ASSERT_TRUE(manager.startCameraExtension());
    manager.sendImageToVirtualCamera(picture.image());
    manager.sendImageToVirtualCamera(picture.image());
    // Two sends after a start give one frame. The other tests count on this as well and send their
    // picture twice to get it recorded once.
    EXPECT_EQ(recording.device->counts().enqueued, 1);

    manager.stopCameraExtension();
    // The second stop must do nothing: the device's count of stops is still 1 at the end.
    manager.stopCameraExtension();
    // Taken after the stop as the mark to compare with, because the count may have grown while the
    // camera was running.
    const int asked = recording.device->counts().justWrites;
    manager.sendImageToVirtualCamera(picture.image());
    manager.sendPixelBufferToVirtualCamera(&*buffer);
    EXPECT_EQ(recording.device->counts().justWrites, asked);
    EXPECT_EQ(recording.device->counts().enqueued, 1);
    EXPECT_EQ(recording.device->counts().stops, 1);
}

TEST(VirtualCameraManager, MirrorsOnlyThePictureForm)
{
    const BgraPicture picture(64, 32);
    auto plain = VirtualCameraPixelBuffer::create(64, 32);
    auto mirrored = VirtualCameraPixelBuffer::create(64, 32);
    // The expected bytes come from the same drawing code that fills a pixel buffer, so the
    // comparison below can be exact.
    ASSERT_TRUE(plain->draw(picture.image()));
    ASSERT_TRUE(mirrored->draw(picture.image().mirroredLeftToRight()));
    // Guards the test itself: with a picture that is its own mirror image, the checks below would
    // pass without any mirroring.
    ASSERT_NE(plain->bytes(), mirrored->bytes());

    for (const bool mirror : {false, true}) {
        RecordingDevice recording;
        VirtualCameraManager manager(recording.device);
        manager.setUseHMirror(mirror);
        ASSERT_TRUE(manager.startCameraExtension());
        manager.sendImageToVirtualCamera(picture.image());
        manager.sendImageToVirtualCamera(picture.image());
        manager.sendPixelBufferToVirtualCamera(&*plain);
        const auto records = recording.records();
        // Three sends, two frames: the picture first, then the pixel buffer.
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[0].bytes, mirror ? mirrored->bytes() : plain->bytes()) << mirror;
        EXPECT_EQ(records[1].bytes, plain->bytes()) << "a pixel buffer is never mirrored";
    }
}

TEST(VirtualCameraManager, InstalledCheckSearchesEveryTime)
{
    RecordingDevice recording;
    // The manager is built while no camera exists, so an answer remembered from then would fail
    // the second check.
    recording.change([](FileVirtualCameraScript &script) { script.devices.clear(); });
    VirtualCameraManager manager(recording.device);
    EXPECT_FALSE(manager.isInstalled());
    recording.change([](FileVirtualCameraScript &script) { script.devices = {platform::scriptedVirtualCamera()}; });
    EXPECT_TRUE(manager.isInstalled());
    // Atomic because the callback may run on another thread. The wait below processes no Qt
    // events, so the answer must arrive without this thread's event loop.
    std::atomic<int> answers{0};
    std::atomic<bool> answer{false};
    manager.checkIsInstalled([&](bool installed) {
        // Stored before the counter goes up, so whoever sees the count of 1 also sees the answer.
        answer = installed;
        ++answers;
    });
    ASSERT_TRUE(test::waitUntil([&] { return answers.load() == 1; }));
    EXPECT_TRUE(answer.load());
}

TEST(VirtualCameraManager, InstallIfMissing)
{
    struct Case {
        const char *name;
        bool present;
        int exitCode;
        bool launched;
        std::optional<int> error;
    };
    // The first row's exit code 0 would count as success if the launcher ran, so only the launched
    // column shows that nothing was submitted.
    const Case cases[] = {
        {"camera present: nothing is submitted", true, 0, false, std::nullopt},
        {"install fails: its error is handed on", false, 1, true, ExtensionError::ModuleFailed},
        {"install cancelled: its error is handed on", false, 126, true, ExtensionError::Cancelled},
    };
    for (const Case &c : cases) {
        QTemporaryDir folder;
        RecordingDevice recording;
        if (!c.present)
            recording.change([](FileVirtualCameraScript &script) { script.devices.clear(); });
        VirtualCameraManager manager(recording.device, test::standInLauncher(folder, c.exitCode, QString::fromStdString(test::virtualCameraHelper())));
        int done = 0;
        std::optional<int> error;
        manager.installExtensionIfNotInstalled([&](const std::optional<ExtensionError> &outcome) {
            ++done;
            if (outcome)
                error = outcome->code;
        });
        ASSERT_TRUE(processEventsUntil([&] { return done > 0; })) << c.name;
        // Gives a second completion the chance to arrive before done is compared with 1.
        QCoreApplication::processEvents();
        EXPECT_EQ(done, 1) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
        // The launcher leaves this file in the folder when it runs.
        EXPECT_EQ(QFile::exists(folder.filePath(QStringLiteral("launched"))), c.launched) << c.name;
        // No row installs a camera successfully, so the answer is the same as before the request.
        EXPECT_EQ(manager.isInstalled(), c.present) << c.name;
    }
}

// A 1280 x 720 testsrc2 picture sent mirrored comes out of the camera as ffmpeg's own hflip and
// 4:2:0 conversion of the same picture. The planes are compared as bytes: a round trip through
// PNG (RGB) would add ffmpeg's own rounding on both sides. The chroma planes are compared with
// ffmpeg's area (2 x 2 box) reduction, the one the studio makes; luma does not depend on it.
TEST(VirtualCameraManager, MirroredPictureMatchesFfmpeg)
{
    QTemporaryDir folder;
    const QString source = folder.filePath(QStringLiteral("in.bgra"));
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=1", "-frames:v", "1", "-f", "rawvideo",
                        "-pix_fmt", "bgra", source}));
    const QByteArray bgra = readAll(source);
    // 3,686,400 bytes. This must hold before the image below is laid over the array, or rows would
    // be read past its end.
    ASSERT_EQ(bgra.size(), 1280 * 720 * 4);

    RecordingDevice recording;
    VirtualCameraManager manager(recording.device);
    manager.setUseHMirror(true);
    ASSERT_TRUE(manager.startCameraExtension());
    // Points into bgra, so that array must stay alive and unchanged while the image is in use. The
    // last value is the length of a row in bytes, 5120.
    const VirtualCameraImage image{reinterpret_cast<const std::uint8_t *>(bgra.constData()), 1280, 720, 1280 * 4};
    manager.sendImageToVirtualCamera(image);
    manager.sendImageToVirtualCamera(image);
    const auto records = recording.records();
    ASSERT_EQ(records.size(), 1u);
    ASSERT_EQ(records[0].pixelFormat, platform::kPixelFormatYU12);
    const QByteArray sent(reinterpret_cast<const char *>(records[0].bytes.data()),
                          static_cast<qsizetype>(records[0].bytes.size()));

    const QString box = folder.filePath(QStringLiteral("box.yuv"));
    const QString plain = folder.filePath(QStringLiteral("plain.yuv"));
    // Raw video has no header, so the pixel format and size must be given, and they must stand
    // before -i to apply to the input.
    const QStringList input{"-f", "rawvideo", "-pix_fmt", "bgra", "-s", "1280x720", "-i", source};
    ASSERT_TRUE(ffmpeg(input + QStringList{"-vf", "hflip,scale=flags=area,format=yuv420p", "-f", "rawvideo", box}));
    ASSERT_TRUE(ffmpeg(input + QStringList{"-vf", "hflip,format=yuv420p", "-f", "rawvideo", plain}));

    // from and to bound the bytes compared, with to excluded.
    struct Comparison {
        const char *name;
        QByteArray expected;
        qsizetype from;
        qsizetype to;
    };
    // 921,600 bytes of luma. The two chroma planes add a quarter of that each, which makes
    // 1,382,400 bytes for the whole picture.
    constexpr qsizetype luma = 1280 * 720;
    const Comparison comparisons[] = {
        {"luma, plain", readAll(plain), 0, luma},
        {"all planes, area", readAll(box), 0, luma * 3 / 2},
    };
    ASSERT_EQ(sent.size(), luma * 3 / 2);
    for (const Comparison &c : comparisons) {
        ASSERT_EQ(c.expected.size(), sent.size()) << c.name;
        int largest = 0;
        // The casts matter where char is signed: 127 and 128 differ by 1, but as signed values
        // they would be 127 and -128, a difference of 255.
        for (qsizetype i = c.from; i < c.to; ++i)
            largest = std::max(largest, std::abs(static_cast<unsigned char>(sent[i]) - static_cast<unsigned char>(c.expected[i])));
        // Two steps out of 255 are allowed for the different rounding of the two converters.
        EXPECT_LE(largest, 2) << c.name;
    }
}
