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
    copy->time_base = source->time_base;
    copy->framerate = source->framerate;
    return copy;
}

} // namespace

int64_t PushReconnector::delayBeforeAttempt(int attempt, const Delays &delays)
{
    int64_t delay = delays.firstUs;
    for (int n = 1; n < attempt && delay < delays.longestUs; ++n)
        delay *= 2;
    return std::min(delay, delays.longestUs);
}

PushReconnector::PushReconnector(const AVCodecContext *audio, const AVCodecContext *video,
                                 std::vector<std::string> urls, Delays delays)
    : audio_(copyCodec(audio)), video_(copyCodec(video)), urls_(std::move(urls)), delays_(delays),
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
        for (Slot &slot : slots_)
            if (slot.reopened)
                slot.reopened->limitBlocking(graceUs);
    }
    wake_.notify_all();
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
        slot.waiting = true;
        slot.attempts = 0;
        slot.dueUs = av_gettime() + delayBeforeAttempt(1, delays_);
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

int PushReconnector::nextDue() const
{
    int due = -1;
    for (size_t i = 0; i < slots_.size(); ++i)
        if (slots_[i].waiting && (due < 0 || slots_[i].dueUs < slots_[static_cast<size_t>(due)].dueUs))
            due = static_cast<int>(i);
    return due;
}

void PushReconnector::run()
{
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        const int due = nextDue();
        if (due < 0) {
            wake_.wait(lock);
            continue;
        }
        const auto index = static_cast<size_t>(due);
        const int64_t waitUs = slots_[index].dueUs - av_gettime();
        if (waitUs > 0) {
            wake_.wait_for(lock, std::chrono::microseconds(waitUs));
            continue;
        }
        std::unique_ptr<QVPushOutput> dead = std::move(slots_[index].dead);
        auto output = std::make_unique<QVPushOutput>();
        attempt_ = output.get();
        lock.unlock();
        dead.reset(); // closes the failed muxer
        const bool opened = output->open(audio_.get(), video_.get(), urls_[index], 0);
        lock.lock();
        attempt_ = nullptr;
        Slot &slot = slots_[index];
        if (opened) {
            PV_LOG_INFO("PushReconnector: destination {} ({}) opened again after {} failed attempts", index,
                        redactStreamUrls(urls_[index]), slot.attempts);
            if (stopping_)
                output->limitBlocking(0);
            slot.waiting = false;
            slot.attempts = 0;
            slot.reopened = std::move(output);
        } else {
            ++slot.attempts;
            slot.dueUs = av_gettime() + delayBeforeAttempt(slot.attempts + 1, delays_);
            PV_LOG_DEBUG("PushReconnector: destination {} attempt {} failed: {}", index, slot.attempts,
                         errorDescription(output->openError()));
        }
    }
}

} // namespace pravelo::media
