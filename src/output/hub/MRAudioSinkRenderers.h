#pragma once
// The two ways MRAudioRenderer plays: "AudioUnit", a QAudioSink pulling from a QIODevice, and
// "AudioQueue", a QAudioSink pushed three buffers at a time. See MRAudioRenderer.h for the formats,
// the device choice and the threads. Both keep their sink on the thread "audio-output".

#include "output/hub/MRAudioRenderer.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QThread>

#include <mutex>
#include <vector>

class QAudioSink;
class QIODevice;
class QTimer;

namespace pravelo::output {

// What both share: the thread, the sink, the fetch and the interleaving of planar sound.
class MRAudioSinkRenderer : public MRAudioRendererImp {
public:
    MRAudioSinkRenderer();
    ~MRAudioSinkRenderer() override;

    void setupAudioRender(int32_t format, double sampleRate, const QString &deviceUid) override;
    void onFetchSamples(MRAudioFetch fetch) override;
    void pause() override;
    void stop() override;
    void outputVolume(float volume) override;
    bool failed() const override { return failed_.load(); }
    QString deviceId() const override;

    // Fills `bytes` bytes of interleaved sound at `out`: zeroes first, then what the fetch gives
    // (planar sound interleaved). Returns the interleaved bytes the fetch gave. Renderer thread.
    uint32_t fetchInterleaved(uint8_t *out, uint32_t bytes);

protected:
    // Runs fn on the renderer's thread and waits for it.
    void onThread(const std::function<void()> &fn);
    // Called on the renderer's thread once the sink exists.
    virtual void sinkMade() {}
    // Logs the sink's error once and marks the renderer failed when it has one. Renderer thread.
    void checkSink(const char *when);
    virtual void volumeFailed(int) {}
    // A paused sink resumed (false), a stopped one ready for start (true). Renderer thread.
    bool readyToStart();

    QAudioSink *sink_ = nullptr; // renderer thread
    QAudioFormat format_;
    int32_t code_ = 0;

private:
    class Context;
    QThread thread_;
    Context *context_ = nullptr; // lives on thread_
    QAudioDevice device_;
    std::mutex fetchMutex_;
    MRAudioFetch fetch_; // guarded by fetchMutex_
    std::vector<uint8_t> planes_[2]; // renderer thread: planar sound before interleaving
    std::atomic<bool> failed_{false};
};

class MRAudioUnitRenderer : public MRAudioSinkRenderer {
public:
    MRAudioUnitRenderer();
    ~MRAudioUnitRenderer() override;
    QString name() const override { return QStringLiteral("AudioUnit"); }
    void play() override;

private:
    class PullDevice;
    std::unique_ptr<PullDevice> device_; // renderer thread
};

class MRAudioQueueRenderer : public MRAudioSinkRenderer {
public:
    static constexpr int kBuffers = 3;

    ~MRAudioQueueRenderer() override;
    QString name() const override { return QStringLiteral("AudioQueue"); }
    void play() override;
    // Bytes of each of the three buffers: trunc(rate / 44100) x 4096.
    static int bufferBytes(double sampleRate);

protected:
    void sinkMade() override;
    void volumeFailed(int status) override;

private:
    // Writes whole buffers while the sink has room for them. Renderer thread.
    void refill();

    QIODevice *io_ = nullptr; // renderer thread; owned by the sink
    QTimer *timer_ = nullptr; // renderer thread
    std::vector<uint8_t> buffer_;
};

} // namespace pravelo::output
