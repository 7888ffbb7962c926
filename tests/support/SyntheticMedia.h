#pragma once
// Generated pictures and sound for encoder tests and helpers, and a feeder that hands them over at
// the real rate (pictures at the frame rate, 44100 Hz stereo sound in matching slices).

#include "media/ffmpeg/AVPtr.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
}

using namespace pravelo::media;

namespace pravelo::test {

// A YUV420P picture that changes with index: a moving luma ramp and a colour that drifts, or
// with noise set, luma noise that no encoder can squeeze (a high bit rate).
inline pravelo::media::AVFramePtr picture(int width, int height, int64_t index, bool noise = false)
{
    pravelo::media::AVFramePtr frame = pravelo::media::makeFrame();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return nullptr;
    for (int y = 0; y < height; ++y) {
        uint8_t *row = frame->data[0] + static_cast<ptrdiff_t>(y) * frame->linesize[0];
        for (int x = 0; x < width; ++x)
            row[x] = static_cast<uint8_t>(16 + ((x + y + index * 4) % 220));
    }
    if (noise) {
        uint32_t state = static_cast<uint32_t>(index * 2654435761u + 1);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                state ^= state << 13;
                state ^= state >> 17;
                state ^= state << 5;
                frame->data[0][static_cast<ptrdiff_t>(y) * frame->linesize[0] + x] = static_cast<uint8_t>(state);
            }
    }
    for (int plane = 1; plane <= 2; ++plane)
        for (int y = 0; y < (height + 1) / 2; ++y)
            std::memset(frame->data[plane] + static_cast<ptrdiff_t>(y) * frame->linesize[plane],
                        static_cast<int>(64 + ((index * (plane == 1 ? 3 : 5)) % 128)), (width + 1) / 2);
    frame->pts = index;
    return frame;
}

// The picture's index as a row of 32 black (0) and white (1) blocks across the top 16 lines, lowest
// bit on the left; readIndexBlocks reads it back from a decoded grey picture, so a test can tell
// which pictures reached a file after encoding.
inline constexpr int kIndexBlocks = 32;
inline constexpr int kIndexRows = 16;

inline void stampIndexBlocks(AVFrame *frame, int64_t index)
{
    const int block = frame->width / kIndexBlocks;
    for (int y = 0; y < kIndexRows && y < frame->height; ++y) {
        uint8_t *row = frame->data[0] + static_cast<ptrdiff_t>(y) * frame->linesize[0];
        for (int b = 0; b < kIndexBlocks; ++b)
            std::memset(row + b * block, ((index >> b) & 1) ? 235 : 16, static_cast<size_t>(block));
    }
}

// `grey` is one 8-bit picture of `width` pixels a line, at least the top 16 lines.
inline int64_t readIndexBlocks(const uint8_t *grey, int width)
{
    const int block = width / kIndexBlocks;
    int64_t index = 0;
    for (int b = 0; b < kIndexBlocks; ++b)
        if (grey[static_cast<ptrdiff_t>(kIndexRows / 2) * width + b * block + block / 2] > 128)
            index |= int64_t(1) << b;
    return index;
}

// samples of a 440 Hz tone, 16-bit interleaved stereo at 44100 Hz, starting at sample start.
inline pravelo::media::AVFramePtr tone(int samples, int64_t start, int sampleRate = 44100)
{
    pravelo::media::AVFramePtr frame = pravelo::media::makeFrame();
    frame->format = AV_SAMPLE_FMT_S16;
    frame->sample_rate = sampleRate;
    frame->nb_samples = samples;
    av_channel_layout_default(&frame->ch_layout, 2);
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return nullptr;
    auto *out = reinterpret_cast<int16_t *>(frame->data[0]);
    for (int i = 0; i < samples; ++i) {
        const auto v = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440.0 * double(start + i) / sampleRate));
        out[2 * i] = v;
        out[2 * i + 1] = v;
    }
    return frame;
}

// Calls onPicture and onSound on its own thread at the real rate until stopped or count pictures
// were handed over (0 = no limit). The callables borrow the frames.
class RealTimeFeeder {
public:
    using PictureSink = std::function<void(const AVFrame *)>;
    using SoundSink = std::function<void(const AVFrame *)>;

    RealTimeFeeder(int width, int height, int fps, PictureSink onPicture, SoundSink onSound, int64_t count = 0,
                   bool noise = false)
        : width_(width), height_(height), fps_(fps), onPicture_(std::move(onPicture)), onSound_(std::move(onSound)),
          count_(count), noise_(noise)
    {
    }
    ~RealTimeFeeder() { stop(); }

    void start()
    {
        running_ = true;
        thread_ = std::thread([this] { run(); });
    }
    void stop()
    {
        running_ = false;
        if (thread_.joinable())
            thread_.join();
    }
    // Every picture carries its index in blocks (stampIndexBlocks).
    void stampIndex(bool on) { stampIndex_ = on; }
    // Before start: hands over `count` pictures made before the first, in turn, instead of making
    // one per slot, so that a build whose sanitizer makes a picture slower than its slot still feeds
    // at the real rate (the index stamp then repeats with them).
    void cyclePictures(int count) { cycle_ = count; }
    int64_t picturesFed() const { return fed_.load(); }
    bool finished() const { return finished_.load(); }

private:
    void run()
    {
        std::vector<pravelo::media::AVFramePtr> made;
        for (int i = 0; i < cycle_; ++i)
            if (auto frame = picture(width_, height_, i, noise_)) {
                if (stampIndex_)
                    stampIndexBlocks(frame.get(), i);
                made.push_back(std::move(frame));
            }
        const auto begin = std::chrono::steady_clock::now();
        int64_t samplesFed = 0;
        for (int64_t i = 0; running_.load() && (count_ == 0 || i < count_); ++i) {
            std::this_thread::sleep_until(begin + std::chrono::microseconds(i * 1'000'000 / fps_));
            if (onPicture_ && !made.empty())
                onPicture_(made[static_cast<size_t>(i) % made.size()].get());
            else if (onPicture_)
                if (auto frame = picture(width_, height_, i, noise_)) {
                    if (stampIndex_)
                        stampIndexBlocks(frame.get(), i);
                    onPicture_(frame.get());
                }
            const int64_t due = (i + 1) * 44100 / fps_;
            if (onSound_)
                if (auto sound = tone(static_cast<int>(due - samplesFed), samplesFed))
                    onSound_(sound.get());
            samplesFed = due;
            fed_ = i + 1;
        }
        finished_ = true;
    }

    const int width_, height_, fps_;
    PictureSink onPicture_;
    SoundSink onSound_;
    const int64_t count_;
    const bool noise_;
    bool stampIndex_ = false; // set before start
    int cycle_ = 0;           // set before start
    std::atomic<bool> running_{false};
    std::atomic<bool> finished_{false};
    std::atomic<int64_t> fed_{0};
    std::thread thread_;
};

} // namespace pravelo::test
