/*
 * Lets callers push sound under string keys while the engine works with numbered slots. PushKey
 * finds or assigns the key's slot and forwards the frame; the mixed mono sound returns on the
 * engine's output thread through deliver, which converts it and calls the caller's callback.
 * StartHandle sets both callbacks before the threads exist, since the engine takes none later.
 */
#include "output/mixer/AudioSyncHandlerWrapper.h"

#include "media/ffmpeg/AudioChannels.h"
#include "platform/Log.h"

#include <algorithm>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

namespace pravelo::output {

AudioSyncHandlerWrapper::AudioSyncHandlerWrapper() = default;

AudioSyncHandlerWrapper::~AudioSyncHandlerWrapper() { Stop(); }

void AudioSyncHandlerWrapper::Stop() { handler_.Stop(); }

int AudioSyncHandlerWrapper::StartHandle(FrameCallback callback)
{
    callback_ = std::move(callback);
    handler_.SetCallback([this](const AVFrame *mono) { deliver(mono); });
    if (!handler_.Start()) {
        PV_LOG_ERROR("AudioSyncHandlerWrapper::StartHandle: the mixer's threads did not start");
        return -1;
    }
    return 0;
}

void AudioSyncHandlerWrapper::deliver(const AVFrame *mono)
{
    const AVFrame *out = toOutput_.convert(mono);
    if (!out)
        return; // logged by the converter; Duration keeps its value
    if (callback_)
        callback_(out);
    // Stored after the callback, so Duration called inside it still gives the previous frame's
    // time.
    lastPtsMs_.store(out->pts);
}

int AudioSyncHandlerWrapper::keyCount() const
{
    return static_cast<int>(std::count_if(slots_.begin(), slots_.end(), [](const auto &k) { return k.has_value(); }));
}

void AudioSyncHandlerWrapper::warnOnce(const std::string &key, const std::string &what)
{
    // Both kinds of refusal share one entry per key, so the first one logged silences the other.
    if (warnedKeys_.insert(key).second)
        PV_LOG_WARN("AudioSyncHandlerWrapper::PushKey: {} from \"{}\" is not mixed", what, key);
}

int AudioSyncHandlerWrapper::PushKey(const std::string &key, const AVFrame *frame, int64_t ptsMs)
{
    std::lock_guard lock(mutex_);
    if (!frame)
        return -1;
    // Checked before a slot is sought, so a key with unusable sound does not occupy one.
    if (frame->format != AV_SAMPLE_FMT_S16 || media::frameChannelCount(frame) != 2 ||
        frame->sample_rate != BatchMixer::kSampleRate) {
        warnOnce(key, "sound in format " + std::to_string(frame->format) + " x" +
                          std::to_string(media::frameChannelCount(frame)) + " at " +
                          std::to_string(frame->sample_rate) + " Hz (not 16-bit stereo 44100 Hz)");
        return -1;
    }
    auto slot = std::find(slots_.begin(), slots_.end(), key);
    if (slot == slots_.end()) {
        // With slots 0 and 2 taken, a new key gets slot 1.
        slot = std::find(slots_.begin(), slots_.end(), std::nullopt);
        if (slot == slots_.end()) {
            warnOnce(key, "a fourth camera's sound");
            return -1;
        }
        *slot = key;
        handler_.SetSourceCount(keyCount());
    }
    return handler_.PushFrame(static_cast<int>(slot - slots_.begin()), frame, ptsMs);
}

int AudioSyncHandlerWrapper::RemoveKey(const std::string &key)
{
    std::lock_guard lock(mutex_);
    // Erased before the slot lookup, because a refused key has a warning but no slot.
    warnedKeys_.erase(key);
    const auto slot = std::find(slots_.begin(), slots_.end(), key);
    if (slot == slots_.end())
        return -1;
    slot->reset();
    handler_.ClearSource(static_cast<int>(slot - slots_.begin()));
    // Removing the last key passes 0, which flushes the engine. The number is a count, not a
    // bound: with slots 0 and 2 left it is 2, and slot 2 stays valid.
    handler_.SetSourceCount(keyCount());
    return 0;
}

} // namespace pravelo::output
