#pragma once
// When each of the current camera's pictures is shown: the bounded intake queue and, cycle by
// cycle, which queued picture is due. No thread and no clock of its own: the hub's media thread
// calls cycle() and sleeps the wait it returns; the clocks are callables, so a test can drive every
// decision with a fake clock.
//
// The master clock is the audio playback clock while it moves and stays near the pictures' times
// (kAudioTrustSeconds behind, kAudioLeadSeconds ahead); otherwise (kAudioStallSeconds without a
// move) a monotonic clock anchored so the head picture is due at once, anchored again after clear()
// and at a time-stamp jump over kJumpSeconds. With no sound queued, a backlog over
// kMaxBacklogSeconds moves the anchor up to the newest picture, and a smaller standing lead (over
// kSettledLeadSeconds across kSettleWindowSeconds) is caught up at kCatchUpRate, so a backlog never
// stays as delay in the preview and the pushes. With sound queued the pictures wait for it.
//
// Each picture is shown once when due: on the monotonic clock one that came up to kMaxLateSeconds
// late at once; later, after a cycle held up for kHeldUpSeconds, or against the sound's clock, a
// passed picture is dropped only for a newer one (the newest is always shown). Nothing is repeated here (the encoder does that). A stretch of dropped
// pictures is told once at its start and once after kCaughtUpSeconds without a drop.
//
// Times are seconds throughout. Threads: enQueue on the camera's delivery thread, cycle on the
// media thread, clear on any thread; the queue locks internally.

#include "media/frames/QVFFFrameQueue.h"
#include "media/frames/QVFFSyncClock.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace pravelo::output {

class VideoPacer {
public:
    using ItemPtr = media::QVFFFrameQueue::ItemPtr;
    // The audio playback position in seconds; none while no audio is queued for playback.
    using AudioClock = std::function<std::optional<double>()>;
    using MonotonicClock = std::function<double()>;

    static constexpr int kMaxQueuedFrames = 101;
    static constexpr double kDefaultFrameSeconds = 1.0 / 30.0;
    static constexpr double kMaxGapSeconds = 10.0;
    // The longest sleep between cycles: a picture is shown at most this late.
    static constexpr double kIdleWaitSeconds = 0.01;
    static constexpr double kAudioStallSeconds = 0.2;
    static constexpr double kJumpSeconds = 1.0;
    // Above the half second the decoder holds pictures back for their sound (a camera that sends
    // its sound in heaps has its pictures released in heaps too, each a backlog of that length).
    static constexpr double kMaxBacklogSeconds = 0.6;
    // How late a picture may come on the monotonic clock and still be shown, the clock stepping
    // back to it; later than that the studio has fallen behind and late pictures go.
    static constexpr double kMaxLateSeconds = 0.25;
    // A cycle this long after the one before finds the media thread was held up (a busy machine):
    // the pictures that became due meanwhile were there in time, so the clock does not step back
    // to them; the late ones go. Stepping back would move every picture after them later, and the
    // catching up after that earlier again, and the encoders' sound with them.
    static constexpr double kHeldUpSeconds = 0.1;
    // How the monotonic anchor settles to a small fixed wait (see above).
    static constexpr double kSettleWindowSeconds = 1.0;
    static constexpr double kSettledLeadSeconds = 0.005;
    static constexpr double kCatchUpRate = 0.1;
    // The audio clock is followed only while it is at most kAudioTrustSeconds behind the head
    // picture's time and at most kAudioLeadSeconds ahead of it (a full queue's backlog and more).
    static constexpr double kAudioTrustSeconds = 2.0;
    static constexpr double kAudioLeadSeconds = 5.0;
    // A stretch of late pictures let go ends once none has gone for this long.
    static constexpr double kCaughtUpSeconds = 1.0;

    // A null audio clock means there is no sound road: always the monotonic clock.
    VideoPacer(AudioClock audioClock, MonotonicClock monotonicClock);

    // A frame duration as the camera reports it, made usable: 0, negative, not a number or above
    // one second (a frame rate sent where a duration belongs) count as 1/30 s.
    static double usableFrameSeconds(double reported);
    // The stream's seconds per tick and the duration of one picture.
    void setStream(double videoSecondsPerTick, double reportedFrameSeconds);

    // Queues a reference to `frame`. Beyond kMaxQueuedFrames the oldest goes to make room, and
    // "More that max count: %d" is logged once per run of overflows.
    void enQueue(const AVFrame *frame);

    struct Cycle {
        ItemPtr due;              // the picture to show now, or none
        int dropped = 0;          // late pictures removed in this cycle
        double waitSeconds = 0.0; // sleep before the next cycle
    };
    Cycle cycle();

    // Empties the queue and anchors the monotonic clock again at the next picture.
    void clear();
    int count() const { return queue_.count(); }

    // Seconds a head picture is shown: until the next picture's time, or its own duration when
    // there is no next one or the gap is not positive or more than kMaxGapSeconds; 0 without head.
    static double frameSeconds(const media::QVFFFrameItem *head, const media::QVFFFrameItem *next);

    // The time of the last picture dropped or shown.
    double videoClock() const { return videoClock_.getClock(); }

private:
    // The master clock for this cycle, the head picture's time anchoring the fallback.
    double masterClock(double headPtsSeconds);
    // Notes how early a picture came; the least of each window becomes earliestSeconds_.
    void noteArrival(double ptsSeconds, double nowSeconds);
    // Moves the monotonic anchor up while the pictures wait longer than they need to.
    void settle(double nowSeconds);
    // A new time line: what was learnt of the old one's arrivals no longer holds.
    void forgetArrivals();
    // Tells the start and the end of a stretch of late pictures let go.
    void noteLetGo(int dropped, double nowSeconds);

    const AudioClock audioClock_;
    const MonotonicClock monotonic_;
    media::QVFFVideoFrameQueue queue_;
    media::QVFFSyncClock videoClock_;

    // Serialises intake, cycle and clear, so that the picture a cycle chose is the one it removes.
    std::mutex mutex_;
    bool overflowing_ = false;                  // guarded by mutex_
    bool followingAudio_ = false;               // guarded by mutex_: this cycle's clock is the sound's
    std::optional<double> anchorOffsetSeconds_; // guarded by mutex_: pts minus monotonic time
    std::optional<double> lastPtsSeconds_;      // guarded by mutex_: the last picture dropped or shown
    std::optional<double> lastAudioSeconds_;    // guarded by mutex_
    double audioMovedAtSeconds_ = 0.0;          // guarded by mutex_
    // Time stamp less arrival time: the least of the window under way and of the last whole one.
    std::optional<double> windowEarliestSeconds_; // guarded by mutex_
    std::optional<double> windowStartSeconds_;    // guarded by mutex_
    std::optional<double> earliestSeconds_;       // guarded by mutex_
    std::optional<double> lastSettleSeconds_;     // guarded by mutex_: monotonic time of the last settle
    std::optional<double> lastCycleSeconds_;      // guarded by mutex_: monotonic time of the last cycle
    // The stretch of late pictures let go under way: when it began, its last one, how many went.
    std::optional<double> lettingGoSinceSeconds_; // guarded by mutex_
    double lastLetGoSeconds_ = 0.0;               // guarded by mutex_
    int letGo_ = 0;                               // guarded by mutex_
};

} // namespace pravelo::output
