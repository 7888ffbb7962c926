#pragma once
// The mixer's engine: three source slots, each a bounded queue of converted packets, and three
// named threads that turn them into one aligned mono stream.
//
//   PushFrame (producer)  converts a 16-bit stereo frame to mono and queues it in its slot
//   "mixer-collect"       BatchCollector: five reference packets and their partners per batch,
//                         cut as soon as every present source has sent its part
//   "mixer-mix"           BatchMixer: delay estimation and the aligned average, with the next
//                         batch as look-ahead (so the output trails the input by about two batches)
//   "mixer-output"        hands each float mono frame to the frame callback
//
// Thread contract: PushFrame, ClearSource and SetSourceCount may come from any thread (the
// wrapper serialises them); the callback runs on "mixer-output" and must not call back into the
// handler. Idle threads sleep on the queues' doorbell, never poll. Stop wakes every waiter and
// joins every thread; the destructor stops.

#include "media/frames/QVFFThread.h"
#include "media/sound/AudioResample.h"
#include "output/mixer/AudioBatch.h"
#include "output/mixer/BatchCollector.h"
#include "output/mixer/BatchMixer.h"
#include "output/mixer/BlockingQueue.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace pravelo::output {

class AudioSyncHandler {
public:
    // A float mono frame of the mix; valid during the call only.
    using FrameCallback = std::function<void(const AVFrame *)>;

    static constexpr int kMaxSources = BatchMixer::kSlots;
    // The batch and output queues between the threads.
    static constexpr int kQueueCapacity = 20;
    // Each source queue holds this much of its camera's sound (packets of 1024 samples, as the
    // cameras' AAC decodes to), so that the reference waits for a camera whose sound comes that
    // much later and the mix takes it late rather than without it; only a camera further behind
    // is mixed without.
    static constexpr double kSourceQueueSeconds = 2.5;
    static constexpr int kCameraPacketSamples = 1024;
    static constexpr int kSourceQueueCapacity =
        static_cast<int>(kSourceQueueSeconds * BatchMixer::kSampleRate / kCameraPacketSamples) + 1;
    // A full source queue gives up at most this many of its oldest packets for a new one.
    static constexpr int kMaxDropped = 5;
    // A frame more than this many milliseconds older than the latest reference packet is too late.
    static constexpr int64_t kMaxLateMs = 30;
    // The collect thread waits while the output queue holds more frames than this.
    static constexpr int kMaxWaitingFrames = 5;
    // The largest frame taken in (about a second); cameras send 1024 samples.
    static constexpr int kMaxFrameSamples = 48000;

    explicit AudioSyncHandler(FrameCallback callback = {});
    ~AudioSyncHandler();
    AudioSyncHandler(const AudioSyncHandler &) = delete;
    AudioSyncHandler &operator=(const AudioSyncHandler &) = delete;

    // Before Start only.
    void SetCallback(FrameCallback callback);
    // Starts the three threads. False when started before, stopped, or a thread cannot start.
    bool Start();
    // Idempotent.
    void Stop();

    // n = 0: every queue is emptied and everything in flight is forgotten (the threads idle until
    // the next push). -1 for n outside 0 .. 3.
    int SetSourceCount(int n);
    // The slot's source is gone: its queued packets are released, and the delay histories are
    // forgotten at the next batch.
    void ClearSource(int slot);

    // Queues a 16-bit interleaved stereo 44 100 Hz frame, stamped ptsMs, in the slot. -1 when
    // refused: slot outside 0 .. 2, handler stopped, another format, no samples or more than
    // kMaxFrameSamples, a time stamp more than 30 ms older than the latest reference packet, or
    // a failed conversion.
    int PushFrame(int slot, const AVFrame *frame, int64_t ptsMs);

    int queuedPackets(int slot) const;
    // The time stamp of the latest reference packet taken into a batch; none before the first
    // batch and after SetSourceCount(0).
    std::optional<int64_t> latestReferenceMs() const;

private:
    void collectLoop();
    void mixLoop();
    void outputLoop();
    std::array<SourceQueue *, kMaxSources> sourceQueues();
    // Per slot: whether its source is present (BatchCollector::kSourceSilence), and the earliest
    // time one of them falls silent (the collect thread looks again then).
    std::array<bool, kMaxSources> presentSources(std::chrono::steady_clock::time_point now,
                                                 std::chrono::steady_clock::time_point &nextSilence) const;

    FrameCallback callback_; // set before Start; read by the output thread only
    Doorbell bell_;
    std::array<std::unique_ptr<SourceQueue>, kMaxSources> sources_;
    BlockingQueue<std::shared_ptr<const AudioBatch>> batches_{kQueueCapacity, &bell_};
    BlockingQueue<media::AVFramePtr> output_{kQueueCapacity, &bell_};

    std::atomic<int64_t> latestReferenceMs_;
    std::atomic<int> sourceCount_{0};
    // Per slot: when its source last sent a frame in the mixer's format, taken or too late
    // (steady clock, ns); 0 when it has sent none since it was cleared.
    std::array<std::atomic<int64_t>, kMaxSources> lastHeardNs_{};
    std::atomic<bool> running_{true};
    std::atomic<bool> started_{false};
    // Moves on every SetSourceCount(0): batches and frames begun before it are dropped.
    std::atomic<uint64_t> epoch_{0};
    // Moves on every change of the sources: the mix thread then forgets their delays.
    std::atomic<uint64_t> sourcesGeneration_{0};

    std::mutex pushMutex_; // serialises PushFrame and Stop
    media::AudioResample toMono_; // guarded by pushMutex_
    bool toMonoReady_ = false;    // guarded by pushMutex_

    BatchMixer mixer_; // the mix thread's

    std::unique_ptr<media::QVFFThread> collectThread_; // guarded by pushMutex_ for Start/Stop
    std::unique_ptr<media::QVFFThread> mixThread_;
    std::unique_ptr<media::QVFFThread> outputThread_;
};

} // namespace pravelo::output
