#include "media/pull/WholePictures.h"

#include "platform/Log.h"

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace pravelo::media {

namespace {

// The stream's time of a packet: its decoding time, else its presentation time.
int64_t orderOf(const AVPacket &packet) { return packet.dts != AV_NOPTS_VALUE ? packet.dts : packet.pts; }

bool parsesPictures(const AVCodecParserContext &parser)
{
    for (const int id : parser.parser->codec_ids)
        if (id == AV_CODEC_ID_H264 || id == AV_CODEC_ID_HEVC)
            return true;
    return false;
}

} // namespace

void WholePictures::takeOver(const AVFormatContext *input, AVStream *video)
{
    kept_.reset();
    if (!input || !input->iformat || !video || std::strcmp(input->iformat->name, "mpegts") != 0)
        return;
    AVCodecParserContext *parser = av_stream_get_parser(video);
    if (!parser || !parser->parser || !parsesPictures(*parser) || (parser->flags & PARSER_FLAG_COMPLETE_FRAMES))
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
    kept_ = std::move(picture);
}

AVPacketPtr WholePictures::before(const AVPacket &packet)
{
    if (!kept_)
        return nullptr;
    const int64_t kept = orderOf(*kept_), next = orderOf(packet);
    // Without times to compare, the picture goes with the first packet that comes.
    if (kept != AV_NOPTS_VALUE && next != AV_NOPTS_VALUE && next <= kept)
        return nullptr;
    return std::move(kept_);
}

} // namespace pravelo::media
