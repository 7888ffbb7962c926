/*
 * Opens the codec of one stream and turns its packets into frames with FFmpeg's send and receive
 * calls. Opening fills a local context from the stream's parameters and stores it with the
 * stream's properties only once every step has succeeded, so after a failed first attempt
 * decodeFrame still answers EINVAL. sendPacket passes that context and the single working frame to
 * decodeFrame, which lends each frame to the delegate and then reuses it.
 */
#include "media/capture/QVFFDecoder.h"

#include "platform/Log.h"
#include "media/ffmpeg/MediaReports.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

namespace pravelo::media {

QVFFDecoder::QVFFDecoder(AVFormatContext *formatCtx) : frame_(makeFrame()), formatCtx_(formatCtx)
{
    // A constructor cannot return a failure, so a missing frame is only logged here;
    // openStreamIndex then refuses to open.
    if (!frame_)
        PV_LOG_ERROR("QVFFDecoder: av_frame_alloc failed");
}

QVFFDecoder::~QVFFDecoder() = default;

bool QVFFDecoder::openStreamIndex(int index)
{
    // Stored before the checks, so streamIdx() reports the index asked for even after a failure. A
    // decoder that already has a context is refused too: one object opens one stream, once.
    streamIdx_ = index;
    if (!formatCtx_ || index < 0 || index >= static_cast<int>(formatCtx_->nb_streams) || !frame_ || codecCtx_)
        return false;
    AVStream *stream = formatCtx_->streams[index];

    CodecContextPtr owned(avcodec_alloc_context3(nullptr));
    if (!owned) {
        av_log(nullptr, AV_LOG_ERROR, "error create avcode context:%d", AVERROR(ENOMEM));
        return false;
    }
    AVCodecContext *context = owned.get();
    int ret = avcodec_parameters_to_context(context, stream->codecpar);
    if (ret < 0) {
        PV_LOG_ERROR("QVFFDecoder::openStreamIndex: avcodec_parameters_to_context failed: {}",
                     errorDescription(ret));
        return false;
    }
    context->pkt_timebase = stream->time_base;
    const AVCodec *codec = avcodec_find_decoder(context->codec_id);
    if (!codec) {
        PV_LOG_ERROR("QVFFDecoder::openStreamIndex: no decoder for {}", avcodec_get_name(context->codec_id));
        return false;
    }
    context->codec_id = codec->id;
    ret = avcodec_open2(context, codec, nullptr);
    if (ret < 0) {
        PV_LOG_ERROR("QVFFDecoder::openStreamIndex: avcodec_open2 failed: {}", errorDescription(ret));
        return false;
    }

    // Reached only with an opened codec, so a stream that could not be set up keeps the discard
    // level it had.
    stream->discard = AVDISCARD_DEFAULT;
    stream_ = stream;
    codecCtx_ = std::move(owned);
    if (context->codec_type == AVMEDIA_TYPE_VIDEO) {
        format_ = context->pix_fmt;
        picWidth_ = context->width;
        picHeight_ = context->height;
        frameRate_ = av_guess_frame_rate(formatCtx_, stream, nullptr);
    } else if (context->codec_type == AVMEDIA_TYPE_AUDIO) {
        format_ = context->sample_fmt;
        sampleRate_ = context->sample_rate;
        channelLayout_ = context->ch_layout.nb_channels;
    }
    return true;
}

int QVFFDecoder::sendPacket(const AVPacket *packet) { return decodeFrame(codecCtx_.get(), packet, frame_.get()); }

int QVFFDecoder::decodeFrame(AVCodecContext *context, const AVPacket *packet, AVFrame *frame)
{
    if (!context || !frame)
        return AVERROR(EINVAL);
    // Receiving comes before sending. A packet that yields one frame runs as: EAGAIN, send, frame
    // to the delegate, EAGAIN again, return.
    for (;;) {
        int ret;
        while ((ret = avcodec_receive_frame(context, frame)) >= 0) {
            if (delegate_)
                delegate_->reveivedAFrame(this, frame);
            av_frame_unref(frame);
        }
        if (ret == AVERROR(EAGAIN)) {
            if (!packet)
                return ret;
            const int sent = avcodec_send_packet(context, packet);
            // Forgotten once offered, so the next EAGAIN ends the loop instead of sending the same
            // packet twice.
            packet = nullptr;
            if (sent == AVERROR(EAGAIN)) {
                av_log(context, AV_LOG_ERROR,
                       "Receive_frame and send_packet both returned EAGAIN, which is an API violation.\n");
            } else if (sent < 0) {
                // The decoder refused the packet (damaged data, typically); it stays usable.
                PV_LOG_DEBUG("QVFFDecoder::decodeFrame: packet dropped: {}", errorDescription(sent));
                return sent;
            }
            continue;
        }
        if (ret == AVERROR_EOF) {
            // A drained codec accepts no more packets until it is flushed, so the reset comes
            // before the delegate hears of the end.
            avcodec_flush_buffers(context);
            if (delegate_)
                delegate_->decoderEof(this);
            return ret;
        }
        // Any other failure would answer the same again: give up on this packet rather than ask
        // forever, so the decode thread keeps polling its stop flag.
        PV_LOG_DEBUG("QVFFDecoder::decodeFrame: packet dropped: {}", errorDescription(ret));
        return ret;
    }
}

} // namespace pravelo::media
