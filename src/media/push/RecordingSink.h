#pragma once
// One recording file fed with the packets of an encoder that may have been running before it
// (an encoder shared with the live push, or with the file before it). The file begins at a key
// picture, and its times are moved so that it starts at zero; the sound before that picture is
// not in it. At a file cut the old file is told the new one (endWhereBegins): from the new
// file's first picture on, the old one takes nothing more, and once both its tracks have reached
// that point it finishes itself, so every picture and every piece of sound is in exactly one of
// them, and nobody waits for the cut.
//
// Writes that fail for good (a full disk, a folder that went away) end the file's writes: the
// file keeps what it has, and the owner's failure listener is told once, on the encoder's worker.
//
// Threads: open and close from the owner's thread; write (and the finish at a cut) on the
// encoder's worker (a local file does not stall the way a network push does); the rest from any
// thread. The owner closes only once the worker no longer writes.

#include "media/frames/GuardedCallback.h"
#include "media/push/QVPushOutput.h"
#include "media/push/QVWriteFailurePolicy.h"

#include <atomic>
#include <cstdint>
#include <functional>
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
    // This file ends where next begins; next must outlive this file's writes.
    void endWhereBegins(const RecordingSink *next);
    // Told once when the writes fail for good (the worker's thread).
    void setFailureListener(std::function<void()> listener) { failureListener_.set(std::move(listener)); }

private:
    QVPushOutput output_;
    std::string file_;
    QVWriteFailurePolicy writePolicy_; // the worker's
    int64_t pictures_ = 0;             // the worker's, then close's: written
    int64_t soundPackets_ = 0;         // the worker's, then close's: written
    bool failing_ = false;             // the worker's: the last write failed
    std::atomic<bool> open_{false};
    std::atomic<bool> failed_{false};
    GuardedCallback<void()> failureListener_;
    mutable std::mutex mutex_;
    const RecordingSink *successor_ = nullptr; // guarded by mutex_ (taken before the successor's)
    std::optional<double> startSeconds_; // guarded by mutex_
    double endSeconds_ = -1;             // guarded by mutex_; < 0: none
    bool videoEnded_ = false;            // guarded by mutex_
    bool audioEnded_ = false;            // guarded by mutex_
    int picturesWaited_ = 0;             // guarded by mutex_
};

} // namespace pravelo::media
