#pragma once
// One recording file fed with the packets of an encoder that may have been running before it
// (an encoder shared with the live push, or with the file before it). The file begins at a key
// picture, and its times are moved so that it starts at zero; the sound before that picture is
// not in it. An end time can be set: the packets from there on are left out, so that at a file cut
// the old file ends exactly where the new one begins, and every picture and every piece of sound
// is in exactly one of them.
//
// Threads: open, close and the waits from the owner's thread; write from the encoder's worker
// (a local file does not stall the way a network push does); the times from any thread.

#include "media/push/QVPushOutput.h"
#include "media/push/QVWriteFailurePolicy.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace pravelo::media {

class RecordingSink {
public:
    static constexpr int kKeyWaitPictures = 150;

    // Creates file with the encoders' streams and writes its header; false (and nothing written)
    // when it cannot. fromStreamStart: the encoder starts with this file, whose every packet is
    // kept as it comes (the sound's lead-in included); otherwise the file waits for the key picture
    // asked for it (QVEncoder::requestKeyFrame), or for a regular one once kKeyWaitPictures went
    // by without it (the marked picture may have been dropped on a loaded machine).
    bool open(const AVCodecContext *audio, const AVCodecContext *video, const std::string &file,
              bool fromStreamStart);
    // Packets come with their time base in packet->time_base; only video packets are stream 0.
    void write(const AVPacket *packet);
    // Writes the trailer; no write may come afterwards.
    void close();

    // The stream time (seconds) of the key picture the file begins at, once it has begun.
    std::optional<double> startSeconds() const;
    // Waits until the file has begun, at most timeoutUs; whether it has.
    bool waitForStart(int64_t timeoutUs) const;
    // From now on the packets at or after seconds are left out.
    void endAt(double seconds);
    // Waits until both streams have reached the end time, at most timeoutUs; whether they have.
    bool waitForEnd(int64_t timeoutUs) const;
    // Whether writes failed for good (the disk is full, say): the file then keeps what it had.
    bool failed() const { return failed_.load(); }

private:
    QVPushOutput output_;
    std::string file_;
    QVWriteFailurePolicy writePolicy_; // the worker's
    std::atomic<bool> open_{false};
    std::atomic<bool> failed_{false};
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::optional<double> startSeconds_; // guarded by mutex_
    double endSeconds_ = -1;             // guarded by mutex_; < 0: none
    bool videoEnded_ = false;            // guarded by mutex_
    bool audioEnded_ = false;            // guarded by mutex_
    int picturesWaited_ = 0;             // guarded by mutex_
};

} // namespace pravelo::media
