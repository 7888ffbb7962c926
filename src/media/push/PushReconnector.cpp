/*
 * Reopens failed outputs on one thread, with a slot per destination as the meeting point. failed
 * marks a slot as waiting; run picks the waiting slot that is due first, opens a new output with
 * the lock released, and leaves it in the slot for takeReopened. Outputs to be discarded pass
 * through closing_, which run empties before it looks at attempts. Since opens and closes run
 * unlocked, retire and setAddress raise the slot's generation to disown an attempt in progress,
 * and stop reaches the outputs being opened through pointers kept under mutex_.
 */
#include "media/push/PushReconnector.h"

#include "media/ffmpeg/FFmpegLogBridge.h"
#include "media/ffmpeg/MediaReports.h"
#include "platform/Log.h"

#include <algorithm>
#include <chrono>

extern "C" {
#include <libavutil/time.h>
}

namespace pravelo::media {

namespace {

// A muxer-only copy of an encoder's context: what a destination's streams are made from.
CodecContextPtr copyCodec(const AVCodecContext *source)
{
    if (!source)
        return nullptr;
    CodecContextPtr copy(avcodec_alloc_context3(nullptr));
    AVCodecParameters *parameters = avcodec_parameters_alloc();
    const bool ok = copy && parameters && avcodec_parameters_from_context(parameters, source) >= 0 &&
                    avcodec_parameters_to_context(copy.get(), parameters) >= 0;
    avcodec_parameters_free(&parameters);
    if (!ok)
        return nullptr;
    // AVCodecParameters carries no time base, so the copy would otherwise be left without the
    // encoder's.
    copy->time_base = source->time_base;
    copy->framerate = source->framerate;
    return copy;
}

} // namespace

int64_t PushReconnector::delayBeforeAttempt(int attempt, const Delays &delays, int64_t outageUs)
{
    // With the default delays and an outage of 60 s or more, attempts 1, 2, 3 and 4 wait 1, 2, 4
    // and 8 s, and later ones stay at 8 s. Below 60 s the cap is min(8, 1) = 1 s. The loop ends
    // once the cap is reached, so a large attempt number cannot overflow the doubling.
    const int64_t longest =
        outageUs < delays.youngOutageUs ? std::min(delays.longestUs, delays.youngLongestUs) : delays.longestUs;
    int64_t delay = delays.firstUs;
    for (int n = 1; n < attempt && delay < longest; ++n)
        delay *= 2;
    return std::min(delay, longest);
}

// slots_ is sized from urls_, which already holds the moved addresses because it is declared
// before slots_.
PushReconnector::PushReconnector(const AVCodecContext *audio, const AVCodecContext *video,
                                 std::vector<std::string> urls, Delays delays)
    : audio_(copyCodec(audio)), video_(copyCodec(video)), delays_(delays), urls_(std::move(urls)),
      slots_(urls_.size())
{
}

PushReconnector::~PushReconnector() { stop(0); }

bool PushReconnector::start()
{
    if (!audio_ || !video_)
        return false;
    thread_ = QVFFThread::startNamed("push-retry", [this] { run(); });
    return thread_ != nullptr;
}

void PushReconnector::stop(int64_t graceUs)
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        if (attempt_) {
            attempt_->setIOTimeout(graceUs);
            attempt_->limitBlocking(graceUs);
        }
        for (QVPushOutput *output : callerAttempts_) {
            output->setIOTimeout(graceUs);
            output->limitBlocking(graceUs);
        }
        for (Slot &slot : slots_)
            if (slot.reopened)
                slot.reopened->limitBlocking(graceUs);
        for (auto &output : closing_)
            output->limitBlocking(graceUs);
    }
    wake_.notify_all();
    // Outside the lock, because run needs mutex_ to see stopping_ and leave its loop.
    thread_.reset(); // joins
}

void PushReconnector::failed(size_t index, std::unique_ptr<QVPushOutput> output)
{
    if (output)
        output->limitBlocking(kDeadCloseUs);
    {
        std::lock_guard lock(mutex_);
        if (index >= slots_.size())
            return; // output is closed here, on the caller's thread
        Slot &slot = slots_[index];
        if (slot.retired) {
            closing_.push_back(std::move(output));
            return;
        }
        slot.waiting = true;
        slot.attempts = 0;
        slot.failedUs = av_gettime();
        slot.dueUs = slot.failedUs + delayBeforeAttempt(1, delays_);
        // Held for the reconnector's thread to close, so the caller does not wait on it.
        std::swap(slot.dead, output);
    }
    wake_.notify_all();
}

std::unique_ptr<QVPushOutput> PushReconnector::takeReopened(size_t index)
{
    std::lock_guard lock(mutex_);
    if (index >= slots_.size())
        return nullptr;
    return std::move(slots_[index].reopened);
}

void PushReconnector::dropHeld(Slot &slot)
{
    for (auto *held : {&slot.dead, &slot.reopened})
        if (*held) {
            (*held)->limitBlocking(kDeadCloseUs);
            closing_.push_back(std::move(*held));
        }
}

void PushReconnector::retire(size_t index)
{
    {
        std::lock_guard lock(mutex_);
        if (index >= slots_.size())
            return;
        Slot &slot = slots_[index];
        slot.retired = true;
        slot.waiting = false;
        ++slot.generation; // an attempt under way for it is let go
        dropHeld(slot);
    }
    wake_.notify_all();
}

void PushReconnector::setAddress(size_t index, std::string url)
{
    {
        std::lock_guard lock(mutex_);
        if (index > slots_.size())
            return;
        // An index equal to the count appends; urls_ and slots_ grow together so that one index
        // serves both.
        if (index == slots_.size()) {
            slots_.emplace_back();
            urls_.emplace_back();
        }
        Slot &slot = slots_[index];
        urls_[index] = std::move(url);
        slot.retired = false;
        slot.waiting = false;
        slot.attempts = 0;
        ++slot.generation;
        dropHeld(slot);
    }
    wake_.notify_all();
}

void PushReconnector::dispose(std::unique_ptr<QVPushOutput> output)
{
    if (!output)
        return;
    output->limitBlocking(kDeadCloseUs);
    {
        std::lock_guard lock(mutex_);
        closing_.push_back(std::move(output));
    }
    wake_.notify_all();
}

std::unique_ptr<QVPushOutput> PushReconnector::openNow(const std::string &url, int &failure, std::string &failureApi)
{
    auto output = std::make_unique<QVPushOutput>();
    {
        std::lock_guard lock(mutex_);
        if (stopping_ || !audio_ || !video_) {
            failure = AVERROR_EXIT;
            failureApi = "stopped";
            return nullptr;
        }
        // Registered so that stop can shorten this open, which runs without the lock on the
        // caller's thread.
        callerAttempts_.push_back(output.get());
    }
    const bool opened = output->open(audio_.get(), video_.get(), url, 0);
    std::lock_guard lock(mutex_);
    callerAttempts_.erase(std::find(callerAttempts_.begin(), callerAttempts_.end(), output.get()));
    if (opened && !stopping_)
        return output;
    failure = opened ? AVERROR_EXIT : output->openError();
    failureApi = opened ? "stopped" : output->openErrorApi();
    // The lock is declared after output, so on return it is released first and the close runs
    // without it.
    if (opened)
        output->limitBlocking(0);
    return nullptr;
}

int PushReconnector::nextDue() const
{
    int due = -1;
    // The comparison is strict, so of two slots due at the same time the lower index goes first.
    for (size_t i = 0; i < slots_.size(); ++i)
        if (slots_[i].waiting && (due < 0 || slots_[i].dueUs < slots_[static_cast<size_t>(due)].dueUs))
            due = static_cast<int>(i);
    return due;
}

void PushReconnector::run()
{
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (!closing_.empty()) {
            // Moved out under the lock and destroyed without it, so a slow close does not block
            // failed or takeReopened on the encoder's worker.
            std::vector<std::unique_ptr<QVPushOutput>> closing = std::move(closing_);
            closing_.clear();
            lock.unlock();
            closing.clear(); // closes them
            lock.lock();
            continue;
        }
        const int due = nextDue();
        if (due < 0) {
            wake_.wait(lock);
            continue;
        }
        const auto index = static_cast<size_t>(due);
        const int64_t waitUs = slots_[index].dueUs - av_gettime();
        if (waitUs > 0) {
            // A wake-up goes back to the top of the loop, since its cause may be a stop, a muxer
            // to close, or a slot that is due earlier.
            wake_.wait_for(lock, std::chrono::microseconds(waitUs));
            continue;
        }
        std::unique_ptr<QVPushOutput> dead = std::move(slots_[index].dead);
        const std::string url = urls_[index];
        const uint64_t generation = slots_[index].generation;
        auto output = std::make_unique<QVPushOutput>();
        // stopping_ was checked under this same hold of the lock, so a stop either comes before
        // that check or finds attempt_ set and shortens the open.
        attempt_ = output.get();
        lock.unlock();
        dead.reset(); // closes the failed muxer
        const bool opened = output->open(audio_.get(), video_.get(), url, 0);
        lock.lock();
        attempt_ = nullptr;
        // Looked up only now: setAddress may have grown slots_ while the lock was off, which can
        // move the slots.
        Slot &slot = slots_[index];
        if (slot.generation != generation) {
            // Retired or given a new address meanwhile: this attempt serves nobody.
            if (opened)
                output->limitBlocking(0);
            lock.unlock();
            output.reset();
            lock.lock();
            continue;
        }
        if (opened) {
            PV_LOG_INFO("PushReconnector: destination {} ({}) opened again after {} failed attempts", index,
                        redactStreamUrls(url), slot.attempts);
            if (stopping_)
                output->limitBlocking(0);
            slot.waiting = false;
            slot.attempts = 0;
            slot.reopened = std::move(output);
        } else {
            ++slot.attempts;
            const int64_t now = av_gettime();
            // The wait depends on the age of the outage as well. With the default delays, after 30
            // failures within the first minute the next wait is still 1 s, and once 60 s have
            // passed it goes straight to 8 s.
            slot.dueUs = now + delayBeforeAttempt(slot.attempts + 1, delays_, now - slot.failedUs);
            PV_LOG_DEBUG("PushReconnector: destination {} attempt {} failed: {}", index, slot.attempts,
                         errorDescription(output->openError()));
        }
    }
}

} // namespace pravelo::media
