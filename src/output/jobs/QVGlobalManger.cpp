// The global manager's output jobs: what the screens call, passed on to the job that does it, and
// the recording and live states told to the observers.

#include "output/jobs/QVGlobalManger.h"

#include "media/frames/QVFFFrameItem.h"
#include "platform/Log.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QThread>

namespace pravelo::output {

// live_ and record_ work on fanOut_ by reference, so it is declared before them. record_ calls its
// settings function again for each file it opens, so a changed quality, frame rate or folder takes
// effect at the next start or cut.
QVGlobalManger::QVGlobalManger(devices::StudioSettings &settings, QObject *parent, JobOptions jobOptions)
    : QObject(parent), settings_(settings), live_(std::make_unique<LiveJob>(fanOut_, jobOptions.live)),
      record_(fanOut_,
              [this] {
                  return RecordJob::Settings{static_cast<std::int64_t>(settings_.recordLocalQuality()),
                                             static_cast<std::int64_t>(settings_.liveFPS()),
                                             settings_.recordPath().toStdString(),
                                             !cameras_ || !cameras_->hasCurrentDevice()};
              },
              [this] {
                  // On the encoder's worker: the stop and the notice belong to the main thread.
                  QMetaObject::invokeMethod(this, [this] { localRecordingWriteFailed(); }, Qt::QueuedConnection);
              }),
      cards_(jobOptions.cards)
{
    connectJobs();
    // Said once per run of the studio: after that the user knows, and the log keeps counting.
    fanOut_.encoders()->setBehindCallback([this] {
        // The atomic exchange lets exactly one caller through, even when two workers fall behind
        // at the same moment.
        if (toldBehind_.exchange(true))
            return;
        std::shared_ptr<JobNotices> notices;
        {
            // Only the pointer is copied under the lock. The copy keeps the notices alive through
            // the call below, and a concurrent setJobNotices() need not wait for it.
            std::lock_guard lock(noticesMutex_);
            notices = notices_;
        }
        if (notices)
            notices->showCannotKeepUp();
    });
}

QVGlobalManger::~QVGlobalManger() = default;

void QVGlobalManger::connectJobs()
{
    // The manager may first be asked for on any thread; its jobs answer on the main thread.
    if (QCoreApplication *app = QCoreApplication::instance(); app && live_->thread() != app->thread())
        live_->moveToThread(app->thread());
    connect(live_.get(), &LiveJob::livingChanged, this, [this](bool living) {
        if (livingStateChange)
            livingStateChange(living);
        emit livingChanged(living);
    });
    connect(live_.get(), &LiveJob::targetsChanged, this, &QVGlobalManger::livingTargetsChanged);
}

void QVGlobalManger::setJobCameras(JobCameras *cameras)
{
    // Kept here as well because the recording settings ask it for a current device; null counts as
    // having none and turns the inputs off.
    cameras_ = cameras;
    live_->setCameras(cameras);
    cards_.setCameras(cameras);
}

void QVGlobalManger::setJobNotices(std::shared_ptr<JobNotices> notices)
{
    {
        std::lock_guard lock(noticesMutex_);
        notices_ = std::move(notices);
    }
    // The jobs get a bare pointer, and notices_ holds the share behind it. Reading it without the
    // lock is fine here, as only the main thread writes it.
    live_->setNotices(notices_.get());
    cards_.setNotices(notices_.get());
}

void QVGlobalManger::tellRecording(bool recording)
{
    if (recordingStateChange)
        recordingStateChange(recording);
    emit recordingChanged(recording);
}

void QVGlobalManger::startLiving(std::function<void(bool)> completion)
{
    live_->start(static_cast<std::int64_t>(settings_.liveQuality()), static_cast<std::int64_t>(settings_.liveFPS()),
                 std::move(completion));
}

void QVGlobalManger::stopLiving()
{
    live_->stop();
}

void QVGlobalManger::cancelLiving()
{
    live_->cancelStart();
}

void QVGlobalManger::startRecording()
{
    if (record_.recording())
        return;
    // localRecordings_ grows only on success and before the observers are told, so one that reads
    // localRecordingNumber() in its callback already gets the new recording's number.
    const bool started = record_.start();
    if (started)
        ++localRecordings_;
    else if (notices_)
        notices_->showLocalRecordFail(settings_.recordPath());
    tellRecording(started);
}

void QVGlobalManger::localRecordingWriteFailed()
{
    if (!record_.recording())
        return; // stopped meanwhile: nothing more is written
    PV_LOG_ERROR("the local recording stops: its file cannot be written any more");
    // Goes through stopLocalRecording() so that the observers hear false only if no camera is
    // still recording. The notice follows once the job has stopped.
    stopLocalRecording();
    if (notices_)
        notices_->showLocalRecordWriteFail(settings_.recordPath());
}

void QVGlobalManger::continueRecording()
{
    // The result is not needed: a cut that answers false has left the job as it was, either idle
    // or still writing its current file.
    record_.cut();
}

void QVGlobalManger::stopLocalRecording()
{
    record_.stop();
    checkDevicesRecording();
}

void QVGlobalManger::stopRecording(std::function<void()> completion)
{
    record_.stop();
    cards_.stopRecording(completion);
    // record_ has just been stopped, so this tells false without asking cards_, unlike
    // checkDevicesRecording().
    tellRecording(record_.recording());
}

void QVGlobalManger::startDevicesRecording(std::function<void(bool)> completion)
{
    // The second function stays silent while a local recording runs, because the observers were
    // told true when that one started.
    cards_.startRecording(std::move(completion), [this] {
        if (!record_.recording())
            tellRecording(true);
    });
}

void QVGlobalManger::checkDevicesRecording()
{
    if (!record_.recording() && !cards_.haveDeviceRecording())
        tellRecording(false);
}

void QVGlobalManger::stopDevicesLiving()
{
    cards_.stopDevicesLiving();
}

// The stored quality is an index into kKeys: 1 picks "720p", whose videoBitrate is read from the
// presets. A missing preset or a value that is not a number leaves bitrate empty, and the estimate
// is still asked for without it.
bool QVGlobalManger::haveDeviceSdEnough()
{
    static const char *const kKeys[] = {"1080p", "720p", "480p", "360p"};
    const std::uint64_t quality = settings_.recordDeviceQuality();
    std::optional<std::int64_t> bitrate;
    if (quality < std::size(kKeys)) {
        const QJsonValue preset = settings_.recordStreamInfo().value(QLatin1String(kKeys[quality]));
        const QJsonValue value = preset.toObject().value(QLatin1String("videoBitrate"));
        if (value.isDouble())
            bitrate = static_cast<std::int64_t>(value.toDouble());
    } else {
        PV_LOG_WARN("card time estimate: recording quality {} has no preset", quality);
    }
    return cards_.haveDeviceSdEnough(bitrate);
}

void QVGlobalManger::encoderVideoframe(const media::QVFFFrameItem &item)
{
    // Runs on the calling media thread; the manager adds no lock or queue of its own.
    fanOut_.videoFrame(item.frame());
}

void QVGlobalManger::encoderAudioframe(const media::QVFFFrameItem &item)
{
    fanOut_.audioFrame(item.frame());
}

} // namespace pravelo::output
