#include "media/push/MuxerOutput.h"

#include <cctype>

#include <algorithm>
#include <mutex>

namespace pravelo::media {

namespace {

std::string lowerScheme(const std::string &url)
{
    const std::size_t colon = url.find(':');
    std::string scheme = colon == std::string::npos ? std::string() : url.substr(0, colon);
    for (char &c : scheme)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return scheme;
}

std::mutex trustMutex;
std::string trustFile; // under trustMutex

} // namespace

void MuxerOutput::setTlsTrustFile(const std::string &path)
{
    std::lock_guard lock(trustMutex);
    trustFile = path;
}

std::string MuxerOutput::tlsTrustFile()
{
    std::lock_guard lock(trustMutex);
    return trustFile;
}

const char *MuxerOutput::pushContainerFor(const std::string &url)
{
    return url.compare(0, 4, "rist") == 0 ? "mpegts" : "flv";
}

std::string MuxerOutput::protocolWhitelistFor(const std::string &url)
{
    const std::string scheme = lowerScheme(url);
    if (scheme == "rtmp" || scheme == "rtmps")
        return "rtmp,rtmps,tcp,tls";
    if (scheme == "rist")
        return "rist,udp";
    // A local path (a recording) or a plain single protocol: that protocol only, so no address
    // can pull in another (a file, a pipe) through nested URLs.
    const bool plainScheme = !scheme.empty() && scheme.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789") == std::string::npos;
    return plainScheme && scheme.size() > 1 ? scheme : "file";
}

MuxerOutput::~MuxerOutput() { release(); }

int MuxerOutput::interrupt(void *opaque)
{
    auto *output = static_cast<MuxerOutput *>(opaque);
    if (!output)
        return 0;
    if (output->aborted_.load())
        return 1;
    return output->watchdog_.check();
}

void MuxerOutput::limitBlocking(int64_t us) { watchdog_.setTimeout(std::min(watchdog_.timeout(), us)); }

int MuxerOutput::create(const std::string &url, const char *formatName)
{
    release();
    aborted_ = false;
    url_ = url;
    firstDts_ = AV_NOPTS_VALUE;
    AVFormatContext *made = nullptr;
    const int ret = avformat_alloc_output_context2(&made, nullptr, formatName, url.c_str());
    context_.reset(made);
    if (ret < 0)
        return ret;
    if (!context_)
        return AVERROR(ENOMEM);
    context_->interrupt_callback = AVIOInterruptCB{&MuxerOutput::interrupt, this};
    return ret;
}

AVStream *MuxerOutput::addStream(const AVCodecContext *codec)
{
    if (!context_ || !codec)
        return nullptr;
    AVStream *stream = avformat_new_stream(context_.get(), nullptr);
    if (!stream || avcodec_parameters_from_context(stream->codecpar, codec) < 0)
        return nullptr;
    stream->codecpar->codec_tag = 0;
    if (codec->codec_type == AVMEDIA_TYPE_VIDEO)
        stream->time_base = AVRational{1, codec->framerate.num};
    else if (codec->codec_type == AVMEDIA_TYPE_AUDIO)
        stream->time_base = AVRational{1, codec->sample_rate};
    return stream;
}

MuxerOutput::OpenResult MuxerOutput::open(AVDictionary **options)
{
    OpenResult result;
    if (!context_) {
        result.code = AVERROR(EINVAL);
        result.failedApi = "avio_open";
        return result;
    }
    if (!(context_->oformat->flags & AVFMT_NOFILE)) {
        AVDictionary *ioOptions = nullptr;
        av_dict_set(&ioOptions, "protocol_whitelist", protocolWhitelistFor(url_).c_str(), 0);
        if (lowerScheme(url_) == "rtmps") {
            // FFmpeg's TLS layer trusts any server unless asked; a stream key must reach only the
            // server the address names.
            av_dict_set(&ioOptions, "tls_verify", "1", 0);
            const std::string trust = tlsTrustFile();
            if (!trust.empty())
                av_dict_set(&ioOptions, "ca_file", trust.c_str(), 0);
        }
        AVDictionary *tlsOptions = nullptr;
        av_dict_copy(&tlsOptions, ioOptions, 0);
        result.code = watchdog_.guarded([&] {
            return avio_open2(&context_->pb, url_.c_str(), AVIO_FLAG_WRITE, &context_->interrupt_callback, &ioOptions);
        });
        av_dict_free(&ioOptions);
        // A refused key and a failed handshake look alike to the caller (an I/O error); the
        // handshake alone tells them apart. Not after the watchdog cut the open off, nor when
        // nothing listens: there was no handshake to fail.
        const bool askTls = result.code < 0 && lowerScheme(url_) == "rtmps" && !watchdog_.isTimedOut() &&
                            result.code != AVERROR_EXIT && result.code != AVERROR(ECONNREFUSED) &&
                            result.code != AVERROR(ETIMEDOUT) && result.code != AVERROR(EHOSTUNREACH) &&
                            result.code != AVERROR(ENETUNREACH);
        const bool tlsFailed = askTls && !tlsHandshakes(tlsOptions);
        av_dict_free(&tlsOptions);
        if (result.code < 0) {
            // Cut off by the watchdog, the layer below answers with whatever its read gave (an
            // I/O error from TLS): the caller is told that it was cut off.
            if (watchdog_.isTimedOut() && !aborted_.load())
                result.code = AVERROR_EXIT;
            result.failedApi = tlsFailed ? "tls" : "avio_open";
            return result;
        }
    }
    result.code = watchdog_.guarded([&] { return avformat_write_header(context_.get(), options); });
    if (result.code < 0) {
        result.failedApi = "avformat_write_header";
        return result;
    }
    opened_ = true;
    return result;
}

bool MuxerOutput::tlsHandshakes(AVDictionary *tlsOptions)
{
    char host[256] = {0};
    int port = -1;
    av_url_split(nullptr, 0, nullptr, 0, host, sizeof host, &port, nullptr, 0, url_.c_str());
    if (!host[0])
        return true; // nothing to ask; the open's own error stands
    const std::string address = "tls://" + std::string(host) + ":" + std::to_string(port > 0 ? port : 443);
    AVDictionary *options = nullptr;
    av_dict_copy(&options, tlsOptions, 0);
    av_dict_set(&options, "protocol_whitelist", "tls,tcp", 0);
    AVIOContext *probe = nullptr;
    const int code = watchdog_.guarded([&] {
        return avio_open2(&probe, address.c_str(), AVIO_FLAG_WRITE, &context_->interrupt_callback, &options);
    });
    av_dict_free(&options);
    if (probe)
        avio_closep(&probe);
    return code >= 0;
}

int MuxerOutput::write(AVPacket *packet)
{
    if (!context_ || !opened_.load())
        return -1;
    if (!interleaved_ && packet && packet->dts != AV_NOPTS_VALUE && packet->stream_index >= 0 &&
        packet->stream_index < static_cast<int>(context_->nb_streams)) {
        // Written as they come, the stream begins with its first packet: whatever is stamped
        // before it (the AAC encoder's lead-in, the sound just before the key picture a reopened
        // push starts at) is left out.
        const AVRational timeBase = context_->streams[packet->stream_index]->time_base;
        if (packet->dts < 0 ||
            (firstDts_ != AV_NOPTS_VALUE && av_compare_ts(packet->dts, timeBase, firstDts_, firstTimeBase_) < 0))
            return 0;
        if (firstDts_ == AV_NOPTS_VALUE) {
            firstDts_ = packet->dts;
            firstTimeBase_ = timeBase;
        }
    }
    return watchdog_.guarded([&] {
        return interleaved_ ? av_interleaved_write_frame(context_.get(), packet) : av_write_frame(context_.get(), packet);
    });
}

int MuxerOutput::finish()
{
    if (!context_ || !opened_.exchange(false))
        return -1;
    const int ret = watchdog_.guarded([this] { return av_write_trailer(context_.get()); });
    closeIO();
    return ret;
}

void MuxerOutput::closeIO()
{
    if (context_ && context_->pb && !(context_->oformat->flags & AVFMT_NOFILE))
        watchdog_.guarded([this] { return avio_closep(&context_->pb); });
}

void MuxerOutput::release()
{
    opened_ = false;
    closeIO();
    context_.reset();
}

} // namespace pravelo::media
