#pragma once
// What one run of the encoder did to its tracks, counted, and the log lines that tell it: when the
// time line began, the silence that stood in for missing sound, the sound let go (late, from before
// the first picture, or to keep lip sync), the machine falling behind, and the run's summary at the
// stop. Benches and tests read these lines; their wording is kept.
//
// Threads: markSetUp and begin on the owner's thread before the worker starts; the rest on the
// worker.

#include "media/push/EncoderPacing.h"

#include <cstdint>
#include <optional>

extern "C" {
#include <libavutil/rational.h>
}

namespace pravelo::media {

class EncoderRunLog {
public:
    // Pictures left out after stalls in one run, in seconds of the stream, from which on the
    // machine is taken not to keep up with the encoder.
    static constexpr double kBehindSeconds = 1.0;

    // The set-up begins (init).
    void markSetUp();
    // A run begins (start): every count back to zero.
    void begin();

    // The first picture of the run, which begins the time line.
    void firstPicture(double arrivalSeconds);
    void silenceEncoded();
    // Sound is about to be encoded: tells the silence and the sound let go that it ends.
    void soundEncoded(const EncoderPacing &pacing);
    // Chunks let go for coming after their place was filled.
    void lateLetGo(int chunks);
    // Chunks let go for belonging before the first picture.
    void earlyLetGo(int chunks);
    // Chunks let go because the sound without time stamps ran trimSeconds behind its pictures.
    void trimmed(double trimSeconds, int chunks);
    bool behindTold() const { return behindTold_; }
    // True once per run, when the slots left out and the pictures let go from a full queue reach
    // kBehindSeconds of the stream.
    bool fellBehind(const EncoderPacing &pacing, int64_t overflowedPictures, AVRational videoTimeBase);
    // The run's summary at the stop.
    void summary(const EncoderPacing &pacing, AVRational videoTimeBase, double stoppedSeconds,
                 int64_t overflowedPictures, int64_t overflowedChunks) const;

private:
    void reportSilenceRun(const EncoderPacing &pacing);
    void reportLateRun();

    double initSeconds_ = 0.0;    // when init began (EncoderPacing::steadySeconds)
    double startedSeconds_ = 0.0; // when start began the worker
    std::optional<double> firstPictureSeconds_;
    int64_t silenceChunks_ = 0;     // silent sound chunks encoded in this run
    int64_t silenceRunChunks_ = 0;  // silent chunks since the last sound
    int64_t lipSyncChunks_ = 0;     // sound chunks let go to keep lip sync in this run
    int64_t lateRunChunks_ = 0;     // late chunks let go since the last one laid
    int64_t beforeStartChunks_ = 0; // chunks from before the first picture let go since then
    bool behindTold_ = false;
};

} // namespace pravelo::media
