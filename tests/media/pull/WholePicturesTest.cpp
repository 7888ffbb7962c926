// Pictures of an MPEG-TS stream handed on as soon as they are known to be whole: ffmpeg makes a
// camera's kind of stream (H.264 in four slices and AAC, one picture to a PES packet), and how far
// the demuxer had read the file when it handed a picture on shows how long that picture waited for
// the data after it. The same pictures re-packed over several PES packets (PesPacketiser), from
// the first picture or only from a later one on, must all reach the decoder whole, every decoded
// picture the same as from the stream before re-packing; damaged pictures in one PES packet each
// must go on one by one.

#include "media/ffmpeg/AVPtr.h"
#include "media/pull/WholePictures.h"
#include "support/PeerProcess.h"
#include "support/PesPacketiser.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/hash.h>
}

using namespace pravelo::media;

namespace {

constexpr int kSeconds = 8;
constexpr int kPictures = 30 * kSeconds;

bool makeCameraStream(const std::string &path, const std::vector<std::string> &extra = {})
{
    std::vector<std::string> args = {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                     "testsrc2=size=320x240:rate=30", "-f", "lavfi", "-i",
                                     "sine=frequency=1000:sample_rate=48000", "-t", std::to_string(kSeconds),
                                     "-c:v", "libx264", "-preset", "ultrafast", "-tune", "zerolatency", "-g", "30",
                                     "-x264-params", "slices=4"};
    args.insert(args.end(), extra.begin(), extra.end());
    for (const char *arg : {"-c:a", "aac", "-f", "mpegts", "-pes_payload_size", "0"})
        args.emplace_back(arg);
    args.push_back(path);
    return pravelo::test::runWithInput(args, "/dev/null", std::chrono::seconds(120)).exitCode == 0;
}

// The file read as a live stream is: through an I/O context that cannot seek (so the probe
// neither jumps to the end nor starts over, and the demuxer keeps the parsers it probed with).
// Every byte read goes to `watcher` when there is one, as the live input shows them.
struct Input {
    AVFormatContext *context = nullptr;
    AVStream *video = nullptr;
    std::FILE *file = nullptr;
    AVIOContext *io = nullptr;
    WholePictures::InputWatcher watcher;

    explicit Input(const std::string &path, WholePictures::InputWatcher watch = {})
        : file(std::fopen(path.c_str(), "rb")), watcher(std::move(watch))
    {
        constexpr int kBufferBytes = 4096;
        auto *buffer = static_cast<uint8_t *>(av_malloc(kBufferBytes));
        io = avio_alloc_context(buffer, kBufferBytes, 0, this, &Input::read, nullptr, nullptr);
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
        auto *input = static_cast<Input *>(opaque);
        const size_t got = std::fread(buffer, 1, static_cast<size_t>(size), input->file);
        if (got > 0 && input->watcher)
            input->watcher(buffer, got);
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
std::vector<pravelo::test::Picture> pictures(const std::string &path)
{
    Input input(path);
    std::vector<pravelo::test::Picture> out;
    AVPacketPtr packet = makePacket();
    while (input.video && av_read_frame(input.context, packet.get()) >= 0) {
        if (packet->stream_index == input.video->index)
            out.push_back({std::vector<uint8_t>(packet->data, packet->data + packet->size), packet->pts});
        av_packet_unref(packet.get());
    }
    return out;
}

// A decoded picture's planes, as a number to compare.
uint64_t pictureHash(const AVFrame &frame)
{
    uint64_t hash = 1469598103934665603ull;
    for (int plane = 0; plane < 3; ++plane) {
        const int width = plane == 0 ? frame.width : (frame.width + 1) / 2;
        const int height = plane == 0 ? frame.height : (frame.height + 1) / 2;
        for (int y = 0; y < height; ++y) {
            const uint8_t *row = frame.data[plane] + static_cast<ptrdiff_t>(y) * frame.linesize[plane];
            for (int x = 0; x < width; ++x)
                hash = (hash ^ row[x]) * 1099511628211ull;
        }
    }
    return hash;
}

using Reference = std::map<int64_t, uint64_t>; // picture time -> hash

// The stream read as the decoder reads it: each video packet through `whole`, each picture it
// hands on to a decoder. A decoded picture is damaged when the decoder says so, or when it differs
// from the reference's picture of the same time.
struct Decoded {
    int handed = 0, decoded = 0, damaged = 0;
    bool ordered = true;
    bool lastHeld = false; // the last picture waits for a packet after it, which never comes
    int handedOrHeld() const { return handed + (lastHeld ? 1 : 0); }
};

template <typename OnHanded>
Decoded readThrough(Input &input, WholePictures &whole, OnHanded onHanded, const Reference *reference = nullptr)
{
    Decoded result;
    const AVCodec *codec = avcodec_find_decoder(input.video->codecpar->codec_id);
    CodecContextPtr decoder(avcodec_alloc_context3(codec));
    if (avcodec_parameters_to_context(decoder.get(), input.video->codecpar) < 0 ||
        avcodec_open2(decoder.get(), codec, nullptr) < 0) {
        ADD_FAILURE() << "no decoder";
        return result;
    }
    int64_t lastPts = AV_NOPTS_VALUE;
    AVFramePtr frame = makeFrame();
    const auto decode = [&](const AVPacket *packet) {
        const int sent = avcodec_send_packet(decoder.get(), packet);
        if (reference) {
            EXPECT_GE(sent, 0) << "picture " << result.handed;
        }
        while (avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
            ++result.decoded;
            bool damaged = frame->decode_error_flags != 0 || (frame->flags & AV_FRAME_FLAG_CORRUPT) != 0;
            if (reference) {
                const auto found = reference->find(frame->pts);
                damaged = damaged || found == reference->end() || found->second != pictureHash(*frame);
            }
            result.damaged += damaged;
        }
    };
    const WholePictures::HandOn handOn = [&](AVPacketPtr picture) {
        // Pictures without B-frames, in their times' order. (Damage can make the probe's parser
        // cut a picture in two, the second without a time.)
        if (picture->pts != AV_NOPTS_VALUE) {
            result.ordered = result.ordered && picture->pts > lastPts;
            lastPts = picture->pts;
        }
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
    result.lastHeld = whole.holding();
    decode(nullptr);
    return result;
}

// The pictures of a stream as decoded without any help.
Reference decodedPictures(const std::string &path)
{
    Input input(path);
    WholePictures off;
    Reference pictures;
    if (!input.video)
        return pictures;
    // Without a watcher the mode stays off: the parser finds the pictures as it always did.
    off.takeOver(input.context, input.video);
    EXPECT_EQ(off.mode(), WholePictures::Mode::Off);
    const AVCodec *codec = avcodec_find_decoder(input.video->codecpar->codec_id);
    CodecContextPtr decoder(avcodec_alloc_context3(codec));
    if (avcodec_parameters_to_context(decoder.get(), input.video->codecpar) < 0 ||
        avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return pictures;
    AVFramePtr frame = makeFrame();
    const auto decode = [&](const AVPacket *packet) {
        avcodec_send_packet(decoder.get(), packet);
        while (avcodec_receive_frame(decoder.get(), frame.get()) == 0)
            pictures[frame->pts] = pictureHash(*frame);
    };
    AVPacketPtr packet = makePacket();
    while (av_read_frame(input.context, packet.get()) >= 0) {
        if (packet->stream_index == input.video->index)
            off.pass(std::move(packet), [&](AVPacketPtr picture) { decode(picture.get()); });
        packet = makePacket();
    }
    decode(nullptr);
    return pictures;
}

} // namespace

TEST(WholePictures, EachPictureGoesOnAsSoonAsTheNextBeginsAndNoneIsLostAtTheTakeOver)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("camera.ts").toStdString();
    ASSERT_TRUE(makeCameraStream(path));
    const std::vector<int64_t> positions = picturePositions(path);
    ASSERT_EQ(positions.size(), size_t(kPictures));
    const Reference reference = decodedPictures(path);

    WholePictures whole;
    Input input(path, whole.watchInput());
    ASSERT_NE(input.video, nullptr);
    const int64_t probed = avio_tell(input.context->pb);
    whole.takeOver(input.context, input.video);
    EXPECT_TRUE(whole.holding()) << "the probe stopped inside a picture, which the parser held";

    int checked = 0;
    const Decoded decoded = readThrough(input, whole, [&](int handed) {
        // A picture the demuxer reads waits for the first bytes of the next one, never for the
        // one after that.
        if (handed + 2 < kPictures && positions[handed] > probed) {
            ++checked;
            EXPECT_LT(avio_tell(input.context->pb), positions[handed + 2]) << "picture " << handed;
        }
    }, &reference);
    EXPECT_EQ(whole.mode(), WholePictures::Mode::On);
    EXPECT_EQ(whole.piecedPictures(), 0);
    EXPECT_TRUE(decoded.ordered);
    EXPECT_TRUE(decoded.lastHeld);
    EXPECT_EQ(decoded.handedOrHeld(), kPictures);
    EXPECT_EQ(decoded.decoded, decoded.handed);
    EXPECT_EQ(decoded.damaged, 0);
    EXPECT_GT(checked, kPictures / 3) << "the probe read most of the file: the waits were not seen";
}

// Cameras that cut their pictures, from the first picture on or only after a few seconds: in
// pieces (inside slices) whose continuations carry the picture's time or none, a PES packet per
// NAL unit, or a PES packet per slice; in PES packets with a length or without.
struct SplitCase {
    const char *name;
    pravelo::test::Cut cut;
};

TEST(WholePictures, PicturesCutOverSeveralPesPacketsReachTheDecoderWholeWhenEverTheCutsBegin)
{
    QTemporaryDir dir;
    const std::string source = dir.filePath("camera.ts").toStdString();
    ASSERT_TRUE(makeCameraStream(source));
    const std::vector<pravelo::test::Picture> whole = pictures(source);
    ASSERT_EQ(whole.size(), size_t(kPictures));
    const Reference reference = decodedPictures(source);
    ASSERT_EQ(reference.size(), size_t(kPictures));
    // Half a second after a key picture: the first cut picture is neither the first nor a key one.
    const int64_t late = whole.front().pts90k + 90000 * 7 / 2;

    const std::vector<SplitCase> cases = {
        {"pieces of 1000 bytes, continuations without time, from the first", {1000, false, false}},
        {"a PES packet per NAL unit, all stamped, from the first", {0, true, true}},
        {"a PES packet per slice, from the first, without lengths", {0, false, false, true, 0, true}},
        {"a PES packet per slice, continuations without time, late", {0, false, false, true, late}},
        {"a PES packet per slice, all stamped, late, without lengths", {0, false, true, true, late, true}},
        {"a PES packet per NAL unit, all stamped, late", {0, true, true, false, late}},
        {"pieces of 700 bytes, continuations without time, late, without lengths", {700, false, false, false, late, true}},
        {"pieces of 1500 bytes, all stamped, late", {1500, false, true, false, late}},
    };
    for (const SplitCase &c : cases) {
        SCOPED_TRACE(c.name);
        pravelo::test::PesPacketiser writer(c.cut);
        for (const pravelo::test::Picture &picture : whole)
            writer.add(picture);
        ASSERT_GT(writer.pesPackets(), kPictures + kPictures / 4) << "the fixture cut too few pictures";
        const std::string path = dir.filePath("cut.ts").toStdString();
        ASSERT_TRUE(writer.save(path));

        WholePictures guard;
        Input input(path, guard.watchInput());
        ASSERT_NE(input.video, nullptr);
        guard.takeOver(input.context, input.video);
        EXPECT_EQ(guard.mode(), WholePictures::Mode::On);
        const Decoded decoded = readThrough(input, guard, [](int) {}, &reference);
        EXPECT_EQ(guard.mode(), WholePictures::Mode::On) << "whole pictures were given up";
        EXPECT_GT(guard.piecedPictures(), c.cut.fromPts90k > 0 ? kPictures / 3 : kPictures * 2 / 3);
        EXPECT_TRUE(decoded.ordered);
        EXPECT_EQ(decoded.handedOrHeld(), kPictures);
        EXPECT_EQ(decoded.decoded, decoded.handed);
        EXPECT_EQ(decoded.damaged, 0) << "pictures that differ from the stream before it was cut";
    }
}

// Damage inside the pictures (FFmpeg's noise filter flipping bytes, also those a picture begins
// with) leaves each picture in a PES packet of its own, with its own time: none is taken for a
// piece of another, and whole pictures stay on.
TEST(WholePictures, DamagedPicturesInAPesPacketEachGoOnOneByOne)
{
    QTemporaryDir dir;
    for (const char *noise : {"noise=amount=1000", "noise=amount=40"}) {
        SCOPED_TRACE(noise);
        const std::string path = dir.filePath("damaged.ts").toStdString();
        ASSERT_TRUE(makeCameraStream(path, {"-bsf:v", noise}));

        WholePictures guard;
        Input input(path, guard.watchInput());
        ASSERT_NE(input.video, nullptr);
        guard.takeOver(input.context, input.video);
        const Decoded decoded = readThrough(input, guard, [](int) {});
        EXPECT_EQ(guard.mode(), WholePictures::Mode::On);
        EXPECT_EQ(guard.piecedPictures(), 0) << "a damaged picture was taken for a piece of the one before";
        EXPECT_TRUE(decoded.ordered);
        // Each picture on its own, none lost (the probe's parser may have cut a few in two).
        EXPECT_GE(decoded.handedOrHeld(), kPictures);
        EXPECT_LE(decoded.handedOrHeld(), kPictures + 5);
    }
}

// Measuring without the mode: the parser finds the pictures itself.
TEST(WholePictures, TheEnvironmentTurnsTheModeOff)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("camera.ts").toStdString();
    ASSERT_TRUE(makeCameraStream(path));
    ::setenv("PRAVELO_WHOLE_PICTURES", "0", 1);
    WholePictures guard;
    Input input(path, guard.watchInput());
    ASSERT_NE(input.video, nullptr);
    guard.takeOver(input.context, input.video);
    ::unsetenv("PRAVELO_WHOLE_PICTURES");
    EXPECT_EQ(guard.mode(), WholePictures::Mode::Off);
    const Decoded decoded = readThrough(input, guard, [](int) {});
    EXPECT_EQ(decoded.handed, kPictures);
    EXPECT_EQ(decoded.damaged, 0);
}
