/*
 * Frees FFmpeg objects when their unique_ptr handles let go; each deleter gets the pointer by
 * value, so FFmpeg calls that null it clear only the local copy.
 */
#include "media/ffmpeg/AVPtr.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace pravelo::media {

void InputFormatDeleter::operator()(AVFormatContext *context) const noexcept { avformat_close_input(&context); }

void OutputFormatDeleter::operator()(AVFormatContext *context) const noexcept
{
    if (!context)
        return;
    // Needs the context alive, so it comes before the free; a pb already closed and nulled is
    // skipped.
    if (context->pb && context->oformat && !(context->oformat->flags & AVFMT_NOFILE))
        avio_closep(&context->pb);
    avformat_free_context(context);
}

void CodecContextDeleter::operator()(AVCodecContext *context) const noexcept { avcodec_free_context(&context); }

void SwsContextDeleter::operator()(SwsContext *context) const noexcept { sws_freeContext(context); }

void SwrContextDeleter::operator()(SwrContext *context) const noexcept { swr_free(&context); }

void FilterGraphDeleter::operator()(AVFilterGraph *graph) const noexcept { avfilter_graph_free(&graph); }

void IOContextDeleter::operator()(AVIOContext *context) const noexcept
{
    if (!context)
        return;
    // avio_context_free leaves the buffer alone, and FFmpeg may have replaced the original one, so
    // the current pointer is freed first.
    av_freep(&context->buffer);
    avio_context_free(&context);
}

} // namespace pravelo::media
