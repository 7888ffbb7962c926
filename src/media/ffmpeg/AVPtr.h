#pragma once
// Owning handles for FFmpeg objects, so frames, packets, contexts and converters always have
// exactly one owner and are freed on every path out of a set-up.

#include <memory>

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/frame.h>
}

struct AVCodecContext;
struct AVFilterGraph;
struct AVFormatContext;
struct AVIOContext;
struct SwrContext;
struct SwsContext;

namespace pravelo::media {

struct AVFrameDeleter {
    void operator()(AVFrame *frame) const noexcept { av_frame_free(&frame); }
};
struct AVPacketDeleter {
    void operator()(AVPacket *packet) const noexcept { av_packet_free(&packet); }
};
// An input opened with avformat_open_input: closed with avformat_close_input.
struct InputFormatDeleter {
    void operator()(AVFormatContext *context) const noexcept;
};
// An output context: its I/O is closed here if the owner has not closed it already. Closing a
// network output can block, so an owner that pushes closes it itself under its watchdog first.
struct OutputFormatDeleter {
    void operator()(AVFormatContext *context) const noexcept;
};
struct CodecContextDeleter {
    void operator()(AVCodecContext *context) const noexcept;
};
struct SwsContextDeleter {
    void operator()(SwsContext *context) const noexcept;
};
struct SwrContextDeleter {
    void operator()(SwrContext *context) const noexcept;
};
struct FilterGraphDeleter {
    void operator()(AVFilterGraph *graph) const noexcept;
};
// A custom I/O context made with avio_alloc_context: its buffer is freed with it.
struct IOContextDeleter {
    void operator()(AVIOContext *context) const noexcept;
};

using AVFramePtr = std::unique_ptr<AVFrame, AVFrameDeleter>;
using AVPacketPtr = std::unique_ptr<AVPacket, AVPacketDeleter>;
using InputFormatPtr = std::unique_ptr<AVFormatContext, InputFormatDeleter>;
using OutputFormatPtr = std::unique_ptr<AVFormatContext, OutputFormatDeleter>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using SwsContextPtr = std::unique_ptr<SwsContext, SwsContextDeleter>;
using SwrContextPtr = std::unique_ptr<SwrContext, SwrContextDeleter>;
using FilterGraphPtr = std::unique_ptr<AVFilterGraph, FilterGraphDeleter>;
using IOContextPtr = std::unique_ptr<AVIOContext, IOContextDeleter>;

inline AVFramePtr makeFrame() { return AVFramePtr(av_frame_alloc()); }
inline AVPacketPtr makePacket() { return AVPacketPtr(av_packet_alloc()); }

} // namespace pravelo::media
