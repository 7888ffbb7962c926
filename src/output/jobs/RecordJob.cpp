/*
 * Runs one recording handler at a time, and for a while two after a cut. start() puts a handler
 * into the fan-out's record slot, cut() swaps in a new one and may leave the old one in
 * handingOver_ to end its own file, and stop() ends both. Each holds the mutex throughout, so a
 * cut on the clock's thread never meets a half-done start or stop.
 */
#include "output/jobs/RecordJob.h"

#include "platform/Log.h"

namespace pravelo::output {

RecordJob::RecordJob(OutputFanOut &fanOut, SettingsSource settings, WriteFailure writeFailed)
    : fanOut_(fanOut), settings_(std::move(settings)), writeFailed_(std::move(writeFailed))
{
}

OutputFanOut::Handler RecordJob::startHandler() const
{
    const Settings settings = settings_();
    auto handler = std::make_shared<media::QVStreamHandler>(media::QVStreamHandler::kTypeRecording,
                                                            fanOut_.encoders());
    handler->setVideoQuality(settings.quality, settings.fps, settings.folder);
    // Set before start(), so that a write failing right away is still reported.
    if (writeFailed_)
        handler->setRecordingFailureListener(writeFailed_);
    if (!handler->start())
        return nullptr;
    if (settings.inputsOff) {
        handler->openScreen(false);
        handler->openSound(false);
    }
    return handler;
}

bool RecordJob::start()
{
    std::lock_guard lock(mutex_);
    if (recording_)
        return true;
    OutputFanOut::Handler handler = startHandler();
    if (!handler) {
        PV_LOG_ERROR("recording could not start");
        return false;
    }
    PV_LOG_INFO("recording into {}", handler->recordingFile());
    fanOut_.exchangeRecord(handler);
    recording_ = true;
    return true;
}

bool RecordJob::cut()
{
    std::lock_guard lock(mutex_);
    if (!recording_)
        return false;
    // Started before the swap: if this fails, the fan-out has not been touched and the running
    // file goes on.
    OutputFanOut::Handler next = startHandler();
    if (!next) {
        PV_LOG_ERROR("the next recording file could not start; the current file goes on");
        return false;
    }
    OutputFanOut::Handler previous = fanOut_.exchangeRecord(next);
    fanOut_.settle(); // every frame from before the swap is in the old file
    finishHandOver();  // the file before: it ended where this one's predecessor began
    if (previous && previous->handOverTo(*next))
        handingOver_ = previous; // ends its file where the next one begins, on its own
    PV_LOG_INFO("recording goes on in {}", next->recordingFile());
    return true;
}

bool RecordJob::stop()
{
    std::lock_guard lock(mutex_);
    if (!recording_)
        return false;
    finishHandOver();
    // The stopped handler stays in place until the next start; it takes no more frames.
    if (OutputFanOut::Handler handler = fanOut_.record())
        handler->stop();
    recording_ = false;
    return true;
}

void RecordJob::finishHandOver()
{
    if (handingOver_)
        handingOver_->stop();
    handingOver_.reset();
}

bool RecordJob::recording() const
{
    std::lock_guard lock(mutex_);
    return recording_;
}

bool RecordJob::splitDue(std::int64_t seconds, std::int64_t fileMinutes)
{
    if (seconds <= 0 || fileMinutes <= 0)
        return false;
    // With 30-minute files, 1800 and 3600 are due and 1799 is not. Only the exact second matches,
    // so a clock that skips it skips the cut; zero is excluded above because its remainder is also
    // zero.
    return seconds % (fileMinutes * 60) == 0;
}

} // namespace pravelo::output
