#pragma once
// Brings the failed destinations of a running live job back. On a thread of its own
// ("push-retry") it closes what is left of a failed destination's muxer, waits, and opens the
// destination again, waiting longer after each failed attempt (Delays: the first wait, doubled
// after every failure up to the longest), for as long as the job runs. While the outage is young
// (a server restarting, a network that hiccups) no wait is longer than youngLongestUs, so the push
// is back within about that long of the server accepting again; only an outage that goes on
// backs off to the longest wait. A destination opened again
// waits here until the encoder's worker takes it (takeReopened) and writes to it from the next
// key picture on.
//
// The encoder's codec contexts are copied at construction, on the starter's thread before the
// encoder runs, so an attempt never reads what the worker is changing.
//
// Threads: construction, start and stop from the handler's start and stop; failed from the
// starter while it opens the destinations and from the encoder's worker; takeReopened, setAddress
// and dispose from the worker; retire and openNow from any thread; the attempts on the
// reconnector's own thread. stop makes an attempt in progress and the
// muxers still held give up after the grace, and joins.

#include "media/ffmpeg/AVPtr.h"
#include "media/frames/QVFFThread.h"
#include "media/push/QVPushOutput.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace pravelo::media {

class PushReconnector {
public:
    struct Delays {
        int64_t firstUs = 1'000'000;
        int64_t longestUs = 8'000'000;
        // An outage younger than youngOutageUs waits at most youngLongestUs between attempts.
        int64_t youngOutageUs = 60'000'000;
        int64_t youngLongestUs = 1'000'000;
    };
    // How long a muxer that failed may still block while it is closed: what it would send goes
    // nowhere.
    static constexpr int64_t kDeadCloseUs = 500'000;

    // The wait before attempt n (1 for the first after a failure), outageUs into the outage.
    static int64_t delayBeforeAttempt(int attempt, const Delays &delays, int64_t outageUs = 0);

    // urls[i] is destination i's address.
    PushReconnector(const AVCodecContext *audio, const AVCodecContext *video, std::vector<std::string> urls,
                    Delays delays);
    ~PushReconnector(); // stop with no grace

    PushReconnector(const PushReconnector &) = delete;
    PushReconnector &operator=(const PushReconnector &) = delete;

    // Starts the thread; false when the codecs could not be copied or the thread not started.
    bool start();
    void stop(int64_t graceUs);

    // Destination index failed; output is what is left of its muxer (may be null).
    void failed(size_t index, std::unique_ptr<QVPushOutput> output);
    // Destination index's muxer, opened again; null while there is none.
    std::unique_ptr<QVPushOutput> takeReopened(size_t index);
    // Destination index is not opened again in this job; what is held for it is closed.
    void retire(size_t index);
    // Destination index pushes to url from now on (index == the count adds one); it is not
    // waiting, and what is held for its old address is closed.
    void setAddress(size_t index, std::string url);
    // Closes a muxer that is no longer written to, on the reconnector's thread.
    void dispose(std::unique_ptr<QVPushOutput> output);
    // Opens url with the job's codecs on the caller's thread; null when it did not open (why in
    // `failure`) or the reconnector stopped.
    std::unique_ptr<QVPushOutput> openNow(const std::string &url, int &failure, std::string &failureApi);

private:
    struct Slot {
        bool waiting = false;                    // failed and not opened again yet
        bool retired = false;                    // never opened again
        uint64_t generation = 0;                 // changes with the address and at retirement
        std::unique_ptr<QVPushOutput> dead;      // to be closed before the next attempt
        std::unique_ptr<QVPushOutput> reopened;  // for the worker to take
        int attempts = 0;                        // failed attempts since the failure
        int64_t dueUs = 0;                       // the next attempt, av_gettime clock
        int64_t failedUs = 0;                    // when the destination failed, av_gettime clock
    };

    void run();
    // The waiting slot due first, or -1.
    int nextDue() const;
    // Hands what slot holds to closing_; mutex_ held.
    void dropHeld(Slot &slot);

    CodecContextPtr audio_;
    CodecContextPtr video_;
    const Delays delays_;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<std::string> urls_;    // guarded by mutex_
    std::vector<Slot> slots_;          // guarded by mutex_
    std::vector<std::unique_ptr<QVPushOutput>> closing_; // guarded by mutex_: closed by the thread
    bool stopping_ = false;            // guarded by mutex_
    QVPushOutput *attempt_ = nullptr;  // guarded by mutex_: the muxer being opened
    std::vector<QVPushOutput *> callerAttempts_; // guarded by mutex_: openNow's muxers being opened
    std::unique_ptr<QVFFThread> thread_;
};

} // namespace pravelo::media
