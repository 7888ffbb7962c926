/*
 * Keeps the settings of a reconnection policy and decides, when an attempt ends, whether the
 * subclass's reconnect runs.
 */
#include "media/stream/QVReconnectConfig.h"

namespace pravelo::media {

QVReconnectConfig::~QVReconnectConfig()
{
    timer_.reset();
    // Dropping a future that came from std::async waits for its task to finish.
    pending_ = {};
}

// The limit is only compared with 0, so a negative one also allows reconnecting.
void QVReconnectConfig::endAttempt()
{
    // exchange: two threads ending the same attempt start one reconnection, not two.
    if (reconnecting_.exchange(false) && autoReconnect_ && maxRetries_ != 0)
        reconnect();
}

void QVReconnectConfig::setMaxRetries(int retries) { maxRetries_ = retries; }

void QVReconnectConfig::setInterval(int ms) { intervalMs_ = ms; }

void QVReconnectConfig::setAutoReconnect(bool enabled) { autoReconnect_ = enabled; }

bool QVReconnectConfig::isAutoReconnect() const { return autoReconnect_; }

void QVReconnectConfig::stopTimer()
{
    if (timer_ && timer_->isRunning()) {
        timer_->stop();
        timer_.reset();
    }
}

} // namespace pravelo::media
