/*
 * Translates format numbers by table position. The forward direction indexes a table and the
 * inverse scans the same table, so one edit changes both directions. The name look-ups and the
 * plane size rely on libavutil and do not touch the tables.
 */
#include "media/ffmpeg/FormatTables.h"

#include "media/ffmpeg/AudioChannels.h"

#include <array>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libavutil/samplefmt.h>
}

namespace pravelo::media {

namespace {

// Index = renderer number, value = FFmpeg format.
constexpr std::array<int, 20> kPixelTable = {
    AV_PIX_FMT_NONE,    AV_PIX_FMT_YUV420P, AV_PIX_FMT_NV12,   AV_PIX_FMT_NV21,   AV_PIX_FMT_NV16,
    AV_PIX_FMT_UYVY422, AV_PIX_FMT_YUV444P10LE, AV_PIX_FMT_YUYV422, AV_PIX_FMT_RGB24, AV_PIX_FMT_0RGB,
    AV_PIX_FMT_RGB0,    AV_PIX_FMT_RGBA,    AV_PIX_FMT_ARGB,   AV_PIX_FMT_RGB555LE, AV_PIX_FMT_BGR0,
    AV_PIX_FMT_BGRA,    AV_PIX_FMT_ABGR,    AV_PIX_FMT_0BGR,   AV_PIX_FMT_BGR24,  AV_PIX_FMT_NONE,
};
// Used only for numbers outside the table; the "none" entries inside it are returned as they are.
constexpr int kPixelDefault = AV_PIX_FMT_YUV420P;

constexpr std::array<int, 6> kSampleTable = {
    AV_SAMPLE_FMT_NONE, AV_SAMPLE_FMT_S16, AV_SAMPLE_FMT_FLT, AV_SAMPLE_FMT_S16P, AV_SAMPLE_FMT_FLTP, AV_SAMPLE_FMT_NONE,
};
constexpr int kSampleDefault = AV_SAMPLE_FMT_S16;

// For the pixel table, index 0 is in range and gives -1, while 20 is out of range and gives the
// fallback.
template <std::size_t N>
int forward(const std::array<int, N> &table, int index, int fallback)
{
    if (index < 0 || index >= static_cast<int>(N))
        return fallback;
    return table[static_cast<std::size_t>(index)];
}

// The first renderer number that maps to the format, so -1 gives 0 rather than the
// trailing "none" entry; 0 for a format the table lacks.
template <std::size_t N>
int inverse(const std::array<int, N> &table, int format)
{
    // Going there and back need not return the same number: pixel number 25 becomes YUV420P
    // through the fallback, and YUV420P comes back as 1.
    for (std::size_t i = 0; i < N; ++i) {
        if (table[i] == format)
            return static_cast<int>(i);
    }
    return 0;
}

} // namespace

const char *avPixelFormatName(int format)
{
    const char *name = av_get_pix_fmt_name(static_cast<AVPixelFormat>(format));
    return name ? name : "none";
}

const char *avSampleFormatName(int format)
{
    const char *name = av_get_sample_fmt_name(static_cast<AVSampleFormat>(format));
    return name ? name : "none";
}

int MRPixelFormat2AV(int index) { return forward(kPixelTable, index, kPixelDefault); }
int AVPixelFormat2MR(int format) { return inverse(kPixelTable, format); }
int MRSampleFormat2AV(int index) { return forward(kSampleTable, index, kSampleDefault); }
int AVSampleFormat2MR(int format) { return inverse(kSampleTable, format); }

int audioPlaneSize(const AVFrame *frame)
{
    if (!frame)
        return AVERROR(EINVAL);
    const auto format = static_cast<AVSampleFormat>(frame->format);
    // Each channel of a planar format has its own plane, so one channel is counted. With 1024
    // stereo samples, S16 gives 1024 x 2 x 2 = 4096 bytes and S16P gives 1024 x 2 = 2048.
    const int channels = av_sample_fmt_is_planar(format) ? 1 : frameChannelCount(frame);
    return av_samples_get_buffer_size(nullptr, channels, frame->nb_samples, format, 1);
}

} // namespace pravelo::media
