#pragma once
// Playing PCM sound that the caller hands over on demand, on the computer's sound output (Qt
// Multimedia's QAudioSink). MRAudioRenderer is the front; one of two implementations does the work:
// "AudioUnit" (MRAudioUnitRenderer) pulls through a small QIODevice whose read zero-fills the
// buffer and then asks the fetch to fill it, and "AudioQueue" (MRAudioQueueRenderer) pushes three
// buffers of trunc(rate / 44100) x 4096 bytes, refilled from the fetch and zero-filled when it
// gives nothing. Both always play 2 channels.
//
// Sample format codes: 1 signed 16-bit interleaved, 2 float interleaved, 3 signed 16-bit planar,
// 4 float planar. The sink takes interleaved sound only: for the planar codes the fetch fills two
// planes, which the renderer interleaves. The audio queue takes the interleaved codes only.
//
// The device: the QAudioDevice whose id() is the given UID ("Virtual microphone device found"),
// else the default output, silently (with PulseAudio the id is the sink's name).
//
// Threads: each implementation keeps its sink on a thread of its own with an event loop
// ("audio-output"): the sink is driven there, and the fetch is called there, never waiting for the
// GUI. The controls (play, pause, stop, volume) may come from any thread; they wait for the
// renderer's thread. The fetch allocates nothing in the renderer.

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace pravelo::output {

// Fills the buffers (the second one only for planar sound) with up to byteSize bytes each; returns
// the bytes written per buffer. Called on the renderer's thread.
using MRAudioFetch = std::function<uint32_t(uint8_t *buffers[2], uint32_t byteSize)>;

class MRAudioRendererImp {
public:
    virtual ~MRAudioRendererImp() = default;
    virtual QString name() const = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    // Releases the sink; the renderer cannot play again.
    virtual void stop() = 0;
    virtual void setupAudioRender(int32_t format, double sampleRate, const QString &deviceUid) = 0;
    virtual void onFetchSamples(MRAudioFetch fetch) = 0;
    virtual void outputVolume(float volume) = 0;
    // The sink could not be opened or stopped with an error (logged once); it plays no more.
    virtual bool failed() const = 0;
    // The id of the device it plays on; empty before set-up.
    virtual QString deviceId() const = 0;
};

class MRAudioRenderer {
public:
    static constexpr int32_t kS16 = 1;
    static constexpr int32_t kFloat = 2;
    static constexpr int32_t kS16Planar = 3;
    static constexpr int32_t kFloatPlanar = 4;
    static constexpr int kChannels = 2;

    MRAudioRenderer(int32_t format, bool preferredAudioQueue, int32_t sampleRate, const QString &deviceUid);
    ~MRAudioRenderer();

    MRAudioRenderer(const MRAudioRenderer &) = delete;
    MRAudioRenderer &operator=(const MRAudioRenderer &) = delete;

    QString name() const { return imp_->name(); }
    void onFetchSamples(MRAudioFetch fetch) { imp_->onFetchSamples(std::move(fetch)); }
    void play() { imp_->play(); }
    void pause() { imp_->pause(); }
    void stop() { imp_->stop(); }
    void setOutputVolume(float volume);
    float outputVolume() const { return outputVolume_.load(); }
    bool failed() const { return imp_->failed(); }
    QString deviceId() const { return imp_->deviceId(); }
    int32_t sampleFmt() const { return sampleFmt_; }
    bool preferredAudioQueue() const { return preferredAudioQueue_; }

    // Bytes of one sample of one channel, and whether the code's channels are planes of their own.
    static int bytesPerSample(int32_t format);
    static bool isPlanar(int32_t format);

private:
    const int32_t sampleFmt_;
    const bool preferredAudioQueue_;
    std::atomic<float> outputVolume_{1.0f};
    std::unique_ptr<MRAudioRendererImp> imp_;
};

} // namespace pravelo::output
