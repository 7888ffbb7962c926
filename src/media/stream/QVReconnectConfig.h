#pragma once
// A reconnection policy: a retry limit, an interval between attempts and an automatic-reconnect
// switch, with a repeat timer to drive the attempts. The reconnect and attempt operations belong to
// the subclass.
//
// A subclass whose timer callables call into it must call stopTimer() in its own destructor: by the
// time this class's destructor stops the timer, the subclass part is already gone.

#include "media/frames/QVRepeatTimer.h"

#include <atomic>
#include <cstdint>
#include <future>
#include <memory>

namespace pravelo::media {

class QVReconnectConfig {
public:
    static constexpr int32_t kDefaultMaxRetries = 10;
    static constexpr int32_t kDefaultIntervalMs = 10000;

    QVReconnectConfig() = default;
    virtual ~QVReconnectConfig(); // stops and frees the timer, then discards the pending result

    QVReconnectConfig(const QVReconnectConfig &) = delete;
    QVReconnectConfig &operator=(const QVReconnectConfig &) = delete;

    // Ends the attempt under way, if any, and then reconnects again when automatic reconnection is
    // on and the retry limit is not 0.
    virtual void endAttempt();
    virtual void reconnect() = 0;
    virtual void setMaxRetries(int retries);
    virtual void setInterval(int ms);
    virtual void attempt() = 0;
    virtual void setAutoReconnect(bool enabled);

    bool isAutoReconnect() const;
    int maxRetries() const { return maxRetries_; }
    int intervalMs() const { return intervalMs_; }
    // Stops and frees the timer when it exists and is running.
    void stopTimer();

protected:
    std::atomic<int32_t> maxRetries_{kDefaultMaxRetries};
    std::atomic<int32_t> intervalMs_{kDefaultIntervalMs};
    std::atomic<bool> autoReconnect_{true};
    std::unique_ptr<QVRepeatTimer> timer_; // the subclass's driving thread only
    std::atomic<bool> reconnecting_{false}; // an attempt is under way
    std::future<void> pending_;             // the subclass's driving thread only
};

} // namespace pravelo::media
