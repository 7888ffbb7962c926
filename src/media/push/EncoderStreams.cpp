/*
 * Runs one encoder run's FFmpeg work, from codec set-up to the container's trailer. Pictures go
 * through fitPicture and encodePicture, sound through fillSound or fillSilence and then
 * encodeSound; both paths meet in writeReceivedPackets, which stamps each packet for its stream,
 * shows it to the made hook and hands it to MuxerOutput. The set-up steps build on one another:
 * the conversions read the opened codecs, and the streams need the output to exist. At the end
 * flush must come before finish, because the drained packets still belong ahead of the trailer.
 * With kOutputPackets there is no muxer, and the hook is where packets leave.
 */
#include "media/push/EncoderStreams.h"

#include "media/ffmpeg/Converters.h"
#include "media/ffmpeg/MediaReports.h"
#include "media/push/AudioIntake.h"

#include <chrono>
#include <thread>

extern "C" {
#include <libavutil/samplefmt.h>
#include <libavutil/time.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace pravelo::media {

namespace {

constexpr const char *kStreamsFile = "EncoderStreams.cpp";
constexpr int kStreamsFrameSize = AudioIntake::kFrameSize;
constexpr int kStreamsChannels = AudioIntake::kChannels;

} // namespace

// Both packets are allocated once and reused for every encode, so they are only unreferenced
// between uses and outlive release().
EncoderStreams::EncoderStreams(Hooks hooks)
    : hooks_(std::move(hooks)), videoPacket_(makePacket()), audioPacket_(makePacket())
{
}

void EncoderStreams::reportError(int line, const char *errorApi, int code)
{
    hooks_.report(makeFFmpegError(kStreamsFile, line, errorDescription(code).c_str(), errorApi, code), code);
}

// Always returns false, so a set-up step can return it directly. An empty report means there is
// nothing to tell, and the step then fails silently.
bool EncoderStreams::reportSetupFailure(const SetupFailure &failure)
{
    if (!failure.report.empty())
        hooks_.report(failure.report, failure.code);
    return false;
}

// ---------------------------------------------------------------------------------------------
// Set-up

bool EncoderStreams::openOutput(const std::string &url, int outputType)
{
    // Stored before anything can fail, since addStream, openDestination, writePacket and finish
    // all branch on it. For kOutputPackets no context is created, which is also what makes
    // packetTimeBase fall back to the codecs.
    outputType_ = outputType;
    if (outputType_ == kOutputPackets)
        return true;
    // A recording's container follows the file name.
    const char *format = outputType_ == kOutputRecording ? nullptr : MuxerOutput::pushContainerFor(url);
    const int ret = output_.create(url, format);
    output_.setInterleaved(outputType_ == kOutputRecording);
    if (ret < 0 || !output_.context()) {
        reportError(__LINE__, "avformat_alloc_output_context2", ret);
        return false;
    }
    return true;
}

bool EncoderStreams::openVideoEncoder(const QVEncoderParamContext &params)
{
    SetupFailure failure;
    // The media:: qualifier is needed: inside the class the plain name finds this member function
    // instead of the free one.
    videoCodec_ = media::openVideoEncoder(params, failure);
    return videoCodec_ ? true : reportSetupFailure(failure);
}

// Needs openVideoEncoder to have succeeded, as the output size is read from the codec.
bool EncoderStreams::openPictureConversion(const QVEncoderParamContext &params)
{
    SetupFailure failure;
    scaler_ = openScaler(params.inWidth, params.inHeight, videoCodec_->width, videoCodec_->height, failure);
    if (!scaler_)
        return reportSetupFailure(failure);
    // Records what the scaler was built for, so fitPicture can keep it while pictures arrive in
    // this size and format and rebuild it when they don't.
    scalerSrcWidth_ = params.inWidth;
    scalerSrcHeight_ = params.inHeight;
    scalerSrcFormat_ = AV_PIX_FMT_YUV420P;
    videoFrame_ = makePictureFrame(videoCodec_->width, videoCodec_->height, failure);
    if (!videoFrame_)
        return reportSetupFailure(failure);
    return addStream(videoCodec_.get());
}

bool EncoderStreams::openSoundEncoder(const QVEncoderParamContext &params)
{
    SetupFailure failure;
    audioCodec_ = media::openSoundEncoder(params, failure);
    return audioCodec_ ? true : reportSetupFailure(failure);
}

bool EncoderStreams::openSoundConversion()
{
    SetupFailure failure;
    resampler_ = openResampler(*audioCodec_, failure);
    if (!resampler_)
        return reportSetupFailure(failure);
    audioFrame_ = makeSoundFrame(*audioCodec_, failure);
    if (!audioFrame_)
        return reportSetupFailure(failure);
    return addStream(audioCodec_.get());
}

// Gives the codec a stream index and time base. Without a muxer they are made up here: 0 for
// video, 1 for sound, in ticks of one picture or one sample, so at a framerate of 30/1 the picture
// base is 1/30. With a muxer its own index counts, so video has to be added first to get the 0
// that isRequestedKey looks for.
bool EncoderStreams::addStream(AVCodecContext *codec)
{
    const bool video = codec->codec_type == AVMEDIA_TYPE_VIDEO;
    int index = video ? 0 : 1;
    AVRational timeBase = video ? AVRational{1, codec->framerate.num} : AVRational{1, codec->sample_rate};
    if (outputType_ != kOutputPackets) {
        const AVStream *stream = output_.addStream(codec);
        if (!stream)
            return false;
        index = stream->index;
        timeBase = stream->time_base;
    }
    if (video) {
        videoStreamIndex_ = index;
    } else {
        // Sound is stamped in samples, and writeReceivedPackets rescales from the codec's time
        // base, so that base has to be one sample long.
        codec->time_base = timeBase;
        audioStreamIndex_ = index;
    }
    return true;
}

MuxerOutput::OpenResult EncoderStreams::openDestination(int64_t timeoutUs)
{
    // Set before open, because opening the address and writing the header both run under this
    // watchdog.
    output_.setTimeout(timeoutUs);
    AVDictionary *options = nullptr;
    if (outputType_ == kOutputRecording) {
        av_dict_set(&options, "movflags", MuxerOutput::kRecordingMovFlags, 0);
        // Every finished fragment goes to the file at once, so a recording whose process dies
        // keeps everything up to its last fragment.
        output_.context()->flush_packets = 1;
    }
    MuxerOutput::OpenResult opened = output_.open(&options);
    // The muxer takes the options it knows and leaves the rest in the dictionary, which stays ours
    // to free whether or not the open succeeded.
    av_dict_free(&options);
    return opened;
}

// Puts the object back to where openOutput can start another run. The destination is closed first,
// without a trailer: a stream that should end properly needs flush and finish before this.
void EncoderStreams::release()
{
    output_.release();
    videoStreamIndex_ = -1;
    audioStreamIndex_ = -1;
    videoCodec_.reset();
    audioCodec_.reset();
    scaler_.reset();
    resampler_.reset();
    videoFrame_.reset();
    audioFrame_.reset();
    av_packet_unref(videoPacket_.get());
    av_packet_unref(audioPacket_.get());
    // No write happened here; the call a good write makes is used so that failures of this run
    // don't count against the next.
    writePolicy_.onSuccess();
}

// ---------------------------------------------------------------------------------------------
// Pictures

const AVFrame *EncoderStreams::fitPicture(const std::shared_ptr<QVAVFrame> &picture, int64_t pts,
                                          AVPictureType type, AVFramePtr &shell)
{
    const AVFrame *source = picture->frame;
    const int outWidth = videoCodec_->width;
    const int outHeight = videoCodec_->height;
    if (source->width == outWidth && source->height == outHeight && source->format == AV_PIX_FMT_YUV420P) {
        // Already the output's size and format: the scaler would only copy it, and the codec would
        // copy a plain picture block once more. A reference over the queued picture goes in instead.
        if ((shell = referenceOver(picture))) {
            // Time stamp and type go on the shell, never on the queued picture, which others may
            // share.
            shell->pts = pts;
            shell->pict_type = type;
            return shell.get();
        }
    }
    if (!scaler_ || source->width != scalerSrcWidth_ || source->height != scalerSrcHeight_ ||
        source->format != scalerSrcFormat_) {
        // Reached when the source changes, say from 1280x720 to 720x1280, and also when the last
        // attempt left no scaler, so a failed build is tried again with the next picture.
        scaler_ = makeScaler({source->width, source->height, static_cast<AVPixelFormat>(source->format)},
                             {outWidth, outHeight, AV_PIX_FMT_YUV420P}, SWS_FAST_BILINEAR);
        scalerSrcWidth_ = source->width;
        scalerSrcHeight_ = source->height;
        scalerSrcFormat_ = source->format;
        if (!scaler_)
            return nullptr;
    }
    const int rows = sws_scale(scaler_.get(), source->data, source->linesize, 0, source->height, videoFrame_->data,
                               videoFrame_->linesize);
    if (rows <= 0)
        return nullptr;
    videoFrame_->pts = pts;
    videoFrame_->pict_type = type;
    return videoFrame_.get();
}

// Wraps the planes without copying. Ownership moves in steps: the heap-held shared_ptr belongs to
// the buffer once that exists, and the buffer to the frame once it is in buf[0]. The picture is
// let go when the last reference to the buffer goes, which may be after the shell itself is freed.
// The read-only flag makes anyone who wants to write take a copy first.
AVFramePtr EncoderStreams::referenceOver(const std::shared_ptr<QVAVFrame> &picture)
{
    const AVFrame *source = picture->frame;
    // The buffer keeps the picture alive for as long as the codec holds the frame.
    auto *keeper = new std::shared_ptr<QVAVFrame>(picture);
    AVBufferRef *buffer = av_buffer_create(
        source->data[0], static_cast<size_t>(source->linesize[0]) * static_cast<size_t>(source->height),
        [](void *opaque, uint8_t *) { delete static_cast<std::shared_ptr<QVAVFrame> *>(opaque); }, keeper,
        AV_BUFFER_FLAG_READONLY);
    if (!buffer) {
        delete keeper;
        return {};
    }
    AVFramePtr shell = makeFrame();
    if (!shell) {
        // Dropping the only reference runs the free callback, which deletes keeper; deleting it
        // here as well would free it twice.
        av_buffer_unref(&buffer);
        return {};
    }
    shell->buf[0] = buffer;
    for (int plane = 0; plane < 3; ++plane) {
        shell->data[plane] = source->data[plane];
        shell->linesize[plane] = source->linesize[plane];
    }
    shell->width = source->width;
    shell->height = source->height;
    shell->format = source->format;
    return shell;
}

// Only the address matters: it is unique in the process, so comparing opaque with it can't mistake
// another value for the mark. The char is never read.
void *EncoderStreams::requestedKeyMark()
{
    static char mark;
    return &mark;
}

bool EncoderStreams::isRequestedKey(const AVPacket *packet)
{
    return packet && packet->stream_index == 0 && (packet->flags & AV_PKT_FLAG_KEY) &&
           packet->opaque == requestedKeyMark();
}

// Input must not be null, so check fitPicture's result first: avcodec_send_frame takes a null
// frame as the end of the stream and accepts no pictures after it.
void EncoderStreams::encodePicture(const AVFrame *input)
{
    AVPacket *packet = videoPacket_.get();
    av_packet_unref(packet);
    const int ret = avcodec_send_frame(videoCodec_.get(), input);
    if (ret < 0) {
        reportError(__LINE__, "avcodec_send_frame", ret);
        return;
    }
    writeReceivedPackets(videoCodec_.get(), packet, videoStreamIndex_, input);
}

// ---------------------------------------------------------------------------------------------
// Sound

bool EncoderStreams::fillSound(const QVPcmChunk &chunk)
{
    // The encoder may still hold a reference to the frame it was given last; this gives the frame
    // a fresh buffer in that case, so the sound already sent isn't overwritten.
    const int ret = av_frame_make_writable(audioFrame_.get());
    if (ret < 0) {
        reportError(__LINE__, "av_frame_make_writable", ret);
        return false;
    }
    const uint8_t *input[1] = {chunk.data.data()};
    // Samples per channel, not in total: with two channels of 2 bytes each, 4096 bytes are 1024
    // samples. Samples that don't fit the output frame stay in the resampler and come out first on
    // the next call.
    const int inputSamples = chunk.size / (kStreamsChannels * av_get_bytes_per_sample(AV_SAMPLE_FMT_S16));
    const int converted = swr_convert(resampler_.get(), audioFrame_->data, kStreamsFrameSize, input, inputSamples);
    if (converted <= 0)
        return false;
    // The AAC encoder takes whole frames: a short conversion is padded with silence.
    if (converted < kStreamsFrameSize)
        av_samples_set_silence(audioFrame_->data, converted, kStreamsFrameSize - converted, kStreamsChannels,
                               AV_SAMPLE_FMT_FLTP);
    return true;
}

// Leaves the resampler alone, so samples it still holds follow after the silence.
bool EncoderStreams::fillSilence()
{
    const int ret = av_frame_make_writable(audioFrame_.get());
    if (ret < 0) {
        reportError(__LINE__, "av_frame_make_writable", ret);
        return false;
    }
    av_samples_set_silence(audioFrame_->data, 0, kStreamsFrameSize, kStreamsChannels, AV_SAMPLE_FMT_FLTP);
    return true;
}

void EncoderStreams::encodeSound(int64_t pts)
{
    audioFrame_->pts = pts;
    AVPacket *packet = audioPacket_.get();
    av_packet_unref(packet);
    const int ret = avcodec_send_frame(audioCodec_.get(), audioFrame_.get());
    if (ret < 0) {
        reportError(__LINE__, "avcodec_send_frame", ret);
        return;
    }
    writeReceivedPackets(audioCodec_.get(), packet, audioStreamIndex_);
}

// ---------------------------------------------------------------------------------------------
// Packets and the end of the stream

AVRational EncoderStreams::packetTimeBase(int streamIndex) const
{
    // Asked anew for each batch, because writing the header may replace the time base a stream was
    // given in addStream.
    if (const AVFormatContext *context = output_.context())
        return context->streams[streamIndex]->time_base;
    return streamIndex == videoStreamIndex_ ? videoCodec_->time_base : audioCodec_->time_base;
}

void EncoderStreams::writeReceivedPackets(AVCodecContext *codec, AVPacket *packet, int streamIndex,
                                          const AVFrame *input)
{
    const AVRational timeBase = packetTimeBase(streamIndex);
    // Receiving ends when the codec wants more input or, after a flush, has nothing left. Each
    // receive clears the packet first, so a key mark never carries over to the next one.
    while (avcodec_receive_packet(codec, packet) == 0) {
        // Without delay in the codec (zerolatency) the packet is the picture just sent.
        if (input && input->pict_type == AV_PICTURE_TYPE_I && (packet->flags & AV_PKT_FLAG_KEY))
            packet->opaque = requestedKeyMark();
        // Moves the stamps from the codec's ticks to the stream's: 45 in a base of 1/30 becomes
        // 1500 in a base of 1/1000.
        av_packet_rescale_ts(packet, codec->time_base, timeBase);
        packet->stream_index = streamIndex;
        packet->time_base = timeBase;
        // Has to come before the write, since an interleaved write takes over the packet's data
        // and leaves it blank. The hook must take its own reference to keep the packet beyond this
        // call.
        hooks_.made(packet, input);
        if (writePacket(packet) < 0)
            return;
    }
}

// A failed packet is not retried. Until the policy gives up, each failure costs a 1 ms pause, so a
// broken destination isn't hammered in a tight loop.
int EncoderStreams::writePacket(AVPacket *packet)
{
    if (outputType_ == kOutputPackets)
        return 0;
    const int ret = output_.write(packet);
    if (ret >= 0) {
        writePolicy_.onSuccess();
        return ret;
    }
    if (writePolicy_.onFailure(ret, av_gettime()))
        hooks_.writesEnded();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    reportError(__LINE__, "av_interleaved_write_frame", ret);
    return ret;
}

void EncoderStreams::flush()
{
    // The codecs hold their last frames back (AAC keeps two for its look-ahead): the end of the
    // stream sends them out, so every file's sound lasts as long as what was fed to it. A codec
    // that has seen the end is not used again: the next start makes new ones.
    const auto flushOne = [this](AVCodecContext *codec, AVPacket *packet, int streamIndex) {
        if (!codec || hooks_.failed())
            return;
        av_packet_unref(packet);
        const int ret = avcodec_send_frame(codec, nullptr);
        // AVERROR_EOF means the codec was told of the end before; what it still holds can be
        // collected all the same.
        if (ret < 0 && ret != AVERROR_EOF) {
            reportError(__LINE__, "avcodec_send_frame", ret);
            return;
        }
        writeReceivedPackets(codec, packet, streamIndex);
    };
    // The failed hook is asked again for each codec, so a destination that gives out while the
    // pictures drain also spares the sound.
    flushOne(videoCodec_.get(), videoPacket_.get(), videoStreamIndex_);
    flushOne(audioCodec_.get(), audioPacket_.get(), audioStreamIndex_);
}

void EncoderStreams::finish()
{
    if (outputType_ == kOutputPackets)
        return;
    // Call once, after a successful openDestination: otherwise MuxerOutput::finish returns -1,
    // which is reported here as an error.
    const int ret = output_.finish();
    if (ret < 0)
        reportError(__LINE__, "av_write_trailer", ret);
}

} // namespace pravelo::media
