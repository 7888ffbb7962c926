// The encoder's worker thread: whose turn it is (EncoderPacing), each track's turn, and the drain
// at the stop. The FFmpeg work is EncoderStreams'; the counts and their log lines EncoderRunLog's.

#include "media/push/QVEncoder.h"

#include "media/ffmpeg/MediaReports.h"
#include "platform/Log.h"
#include "platform/PictureMemory.h"

#include <cmath>
#include <optional>

extern "C" {
#include <libavutil/time.h>
}

namespace pravelo::media {

void QVEncoder::run()
{
    workerId_ = std::this_thread::get_id();
    setWindowStart(av_gettime());
    while (lifecycle_.is(Phase::Running)) {
        if (pacing_.nextTurn(queuedPictures(), static_cast<int64_t>(intake_.queued()) * kFrameSize) ==
            EncoderPacing::Turn::Audio)
            audioTurn();
        else
            videoTurn();
    }
    const double stoppedSeconds = EncoderPacing::steadySeconds();
    if (!lifecycle_.is(Phase::Failed)) {
        drain();
        streams_.flush();
    }
    runLog_.summary(pacing_, streams_.videoCodec()->time_base, stoppedSeconds, pictures_.overflowed(),
                    intake_.overflowed());
    streams_.finish();
    releaseAfterRun();
    platform::releaseFreedPictureMemory();
}

// ---------------------------------------------------------------------------------------------
// Pictures

void QVEncoder::videoTurn()
{
    EncoderPacing::PictureStep step = EncoderPacing::PictureStep::Wait;
    std::optional<double> nextArrival; // of the oldest picture waiting
    std::optional<EncoderPictureQueue::Queued> queued =
        pictures_.takeFrontIf([&](std::optional<double> arrival, std::optional<double> camera, int waiting) {
            nextArrival = arrival;
            step = pacing_.pictureStep(arrival, waiting, lastVideoFrame_ != nullptr, camera);
            return step == EncoderPacing::PictureStep::Take || step == EncoderPacing::PictureStep::LeaveOut;
        });
    switch (step) {
    case EncoderPacing::PictureStep::Take: {
        const AVFrame *source = queued->picture->frame;
        if (!source || source->width <= 0 || source->height <= 0)
            return;
        const bool key = keyCarried_ || source->pict_type == AV_PICTURE_TYPE_I;
        keyCarried_ = false;
        if (!pacing_.started())
            runLog_.firstPicture(queued->arrivalSeconds);
        const std::optional<double> sourceSeconds = cameraSecondsOf(source);
        const EncoderPacing::PictureSlot taken = pacing_.takePictureSlot(queued->arrivalSeconds, sourceSeconds);
        // The camera's missing moments show the picture before them.
        for (int64_t before = taken.repeats; before > 0 && lastVideoFrame_; --before)
            encodePicture(lastVideoFrame_, taken.pts - before, AV_PICTURE_TYPE_NONE);
        lastVideoFrame_ = queued->picture;
        placement_.pictureTaken(sourceSeconds,
                                static_cast<double>(taken.pts) * av_q2d(streams_.videoCodec()->time_base));
        encodePicture(queued->picture, taken.pts, key ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE);
        return;
    }
    case EncoderPacing::PictureStep::LeaveOut:
        // Its key mark goes to the next picture encoded.
        keyCarried_ = keyCarried_ || (queued->picture->frame && queued->picture->frame->pict_type == AV_PICTURE_TYPE_I);
        pacing_.leaveOutEarly();
        return;
    case EncoderPacing::PictureStep::Repeat:
        // A picture shown again is never a key picture of its own.
        encodePicture(lastVideoFrame_,
                      pacing_.takeRepeatSlot(nextArrival.value_or(pacing_.nowSeconds()),
                                             static_cast<int64_t>(intake_.queued()) * kFrameSize),
                      AV_PICTURE_TYPE_NONE);
        return;
    case EncoderPacing::PictureStep::Wait:
        pacing_.waitForPicture();
        return;
    }
}

void QVEncoder::encodePicture(const std::shared_ptr<QVAVFrame> &picture, int64_t pts, AVPictureType type)
{
    AVFramePtr shell;
    if (const AVFrame *input = streams_.fitPicture(picture, pts, type, shell)) {
        checkBehind();
        streams_.encodePicture(input);
    }
}

void QVEncoder::checkBehind()
{
    if (runLog_.behindTold())
        return;
    // What a worker that cannot keep up costs: the slots it left out, and the pictures the full
    // queue let go while it was away (those that waited keep their moments and fill slots).
    if (runLog_.fellBehind(pacing_, pictures_.overflowed(), streams_.videoCodec()->time_base))
        onBehind_.call();
}

void QVEncoder::packetMade(const AVPacket *packet, const AVFrame *picture)
{
    // Counted for the statistics only: the pacing's slots hold the frame rate.
    if (picture)
        QVStreamObserver::addPacket(packet->size);
    tracePacket(packet);
    onPacket_.call(packet);
    if (picture)
        onFrame_.call(picture);
}

void QVEncoder::tracePacket(const AVPacket *packet)
{
    if (!packetTrace_.load())
        return;
    const int kind = packet->stream_index == 0 ? kPacketKindVideo : kPacketKindAudio;
    reportText(makePacketInfo(kind, packetValueTexts(*packet, packet->time_base)), 0);
}

// ---------------------------------------------------------------------------------------------
// Sound

void QVEncoder::audioTurn()
{
    if (audioEnabled_.load()) {
        const double trackSeconds = static_cast<double>(pacing_.audioSamples()) / kSampleRate;
        const std::optional<double> lateness = placement_.lateness(intake_.headSourceSeconds(), trackSeconds);
        if (intake_.queued() > 0)
            pacing_.setPlacedByTime(lateness.has_value());
        else if (!pacing_.soundCame())
            pacing_.setPlacedByTime(placement_.mapped());
        if (pacing_.started() && !lateness)
            keepSoundBesidePictures();
        if (lateness) {
            if (placeSound(*lateness, trackSeconds))
                return;
        } else if (pacing_.soundIsBehind(static_cast<int64_t>(intake_.queued()) * kFrameSize, kFrameSize)) {
            // Sound lost in a stall is a gap of silence before the sound that waits, not a cut.
            encodeSilence();
            return;
        }
        if (std::unique_ptr<QVPcmChunk> chunk = intake_.pop()) {
            pacing_.soundArrived();
            runLog_.soundEncoded(pacing_);
            if (streams_.fillSound(*chunk))
                streams_.encodeSound(pacing_.takeAudioPts(kFrameSize));
            return;
        }
        if (pacing_.waitForSound())
            return;
    } else if (pacing_.waitForClock()) {
        return;
    }
    encodeSilence();
}

void QVEncoder::encodeSilence()
{
    if (!streams_.fillSilence())
        return;
    runLog_.silenceEncoded();
    streams_.encodeSound(pacing_.takeAudioPts(kFrameSize));
}

void QVEncoder::keepSoundBesidePictures()
{
    const double soundSeconds = static_cast<double>(pacing_.audioSamples() + intake_.waitingSamples()) / kSampleRate;
    const double pictureSeconds = static_cast<double>(pacing_.videoPts() + queuedPictures() + picturesToCompose()) *
                                  av_q2d(streams_.videoCodec()->time_base);
    const double trim = lipSync_.observe(soundSeconds - pictureSeconds, EncoderPacing::steadySeconds());
    if (trim <= 0.0)
        return;
    runLog_.trimmed(trim, intake_.letGo(static_cast<int>(std::lround(trim * kSampleRate / kFrameSize))));
}

bool QVEncoder::placeSound(double latenessSeconds, double trackSeconds)
{
    if (latenessSeconds > SoundPlacement::kToleranceSeconds) {
        const int gone = intake_.letGo(1);
        // Sound of the moments before the first picture (what the hub let out as the job began)
        // has no place in this stream at all: it was not late.
        if (trackSeconds - latenessSeconds < 0.0)
            runLog_.earlyLetGo(gone);
        else
            runLog_.lateLetGo(gone);
        return true;
    }
    if (latenessSeconds < -SoundPlacement::kToleranceSeconds) {
        // The camera sent no sound for this stretch beside its pictures: the gap stays a gap.
        encodeSilence();
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// The drain at the stop

void QVEncoder::drain()
{
    if (!audioEnabled_.load())
        intake_.clear();
    if (!videoEnabled_.load())
        pictures_.letAllGo();
    while (!lifecycle_.is(Phase::Failed)) {
        const bool picturesWaiting = queuedPictures() > 0;
        const bool soundWaiting = queuedChunks() > 0;
        if (!picturesWaiting && !soundWaiting)
            break;
        // Sound past the last picture belongs to pictures that never reached the encoder (the
        // compositor's, let go by the stop): both tracks end together.
        if (!picturesWaiting && !pacing_.videoIsAhead())
            break;
        if (pacing_.drainTurn(picturesWaiting, soundWaiting) == EncoderPacing::Turn::Video)
            videoTurn();
        else
            audioTurn();
    }
    // Sound still on its way at the stop (a busy machine holds it up to the lag the encoder
    // allows) never comes now: silence stands in for it, so the sound track is not shorter than
    // the pictures' time line in the file.
    while (!lifecycle_.is(Phase::Failed) && pacing_.started() && pacing_.videoIsAhead())
        encodeSilence();
}

} // namespace pravelo::media
