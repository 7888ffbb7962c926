#pragma once
// One live destination of a stream handler. type and url are set by the caller before the job
// starts; the handler keeps the pushing flag up to date and, when the destination fails (it cannot
// be opened, or its writes fail for good), records why with it until it is opened again.
//
// Threads: the caller sets type and url before start. The handler changes the flag and the
// failure on the caller of start/stop and on the encoder's worker; any thread reads them.

#include "media/frames/GuardedCallback.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <utility>

namespace pravelo::media {

class QVPushOutput;

class QVLivingInfos {
public:
    using PushingObserver = std::function<void(bool pushing)>;

    // Why a destination failed: FFmpeg's code and a text naming the failing call.
    struct Failure {
        int code = 0; // 0 while the destination has not failed
        std::string text;
    };

    std::string type; // platform of the destination
    std::string url;  // push URL

    // Whether pushing to this destination currently works. Changes are told to the observer, on
    // the thread that made them (the encoder's worker, or the caller of start/stop).
    bool isPushing() const { return pushing_.load(); }
    void setPushing(bool pushing);
    void setPushingObserver(PushingObserver observer) { observer_.set(std::move(observer)); }

    // The last failure of this destination in the running or last job.
    Failure failure() const;
    void setFailure(int code, std::string text);
    void clearFailure() { setFailure(0, {}); }

    // The muxer serving this destination while the job runs.
    QVPushOutput *stream() const { return stream_.load(); }
    void setStream(QVPushOutput *stream) { stream_.store(stream); }

private:
    std::atomic<bool> pushing_{false};
    std::atomic<QVPushOutput *> stream_{nullptr};
    GuardedCallback<void(bool)> observer_; // called as a copy, outside its lock
    mutable std::mutex mutex_;
    Failure failure_; // guarded by mutex_
};

} // namespace pravelo::media
