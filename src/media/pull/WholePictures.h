#pragma once
// MPEG-TS pictures handed on as they arrive. The demuxer hands a picture's PES packet on once the
// next picture's begins; FFmpeg's H.264 parser would then wait once more, for the start of the
// picture after, to find where this one ends: another frame time (33 ms at 30 a second) on every
// picture. Each PES packet of a camera's stream holds one whole picture, so once the probe has
// learnt the stream, the parser is told to take each packet as a whole picture (it still reads
// their headers: key pictures, picture types, time stamps).
//
// The picture the parser was piecing together at that moment would be lost (and the pictures after
// it damaged up to the next key picture): it is taken out of the parser and kept, and goes to the
// decoder ahead of the first picture that comes after it.
//
// Threads: takeOver before the read loop, before() on the read thread.

#include "media/ffmpeg/AVPtr.h"

struct AVFormatContext;
struct AVStream;

namespace pravelo::media {

class WholePictures {
public:
    // After the probe of `input`: its `video` stream's parser takes whole pictures from now on,
    // for an MPEG-TS input with an H.264 or H.265 parser; nothing changes for other inputs.
    void takeOver(const AVFormatContext *input, AVStream *video);
    // The kept picture, once, when `packet` of the video stream comes after it (a packet the probe
    // had read already comes before it); null otherwise.
    AVPacketPtr before(const AVPacket &packet);
    bool holding() const { return kept_ != nullptr; }

private:
    AVPacketPtr kept_;
};

} // namespace pravelo::media
