/*
 * Feeds one muxer with packets encoded elsewhere. open sets up the container, its two streams and
 * the I/O limit before it connects, and each failure leaves through failOpen, which keeps the
 * call's name and code for the caller. write works on its own reference of a packet, and close
 * ends the output; open begins with it too, so an earlier output is finished first.
 */
#include "media/push/QVPushOutput.h"

#include "media/ffmpeg/FFmpegLogBridge.h"
#include "media/ffmpeg/MediaReports.h"
#include "platform/Log.h"

namespace pravelo::media {

QVPushOutput::~QVPushOutput() { close(); }

bool QVPushOutput::failOpen(const char *api, int code)
{
    openErrorApi_ = api;
    openError_ = code;
    output_.release();
    return false;
}

bool QVPushOutput::open(const AVCodecContext *audio, const AVCodecContext *video, const std::string &url, int type)
{
    close();
    openErrorApi_.clear();
    openError_ = 0;
    if (!audio || !video || url.empty())
        return failOpen("open", AVERROR(EINVAL));
    url_ = url;
    int ret = output_.create(url, type == 1 ? nullptr : MuxerOutput::pushContainerFor(url));
    output_.setInterleaved(type == 1);
    if (ret < 0 || !output_.context()) {
        PV_LOG_WARN("QVPushOutput::open: avformat_alloc_output_context2 failed for {} ({})", redactStreamUrls(url),
                    ret);
        return failOpen("avformat_alloc_output_context2", ret);
    }
    // The order fixes the indexes, video 0 and audio 1, by which write picks the stream.
    if (!output_.addStream(video) || !output_.addStream(audio))
        return failOpen("avformat_new_stream", AVERROR(ENOMEM));

    // Read once for the comparison below: if 10000000 is read and abandonStart then stores 0, the
    // 0 is applied after setTimeout.
    const int64_t timeoutUs = ioTimeoutUs_.load();
    output_.setTimeout(timeoutUs);
    // A shorter limit set meanwhile from another thread (a stop, a start given up) holds.
    if (const int64_t limitUs = ioTimeoutUs_.load(); limitUs < timeoutUs)
        output_.limitBlocking(limitUs);
    AVDictionary *options = nullptr;
    if (type == 1) {
        av_dict_set(&options, "movflags", MuxerOutput::kRecordingMovFlags, 0);
        // Every finished fragment goes to the file at once.
        output_.context()->flush_packets = 1;
    }
    const MuxerOutput::OpenResult opened = output_.open(&options);
    av_dict_free(&options);
    if (!opened) {
        // A string, so == compares text rather than pointers.
        const std::string api = opened.failedApi;
        if (api == "avio_open")
            PV_LOG_WARN("QVPushOutput::open: avio_open {} failed: {}", redactStreamUrls(url),
                        errorDescription(opened.code));
        else
            PV_LOG_WARN("QVPushOutput::open: avformat_write_header {} failed: {}", redactStreamUrls(url),
                        errorDescription(opened.code));
        return failOpen(opened.failedApi, opened.code);
    }
    return true;
}

int QVPushOutput::write(const AVPacket *packet)
{
    const AVFormatContext *context = output_.context();
    if (!context || !output_.isOpen() || !packet || packet->stream_index < 0 ||
        packet->stream_index >= static_cast<int>(context->nb_streams))
        return -1;
    // The caller's packet also goes to other destinations, so only this reference gets new times.
    AVPacketPtr copy = makePacket();
    if (!copy || av_packet_ref(copy.get(), packet) < 0)
        return AVERROR(ENOMEM);
    // The encoder's packets carry the time base of its streams (its own output's, or the encoders'
    // when it has none).
    const AVRational target = context->streams[copy->stream_index]->time_base;
    // For example, pts 50 in 1/25 becomes 2000 in 1/1000; without a valid time base the times stay
    // as they are.
    if (packet->time_base.num > 0 && packet->time_base.den > 0)
        av_packet_rescale_ts(copy.get(), packet->time_base, target);
    copy->time_base = target;
    const int ret = output_.write(copy.get());
    // The handler counts only 0 as success.
    return ret < 0 ? ret : 0;
}

void QVPushOutput::close()
{
    output_.finish();
    output_.release();
}

} // namespace pravelo::media
