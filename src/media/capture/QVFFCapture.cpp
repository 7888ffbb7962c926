/*
 * Captures a camera, and a separate microphone when the source has one, and hands decoded frames
 * to a delegate. openInputDevice only stores the request and builds the threads; the device itself
 * is opened on the read thread after start, so a failure there reaches the log and not the caller.
 * Readers put packets into one queue, the decode thread feeds them to the picture or sound
 * decoder, and reveivedAFrame converts the results where a converter exists and delivers them.
 * After stop, start does nothing until openInputDevice has run again.
 */
#include "media/capture/QVFFCapture.h"

#include "media/ffmpeg/FormatTables.h"
#include "platform/Log.h"
#include "media/ffmpeg/MediaReports.h"

#include <chrono>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
}

namespace pravelo::media {

namespace {

// Plain quotient, used for time bases and frame rates alike: 1/1000 gives 0.001, 30000/1001 gives
// about 29.97. An unset rational gives 0 instead of a division by zero.
double seconds(AVRational rational)
{
    return rational.num == 0 || rational.den == 0 ? 0.0 : static_cast<double>(rational.num) / rational.den;
}

} // namespace

QVFFCapture::QVFFCapture() { registerCaptureDevices(); }

// The thread functions capture this, so both threads must be joined before the members go.
QVFFCapture::~QVFFCapture() { stop(); }

CaptureOptions QVFFCapture::deviceOptions(int outputWidth, int outputHeight)
{
    // Cameras offer 480 lines where the studio's output has 486.
    const int height = outputHeight == 486 ? 480 : outputHeight;
    return {{"video_size", std::to_string(outputWidth) + "x" + std::to_string(height)},
            {"framerate", "30"},
            {"pixel_format", "uyvy422"}};
}

void QVFFCapture::setDelegate(QVFFCaptureDelegate *delegate)
{
    // Delegate calls are made under the same lock, so a change made from another thread waits for
    // a running call; once it returns, the old delegate is not called again.
    std::lock_guard lock(delegateMutex_);
    delegate_ = delegate;
}

bool QVFFCapture::openInputDevice(const CaptureSource &device, const CaptureOptions &options)
{
    // Rebuilding under live threads would pull the decoders and the queue away from them, so a
    // prepared or running capture is stopped first.
    if (readThread_ || decoderThread_)
        stop();
    // Nothing runs now: the previous run's objects can go.
    audioDecoder_.reset();
    videoDecoder_.reset();
    videoScale_.reset();
    audioResample_.reset();
    // -1 matches no packet, so a stream that the new device lacks does not inherit the number of
    // the previous run.
    videoPacketIndex_ = -1;
    audioPacketIndex_ = -1;
    // stop leaves this at 1. Without the reset FFmpeg's interrupt check would break off the next
    // opening, and the read and decode loops would end at once.
    abortRequest_ = 0;

    device_ = device;
    options_ = options;
    prepareThread();
    return true;
}

void QVFFCapture::prepareThread()
{
    // Each run gets a fresh queue, since stop cancels the old one; this also discards packets left
    // over from that run.
    packetQueue_ = std::make_unique<QVFFPacketQueue>();
    readThread_ = std::make_unique<QVFFThread>([this] { readPacketsFunc(); });
    readThread_->setName("read-thread");
    decoderThread_ = std::make_unique<QVFFThread>([this] { decoderFunc(); });
    decoderThread_->setName("decode-thread");
}

void QVFFCapture::start()
{
    if (readThread_)
        readThread_->start();
    if (decoderThread_)
        decoderThread_->start();
}

void QVFFCapture::stop()
{
    // The flag comes before the joins: it breaks off a blocking FFmpeg call through
    // interruptCallback and ends the reading and decoding loops.
    abortRequest_ = 1;
    if (packetQueue_)
        packetQueue_->cancel();
    if (readThread_) {
        readThread_->cancel();
        // Covers the microphone's reader too, because readPacketsFunc joins that one before it
        // returns.
        readThread_->join();
        readThread_.reset();
    }
    if (decoderThread_) {
        decoderThread_->cancel();
        decoderThread_->join();
        decoderThread_.reset();
    }
    // Last, because the readers use the input contexts until they are joined.
    closeInputs();
}

void QVFFCapture::closeInputs()
{
    videoInput_.reset();
    audioInput_.reset();
}

// Writes the device names to FFmpeg's log and returns their number, or a negative AVERROR code
// when the format is null or cannot list its sources.
int QVFFCapture::listDevices(const AVInputFormat *format)
{
    if (!format)
        return AVERROR(EINVAL);
    registerCaptureDevices();
    AVDictionary *options = nullptr;
    av_dict_set(&options, "list_devices", "true", 0);
    AVDeviceInfoList *list = nullptr;
    const int ret = avdevice_list_input_sources(format, nullptr, options, &list);
    av_dict_free(&options);
    if (ret < 0) {
        PV_LOG_WARN("QVFFCapture::listDevices: {} lists no devices: {}", format->name,
                    errorDescription(ret));
        avdevice_free_list_devices(&list);
        return ret;
    }
    for (int i = 0; i < list->nb_devices; ++i) {
        const AVDeviceInfo *info = list->devices[i];
        av_log(nullptr, AV_LOG_INFO, "%s: %s\n", info->device_name ? info->device_name : "",
               info->device_description ? info->device_description : "");
    }
    // Taken before the list is freed, as the number lives inside it.
    const int count = list->nb_devices;
    avdevice_free_list_devices(&list);
    return count;
}

// FFmpeg polls this during blocking operations; a nonzero result makes them give up. openDevice
// passes this capture as the opaque pointer.
int QVFFCapture::interruptCallback(void *opaque)
{
    return opaque ? static_cast<QVFFCapture *>(opaque)->abortRequest_.load() : 0;
}

void QVFFCapture::readPacketsFunc()
{
    if (!openDevice())
        return;
    // Each input is read at its own pace: a reader taking one packet of each in turn would read
    // the microphone only as often as the camera gives a picture (30 blocks a second, about 0.7 s
    // of sound), and the device would lose the rest. The numbering is fixed before the sound's
    // reader starts, so neither reader looks at the other's input.
    std::unique_ptr<QVFFThread> soundReader;
    // Must start before the picture's loop below, which occupies this thread until its input ends
    // or the capture is stopped.
    if (audioInput_) {
        AVFormatContext *sound = audioInput_.get();
        const int offset = static_cast<int>(videoInput_->nb_streams);
        soundReader = QVFFThread::startNamed(kSoundReaderName, [this, sound, offset] { readInput(sound, offset); });
        if (!soundReader)
            PV_LOG_ERROR("QVFFCapture::readPacketsFunc: the microphone's reader did not start; no sound comes");
    }
    readInput(videoInput_.get(), 0);
    if (soundReader)
        soundReader->join(); // ends with the abort, or at the end of its input
}

// Runs on the read thread. Packet numbers, decoders and converters are all set before the first
// packet is queued, so the decode thread meets them complete.
bool QVFFCapture::openDevice()
{
    av_log_set_level(AV_LOG_INFO);
    const AVIOInterruptCB interrupt{&QVFFCapture::interruptCallback, this};

    // Opens one input and reads its stream information; null when either fails.
    const auto openAndProbe = [&](const std::string &format, const std::string &url,
                                  const CaptureOptions &options) -> InputFormatPtr {
        InputFormatPtr input(openCaptureInput("QVFFCapture::readPacketsFunc", format, url,
                                                                       options, interrupt, kProbeSizeBytes));
        if (!input)
            return nullptr;
        if (const int ret = avformat_find_stream_info(input.get(), nullptr); ret < 0) {
            PV_LOG_ERROR("QVFFCapture::readPacketsFunc: no stream information in \"{}\": {}", url,
                         errorDescription(ret));
            return nullptr;
        }
        return input;
    };
    videoInput_ = openAndProbe(device_.videoFormat, device_.videoUrl, options_);
    if (!videoInput_)
        return false;
    if (device_.hasAudio()) {
        // The stored options describe pictures (size, frame rate, pixel format), so the microphone
        // is opened without any.
        audioInput_ = openAndProbe(device_.audioFormat, device_.audioUrl, {});
        if (!audioInput_) {
            closeInputs();
            return false;
        }
    }

    const BestStreams best = findBestStreams(videoInput_.get());
    AVFormatContext *soundInput = audioInput_ ? audioInput_.get() : videoInput_.get();
    // Stream numbers start at 0 in both inputs. With one stream in the camera's input, the
    // microphone's stream 0 becomes packet number 1 and cannot be mistaken for the picture.
    const int soundOffset = audioInput_ ? static_cast<int>(videoInput_->nb_streams) : 0;
    if (best.audio >= 0) {
        if (!openStreamComponent(soundInput, best.audio, audioDecoder_)) {
            av_log(nullptr, AV_LOG_ERROR, "can't open audio stream.");
            closeInputs();
            return false;
        }
        audioPacketIndex_ = soundOffset + best.audio;
        audioResample_ = createAudioResampleIfNeed();
    }
    if (best.video >= 0) {
        if (!openStreamComponent(videoInput_.get(), best.video, videoDecoder_)) {
            av_log(nullptr, AV_LOG_ERROR, "can't open video stream.");
            closeInputs();
            return false;
        }
        videoPacketIndex_ = best.video;
        videoScale_ = createVideoScaleIfNeed();
    }
    // Called before reading begins, so the delegate knows the time bases before its first frame.
    reportTimeBases();
    return true;
}

// Picks one picture and one sound stream, -1 for none. The audio index counts within the
// microphone's input when there is one, otherwise within the video input; openDevice adds the
// offset.
QVFFCapture::BestStreams QVFFCapture::findBestStreams(AVFormatContext *input) const
{
    BestStreams best;
    bool found = false;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        AVStream *stream = input->streams[i];
        stream->discard = AVDISCARD_ALL;
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && stream->codecpar->codec_id == AV_CODEC_ID_H264) {
            // Naming the stream as the wanted one restricts the search to it, so the first H.264
            // stream wins even where FFmpeg would rank another higher.
            best.video = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, static_cast<int>(i), -1, nullptr, 0);
            best.audio = av_find_best_stream(input, AVMEDIA_TYPE_AUDIO, -1, best.video, nullptr, 0);
            found = true;
            break;
        }
    }
    if (!found) {
        best.video = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        best.audio = av_find_best_stream(input, AVMEDIA_TYPE_AUDIO, -1, best.video, nullptr, 0);
    }
    if (audioInput_) {
        // The microphone is an input of its own: its sound replaces any the video input has.
        for (unsigned i = 0; i < audioInput_->nb_streams; ++i)
            audioInput_->streams[i]->discard = AVDISCARD_ALL;
        best.audio = av_find_best_stream(audioInput_.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    }
    // A failed search returns a negative AVERROR code; it is reduced to the single value -1.
    best.video = best.video < 0 ? -1 : best.video;
    best.audio = best.audio < 0 ? -1 : best.audio;
    return best;
}

bool QVFFCapture::openStreamComponent(AVFormatContext *input, int streamIdx, std::unique_ptr<QVFFDecoder> &decoder)
{
    auto opened = std::make_unique<QVFFDecoder>(input);
    opened->setDelegate(this);
    if (!opened->openStreamIndex(streamIdx))
        return false;
    // Handed over only after a successful opening; on failure the caller's pointer stays as it
    // was.
    decoder = std::move(opened);
    return true;
}

// Null means that reveivedAFrame passes pictures on in the decoder's own format: when no format
// was requested (-1), or when the pair cannot be converted.
std::unique_ptr<QVFFVideoScale> QVFFCapture::createVideoScaleIfNeed()
{
    if (pixelFormat_ == -1 || !videoDecoder_)
        return nullptr;
    const int source = videoDecoder_->format();
    const int destination = MRPixelFormat2AV(pixelFormat_);
    const int width = videoDecoder_->picWidth();
    const int height = videoDecoder_->picHeight();
    av_log(nullptr, AV_LOG_INFO, "scale %s to %s (%dx%d)", avPixelFormatName(source),
           avPixelFormatName(destination), width, height);
    if (!QVFFVideoScale::checkCanConvertFrom(source, destination))
        return nullptr;
    return QVFFVideoScale::create(source, destination, width, height);
}

std::unique_ptr<QVFFAudioResample> QVFFCapture::createAudioResampleIfNeed()
{
    if (sampleFormat_ == 0 || !audioDecoder_)
        return nullptr;
    // A rate of 0 keeps the device's: 48000 stays 48000. A requested 44100 against 48000 needs the
    // converter even if the sample format already matches.
    const int rate = sampleRate_ == 0 ? audioDecoder_->sampleRate() : sampleRate_;
    const int source = audioDecoder_->format();
    const int destination = MRSampleFormat2AV(sampleFormat_);
    // A mono microphone must still become the stereo the owner asked for.
    const bool sameChannels = channels_ <= 0 || channels_ == audioDecoder_->channelLayout();
    if (destination == source && rate == audioDecoder_->sampleRate() && sameChannels) {
        av_log(nullptr, AV_LOG_INFO, "audio not need resample!\n");
        return nullptr;
    }
    av_log(nullptr, AV_LOG_INFO, "scale sample %s to %s (%dx%d)", avSampleFormatName(source),
           avSampleFormatName(destination), videoDecoder_ ? videoDecoder_->picWidth() : 0,
           videoDecoder_ ? videoDecoder_->picHeight() : 0);
    return QVFFAudioResample::create(source, destination, audioDecoder_->channelLayout(), channels_,
                                     audioDecoder_->sampleRate(), rate);
}

void QVFFCapture::reportTimeBases()
{
    // A camera without a microphone (or without a picture) has no stream to describe: 0.
    const double videoTimeBase = videoDecoder_ ? seconds(videoDecoder_->stream()->time_base) : 0.0;
    const double frameRate = videoDecoder_ ? seconds(videoDecoder_->frameRate()) : 0.0;
    const double audioTimeBase = audioDecoder_ ? seconds(audioDecoder_->stream()->time_base) : 0.0;
    std::lock_guard lock(delegateMutex_);
    if (delegate_)
        delegate_->videoStreamTimeBase(this, videoTimeBase, frameRate, audioTimeBase);
}

// Runs once per input, on two threads when the microphone is separate. The offset turns the
// input's own stream numbers into the shared packet numbers.
void QVFFCapture::readInput(AVFormatContext *input, int offset)
{
    AVPacketPtr packet = makePacket();
    if (!packet) {
        PV_LOG_ERROR("QVFFCapture::readInput: av_packet_alloc failed");
        return;
    }
    const int streams = static_cast<int>(input->nb_streams);
    while (!abortRequest_) {
        const int ret = av_read_frame(input, packet.get());
        if (ret >= 0) {
            packet->stream_index += offset;
            const bool wanted =
                packet->stream_index == videoPacketIndex_ || packet->stream_index == audioPacketIndex_;
            // The queue takes the packet's buffers; whatever it does not take is released here.
            if (!wanted || !packetQueue_->enQueue(packet.get()))
                av_packet_unref(packet.get());
            continue;
        }
        // Capture devices often have no byte stream, so pb may be null and is tested before use.
        if (ret == AVERROR_EOF || (input->pb && avio_feof(input->pb))) {
            av_log(nullptr, AV_LOG_VERBOSE, "stream eof:%s\n", input->url);
            break;
        }
        if (input->pb && input->pb->error) {
            PV_LOG_ERROR("QVFFCapture::readInput: read error on \"{}\": {}", input->url,
                         errorDescription(input->pb->error));
            return;
        }
        // Other errors, such as a device with no data ready, are retried; the pause keeps the loop
        // from spinning. An interrupted read also lands here and leaves through the loop
        // condition.
        std::this_thread::sleep_for(std::chrono::milliseconds(kReadRetryMs));
    }
    if (abortRequest_)
        return;
    // The input has ended: its decoders hand out what they still hold.
    for (const int index : {videoPacketIndex_, audioPacketIndex_}) {
        // Drains just the streams of this input. With two streams in the video input and one in
        // the microphone's, the ranges are 0 to 1 and 2 to 2; the -1 of an absent stream falls
        // outside both.
        if (index < offset || index >= offset + streams)
            continue;
        av_packet_unref(packet.get());
        // The packet carries no data, only the number by which decodePkt finds the decoder to
        // drain.
        packet->stream_index = index;
        if (!packetQueue_->enQueue(packet.get()))
            av_packet_unref(packet.get());
    }
}

void QVFFCapture::decoderFunc()
{
    // The end of the inputs does not end this loop; it runs until stop sets the flag.
    while (!abortRequest_) {
        packetQueue_->deQueue([this](AVPacket *packet) {
            if (packet)
                decodePkt(packet);
        });
    }
}

void QVFFCapture::decodePkt(const AVPacket *packet)
{
    if (packet->stream_index == videoPacketIndex_ && videoDecoder_)
        videoDecoder_->sendPacket(packet);
    else if (packet->stream_index == audioPacketIndex_ && audioDecoder_)
        audioDecoder_->sendPacket(packet);
}

// Called by the decoders opened in openStreamComponent, and tells sound from picture by comparing
// the decoder's address. A frame whose conversion fails is dropped.
void QVFFCapture::reveivedAFrame(QVFFDecoder *decoder, const AVFrame *frame)
{
    const bool audio = decoder == audioDecoder_.get();
    if (!audio && decoder != videoDecoder_.get())
        return;
    const AVFrame *out = frame;
    if (audio && audioResample_) {
        AVFrame *converted = nullptr;
        if (!audioResample_->resampleFrame(frame, &converted))
            return;
        out = converted;
    } else if (!audio && videoScale_) {
        AVFrame *converted = nullptr;
        if (!videoScale_->rescaleFrame(frame, &converted))
            return;
        out = converted;
    }

    // Taken after the conversion, so that setDelegate does not wait for that work, and held during
    // the delivery so that the delegate cannot be replaced in the middle of a call.
    std::lock_guard lock(delegateMutex_);
    if (!delegate_)
        return;
    auto item = std::make_shared<QVFFFrameItem>(out);
    if (!item->frame())
        return;
    if (audio)
        delegate_->receivedAudioFrame(this, std::move(item));
    else
        delegate_->receivedVideoFrame(this, std::move(item));
}

QVFFRegister &QVFFRegister::sharedInstance()
{
    static QVFFRegister instance; // built once, thread-safe
    return instance;
}

void QVFFRegister::setup()
{
    // Registration comes first: FFmpeg finds device formats by name only once libavdevice is
    // registered. The result is null if the FFmpeg build has no v4l2 input.
    registerCaptureDevices();
    inputFmt_ = av_find_input_format("v4l2");
}

} // namespace pravelo::media
