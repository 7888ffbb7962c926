#pragma once
// The studio's three output jobs behind one facade: the live push to every selected account
// (LiveJob), the local recording cut into files (RecordJob) and the cameras' card recordings
// (CardRecordJob); and the fan-out that hands every composed frame to the jobs that run
// (OutputFanOut). The jobs read their qualities, frame rate and folder from the studio's settings
// (devices/StudioSettings.h), which this facade is given and does not own.
//
// Threads: the jobs are started and stopped on the main thread, except continueRecording (the
// record clock's thread); the frame fan-out runs on the media threads.

#include "devices/StudioSettings.h"
#include "output/jobs/CardRecordJob.h"
#include "output/jobs/JobCameras.h"
#include "output/jobs/JobNotices.h"
#include "output/jobs/LiveJob.h"
#include "output/jobs/OutputFanOut.h"
#include "output/jobs/RecordJob.h"

#include <QObject>

#include <atomic>
#include <mutex>
#include <cstdint>
#include <functional>
#include <memory>

namespace pravelo::media {
class QVFFFrameItem;
}

namespace pravelo::output {

class QVGlobalManger : public QObject {
    Q_OBJECT
public:
    struct JobOptions {
        LiveJob::Options live;
        CardRecordJob::Options cards;
    };
    // Jobs reading `settings`, which must outlive them.
    explicit QVGlobalManger(devices::StudioSettings &settings, QObject *parent = nullptr, JobOptions jobOptions = {});
    ~QVGlobalManger() override;

    devices::StudioSettings &settings() const { return settings_; }

    // --- output jobs (main thread unless said otherwise)
    // Installed by the studio at start-up: the connected cameras and the notices the jobs show.
    void setJobCameras(JobCameras *cameras);
    void setJobNotices(std::shared_ptr<JobNotices> notices);
    // The live targets' keeper (the live side's); it outlives the jobs or is unset first.
    void setLivePlatforms(LivePlatforms *platforms) { live_->setPlatforms(platforms); }

    // Live push to every selected account; `completion` gets whether it started.
    void startLiving(std::function<void(bool)> completion);
    void stopLiving();
    // Gives up a live start that is not on air yet: its completion gets false, nothing is told.
    void cancelLiving();
    // Local recording into the settings' recordPath; ignored while recording. A recording that
    // cannot start (its folder cannot be written, its disk is full) is told through the notices;
    // one whose file cannot be written any more is stopped and told.
    void startRecording();
    // A new file for the running recording (any thread: the record clock calls it).
    void continueRecording();
    // Whether the record clock at `seconds` is due for continueRecording.
    static bool recordSplitDue(std::int64_t seconds, std::int64_t recordFileTime)
    {
        return RecordJob::splitDue(seconds, recordFileTime);
    }
    void stopLocalRecording();
    // Stops the local recording and every camera's card recording; `completion` runs at once.
    void stopRecording(std::function<void()> completion = {});
    // Every camera chosen for card recording records; `completion` gets YES at the first that confirms.
    void startDevicesRecording(std::function<void(bool)> completion = {});
    // Tells the observers NO once neither the local recording nor any camera records.
    void checkDevicesRecording();
    void stopDevicesLiving();
    // Writes every camera's remaining card time; whether one has more than 600 s.
    bool haveDeviceSdEnough();

    bool living() const { return live_->living(); }
    bool recording() const { return record_.recording(); }
    // Counts the local recordings started so far: tells one recording from the next, so that
    // whatever was planned for a recording never acts on a later one.
    std::uint64_t localRecordingNumber() const { return localRecordings_.load(); }
    // The live push's figures; livePushing() says whether there are any.
    bool livePushing() const { return live_->living() && live_->pushing(); }
    double realtimeBit() const { return live_->realtimeBit(); }
    int realtimeFps() const { return live_->realtimeFps(); }
    LiveJob &liveJob() { return *live_; }

    // Told the new live state after every start and stop, and the recording state when it
    // changes (local or on a camera); the signals below carry the same.
    std::function<void(bool)> livingStateChange;
    std::function<void(bool)> recordingStateChange;

    // Media threads: every composed picture and mixed sound frame, to the jobs that run.
    void encoderVideoframe(const media::QVFFFrameItem &item);
    void encoderAudioframe(const media::QVFFFrameItem &item);
    OutputFanOut &fanOut() { return fanOut_; }

signals:
    void livingChanged(bool living);
    void recordingChanged(bool recording);
    // The running live push's targets (the status bar shows them), or none.
    void livingTargetsChanged(const LiveJob::Targets &targets);

private:
    void connectJobs();
    void tellRecording(bool recording);
    // The running file's writes failed for good (main thread).
    void localRecordingWriteFailed();

    devices::StudioSettings &settings_;
    std::atomic<std::uint64_t> localRecordings_{0};
    // Before the jobs and their encoders, whose workers read them, so they outlive them.
    std::mutex noticesMutex_;             // guards notices_ against the encoders' workers
    std::shared_ptr<JobNotices> notices_; // written on the main thread, under noticesMutex_
    std::atomic<bool> toldBehind_{false}; // the cannot-keep-up notice has been shown
    OutputFanOut fanOut_;
    std::unique_ptr<LiveJob> live_;
    RecordJob record_;
    CardRecordJob cards_;
    JobCameras *cameras_ = nullptr;
};

} // namespace pravelo::output
