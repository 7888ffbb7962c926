#pragma once
// The live job: one live stream handler pushing the composed programme to every selected account.
//
// A start shows the loading indicator, asks the live-platform manager for fresh push addresses
// (platform, then account order) and starts the handler off the main thread (opening may block up
// to the handler's open watchdog); state, status, alert and completion come back on main.
// Each target goes on air on its own: an unresolved one is marked failed (kNotResolved) and still
// listed in targetsChanged; the start fails only when no target pushes. The alert names each target
// off the air; whatever a platform made for it is ended and the target retired from the push, and
// at a stop every target is ended. retryTargets resolves each again and adds it to the push.
//
// The job keeps its own loading time-out (its alert names the targets still waiting); cancelStart
// gives a start up without an alert. A start's alerts come after its completion, so they outlive
// the window it closes. Every start has an attempt number: a refresh or handler start that comes
// back after the time-out, a stop or a newer start changes nothing (a late handler is stopped
// again). A second start stops the running push first.
//
// Threads: start and stop on the main thread; reportBitrate on the encoder's thread.

#include "output/jobs/JobCameras.h"
#include "output/jobs/JobNotices.h"
#include "output/jobs/OutputFanOut.h"
#include "output/jobs/PushRateMeter.h"
#include "media/push/QVLivingInfos.h"

#include <QObject>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pravelo::output {

class LivePlatforms;

class LiveJob : public QObject {
    Q_OBJECT
public:
    struct Options {
        std::chrono::milliseconds loadingTimeout{30000}; // a start that takes longer fails
        std::chrono::milliseconds weakNetTipGap{30000};   // at most one poor-network tip per gap
        int weakNetFps = 15;                               // reported frame rates below this are poor
        // The first windows of a push are the encoder warming up, not the network: they are not
        // judged. Then only a run of poor windows is a push that falls behind.
        int weakNetGraceWindows = 3;
        int weakNetWindows = 3;
    };
    using Completion = std::function<void(bool started)>;
    using Targets = std::vector<std::shared_ptr<media::QVLivingInfos>>;
    // The failure code of a target whose account got no push address.
    static constexpr int kNotResolved = -1;

    LiveJob(OutputFanOut &fanOut, Options options);
    // Stops the push it started or is starting (one still connecting gives up at once) and waits
    // for its work off the main thread; it ends no platform's live video (the stop does).
    ~LiveJob() override;

    void setCameras(JobCameras *cameras) { cameras_ = cameras; }
    void setNotices(JobNotices *notices) { notices_ = notices; }
    // The live targets' keeper; without one a start fails. It outlives the job or is unset first.
    void setPlatforms(LivePlatforms *platforms) { platforms_ = platforms; }

    void start(std::int64_t quality, std::int64_t fps, Completion done);
    void stop();
    // Gives up a start that is not on air yet (its completion gets false); nothing when none waits.
    void cancelStart();
    bool starting() const { return pending_.has_value(); }

    bool living() const { return living_; }
    // Whether any target of the running live stream pushes now (main thread).
    bool pushing() const;
    // The title bar's figures: those of the running pushes over their last second; 0 while no
    // target pushes (main thread).
    double realtimeBit() const { return pushing() ? meter_->figures().bitMbps : 0; }
    int realtimeFps() const { return pushing() ? meter_->figures().fps : 0; }
    // The running handler's listener, once a second: asks for the poor-network tip when the push
    // has fallen behind (encoder's thread).
    void reportBitrate(int fps, double bitrate);
    // Tries these targets of the running live stream again (main thread); those that push already,
    // and those whose retry is still under way (the alert and the strip may both ask), are left
    // alone. Nothing when no live stream runs.
    void retryTargets(const Targets &targets);

signals:
    // The new live state after every start and stop.
    void livingChanged(bool living);
    // The running push's targets, or none when it ended.
    void targetsChanged(const Targets &targets);

private:
    struct Pending {
        std::uint64_t attempt = 0;
        std::uint64_t refresh = 0; // the live-platform manager's attempt
        OutputFanOut::Handler handler;
        Completion done;
        Targets pushed;     // resolved targets handed to the handler, once refreshed
        Targets unresolved; // selected targets without a push address
    };

    void refreshed(std::uint64_t attempt, bool ok);
    void started(std::uint64_t attempt, const OutputFanOut::Handler &handler, bool ok);
    void timedOut(std::uint64_t attempt);
    enum class Told { Nothing, Failed, TimedOut };
    // Ends a pending start without starting: the completion gets NO, then the user is told.
    void abandon(Told told);
    // The manager's alert, shown on the next turn (after the completion closed its window).
    void alertLater(std::function<void(LivePlatforms &)> alert);
    void hideLoading();
    void retryResolved(std::uint64_t attempt, const std::shared_ptr<media::QVLivingInfos> &target, bool ok,
                       const QString &url);
    void retryOpened(std::uint64_t attempt, const std::shared_ptr<media::QVLivingInfos> &target, bool ok);
    // The retry of a target of the live stream `attempt` is over, whichever way it ended.
    void retryOver(std::uint64_t attempt, const std::shared_ptr<media::QVLivingInfos> &target);
    // Ends the platforms' live videos of targets that are off the air and retires them from the push.
    void endOffAir(const Targets &targets);
    // The manager's alert, with the retry of this live stream.
    void failAlert();

    OutputFanOut &fanOut_;
    const Options options_;
    JobCameras *cameras_ = nullptr;
    JobNotices *notices_ = nullptr;
    LivePlatforms *platforms_ = nullptr;
    std::uint64_t attempt_ = 0;     // main thread
    std::optional<Pending> pending_; // main thread
    bool living_ = false;           // main thread
    Targets running_;               // main thread: the running live stream's targets, off the air too
    Targets retrying_;              // main thread: those of them whose retry is under way
    OutputFanOut::Handler handler_; // main thread: the running live stream's handler
    std::shared_ptr<PushRateMeter> meter_ = std::make_shared<PushRateMeter>(); // fed by the running handler
    std::atomic<bool> noWeakNetTip_{false};
    std::atomic<int> weakNetWindowsSeen_{0}; // reports of the running push so far
    std::atomic<int> weakNetStreak_{0};      // poor reports in a row
    QThreadPool pool_; // starts and late stops, off the main thread
};

} // namespace pravelo::output
