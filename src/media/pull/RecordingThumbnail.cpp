#include "media/pull/RecordingThumbnail.h"

#include "media/ffmpeg/AVPtr.h"
#include "media/ffmpeg/Converters.h"
#include "media/ffmpeg/QVIOInterrupt.h"

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/error.h>
#include <libswscale/swscale.h>
}

namespace pravelo::media {

namespace {

constexpr const char *kProtocolWhitelist = "http,https,tcp,tls";
// The names the MP4/MOV demuxer answers to.
constexpr const char *kFormatWhitelist = "mov,mp4,m4a,3gp,3g2,mj2";
// Frames decoded after the seek before the last one is taken: a file whose time stamps never
// reach the asked time still ends the grab.
constexpr int kMaxDecodedFrames = 600;
// Larger pictures than any camera records are refused before anything is allocated for them.
constexpr int kMaxSide = 16384;

// The watchdog of each blocking call, which also gives up once the caller cancels.
class GrabInterrupt : public QVIOInterrupt {
public:
    explicit GrabInterrupt(const std::atomic<bool> *cancel) : cancel_(cancel) {}
    bool cancelled() const { return cancel_ && cancel_->load(); }
    static int callback(void *opaque)
    {
        auto *self = static_cast<GrabInterrupt *>(opaque);
        return self->cancelled() ? 1 : self->check();
    }

private:
    const std::atomic<bool> *cancel_;
};

std::string ffmpegError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

RecordingThumbnailResult failure(std::string text)
{
    RecordingThumbnailResult result;
    result.error = std::move(text);
    return result;
}

bool isHttpAddress(const std::string &url)
{
    std::string head = url.substr(0, 8);
    std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::tolower(c); });
    return head.rfind("http://", 0) == 0 || head.rfind("https://", 0) == 0;
}

// Copies the packed RGBA picture `from` (width x height) into `to`, turned clockwise by `turns`
// quarter turns.
void turnPicture(const std::vector<uint8_t> &from, int width, int height, int turns, std::vector<uint8_t> &to)
{
    const int outWidth = turns % 2 ? height : width;
    to.resize(from.size());
    const auto *source = reinterpret_cast<const uint32_t *>(from.data());
    auto *target = reinterpret_cast<uint32_t *>(to.data());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            int toX = x, toY = y;
            switch (turns) {
            case 1: toX = height - 1 - y; toY = x; break;
            case 2: toX = width - 1 - x; toY = height - 1 - y; break;
            case 3: toX = y; toY = width - 1 - x; break;
            default: break;
            }
            target[static_cast<size_t>(toY) * outWidth + toX] = source[static_cast<size_t>(y) * width + x];
        }
}

// The decoded frame as the thumbnail: scaled so that, once turned, it fits the box.
RecordingThumbnailResult makeThumbnail(const AVFrame &frame, int turns, int maxWidth, int maxHeight)
{
    const bool sideways = turns % 2 == 1;
    const PictureSize shown = fitWithin(sideways ? frame.height : frame.width, sideways ? frame.width : frame.height,
                                        maxWidth, maxHeight);
    const int scaledWidth = sideways ? shown.height : shown.width;
    const int scaledHeight = sideways ? shown.width : shown.height;
    SwsContextPtr scaler = makeScaler({frame.width, frame.height, static_cast<AVPixelFormat>(frame.format)},
                                      {scaledWidth, scaledHeight, AV_PIX_FMT_RGBA}, SWS_AREA);
    if (!scaler)
        return failure("the picture format of the recording cannot be converted");
    std::vector<uint8_t> scaled(static_cast<size_t>(scaledWidth) * scaledHeight * 4);
    uint8_t *planes[4] = {scaled.data(), nullptr, nullptr, nullptr};
    int strides[4] = {scaledWidth * 4, 0, 0, 0};
    if (sws_scale(scaler.get(), frame.data, frame.linesize, 0, frame.height, planes, strides) != scaledHeight)
        return failure("the picture of the recording could not be scaled");
    RecordingThumbnail picture;
    picture.width = shown.width;
    picture.height = shown.height;
    if (turns == 0)
        picture.rgba = std::move(scaled);
    else
        turnPicture(scaled, scaledWidth, scaledHeight, turns, picture.rgba);
    RecordingThumbnailResult result;
    result.picture = std::move(picture);
    return result;
}

} // namespace

PictureSize fitWithin(int width, int height, int maxWidth, int maxHeight)
{
    if (width <= 0 || height <= 0 || maxWidth <= 0 || maxHeight <= 0)
        return {};
    const double scale = std::min({1.0, double(maxWidth) / width, double(maxHeight) / height});
    return {std::clamp(static_cast<int>(std::lround(width * scale)), 1, maxWidth),
            std::clamp(static_cast<int>(std::lround(height * scale)), 1, maxHeight)};
}

int uprightQuarterTurns(const int32_t *displayMatrix)
{
    if (!displayMatrix)
        return 0;
    // The matrix shows the picture turned counter-clockwise by FFmpeg's angle, which is that
    // angle's negative in clockwise turns.
    const double degrees = av_display_rotation_get(displayMatrix);
    if (std::isnan(degrees))
        return 0;
    const long turns = std::lround(-degrees / 90.0) % 4;
    return static_cast<int>(turns < 0 ? turns + 4 : turns);
}

RecordingThumbnailResult grabRecordingThumbnail(const RecordingThumbnailRequest &request)
{
    if (!isHttpAddress(request.url))
        return failure("only http and https addresses are opened");
    GrabInterrupt watchdog(request.cancel);
    watchdog.setTimeout(request.ioTimeoutUs);

    AVFormatContext *context = avformat_alloc_context();
    if (!context)
        return failure("out of memory");
    context->interrupt_callback = AVIOInterruptCB{&GrabInterrupt::callback, &watchdog};
    AVDictionary *options = nullptr;
    av_dict_set(&options, "protocol_whitelist", kProtocolWhitelist, 0);
    av_dict_set(&options, "format_whitelist", kFormatWhitelist, 0);
    av_dict_set_int(&options, "rw_timeout", request.ioTimeoutUs, 0);
    // A redirect could lead anywhere (another machine of the LAN or the internet): none is followed.
    av_dict_set_int(&options, "max_redirects", 0, 0);
    // On failure avformat_open_input frees the context itself.
    int ret = watchdog.guarded([&] { return avformat_open_input(&context, request.url.c_str(), nullptr, &options); });
    av_dict_free(&options);
    if (ret < 0) {
        if (watchdog.cancelled())
            return failure("cancelled");
        RecordingThumbnailResult result = failure("the recording could not be opened: " + ffmpegError(ret));
        result.redirectPossible = ret == AVERROR(EIO);
        return result;
    }
    InputFormatPtr input(context);
    // An interrupted read can leave the header half read yet "opened".
    if (watchdog.cancelled())
        return failure("cancelled");

    const int streamIndex = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (streamIndex < 0)
        return failure("the recording holds no video");
    AVStream *stream = input->streams[streamIndex];
    const AVCodecParameters *parameters = stream->codecpar;
    if (parameters->width <= 0 || parameters->height <= 0 || parameters->width > kMaxSide ||
        parameters->height > kMaxSide)
        return failure("the recording's picture size is not usable");
    const AVCodec *codec = avcodec_find_decoder(parameters->codec_id);
    if (!codec)
        return failure("the recording's video cannot be decoded here");
    CodecContextPtr decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), parameters) < 0)
        return failure("out of memory");
    decoder->pkt_timebase = stream->time_base;
    if ((ret = avcodec_open2(decoder.get(), codec, nullptr)) < 0)
        return failure("the recording's video decoder did not open: " + ffmpegError(ret));

    const int64_t start = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
    const int64_t target = start + av_rescale_q(request.atUs, AV_TIME_BASE_Q, stream->time_base);
    // A failed seek leaves the reading at the start, from which decoding reaches the time too.
    watchdog.guarded([&] { return av_seek_frame(input.get(), streamIndex, target, AVSEEK_FLAG_BACKWARD); });

    AVPacketPtr packet = makePacket();
    AVFramePtr decoded = makeFrame();
    AVFramePtr chosen = makeFrame();
    bool haveFrame = false;
    bool done = false;
    int decodedFrames = 0;
    while (!done) {
        if (watchdog.cancelled())
            return failure("cancelled");
        ret = watchdog.guarded([&] { return av_read_frame(input.get(), packet.get()); });
        if (ret < 0 && ret != AVERROR_EOF)
            // A frame decoded before the break is not the one asked for.
            return failure(watchdog.cancelled() ? "cancelled" : "reading the recording failed: " + ffmpegError(ret));
        if (ret == AVERROR_EOF) {
            avcodec_send_packet(decoder.get(), nullptr); // drain what the decoder holds
            done = true;
        } else {
            if (packet->stream_index == streamIndex)
                avcodec_send_packet(decoder.get(), packet.get()); // a damaged packet is skipped
            av_packet_unref(packet.get());
        }
        while (avcodec_receive_frame(decoder.get(), decoded.get()) >= 0) {
            av_frame_unref(chosen.get());
            av_frame_move_ref(chosen.get(), decoded.get());
            haveFrame = true;
            const int64_t pts = chosen->best_effort_timestamp;
            if ((pts != AV_NOPTS_VALUE && pts >= target) || ++decodedFrames >= kMaxDecodedFrames) {
                done = true;
                break;
            }
        }
    }
    if (!haveFrame)
        return failure("the recording holds no picture");
    const auto *matrix =
        reinterpret_cast<const int32_t *>(av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr));
    return makeThumbnail(*chosen, uprightQuarterTurns(matrix), request.maxWidth, request.maxHeight);
}

} // namespace pravelo::media
