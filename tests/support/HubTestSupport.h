#pragma once
// Pictures for the hub tests: YUV 4:2:0 frames made by ffmpeg (raw files read into frames), and
// frames written back as raw files for ffmpeg to compare.

#include "devices/QVConnectedService.h"
#include "media/ffmpeg/AVPtr.h"
#include "support/PeerProcess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
}

namespace pravelo::test {

inline std::string readAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Runs ffmpeg with these arguments after "-v error -y"; a failure fails the test.
inline void ffmpeg(std::vector<std::string> args)
{
    args.insert(args.begin(), {"ffmpeg", "-v", "error", "-y"});
    const auto run = pravelo::test::runWithInput(args, "/dev/null");
    ASSERT_EQ(run.exitCode, 0) << run.output;
}

// A width x height YUV420P frame holding the raw picture in `path`; null when its size is wrong.
inline pravelo::media::AVFramePtr rawI420Frame(const std::string &path, int width, int height)
{
    const std::string bytes = readAll(path);
    if (bytes.size() != static_cast<size_t>(av_image_get_buffer_size(AV_PIX_FMT_YUV420P, width, height, 1)))
        return nullptr;
    pravelo::media::AVFramePtr frame(av_frame_alloc());
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return nullptr;
    uint8_t *planes[4] = {};
    int strides[4] = {};
    av_image_fill_arrays(planes, strides, reinterpret_cast<const uint8_t *>(bytes.data()), AV_PIX_FMT_YUV420P, width,
                         height, 1);
    av_image_copy(frame->data, frame->linesize, const_cast<const uint8_t **>(planes), strides, AV_PIX_FMT_YUV420P,
                  width, height);
    return frame;
}

// The frame's picture as tightly packed planes.
inline std::string packed(const AVFrame *frame)
{
    std::string bytes(static_cast<size_t>(av_image_get_buffer_size(AVPixelFormat(frame->format), frame->width,
                                                                   frame->height, 1)),
                      '\0');
    av_image_copy_to_buffer(reinterpret_cast<uint8_t *>(bytes.data()), static_cast<int>(bytes.size()), frame->data,
                            frame->linesize, AVPixelFormat(frame->format), frame->width, frame->height, 1);
    return bytes;
}

// Peak signal-to-noise ratio in dB of two equally long byte strings (infinite when equal).
inline double psnr(const std::string &a, const std::string &b)
{
    if (a.size() != b.size() || a.empty())
        return 0.0;
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const double d = double(uint8_t(a[i])) - double(uint8_t(b[i]));
        sum += d * d;
    }
    const double mse = sum / double(a.size());
    return mse == 0 ? 1e9 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// The cameras as the hub reads them; the test changes them as the connected-device service would.
class Cameras {
public:
    // connectType: 1 network cameras, 2 a USB camera (0 when none is connected).
    void set(std::vector<pravelo::devices::EntityPtr> connected, pravelo::devices::EntityPtr current, unsigned connectType = 2)
    {
        auto made = std::make_shared<pravelo::devices::QVConnectedSnapshot>();
        made->connectedDevices = std::move(connected);
        made->currentDevice = std::move(current);
        made->selectedIndex = made->currentDevice ? 0 : -1;
        made->connectType = made->connectedDevices.empty() ? 0 : connectType;
        std::lock_guard lock(mutex_);
        snapshot_ = std::move(made);
    }
    std::shared_ptr<const pravelo::devices::QVConnectedSnapshot> get() const
    {
        std::lock_guard lock(mutex_);
        return snapshot_;
    }

private:
    mutable std::mutex mutex_;
    std::shared_ptr<const pravelo::devices::QVConnectedSnapshot> snapshot_ = std::make_shared<pravelo::devices::QVConnectedSnapshot>();
};

} // namespace pravelo::test
