/*
 * Mixes up to three pushed sound sources into one stream, over three threads chained by queues.
 * PushFrame fills the source queues, collectLoop cuts batches from them, mixLoop turns batches
 * into frames and outputLoop hands these to the callback. Two counters carry changes across the
 * threads without a lock: epoch_ marks work made stale by a reset, and sourcesGeneration_ tells
 * the mix thread to forget what it learnt. Start succeeds at most once, and Stop is final because
 * running_ is never set again.
 */
#include "output/mixer/AudioSyncHandler.h"

#include "media/ffmpeg/AudioChannels.h"
#include "output/mixer/BatchCollector.h"
#include "platform/Log.h"

#include <chrono>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

namespace pravelo::output {

namespace {

media::AudioResample::Params s16(int channelLayout)
{
    return {AV_SAMPLE_FMT_S16, BatchMixer::kSampleRate, channelLayout};
}

// A plain integer fits the atomics in lastHeardNs_, where 0 is reserved for a source not heard.
int64_t steadyNs(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

} // namespace

AudioSyncHandler::AudioSyncHandler(FrameCallback callback)
    : callback_(std::move(callback))
    , latestReferenceMs_(BatchCollector::kNoReference)
    , toMono_(s16(AV_CH_LAYOUT_STEREO), s16(AV_CH_LAYOUT_MONO))
{
    // The queues share one bell, so the collect thread can wait for a packet from any source at
    // once. Capacity is 108 packets: 2.5 s x 44100 / 1024 is 107.67, cut to 107, plus one.
    for (auto &source : sources_)
        source = std::make_unique<SourceQueue>(kSourceQueueCapacity, &bell_);
}

AudioSyncHandler::~AudioSyncHandler() { Stop(); }

void AudioSyncHandler::SetCallback(FrameCallback callback)
{
    // Ignored once started, because the output thread reads callback_ without a lock.
    if (!started_.load())
        callback_ = std::move(callback);
}

bool AudioSyncHandler::Start()
{
    std::lock_guard lock(pushMutex_);
    // running_ is tested first, so a stopped handler does not mark itself started. When a thread
    // fails to start, started_ stays set and the others run on until Stop.
    if (!running_.load() || started_.exchange(true))
        return false;
    collectThread_ = media::QVFFThread::startNamed("mixer-collect", [this] { collectLoop(); });
    mixThread_ = media::QVFFThread::startNamed("mixer-mix", [this] { mixLoop(); });
    outputThread_ = media::QVFFThread::startNamed("mixer-output", [this] { outputLoop(); });
    return collectThread_ && mixThread_ && outputThread_;
}

void AudioSyncHandler::Stop()
{
    // Held through the joins below, so a frame callback that called PushFrame now would deadlock.
    // Pushes that waited for the lock then find running_ false and are refused.
    std::lock_guard lock(pushMutex_);
    // Cleared before the queues and the bell wake the threads, so that a woken thread sees it and
    // leaves its loop.
    running_.store(false);
    for (auto &source : sources_)
        source->Stop();
    batches_.Stop();
    output_.Stop();
    bell_.close();
    // Each thread ends at its next look at a queue; the output thread after the delegate call
    // it may be in.
    collectThread_.reset();
    mixThread_.reset();
    outputThread_.reset();
}

int AudioSyncHandler::SetSourceCount(int n)
{
    if (n < 0 || n > kMaxSources)
        return -1;
    if (n == 0) {
        // The epoch moves before the queues are emptied, so a batch being built meanwhile no
        // longer matches and is dropped.
        epoch_.fetch_add(1);
        // Without this, a new session whose time stamps start lower would be refused as too late.
        latestReferenceMs_.store(BatchCollector::kNoReference);
        for (auto &source : sources_)
            source->Reset();
        for (auto &heard : lastHeardNs_)
            heard.store(0);
        batches_.Reset();
        output_.Reset();
    }
    sourceCount_.store(n);
    sourcesGeneration_.fetch_add(1);
    return 0;
}

void AudioSyncHandler::ClearSource(int slot)
{
    if (slot < 0 || slot >= kMaxSources)
        return;
    sources_[static_cast<size_t>(slot)]->Reset();
    // Counts the source as absent at once, so the collect thread does not wait out its silence.
    lastHeardNs_[static_cast<size_t>(slot)].store(0);
    sourcesGeneration_.fetch_add(1);
}

int AudioSyncHandler::PushFrame(int slot, const AVFrame *frame, int64_t ptsMs)
{
    std::lock_guard lock(pushMutex_);
    if (slot < 0 || slot >= kMaxSources || !running_.load() || !frame || !frame->data[0])
        return -1;
    if (frame->format != AV_SAMPLE_FMT_S16 || media::frameChannelCount(frame) != 2 ||
        frame->sample_rate != BatchMixer::kSampleRate || frame->nb_samples < 1 ||
        frame->nb_samples > kMaxFrameSamples)
        return -1;
    // Heard, even when too late to be taken: a camera whose sound comes late is behind, not gone,
    // and waiting for it is what lets it catch up.
    lastHeardNs_[static_cast<size_t>(slot)].store(steadyNs(std::chrono::steady_clock::now()));
    const int64_t latest = latestReferenceMs_.load();
    // With the latest reference at 1000, a frame stamped 970 is 30 ms behind and still taken; 969
    // is refused.
    if (latest != BatchCollector::kNoReference && latest - ptsMs > kMaxLateMs)
        return -1;
    if (!toMonoReady_) {
        if (toMono_.init() < 0)
            return -1;
        toMonoReady_ = true;
    }
    const AVFrame *mono = toMono_.resample(frame);
    if (!mono) {
        // Built again for the next frame, so one bad conversion leaves no state behind.
        toMonoReady_ = false;
        return -1;
    }
    AudioPacket packet;
    const auto *samples = reinterpret_cast<const int16_t *>(mono->data[0]);
    // The samples are copied because the packet outlives this call, while the converter is used
    // again for the next frame.
    packet.samples.assign(samples, samples + mono->nb_samples);
    packet.ptsMs = ptsMs;
    std::vector<AudioPacket> dropped;
    // A full queue gives up old packets for the new one; they are freed on return, and the push
    // still reports 0.
    sources_[static_cast<size_t>(slot)]->PushDropOldest(std::move(packet), dropped, kMaxDropped);
    return 0;
}

int AudioSyncHandler::queuedPackets(int slot) const
{
    if (slot < 0 || slot >= kMaxSources)
        return 0;
    return sources_[static_cast<size_t>(slot)]->Count();
}

std::optional<int64_t> AudioSyncHandler::latestReferenceMs() const
{
    const int64_t latest = latestReferenceMs_.load();
    if (latest == BatchCollector::kNoReference)
        return std::nullopt;
    return latest;
}

std::array<SourceQueue *, AudioSyncHandler::kMaxSources> AudioSyncHandler::sourceQueues()
{
    std::array<SourceQueue *, kMaxSources> queues{};
    for (size_t i = 0; i < queues.size(); ++i)
        queues[i] = sources_[i].get();
    return queues;
}

// A source is present while its last frame is younger than the silence limit. If the limit were
// 500 ms, sources heard 200 and 450 ms ago would have 300 and 50 ms left, so nextSilence would be
// now + 50 ms. With no source present it stays at the clock's maximum.
std::array<bool, AudioSyncHandler::kMaxSources>
AudioSyncHandler::presentSources(std::chrono::steady_clock::time_point now,
                                 std::chrono::steady_clock::time_point &nextSilence) const
{
    const int64_t silence = std::chrono::nanoseconds(BatchCollector::kSourceSilence).count();
    const int64_t nowNs = steadyNs(now);
    std::array<bool, kMaxSources> present{};
    nextSilence = std::chrono::steady_clock::time_point::max();
    for (size_t slot = 0; slot < present.size(); ++slot) {
        const int64_t heard = lastHeardNs_[slot].load();
        if (heard == 0 || nowNs - heard >= silence)
            continue;
        present[slot] = true;
        nextSilence = std::min(nextSilence, now + std::chrono::nanoseconds(heard + silence - nowNs));
    }
    return present;
}

void AudioSyncHandler::collectLoop()
{
    const auto queues = sourceQueues();
    while (running_.load()) {
        // Read before the queues are looked at, so a ring between the look and the wait is not
        // slept through.
        const uint64_t seen = bell_.rings();
        // Batches are cut only as fast as they are used up: the mixer needs two at a time, and
        // packets left in the source queues give late sources time to catch up.
        if (sourceCount_.load() >= 1 && batches_.Count() <= 1 && output_.Count() <= kMaxWaitingFrames) {
            const std::vector<int> slots = BatchCollector::candidates(queues);
            if (!slots.empty()) {
                std::chrono::steady_clock::time_point nextSilence;
                const auto present = presentSources(std::chrono::steady_clock::now(), nextSilence);
                const std::vector<int> lagging = BatchCollector::lagging(slots, present);
                // Once the queues have no room to wait, the batch is cut without the lagging
                // sources.
                if (!lagging.empty() && BatchCollector::roomToWait(queues, slots)) {
                    // Until the next packet, or until a lagging source has been silent too long.
                    bell_.waitAfterUntil(seen, nextSilence);
                    continue;
                }
                const uint64_t epoch = epoch_.load();
                std::shared_ptr<AudioBatch> batch =
                    BatchCollector::collect(queues, BatchCollector::trackSlots(queues, slots, lagging), latestReferenceMs_);
                // A reset during collect makes the batch stale. One that comes after this test is
                // caught by the mix thread, which compares the stamped epoch again.
                if (batch && epoch == epoch_.load()) {
                    batch->epoch = epoch;
                    batches_.Push(std::move(batch));
                }
                continue;
            }
        }
        bell_.waitAfter(seen);
    }
}

void AudioSyncHandler::mixLoop()
{
    uint64_t generation = sourcesGeneration_.load();
    while (running_.load()) {
        const uint64_t seen = bell_.rings();
        // One batch is mixed and the one behind it is looked ahead to, so a lone batch waits.
        if (batches_.Count() < 2) {
            bell_.waitAfter(seen);
            continue;
        }
        // TryPop may find nothing, since a reset can empty the queue after the count was read.
        std::optional<std::shared_ptr<const AudioBatch>> current = batches_.TryPop();
        if (!current || !*current)
            continue;
        // The look-ahead may be gone already (the last source was removed): then silence.
        const std::shared_ptr<const AudioBatch> next = batches_.Peek();
        const uint64_t nowGeneration = sourcesGeneration_.load();
        // Slots may now belong to other sources, so the old delays must go before this batch is
        // mixed.
        if (nowGeneration != generation) {
            generation = nowGeneration;
            mixer_.reset();
        }
        const uint64_t epoch = (*current)->epoch;
        if (epoch != epoch_.load())
            continue;
        std::vector<media::AVFramePtr> frames =
            mixer_.mix(**current, next && next->epoch == epoch ? next.get() : nullptr);
        for (media::AVFramePtr &frame : frames) {
            // Tested per frame, because a reset can come between two pushes; the rest of the batch
            // is then dropped.
            if (epoch != epoch_.load() || !output_.Push(std::move(frame)))
                break;
        }
    }
}

void AudioSyncHandler::outputLoop()
{
    while (running_.load()) {
        std::optional<media::AVFramePtr> frame = output_.Pop();
        if (!frame)
            continue; // stopped: the loop's test ends it
        // running_ is tested again, as Stop may have begun while the frame was being popped. The
        // frame is freed at the end of this pass.
        if (*frame && callback_ && running_.load())
            callback_(frame->get());
    }
}

} // namespace pravelo::output
