/*
 * Keeps count of a run in sound chunks and turns the counts into milliseconds or seconds as a line
 * is written. Some counters are totals that last until begin and end up in summary; others cover a
 * stretch since the last sound and are told and zeroed when soundEncoded is called. Picture slots
 * and samples are not counted here but read from the pacing passed in. markSetUp and begin set the
 * two moments that firstPicture measures from.
 */
#include "media/push/EncoderRunLog.h"

#include "media/push/AudioIntake.h"
#include "platform/Log.h"

namespace pravelo::media {

namespace {

constexpr int kRunLogFrameSize = AudioIntake::kFrameSize;
constexpr int kRunLogSampleRate = AudioIntake::kSampleRate;

// The cast comes first, so the whole sum is done in floating point and part of a millisecond is
// not cut off.
double chunksMs(int64_t chunks)
{
    return static_cast<double>(chunks) * kRunLogFrameSize * 1000.0 / kRunLogSampleRate;
}

} // namespace

void EncoderRunLog::markSetUp() { initSeconds_ = EncoderPacing::steadySeconds(); }

// Leaves initSeconds_ as it is, since the set-up it marks comes before the start. With the first
// picture's moment cleared, a run that never gets a picture has no span in its summary.
void EncoderRunLog::begin()
{
    startedSeconds_ = EncoderPacing::steadySeconds();
    firstPictureSeconds_.reset();
    silenceChunks_ = 0;
    silenceRunChunks_ = 0;
    lipSyncChunks_ = 0;
    lateRunChunks_ = 0;
    beforeStartChunks_ = 0;
    behindTold_ = false;
}

void EncoderRunLog::firstPicture(double arrivalSeconds)
{
    firstPictureSeconds_ = arrivalSeconds;
    PV_LOG_INFO("QVEncoder: the stream's time line begins with its first picture, {:.3f} s after the set-up "
                "began ({:.3f} s after the start)",
                arrivalSeconds - initSeconds_, arrivalSeconds - startedSeconds_);
}

void EncoderRunLog::silenceEncoded()
{
    ++silenceChunks_;
    ++silenceRunChunks_;
}

void EncoderRunLog::soundEncoded(const EncoderPacing &pacing)
{
    reportSilenceRun(pacing);
    reportLateRun();
}

// Two tests must hold: the run of silence is longer than a twentieth of a second, and the track
// holds more chunks than silent ones. With 10 chunks of which 10 are silent, no sound has come yet
// and nothing is told; with 12 of which 10 are silent, it is.
void EncoderRunLog::reportSilenceRun(const EncoderPacing &pacing)
{
    // Silence longer than a blink, once sound had come: the log says where the sound had a hole.
    if (silenceRunChunks_ * kRunLogFrameSize > kRunLogSampleRate / 20 &&
        pacing.audioSamples() / kRunLogFrameSize > silenceChunks_)
        PV_LOG_INFO("QVEncoder: {:.0f} ms of silence stood in for missing sound before {:.3f} s of the time line "
                    "({:.0f} ms of it for a lag that stood)",
                    silenceRunChunks_ * kRunLogFrameSize * 1000.0 / kRunLogSampleRate,
                    static_cast<double>(pacing.audioSamples()) / kRunLogSampleRate,
                    pacing.standingSilenceSeconds() * 1000.0);
    // Zeroed even when nothing was told, so that short silences with sound between them do not add
    // up to a long one.
    silenceRunChunks_ = 0;
}

void EncoderRunLog::reportLateRun()
{
    if (beforeStartChunks_ > 0)
        PV_LOG_INFO("QVEncoder: {:.0f} ms of sound from before the stream's first picture left out",
                    chunksMs(beforeStartChunks_));
    beforeStartChunks_ = 0;
    if (lateRunChunks_ == 0)
        return;
    PV_LOG_INFO("QVEncoder: {:.0f} ms of sound let go: it came after its place beside its pictures was filled",
                chunksMs(lateRunChunks_));
    lateRunChunks_ = 0;
}

// Counts twice on purpose: the total goes to the summary, the run count to the next reportLateRun,
// which zeroes it.
void EncoderRunLog::lateLetGo(int chunks)
{
    lipSyncChunks_ += chunks;
    lateRunChunks_ += chunks;
}

// Stays out of lipSyncChunks_, so the summary's count of sound let go for lip sync does not
// include these chunks.
void EncoderRunLog::earlyLetGo(int chunks) { beforeStartChunks_ += chunks; }

void EncoderRunLog::trimmed(double trimSeconds, int chunks)
{
    lipSyncChunks_ += chunks;
    PV_LOG_INFO("QVEncoder: the sound ran {:.0f} ms behind its pictures; {} waiting sound chunks let go",
                trimSeconds * 1000.0, chunks);
}

bool EncoderRunLog::fellBehind(const EncoderPacing &pacing, int64_t overflowedPictures, AVRational videoTimeBase)
{
    if (behindTold_)
        return false;
    const int64_t lost = pacing.skippedSlots() + overflowedPictures;
    // With a time base of 1/30, 20 skipped slots and 12 overflowed pictures make 32 lost, about
    // 1.07 s, and the warning goes out; 29 lost make 0.97 s and do not. Pictures left out for
    // coming early do not count.
    if (static_cast<double>(lost) * av_q2d(videoTimeBase) < kBehindSeconds)
        return false;
    behindTold_ = true;
    PV_LOG_WARN("QVEncoder: the machine does not keep up: {} picture slots left out and {} pictures let go "
                "from a full queue so far",
                pacing.skippedSlots(), overflowedPictures);
    return true;
}

void EncoderRunLog::summary(const EncoderPacing &pacing, AVRational videoTimeBase, double stoppedSeconds,
                            int64_t overflowedPictures, int64_t overflowedChunks) const
{
    if (firstPictureSeconds_)
        PV_LOG_INFO("QVEncoder: {:.3f} s of pictures and {:.3f} s of sound for the {:.3f} s from the first picture "
                    "to the stop",
                    static_cast<double>(pacing.videoPts()) * av_q2d(videoTimeBase),
                    static_cast<double>(pacing.audioSamples()) / kRunLogSampleRate,
                    stoppedSeconds - *firstPictureSeconds_);
    // What a run left out of its sound, for a log read after a recording that sounds broken.
    PV_LOG_INFO("QVEncoder: {} picture slots ({} of them skipped after stalls; {} pictures left out for coming "
                "early, {} let go from a full queue), {} sound chunks ({} of them silence for sound that came too "
                "late or not at all, {} more let go unencoded, {} let go to keep the sound beside its pictures)",
                pacing.videoPts(), pacing.skippedSlots(), pacing.earlyPictures(), overflowedPictures,
                pacing.audioSamples() / kRunLogFrameSize, silenceChunks_, overflowedChunks, lipSyncChunks_);
}

} // namespace pravelo::media
