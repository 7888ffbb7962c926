#pragma once
// One live destination of a stream handler: a muxer fed copies of the encoder's packets, their
// times rescaled to its own streams. Its open, each write and its close run under the I/O watchdog
// of its MuxerOutput, so a destination that stalls or goes away fails on its own.
//
// Threads: open from the handler's start; write from the encoder's worker; close from the handler's
// stop after the worker has ended; limitBlocking and the queries from any thread.

#include "media/ffmpeg/AVPtr.h"
#include "media/push/MuxerOutput.h"

#include <atomic>
#include <cstdint>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace pravelo::media {

class QVPushOutput {
public:
    static constexpr int64_t kDefaultIOTimeoutUs = 10'000'000;

    QVPushOutput() = default;
    ~QVPushOutput(); // closes

    QVPushOutput(const QVPushOutput &) = delete;
    QVPushOutput &operator=(const QVPushOutput &) = delete;

    // Video stream first, then audio, with the encoders' parameters; then opens url and writes the
    // header. FLV (MPEG-TS for a URL starting with "rist") unless type is 1: a recording, whose
    // file name chooses (fragmented as MuxerOutput::kRecordingMovFlags for MP4, flushed at every
    // fragment). False when a context is missing, url is empty or anything fails; openError says
    // what failed.
    bool open(const AVCodecContext *audio, const AVCodecContext *video, const std::string &url, int type);
    // Writes a new reference of packet, its times rescaled from packet->time_base (when set) to the
    // stream's own. 0 on success, -1 when not open, else FFmpeg's negative error.
    int write(const AVPacket *packet);
    // Writes the trailer and closes; later writes return -1.
    void close();
    bool isOpen() const { return output_.isOpen(); }
    const std::string &url() const { return url_; }

    // The FFmpeg call that made the last open fail and its code; ("", 0) after a successful open.
    const std::string &openErrorApi() const { return openErrorApi_; }
    int openError() const { return openError_; }

    void setIOTimeout(int64_t us) { ioTimeoutUs_.store(us); }
    // From now on a call that has been blocking longer than us gives up (used when the job stops).
    void limitBlocking(int64_t us) { output_.limitBlocking(us); }

private:
    bool failOpen(const char *api, int code);

    MuxerOutput output_;
    std::string url_;          // the opener's thread
    std::string openErrorApi_; // the opener's thread
    int openError_ = 0;        // the opener's thread
    std::atomic<int64_t> ioTimeoutUs_{kDefaultIOTimeoutUs};
};

} // namespace pravelo::media
