#pragma once
// A stand-alone receiver of an MPEG transport stream over RIST: its QVRistReceiver listens, every
// received block is queued, and FFmpeg reads the queue through a custom I/O context, demuxes it
// and decodes the video stream (doDecode). The live pull of network cameras goes through QVDecoder
// instead; this class serves tools and tests. Diagnostic lines go to standard output and error.
//
// Threads: librist's thread queues blocks; start (which opens the input), doDecode and stop may
// run on different threads. The input is opened, read and closed under one lock, so stop waits
// for a doDecode or an open in progress; it wakes a waiting read first, which then fails.

#include "media/ffmpeg/AVPtr.h"
#include "media/frames/GuardedCallback.h"
#include "media/frames/QVFFThread.h"
#include "media/pull/QVRistReceiver.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

struct AVCodecContext;
struct AVFormatContext;
struct AVIOContext;
struct AVStream;

namespace pravelo::media {

class QVTSDemuxer {
public:
    // kind 0: a decoded video frame, valid during the call only.
    using FrameCallback = std::function<void(int kind, AVFrame *frame)>;

    static constexpr const char *kDefaultListenUrl = "rist://@0.0.0.0:8888";
    // The open must find the stream within this time.
    static constexpr int64_t kOpenTimeoutMs = 6000;
    static constexpr std::size_t kIoBufferBytes = 10'485'760;

    explicit QVTSDemuxer(std::string listenUrl = kDefaultListenUrl);
    ~QVTSDemuxer();

    QVTSDemuxer(const QVTSDemuxer &) = delete;
    QVTSDemuxer &operator=(const QVTSDemuxer &) = delete;

    // Starts listening and opens the input (blocking until the stream is recognised, the open
    // deadline passes or stop is called). 0 or the open's negative error; 0 at once when running.
    int start();
    void stop();
    void setFrameCallback(FrameCallback callback);
    // Decodes video until stop or a read error; opens the input first when it is not open.
    int doDecode();

    // The custom I/O read: blocks until a block arrives; copies up to size bytes of the oldest
    // (a longer block keeps its rest for the next read). -1 once stopped.
    int readInput(uint8_t *buffer, int size);
    // Blocks queued by the receiver and not read yet.
    std::size_t queuedBlocks() const;
    QVRistReceiver &receiver() { return receiver_; }

private:
    struct Block {
        std::vector<uint8_t> bytes;
        std::size_t offset = 0; // bytes already read
    };

    int openInputLocked();
    void closeInputLocked();
    void queueBlock(const uint8_t *data, int length);
    static int readThunk(void *opaque, uint8_t *buffer, int size);
    static int interruptThunk(void *opaque);
    bool openDeadlinePassed() const;

    const std::string listenUrl_;
    std::atomic<int64_t> openStartMs_{0};
    std::atomic<bool> opening_{false}; // the deadline counts only while opening
    QVRistReceiver receiver_;

    std::mutex ioMutex_;                        // held while the input is opened, read or closed
    InputFormatPtr formatContext_;  // guarded by ioMutex_; reads through ioContext_
    IOContextPtr ioContext_;        // guarded by ioMutex_; outlives formatContext_
    CodecContextPtr codecContext_;  // guarded by ioMutex_
    int videoStreamIndex_ = -1;                 // guarded by ioMutex_
    AVStream *videoStream_ = nullptr;           // guarded by ioMutex_
    std::unique_ptr<QVFFThread> decodeThread_;  // never created here; joined by stop when present
    std::atomic<bool> isRun_{false};

    mutable std::mutex listMutex_;
    std::condition_variable dataReady_;
    std::deque<Block> blocks_; // guarded by listMutex_

    GuardedCallback<void(int, AVFrame *)> onFrame_; // called under its own lock
};

} // namespace pravelo::media
