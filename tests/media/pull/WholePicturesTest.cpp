// Pictures of an MPEG-TS stream handed on as they arrive: ffmpeg makes a camera's kind of stream
// (H.264 and AAC, one picture to a PES packet), and how far the demuxer had read the file when it
// handed a picture on shows how long that picture waited for the data after it. The same pictures
// cut over several PES packets (PesPacketiser) must all reach the decoder whole.

#include "media/ffmpeg/AVPtr.h"
#include "media/pull/WholePictures.h"
#include "support/PeerProcess.h"
#include "support/PesPacketiser.h"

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
namespace tstest = pravelo::tstest;

namespace {

constexpr int kSeconds = 8;
constexpr int kPictures = 30 * kSeconds;

bool makeCameraStream(const std::string &path)
{
    return pravelo::peer::runWithInput({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                        "testsrc2=size=320x240:rate=30", "-f", "lavfi", "-i",
                                        "sine=frequency=1000:sample_rate=48000", "-t", std::to_string(kSeconds), "-c:v", "libx264",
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

// Every video packet of the file as the demuxer's parser puts pictures together.
std::vector<tstest::Picture> pictures(const std::string &path)
{
    Input input(path);
    std::vector<tstest::Picture> out;
    AVPacketPtr packet = makePacket();
    while (input.video && av_read_frame(input.context, packet.get()) >= 0) {
        if (packet->stream_index == input.video->index)
            out.push_back({std::vector<uint8_t>(packet->data, packet->data + packet->size), packet->pts});
        av_packet_unref(packet.get());
    }
    return out;
}

// The stream read as the decoder reads it: each video packet through `whole`, each picture it
// hands on to a decoder.
struct Decoded {
    int handed = 0, decoded = 0, damaged = 0;
    bool ordered = true;
};

template <typename OnHanded>
Decoded readThrough(Input &input, WholePictures &whole, OnHanded onHanded)
{
    Decoded result;
    const AVCodec *codec = avcodec_find_decoder(input.video->codecpar->codec_id);
    CodecContextPtr decoder(avcodec_alloc_context3(codec));
    if (avcodec_parameters_to_context(decoder.get(), input.video->codecpar) < 0 ||
        avcodec_open2(decoder.get(), codec, nullptr) < 0) {
        ADD_FAILURE() << "no decoder";
        return result;
    }
    int64_t lastDts = AV_NOPTS_VALUE;
    AVFramePtr frame = makeFrame();
    const auto decode = [&](const AVPacket *packet) {
        EXPECT_GE(avcodec_send_packet(decoder.get(), packet), 0) << "picture " << result.handed;
        while (avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
            ++result.decoded;
            result.damaged += frame->decode_error_flags != 0 || (frame->flags & AV_FRAME_FLAG_CORRUPT) != 0;
        }
    };
    const WholePictures::HandOn handOn = [&](AVPacketPtr picture) {
        result.ordered = result.ordered && picture->dts > lastDts;
        lastDts = picture->dts;
        onHanded(result.handed);
        ++result.handed;
        decode(picture.get());
    };
    AVPacketPtr packet = makePacket();
    while (av_read_frame(input.context, packet.get()) >= 0) {
        if (packet->stream_index == input.video->index)
            whole.pass(std::move(packet), handOn);
        packet = makePacket();
    }
    decode(nullptr);
    return result;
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

    int checked = 0;
    const Decoded decoded = readThrough(input, whole, [&](int handed) {
        // Once the stream is trusted, a picture the demuxer reads waits for the first bytes of
        // the next one, never for the one after that.
        if (whole.mode() == WholePictures::Mode::Trusted && handed + 2 < kPictures && positions[handed] > probed) {
            ++checked;
            EXPECT_LT(avio_tell(input.context->pb), positions[handed + 2]) << "picture " << handed;
        }
    });
    EXPECT_EQ(whole.mode(), WholePictures::Mode::Trusted);
    EXPECT_TRUE(decoded.ordered);
    EXPECT_EQ(decoded.handed, kPictures);
    EXPECT_EQ(decoded.decoded, kPictures);
    EXPECT_EQ(decoded.damaged, 0);
    EXPECT_GT(checked, kPictures / 3) << "the probe read most of the file: the waits were not seen";
}

// Cameras that cut their pictures: in pieces whose continuations carry no time, or a PES packet
// per NAL unit (parameter sets, each slice of a picture) each stamped with the picture's time.
TEST(WholePictures, PicturesCutOverSeveralPesPacketsReachTheDecoderWhole)
{
    QTemporaryDir dir;
    const std::string source = dir.filePath("camera.ts").toStdString();
    ASSERT_TRUE(makeCameraStream(source));
    const std::vector<tstest::Picture> whole = pictures(source);
    ASSERT_EQ(whole.size(), size_t(kPictures));

    const std::vector<std::pair<const char *, tstest::Cut>> cuts = {
        {"pieces of 1000 bytes", {1000, false, false}},
        {"a PES packet per NAL unit", {0, true, true}},
    };
    for (const auto &[name, cut] : cuts) {
        SCOPED_TRACE(name);
        tstest::PesPacketiser writer(cut);
        for (const tstest::Picture &picture : whole)
            writer.add(picture);
        ASSERT_GT(writer.pesPackets(), 2 * kPictures) << "the fixture cut too few pictures";
        const std::string path = dir.filePath("cut.ts").toStdString();
        ASSERT_TRUE(writer.save(path));

        Input input(path);
        ASSERT_NE(input.video, nullptr);
        WholePictures guard;
        guard.takeOver(input.context, input.video);
        const Decoded decoded = readThrough(input, guard, [](int) {});
        EXPECT_EQ(guard.mode(), WholePictures::Mode::Split);
        EXPECT_TRUE(decoded.ordered);
        EXPECT_EQ(decoded.handed, kPictures);
        EXPECT_EQ(decoded.decoded, kPictures);
        EXPECT_EQ(decoded.damaged, 0);
    }
}
