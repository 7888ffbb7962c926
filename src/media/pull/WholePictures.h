#pragma once
// MPEG-TS pictures handed on as soon as they are known to be whole. FFmpeg's H.264/H.265 parser
// would wait for the start of the picture after to find where one ends (another frame time on
// every picture), so once the probe has learnt the stream the parser is told to take each packet as
// a whole picture (it still reads headers, key pictures, time stamps), and pictures are put
// together here instead.
//
// A camera may cut a picture over several PES packets, at any point. The input's bytes are watched
// as the demuxer reads them (PesStarts), so the next packet's PES header is mostly known when a
// packet is handed on: it begins a new picture when it carries another presentation time or,
// without one, begins with a NAL unit that begins a picture while the held one has a slice. A
// picture goes on once the packet after it begins a new one; pieces are never handed on alone.
//
// Off for inputs whose bytes are not watched, for other formats and codecs, and when the
// environment sets PRAVELO_WHOLE_PICTURES=0 (to measure without it). At the take-over the picture
// the parser held is taken out and held; packets the probe had read go on before it.
//
// Threads: watchInput and takeOver on the thread that opens the input, pass() on the read thread;
// the watcher runs on whichever of them reads.

#include "media/ffmpeg/AVPtr.h"
#include "media/pull/PesStarts.h"

#include <cstddef>
#include <cstdint>
#include <functional>

struct AVCodecParserContext;
struct AVFormatContext;
struct AVStream;

namespace pravelo::media {

class WholePictures {
public:
    // A picture put together from pieces is given up beyond this size (a stream of pieces that
    // never begins a picture would otherwise grow it without end).
    static constexpr int kMaxPictureBytes = 16 * 1024 * 1024;

    enum class Mode { Off, On };

    using HandOn = std::function<void(AVPacketPtr picture)>;
    using InputWatcher = std::function<void(const uint8_t *data, std::size_t size)>;

    // Whether the environment leaves the mode on (PRAVELO_WHOLE_PICTURES other than 0).
    static bool enabledByEnvironment();

    // To be given every byte of the next input, in order, from its first on (what was seen of an
    // earlier input is forgotten).
    InputWatcher watchInput();
    // After the probe of `input`: its `video` stream's parser takes whole pictures from now on,
    // for a watched MPEG-TS input with an H.264 or H.265 parser; nothing changes for others.
    void takeOver(const AVFormatContext *input, AVStream *video);
    // Takes the next packet of the video stream and hands on, in order, the pictures that are
    // ready: none, one or two.
    void pass(AVPacketPtr packet, const HandOn &handOn);

    Mode mode() const { return mode_; }
    bool holding() const { return held_ != nullptr; }
    // Pictures that came in more than one PES packet and were put together here.
    int piecedPictures() const { return pieced_; }

private:
    void takeOverParser(const AVFormatContext *input, AVStream *video);

    struct Stamp {
        bool stamped = false;
        int64_t pts = 0; // 90 kHz, compared modulo 2^33
    };

    // Whether a PES packet with this stamp, beginning with these bytes, begins a new picture
    // after the one held (or last handed on).
    bool beginsNew(const Stamp &stamp, const uint8_t *lead, std::size_t size) const;
    void hold(AVPacketPtr packet, const Stamp &stamp);
    // Appends a continuation to the picture under way; false when it could not (then nothing is held).
    bool append(const AVPacket &continuation);
    // Hands the picture under way on once the start of the packet after it shows a new picture.
    void releaseIfEnded(const HandOn &handOn);
    void release(const HandOn &handOn);
    // Gives the pictures back to the parser (the input's bytes were not seen as expected).
    void giveUp(int64_t pos, const HandOn &handOn);

    Mode mode_ = Mode::Off;
    bool hevc_ = false;
    bool watched_ = false;                   // the input's bytes go through starts_ until the take-over
    PesStarts starts_;
    AVCodecParserContext *parser_ = nullptr; // the video stream's; borrowed from the input
    AVPacketPtr held_;                       // the picture under way, not yet handed on
    Stamp stamp_;                            // of the picture under way, or the last handed on
    bool hasSlice_ = false;                  // that picture holds a slice
    int64_t lastPos_ = -1;                   // where its last piece began; -1 at the take-over
    bool heldIsTakeOver_ = false;            // held_ came out of the parser at the take-over
    bool heldPieced_ = false;                // held_ was put together from pieces
    int pieced_ = 0;
};

} // namespace pravelo::media
