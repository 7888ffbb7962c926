// Pictures of an MPEG-TS stream handed on as they arrive: ffmpeg makes a camera's kind of stream
// (H.264 and AAC, one picture to a PES packet), and how far the demuxer had read the file when it
// handed a picture on shows how long that picture waited for the data after it.

#include "media/ffmpeg/AVPtr.h"
#include "media/pull/WholePictures.h"
#include "support/PeerProcess.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

using namespace pravelo::media;

namespace {

constexpr int kPictures = 120;

bool makeCameraStream(const std::string &path)
{
    return pravelo::peer::runWithInput({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                        "testsrc2=size=320x240:rate=30", "-f", "lavfi", "-i",
                                        "sine=frequency=1000:sample_rate=48000", "-t", "4", "-c:v", "libx264",
                                        "-preset", "ultrafast", "-tune", "zerolatency", "-g", "30", "-c:a", "aac",
                                        "-f", "mpegts", "-pes_payload_size", "0", path},
                                       "/dev/null", std::chrono::seconds(120))
               .exitCode == 0;
}

// The file read as a live stream is: through an I/O context that cannot seek (so the probe
// neither jumps to the end nor starts over, and the demuxer keeps the parsers it probed with).
struct Input {
    AVFormatContext *context = nullptr;
    AVStream *video = nullptr;
    std::FILE *file = nullptr;
    AVIOContext *io = nullptr;

    explicit Input(const std::string &path) : file(std::fopen(path.c_str(), "rb"))
    {
        constexpr int kBufferBytes = 4096;
        auto *buffer = static_cast<uint8_t *>(av_malloc(kBufferBytes));
        io = avio_alloc_context(buffer, kBufferBytes, 0, file, &Input::read, nullptr, nullptr);
        context = avformat_alloc_context();
        if (!file || !io || !context)
            return;
        context->pb = io;
        context->flags |= AVFMT_FLAG_CUSTOM_IO;
        if (avformat_open_input(&context, nullptr, av_find_input_format("mpegts"), nullptr) < 0 ||
            avformat_find_stream_info(context, nullptr) < 0)
            return;
        const int index = av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        video = index >= 0 ? context->streams[index] : nullptr;
    }
    ~Input()
    {
        avformat_close_input(&context);
        if (io)
            av_freep(&io->buffer);
        avio_context_free(&io);
        if (file)
            std::fclose(file);
    }
    Input(const Input &) = delete;
    Input &operator=(const Input &) = delete;

    static int read(void *opaque, uint8_t *buffer, int size)
    {
        const size_t got = std::fread(buffer, 1, static_cast<size_t>(size), static_cast<std::FILE *>(opaque));
        return got > 0 ? static_cast<int>(got) : AVERROR_EOF;
    }
};

// Where each video packet of the file begins, in order, read without any change.
std::vector<int64_t> picturePositions(const std::string &path)
{
    Input input(path);
    std::vector<int64_t> positions;
    AVPacketPtr packet = makePacket();
    while (input.video && av_read_frame(input.context, packet.get()) >= 0) {
        if (packet->stream_index == input.video->index)
            positions.push_back(packet->pos);
        av_packet_unref(packet.get());
    }
    return positions;
}

} // namespace

TEST(WholePictures, EachPictureGoesOnOnceTheNextBeginsAndNoneIsLostAtTheTakeOver)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("camera.ts").toStdString();
    ASSERT_TRUE(makeCameraStream(path));
    const std::vector<int64_t> positions = picturePositions(path);
    ASSERT_EQ(positions.size(), size_t(kPictures));

    Input input(path);
    ASSERT_NE(input.video, nullptr);
    const int64_t probed = avio_tell(input.context->pb);
    WholePictures whole;
    whole.takeOver(input.context, input.video);
    EXPECT_TRUE(whole.holding()) << "the probe stopped inside a picture, which the parser held";

    const AVCodec *codec = avcodec_find_decoder(input.video->codecpar->codec_id);
    CodecContextPtr decoder(avcodec_alloc_context3(codec));
    ASSERT_GE(avcodec_parameters_to_context(decoder.get(), input.video->codecpar), 0);
    ASSERT_GE(avcodec_open2(decoder.get(), codec, nullptr), 0);
    int handed = 0, decoded = 0, damaged = 0, checked = 0;
    int64_t lastDts = AV_NOPTS_VALUE;
    AVFramePtr frame = makeFrame();
    const auto decode = [&](const AVPacket *packet) {
        ASSERT_GE(avcodec_send_packet(decoder.get(), packet), 0);
        while (avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
            ++decoded;
            damaged += frame->decode_error_flags != 0 || (frame->flags & AV_FRAME_FLAG_CORRUPT) != 0;
        }
    };
    const auto handOn = [&](const AVPacket &packet) {
        EXPECT_GT(packet.dts, lastDts) << "picture " << handed << " out of order";
        lastDts = packet.dts;
        // A picture the demuxer reads from here on waits for the first bytes of the next one,
        // never for the one after that.
        if (handed + 2 < kPictures && positions[handed] > probed) {
            ++checked;
            EXPECT_LT(avio_tell(input.context->pb), positions[handed + 2]) << "picture " << handed;
        }
        ++handed;
        decode(&packet);
    };
    AVPacketPtr packet = makePacket();
    while (av_read_frame(input.context, packet.get()) >= 0) {
        if (packet->stream_index == input.video->index) {
            if (AVPacketPtr kept = whole.before(*packet))
                handOn(*kept);
            handOn(*packet);
        }
        av_packet_unref(packet.get());
    }
    decode(nullptr);
    EXPECT_EQ(handed, kPictures);
    EXPECT_EQ(decoded, kPictures);
    EXPECT_EQ(damaged, 0);
    EXPECT_GT(checked, kPictures / 2) << "the probe read most of the file: the waits were not seen";
}
