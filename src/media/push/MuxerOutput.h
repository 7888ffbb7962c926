#pragma once
// One muxed destination: an output context for a URL or file, its streams, and every blocking call
// on it (open, header, each write, trailer, close) run under an I/O watchdog. The encoder writes its
// own push or recording through one; the stream handler gives each live destination one (through
// QVPushOutput).
//
// Steps in order: create (container and URL), addStream for each stream, open (I/O and header),
// write for each packet, finish (trailer and close), release. release also runs from the
// destructor and after a failed step.
//
// abort() makes the call in progress and every later blocking call give up at once, until the
// next create or clearAbort: the owner's way to cut a stalled destination off for good. limitBlocking shortens
// the watchdog from now on (a stop's grace).
//
// Threads: the steps run on one thread at a time (the opener's, then the writer's); abort,
// limitBlocking, setTimeout and the queries may come from any thread.

#include "media/ffmpeg/AVPtr.h"
#include "media/ffmpeg/QVIOInterrupt.h"

#include <atomic>
#include <cstdint>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace pravelo::media {

class MuxerOutput {
public:
    // What failed in open: the FFmpeg call's name and its code.
    struct OpenResult {
        int code = 0;                 // >= 0 on success
        // "avio_open", "avformat_write_header", or "tls" when an rtmps:// address failed because
        // its server's TLS handshake does (an RTMP server that refused the stream answers it).
        const char *failedApi = "";
        explicit operator bool() const { return code >= 0; }
    };

    // A recording's fragmented MP4: every key picture begins a fragment, so a file whose writer
    // dies keeps everything up to its last fragment.
    static constexpr const char *kRecordingMovFlags = "frag_keyframe+empty_moov+dash+global_sidx";

    // The container of a live push: MPEG-TS for a URL that starts with "rist" (exactly so), FLV for
    // anything else.
    static const char *pushContainerFor(const std::string &url);
    // The protocols FFmpeg may use to open the address: "rtmp,rtmps,tcp,tls" for RTMP(S),
    // "rist,udp" for RIST, otherwise the address's own protocol ("file" for a path).
    static std::string protocolWhitelistFor(const std::string &url);
    // An rtmps server must show a certificate for its own name that these certificates vouch for
    // (a PEM file); empty, the default, means the system's trust store. For the whole process.
    static void setTlsTrustFile(const std::string &path);
    static std::string tlsTrustFile();

    MuxerOutput() = default;
    ~MuxerOutput(); // release

    MuxerOutput(const MuxerOutput &) = delete;
    MuxerOutput &operator=(const MuxerOutput &) = delete;

    // Releases any earlier output and makes the context: formatName chooses the container, or the
    // file name does when it is null. FFmpeg's code (negative on failure).
    int create(const std::string &url, const char *formatName);
    // A stream with codec's parameters and codec tag 0: time base 1/frame rate for video, 1/sample
    // rate for audio. Null without a context or when FFmpeg refuses.
    AVStream *addStream(const AVCodecContext *codec);
    // Opens the URL for writing (unless the container writes no file) and writes the header with
    // options (which FFmpeg may consume).
    OpenResult open(AVDictionary **options = nullptr);
    // The packet under the watchdog; -1 when not open. Interleaved (av_interleaved_write_frame)
    // unless setInterleaved(false) said otherwise.
    int write(AVPacket *packet);
    // A live push writes each packet as it comes (av_write_frame): the encoder hands its packets
    // over in time order on each track, and the muxer's interleaving would hold every picture
    // back until the sound, which the AAC encoder gives out later, has passed it (about 100 ms
    // more glass-to-glass). Such a stream begins with its first packet (FLV makes that time zero),
    // so packets stamped before it, or before zero, are left out: the AAC encoder's lead-in, the
    // sound just before the key picture a reopened push starts at. A recording stays interleaved.
    // Before the first write.
    void setInterleaved(bool on) { interleaved_ = on; }
    // Writes the trailer and closes the I/O; the trailer's code (-1 when not open).
    int finish();
    // Closes what is still open (under the watchdog) and frees the context.
    void release();

    void abort() { aborted_.store(true); }
    void clearAbort() { aborted_.store(false); }
    bool isAborted() const { return aborted_.load(); }
    void setTimeout(int64_t us) { watchdog_.setTimeout(us); }
    void limitBlocking(int64_t us);
    // Whether the watchdog cut the last guarded call off.
    bool timedOut() const { return watchdog_.isTimedOut(); }

    bool isOpen() const { return opened_.load(); }
    AVFormatContext *context() const { return context_.get(); }
    const std::string &url() const { return url_; }

private:
    static int interrupt(void *opaque);
    // Whether a TLS handshake with the host and port of the rtmps:// address completes (under the
    // watchdog); told apart after an open failed, so that a TLS failure is not taken for a refusal.
    bool tlsHandshakes(AVDictionary *tlsOptions);
    void closeIO();

    OutputFormatPtr context_; // the stepping thread's
    std::string url_;                     // the stepping thread's
    QVIOInterrupt watchdog_;
    bool interleaved_ = true;             // the stepping thread's
    int64_t firstDts_ = AV_NOPTS_VALUE;   // the stepping thread's: the first packet written
    AVRational firstTimeBase_{1, 1};      // the stepping thread's
    std::atomic<bool> opened_{false};  // header written, trailer not yet
    std::atomic<bool> aborted_{false}; // every blocking call gives up at once
};

} // namespace pravelo::media
