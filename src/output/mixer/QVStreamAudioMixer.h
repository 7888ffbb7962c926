#pragma once
// The multi-camera audio mixer: every camera's sound goes in under the camera's short name, one
// aligned mix comes out as 16-bit interleaved stereo 44 100 Hz frames (pts in milliseconds, time
// base 1/1000) through the delegate, on the mixer's output thread.
//
// The sources are lined up twice: coarsely by their time stamps (within +-30 ms of the reference
// source, the first camera with enough sound queued), then to the sample by the delay estimator.
// At most three cameras are mixed; the output trails the input by about two batches of five
// packets (about 230 ms with 1024-sample packets).
//
// Thread contract: pushKey and removeKey may come from any thread; start once, before the first
// pushKey. The delegate is called on the output thread; the frame it gets belongs to the mixer
// and is valid during the call only (a delegate that keeps it takes its own reference with
// av_frame_ref). The destructor stops the mixer and joins its threads; it returns after a delegate
// call in progress returns.

#include "media/frames/WeakDelegate.h"
#include "output/mixer/AudioSyncHandlerWrapper.h"

#include <QString>

#include <cstdint>
#include <memory>

namespace pravelo::output {

class QVStreamAudioMixer;

class QVStreamAudioMixerDelegate {
public:
    virtual ~QVStreamAudioMixerDelegate() = default;
    // One mixed frame, on the mixer's output thread.
    virtual void audioMixer(QVStreamAudioMixer &mixer, const AVFrame *frame) = 0;
};

class QVStreamAudioMixer {
public:
    QVStreamAudioMixer() = default;
    ~QVStreamAudioMixer();
    QVStreamAudioMixer(const QVStreamAudioMixer &) = delete;
    QVStreamAudioMixer &operator=(const QVStreamAudioMixer &) = delete;

    // Held weakly; may be set or replaced at any time.
    void setDelegate(std::weak_ptr<QVStreamAudioMixerDelegate> delegate) { delegate_.set(std::move(delegate)); }

    // Starts the mixer's threads. True once started.
    bool start();

    // Queues one frame of the camera `key` (its deviceShortName). The frame stays the caller's and
    // is read during the call only; it must be 16-bit interleaved stereo at 44 100 Hz. Its time:
    // ptsMs when given (the transporter's item carries it), else the frame's pts in its own time
    // base (a frame without a time base is taken to count milliseconds). Always true, as the
    // camera road expects; a refused frame is simply not mixed.
    bool pushKey(const QString &key, const AVFrame *frame);
    bool pushKey(const QString &key, const AVFrame *frame, int64_t ptsMs);

    // The camera `key` is gone: its queued sound is dropped and its slot freed.
    bool removeKey(const QString &key);

    // The pts in milliseconds of the last frame handed to the delegate, 0 before the first.
    int64_t duarition() const { return wrapper_.Duration(); }

    // The engine, for the tests' look at its queues.
    const AudioSyncHandlerWrapper &wrapper() const { return wrapper_; }

private:
    media::WeakDelegate<QVStreamAudioMixerDelegate> delegate_;
    AudioSyncHandlerWrapper wrapper_; // last: stopped before the delegate slot dies
};

} // namespace pravelo::output
