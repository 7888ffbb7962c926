#pragma once
// MPEG-TS pictures handed on as they arrive. The demuxer hands a picture's PES packet on once the
// next picture's begins; FFmpeg's H.264/H.265 parser would then wait once more, for the start of
// the picture after, to find where this one ends: another frame time (33 ms at 30 a second) on
// every picture. A camera's stream holds one whole picture in each PES packet, so once the probe
// has learnt the stream the parser is told to take each packet as a whole picture (it still reads
// their headers: key pictures, picture types, time stamps).
//
// Not every camera does: one may cut a picture over several PES packets (a PES packet with a
// length holds at most 64 KiB; some send a PES packet per NAL unit or per slice). Given to the
// decoder piece by piece, such a picture is broken, and the ones after it up to the next key
// picture. So the packets are checked, in three steps:
//   - checking: for the first kCheckedPictures pictures each one waits for the packet after it
//     (as long as the parser itself would wait), which shows whether it continues the picture;
//   - trusted: after that, pictures go on as they arrive, except one that shows by itself that it
//     may go on (no slice of a picture in it, or as large as a PES packet with a length can be);
//   - split: a packet that continues the picture before it (no time stamps, not beginning with a
//     start code, or beginning inside a picture: a slice other than its first, or after pieces
//     without any slice) turns whole pictures off for the stream for good. The parser puts the
//     pictures together again from its next packet on; the picture under way is put together here
//     from its pieces and goes on whole, ahead of the next picture.
// A split that first shows after the checking costs the picture already handed on (the decoder's
// damage gate then waits for the next key picture); the pieces after it are dropped, not decoded.
//
// At the take-over the parser also holds the picture it was piecing together: it is taken out and
// kept as the picture under way. Packets the probe had read already are older and go on before it.
//
// Threads: takeOver before the read loop, pass() on the read thread.

#include "media/ffmpeg/AVPtr.h"

#include <cstdint>
#include <functional>

struct AVCodecParserContext;
struct AVFormatContext;
struct AVStream;

namespace pravelo::media {

class WholePictures {
public:
    // Pictures that pass as whole ones before the stream is trusted.
    static constexpr int kCheckedPictures = 60;
    // A picture put together from pieces is given up beyond this size (a stream of pieces that
    // never begins a picture would otherwise grow it without end).
    static constexpr int kMaxPictureBytes = 16 * 1024 * 1024;

    enum class Mode { Off, Checking, Trusted, Split };

    using HandOn = std::function<void(AVPacketPtr picture)>;

    // After the probe of `input`: its `video` stream's parser takes whole pictures from now on,
    // for an MPEG-TS input with an H.264 or H.265 parser; nothing changes for other inputs.
    void takeOver(const AVFormatContext *input, AVStream *video);
    // Takes the next packet of the video stream and hands on, in order, the pictures that are
    // ready: none, one or two.
    void pass(AVPacketPtr packet, const HandOn &handOn);

    Mode mode() const { return mode_; }
    bool holding() const { return held_ != nullptr; }

private:
    // The parser puts pictures together again from its next packet on.
    void split(const AVPacket &continuation);
    // Appends a continuation to the picture under way; false when it could not (then nothing is held).
    bool append(const AVPacket &continuation);
    // True when `packet`, the picture after `held_`, must wait for the packet after it.
    bool mustWait(const AVPacket &packet) const;
    // Hands the picture under way on, counting it while checking.
    void release(const HandOn &handOn);

    Mode mode_ = Mode::Off;
    bool hevc_ = false;
    AVCodecParserContext *parser_ = nullptr; // the video stream's; borrowed from the input
    AVPacketPtr held_;                       // the picture under way, not yet handed on
    bool heldHasSlice_ = false;              // held_ holds a slice of a picture
    bool heldIsTakeOver_ = false;            // held_ came out of the parser at the take-over
    bool droppingPieces_ = false;            // pieces of a picture already handed on are dropped
    int checked_ = 0;                        // whole pictures seen while checking
};

} // namespace pravelo::media
