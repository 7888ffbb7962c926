#include "media/pull/WholePictures.h"

#include "platform/Log.h"

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace pravelo::media {

namespace {

// The largest payload a PES packet with a length carries: 0xFFFF bytes after the length field,
// less 3 bytes of flags and at least 5 of header (a presentation time stamp). A piece of that size
// is most likely a cut one; a little room is left for longer headers.
constexpr int kLargestBoundedPayload = 0xFFFF - 3 - 5;
constexpr int kBoundedPayloadRoom = 32;

// The stream's time of a packet: its decoding time, else its presentation time.
int64_t orderOf(const AVPacket &packet) { return packet.dts != AV_NOPTS_VALUE ? packet.dts : packet.pts; }

bool hasTime(const AVPacket &packet) { return orderOf(packet) != AV_NOPTS_VALUE; }

bool parsesPictures(const AVCodecParserContext &parser, bool &hevc)
{
    for (const int id : parser.parser->codec_ids) {
        if (id == AV_CODEC_ID_H264 || id == AV_CODEC_ID_HEVC) {
            hevc = id == AV_CODEC_ID_HEVC;
            return true;
        }
    }
    return false;
}

// Annex B byte streams: NAL units follow start codes (two or more zero bytes, then a one).

// The NAL unit a packet begins with, or null when it does not begin with a start code.
const uint8_t *leadingNal(const uint8_t *data, const uint8_t *end)
{
    int zeros = 0;
    while (data < end && *data == 0) {
        ++zeros;
        ++data;
    }
    return zeros >= 2 && data < end && *data == 1 && data + 1 < end ? data + 1 : nullptr;
}

// The NAL unit after the start code at or after `from`, or `end`.
const uint8_t *nextNal(const uint8_t *from, const uint8_t *end)
{
    for (const uint8_t *p = from; p + 2 < end; ++p) {
        if (p[2] > 1)
            p += 2; // no start code can end at p + 1 or p + 2
        else if (p[0] == 0 && p[1] == 0 && p[2] == 1)
            return p + 3;
    }
    return end;
}

int nalType(const uint8_t *nal, bool hevc) { return hevc ? (nal[0] >> 1) & 0x3F : nal[0] & 0x1F; }

bool isSlice(int type, bool hevc) { return hevc ? type <= 31 : type >= 1 && type <= 5; }

// The NAL units that begin a picture in the parser's own eyes: parameter sets, delimiters, SEI,
// and a picture's first slice.
bool beginsPicture(const uint8_t *nal, const uint8_t *end, bool hevc)
{
    const int type = nalType(nal, hevc);
    if (hevc) {
        if (type >= 32 && type <= 35)
            return true; // VPS, SPS, PPS, access unit delimiter
        if (type == 39)
            return true; // prefix SEI
        // first_slice_segment_in_pic_flag, the first bit after the two header bytes
        return isSlice(type, hevc) && nal + 2 < end && (nal[2] & 0x80) != 0;
    }
    if (type >= 6 && type <= 9)
        return true; // SEI, SPS, PPS, access unit delimiter
    // first_mb_in_slice, an Exp-Golomb number: 0 is the single bit 1
    return (type == 1 || type == 2 || type == 5) && nal + 1 < end && (nal[1] & 0x80) != 0;
}

bool startsPicture(const AVPacket &packet, bool hevc)
{
    const uint8_t *end = packet.data + packet.size;
    const uint8_t *nal = leadingNal(packet.data, end);
    return nal && beginsPicture(nal, end, hevc);
}

bool hasSlice(const uint8_t *data, int size, bool hevc)
{
    const uint8_t *end = data + size;
    for (const uint8_t *nal = nextNal(data, end); nal < end; nal = nextNal(nal, end))
        if (isSlice(nalType(nal, hevc), hevc))
            return true;
    return false;
}

bool atBoundedPayload(const AVPacket &packet)
{
    return packet.size > kLargestBoundedPayload - kBoundedPayloadRoom && packet.size <= kLargestBoundedPayload;
}

} // namespace

void WholePictures::takeOver(const AVFormatContext *input, AVStream *video)
{
    held_.reset();
    mode_ = Mode::Off;
    parser_ = nullptr;
    heldHasSlice_ = heldIsTakeOver_ = droppingPieces_ = false;
    checked_ = 0;
    if (!input || !input->iformat || !video || std::strcmp(input->iformat->name, "mpegts") != 0)
        return;
    AVCodecParserContext *parser = av_stream_get_parser(video);
    if (!parser || !parser->parser || !parsesPictures(*parser, hevc_) || (parser->flags & PARSER_FLAG_COMPLETE_FRAMES))
        return;
    // An empty input makes the parser give up what it holds: the picture under way. The parser
    // reads its headers into the codec context it is given: a scratch one, not the decoder's.
    CodecContextPtr scratch(avcodec_alloc_context3(nullptr));
    if (!scratch)
        return;
    uint8_t *data = nullptr;
    int size = 0;
    av_parser_parse2(parser, scratch.get(), &data, &size, nullptr, 0, AV_NOPTS_VALUE, AV_NOPTS_VALUE, -1);
    parser->flags |= PARSER_FLAG_COMPLETE_FRAMES;
    parser_ = parser;
    mode_ = Mode::Checking;
    if (!data || size <= 0)
        return;
    AVPacketPtr picture = makePacket();
    if (!picture || av_new_packet(picture.get(), size) < 0) {
        PV_LOG_WARN("WholePictures: no memory for the picture under way; it is lost");
        return;
    }
    std::memcpy(picture->data, data, static_cast<size_t>(size));
    picture->pts = parser->pts;
    picture->dts = parser->dts;
    picture->stream_index = video->index;
    if (parser->key_frame == 1)
        picture->flags |= AV_PKT_FLAG_KEY;
    heldHasSlice_ = hasSlice(picture->data, picture->size, hevc_);
    heldIsTakeOver_ = true;
    held_ = std::move(picture);
}

void WholePictures::pass(AVPacketPtr packet, const HandOn &handOn)
{
    if (!packet)
        return;
    if (mode_ == Mode::Off) {
        handOn(std::move(packet));
        return;
    }
    // Pictures the probe had read already come before the one the parser held at the take-over.
    if (held_ && heldIsTakeOver_ && hasTime(*packet) && hasTime(*held_) && orderOf(*packet) < orderOf(*held_)) {
        handOn(std::move(packet));
        return;
    }
    const bool continues =
        !hasTime(*packet) || (held_ && !heldHasSlice_) || !startsPicture(*packet, hevc_);
    if (continues) {
        if (mode_ != Mode::Split) {
            split(*packet);
            droppingPieces_ = !held_;
        }
        if (held_) {
            append(*packet);
            return;
        }
        // The pieces of a picture that went on before its split showed only damage the decoder
        // further; once split, the parser's pictures go on whatever they begin with.
        if (!droppingPieces_)
            handOn(std::move(packet));
        return;
    }
    droppingPieces_ = false;
    release(handOn);
    if (mode_ == Mode::Split || !mustWait(*packet)) {
        handOn(std::move(packet));
        return;
    }
    heldHasSlice_ = hasSlice(packet->data, packet->size, hevc_);
    heldIsTakeOver_ = false;
    held_ = std::move(packet);
}

bool WholePictures::mustWait(const AVPacket &packet) const
{
    return mode_ == Mode::Checking || !hasSlice(packet.data, packet.size, hevc_) || atBoundedPayload(packet);
}

void WholePictures::split(const AVPacket &continuation)
{
    if (parser_)
        parser_->flags &= ~PARSER_FLAG_COMPLETE_FRAMES;
    PV_LOG_WARN("WholePictures: the camera cuts its pictures over several PES packets ({} bytes {} time "
                "stamps); they are put together before decoding from now on{}",
                continuation.size, hasTime(continuation) ? "with" : "without",
                held_ ? "" : ", and the picture already handed on is damaged");
    mode_ = Mode::Split;
}

bool WholePictures::append(const AVPacket &continuation)
{
    const int at = held_->size;
    if (continuation.size <= 0)
        return true;
    if (continuation.size > kMaxPictureBytes - at || av_grow_packet(held_.get(), continuation.size) < 0) {
        PV_LOG_WARN("WholePictures: a picture pieced together from {} and {} bytes is given up", at,
                    continuation.size);
        held_.reset();
        droppingPieces_ = true;
        return false;
    }
    std::memcpy(held_->data + at, continuation.data, static_cast<size_t>(continuation.size));
    held_->flags |= continuation.flags & (AV_PKT_FLAG_KEY | AV_PKT_FLAG_CORRUPT);
    if (!hasTime(*held_)) {
        held_->pts = continuation.pts;
        held_->dts = continuation.dts;
    }
    // A start code may straddle the pieces: look again from just before the join.
    if (!heldHasSlice_) {
        const int from = at > 3 ? at - 3 : 0;
        heldHasSlice_ = hasSlice(held_->data + from, held_->size - from, hevc_);
    }
    return true;
}

void WholePictures::release(const HandOn &handOn)
{
    if (!held_)
        return;
    const bool lastChecked = mode_ == Mode::Checking && ++checked_ >= kCheckedPictures;
    heldHasSlice_ = heldIsTakeOver_ = false;
    handOn(std::move(held_));
    if (lastChecked) {
        mode_ = Mode::Trusted;
        PV_LOG_DEBUG("WholePictures: {} whole pictures in a row: pictures go on as they arrive", checked_);
    }
}

} // namespace pravelo::media
