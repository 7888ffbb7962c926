#pragma once
// Shared by the material tests: a database of the test's own (keyed, seeded and read back with
// the sqlcipher tool), a receiver of composed pictures, and pictures moved between frames, raw
// YUV files and PNG files for ffmpeg and for looking at.

#include "media/picture/QVStreamVideoScale.h"
#include "output/material/MaterialService.h"
#include "platform/Log.h"
#include "storage/DatabaseManager.h"
#include "support/PeerProcess.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <unistd.h>

extern "C" {
#include <libavutil/imgutils.h>
}

namespace pravelo::test {

namespace fs = std::filesystem;

// A raw SQLCipher key, so opening needs no slow key derivation.
inline const std::string kTestKey = "x'8f14e45fceea167a5a36dedd4bea2543c4ca4238a0b923820dcc509a6f75849b'";

// A folder of the test's own under the temporary folder; removed with the object.
class ScratchDir {
public:
    explicit ScratchDir(const std::string &name)
        : path_(fs::temp_directory_path() / ("pravelo-material-" + std::to_string(::getpid()) + "-" + name))
    {
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~ScratchDir() { fs::remove_all(path_); }
    const fs::path &path() const { return path_; }

private:
    fs::path path_;
};

// The database file in a scratch folder, keyed for the code and for the sqlcipher tool.
class TestDatabase {
public:
    explicit TestDatabase(const std::string &name) : dir_(name)
    {
        manager_.configure(dir_.path().string(), []() -> std::optional<std::string> { return kTestKey; });
    }

    // What the code under test stores through.
    pravelo::storage::DatabaseManager &manager() { return manager_; }

    // The tool's output for script, run on the database with the key; the tool must succeed.
    std::string sql(const std::string &script)
    {
        const fs::path input = dir_.path() / "tool-input.sql";
        std::ofstream(input) << "PRAGMA key = \"" << kTestKey << "\";\nPRAGMA cipher_page_size = 4096;\n" << script;
        const auto run = pravelo::test::runWithInput(
            {"sqlcipher", (dir_.path() / pravelo::storage::DatabaseManager::kFileName).string()}, input.string());
        EXPECT_EQ(run.exitCode, 0) << run.output;
        // The key pragma answers "ok" on its own line.
        std::string out = run.output;
        if (out.rfind("ok\n", 0) == 0)
            out.erase(0, 3);
        return out;
    }

private:
    ScratchDir dir_;
    pravelo::storage::DatabaseManager manager_;
};

// Keeps the composed pictures the service hands out.
class FrameCollector : public pravelo::output::MaterialServiceDelegate {
public:
    void receivedVideoFrame(pravelo::output::MaterialService &, pravelo::media::FrameWithBufferPtr frame) override
    {
        std::lock_guard lock(mutex_);
        ++count_;
        last_ = std::move(frame);
    }
    int count() const
    {
        std::lock_guard lock(mutex_);
        return count_;
    }
    // A copy of the newest picture, or null.
    pravelo::media::FrameWithBufferPtr last() const
    {
        std::lock_guard lock(mutex_);
        return pravelo::media::FrameWithBufferPtr(last_ ? pravelo::media::copyAVFrame(last_.get()) : nullptr);
    }
    // Waits for the first picture composed after the call.
    pravelo::media::FrameWithBufferPtr next()
    {
        const int seen = count();
        if (!pravelo::test::waitUntil([&] { return count() > seen; }))
            return nullptr;
        return last();
    }

private:
    mutable std::mutex mutex_;
    int count_ = 0;
    pravelo::media::FrameWithBufferPtr last_;
};

inline pravelo::media::FrameWithBufferPtr allocI420(int width, int height)
{
    pravelo::media::FrameWithBufferPtr frame(av_frame_alloc());
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    if (av_image_alloc(frame->data, frame->linesize, width, height, AV_PIX_FMT_YUV420P, 1) < 0)
        return nullptr;
    return frame;
}

inline size_t i420Bytes(int width, int height) { return static_cast<size_t>(width) * height * 3 / 2; }

// A black 1280x720 picture (video-range YUV420P).
inline pravelo::media::FrameWithBufferPtr flatBlack()
{
    pravelo::media::FrameWithBufferPtr frame = allocI420(1280, 720);
    std::memset(frame->data[0], 16, 1280 * 720);
    std::memset(frame->data[1], 128, 1280 * 720 / 4);
    std::memset(frame->data[2], 128, 1280 * 720 / 4);
    return frame;
}

// A raw YUV420P file (as ffmpeg writes it) of width x height, as a frame; null when short.
inline pravelo::media::FrameWithBufferPtr readI420(const fs::path &path, int width, int height)
{
    auto frame = allocI420(width, height);
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char *>(frame->data[0]), static_cast<std::streamsize>(i420Bytes(width, height)));
    return in.gcount() == static_cast<std::streamsize>(i420Bytes(width, height)) ? std::move(frame) : nullptr;
}

inline void writeI420(const AVFrame *frame, const fs::path &path)
{
    std::ofstream out(path, std::ios::binary);
    for (int plane = 0; plane < 3; ++plane) {
        const int w = plane ? (frame->width + 1) / 2 : frame->width;
        const int h = plane ? (frame->height + 1) / 2 : frame->height;
        for (int y = 0; y < h; ++y)
            out.write(reinterpret_cast<const char *>(frame->data[plane] + y * frame->linesize[plane]), w);
    }
}

inline std::string sizeText(int width, int height) { return std::to_string(width) + "x" + std::to_string(height); }

// Saves a composed picture as PNG for review, through ffmpeg; true when the file is there.
inline bool savePng(const AVFrame *frame, const fs::path &png)
{
    const fs::path raw = png.string() + "." + std::to_string(::getpid()) + ".yuv"; // runs in parallel
    writeI420(frame, raw);
    pravelo::test::runOutput({"ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "yuv420p", "-s",
                              sizeText(frame->width, frame->height), "-i", raw.string(), "-frames:v", "1",
                              png.string()});
    fs::remove(raw);
    return fs::exists(png);
}

// Where composed pictures are kept for looking at after the run.
inline fs::path reviewDir()
{
    const fs::path dir = fs::temp_directory_path() / "pravelo-material-frames";
    fs::create_directories(dir);
    return dir;
}

// A file of that folder, by name.
inline QString reviewPath(const char *name)
{
    return QString::fromStdString((reviewDir() / name).string());
}

// The largest difference of any sample between a frame and a raw YUV420P picture of its size.
inline int largestDifference(const AVFrame *frame, const std::vector<uint8_t> &raw)
{
    int worst = 0;
    size_t offset = 0;
    for (int plane = 0; plane < 3; ++plane) {
        const int w = plane ? frame->width / 2 : frame->width;
        const int h = plane ? frame->height / 2 : frame->height;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                worst = std::max(worst, std::abs(int(frame->data[plane][y * frame->linesize[plane] + x]) -
                                                 int(raw[offset + static_cast<size_t>(y) * w + x])));
        offset += static_cast<size_t>(w) * h;
    }
    return worst;
}

inline std::vector<uint8_t> readBytes(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline std::string studioLogText()
{
    pravelo::log::flush();
    std::ifstream in(qEnvironmentVariable("PRAVELO_HOME").toStdString() + "/Logs/Pravelo.log");
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace pravelo::test

#include "devices/QVDeviceEntity.h"
#include "devices/StudioSettings.h"
#include "platform/UserDefaults.h"
#include "support/LavfiCaptureSource.h"

#include <QTemporaryDir>

namespace pravelo::test {

// A USB camera entity whose picture comes from one of FFmpeg's generated sources; it captures
// once start() is called (there is no HID device to wait for).
class TestCamera {
public:
    explicit TestCamera(std::string videoSource)
        : store_(settingsDir_.path() + "/settings.ini"),
          settings_(store_, R"({"realtime": {}, "record": {}})"),
          source_(std::move(videoSource))
    {
        settings_.setVideoWidth(320);
        settings_.setVideoHeight(240);
        pravelo::devices::QVDeviceEntity::Environment env;
        env.settings = &settings_;
        env.usbSource = [this](const pravelo::devices::QVHidDevice *, const QString &) {
            return std::optional(lavfi(source_, "sine=frequency=1000:sample_rate=44100"));
        };
        entity_ = std::make_unique<pravelo::devices::QVDeviceEntity>(
            pravelo::devices::QVDeviceEntityModel{"Desk Camera", {}, nullptr}, pravelo::devices::QVDeviceEntity::Usb,
            env);
    }
    void start() { entity_->capture(entity_->deviceName()); }
    pravelo::devices::QVDeviceEntity *entity() const { return entity_.get(); }

private:
    QTemporaryDir settingsDir_;
    pravelo::platform::UserDefaults store_;
    pravelo::devices::StudioSettings settings_;
    std::string source_;
    std::unique_ptr<pravelo::devices::QVDeviceEntity> entity_;
};

} // namespace pravelo::test
