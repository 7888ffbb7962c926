#include "media/pull/WholePictures.h"

#include "platform/Log.h"

#include <cstdlib>
#include <cstring>
#include <utility>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace pravelo::media {

namespace {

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

bool hasSlice(const uint8_t *data, int size, bool hevc)
{
    const uint8_t *end = data + size;
    for (const uint8_t *nal = nextNal(data, end); nal < end; nal = nextNal(nal, end))
        if (isSlice(nalType(nal, hevc), hevc))
            return true;
    return false;
}

bool startsPicture(const uint8_t *data, std::size_t size, bool hevc)
{
    const uint8_t *end = data + size;
    const uint8_t *nal = leadingNal(data, end);
    return nal && beginsPicture(nal, end, hevc);
}

constexpr int64_t kPtsMask = (int64_t{1} << 33) - 1;

} // namespace

bool WholePictures::enabledByEnvironment()
{
    const char *value = std::getenv("PRAVELO_WHOLE_PICTURES");
    return !value || std::strcmp(value, "0") != 0;
}

WholePictures::InputWatcher WholePictures::watchInput()
{
    starts_.clear();
    watched_ = true;
    // Only while the probe reads and while the mode is on: nothing is kept otherwise.
    return [this](const uint8_t *data, std::size_t size) {
        if (watched_ || mode_ == Mode::On)
            starts_.see(data, size);
    };
}

void WholePictures::takeOver(const AVFormatContext *input, AVStream *video)
{
    takeOverParser(input, video);
    if (mode_ == Mode::Off)
        starts_.clear();
}

void WholePictures::takeOverParser(const AVFormatContext *input, AVStream *video)
{
    held_.reset();
    mode_ = Mode::Off;
    parser_ = nullptr;
    stamp_ = {};
    hasSlice_ = heldIsTakeOver_ = false;
    lastPos_ = -1;
    pieced_ = 0;
    const bool watched = std::exchange(watched_, false);
    if (!input || !input->iformat || !video || std::strcmp(input->iformat->name, "mpegts") != 0)
        return;
    AVCodecParserContext *parser = av_stream_get_parser(video);
    if (!parser || !parser->parser || !parsesPictures(*parser, hevc_) || (parser->flags & PARSER_FLAG_COMPLETE_FRAMES))
        return;
    starts_.follow(video->id);
    if (!watched || starts_.empty()) {
        PV_LOG_DEBUG("WholePictures: the input's bytes are not watched: the parser finds the pictures");
        return;
    }
    if (!enabledByEnvironment()) {
        PV_LOG_INFO("WholePictures: off (PRAVELO_WHOLE_PICTURES=0): the parser finds the pictures");
        return;
    }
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
    mode_ = Mode::On;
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
    picture->pos = parser->pos;
    if (parser->key_frame == 1)
        picture->flags |= AV_PKT_FLAG_KEY;
    const Stamp stamp{parser->pts != AV_NOPTS_VALUE, parser->pts};
    hold(std::move(picture), stamp);
    heldIsTakeOver_ = true;
}

void WholePictures::pass(AVPacketPtr packet, const HandOn &handOn)
{
    if (!packet)
        return;
    if (mode_ == Mode::Off) {
        handOn(std::move(packet));
        return;
    }
    // A packet without a place in the input is one the probe's parser put together itself (it
    // cuts damaged pictures where they seem to end): it goes on as it is among the probe's
    // pictures, and is a stray piece of one of them after.
    if (packet->pos < 0) {
        if (lastPos_ < 0)
            handOn(std::move(packet));
        else
            PV_LOG_DEBUG("WholePictures: a piece of {} bytes without a place in the input is dropped", packet->size);
        return;
    }
    // Pictures the probe had read already come before the one the parser held at the take-over.
    if (held_ && heldIsTakeOver_ &&
        (held_->pos >= 0 ? packet->pos <= held_->pos
                         : hasTime(*packet) && hasTime(*held_) && orderOf(*packet) < orderOf(*held_))) {
        handOn(std::move(packet));
        return;
    }
    const PesStarts::Start *own = starts_.at(packet->pos);
    if (!own) {
        giveUp(packet->pos, handOn);
        handOn(std::move(packet));
        return;
    }
    const Stamp stamp{own->stamped, own->pts};
    const bool first = !held_ && lastPos_ < 0;
    if (first || beginsNew(stamp, packet->data, static_cast<std::size_t>(packet->size))) {
        release(handOn);
        lastPos_ = packet->pos;
        hold(std::move(packet), stamp);
    } else if (!held_) {
        // Its picture went on already (or was given up): a piece alone would only damage the
        // pictures after it.
        PV_LOG_DEBUG("WholePictures: a piece of {} bytes of a picture no longer held is dropped", packet->size);
        return;
    } else if (append(*packet)) {
        lastPos_ = packet->pos;
    }
    releaseIfEnded(handOn);
}

bool WholePictures::beginsNew(const Stamp &stamp, const uint8_t *lead, std::size_t size) const
{
    if (stamp.stamped && (!stamp_.stamped || ((stamp.pts - stamp_.pts) & kPtsMask) != 0))
        return true;
    return hasSlice_ && startsPicture(lead, size, hevc_);
}

void WholePictures::hold(AVPacketPtr packet, const Stamp &stamp)
{
    stamp_ = stamp;
    hasSlice_ = hasSlice(packet->data, packet->size, hevc_);
    heldIsTakeOver_ = heldPieced_ = false;
    held_ = std::move(packet);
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
        return false;
    }
    if (!heldPieced_ && pieced_++ == 0)
        PV_LOG_INFO("WholePictures: the camera cuts its pictures over several PES packets; they are put "
                    "together before decoding");
    heldPieced_ = true;
    std::memcpy(held_->data + at, continuation.data, static_cast<size_t>(continuation.size));
    held_->flags |= continuation.flags & (AV_PKT_FLAG_KEY | AV_PKT_FLAG_CORRUPT);
    if (!hasTime(*held_)) {
        held_->pts = continuation.pts;
        held_->dts = continuation.dts;
    }
    // A start code may straddle the pieces: look again from just before the join.
    if (!hasSlice_) {
        const int from = at > 3 ? at - 3 : 0;
        hasSlice_ = hasSlice(held_->data + from, held_->size - from, hevc_);
    }
    return true;
}

void WholePictures::releaseIfEnded(const HandOn &handOn)
{
    if (!held_ || lastPos_ < 0)
        return;
    const PesStarts::Start *next = starts_.after(lastPos_);
    if (next && beginsNew({next->stamped, next->pts}, next->lead.data(), next->lead.size()))
        release(handOn);
}

void WholePictures::release(const HandOn &handOn)
{
    if (!held_)
        return;
    heldIsTakeOver_ = false;
    handOn(std::move(held_));
}

void WholePictures::giveUp(int64_t pos, const HandOn &handOn)
{
    PV_LOG_WARN("WholePictures: a picture's PES packet was not seen in the input (at {}); the parser finds the "
                "pictures from now on", pos);
    release(handOn);
    if (parser_)
        parser_->flags &= ~PARSER_FLAG_COMPLETE_FRAMES;
    mode_ = Mode::Off;
    starts_.clear();
}

} // namespace pravelo::media
