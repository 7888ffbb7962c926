/*
 * Plays sound through a QAudioSink that lives on a thread of its own, either pulled by the sink or
 * pushed on a timer. The controls go through onThread, which posts work to a Context object on
 * that thread and waits until it has run. Both ways get their samples from fetchInterleaved, which
 * starts from silence and lays the caller's sound over it. The sink is made in setupAudioRender,
 * started by play and deleted by stop, after which sink_ is null and later controls do nothing.
 */
#include "output/hub/MRAudioSinkRenderers.h"

#include "platform/Log.h"

#include <QAudioSink>
#include <QCoreApplication>
#include <QEvent>
#include <QIODevice>
#include <QMediaDevices>
#include <QTimer>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>

namespace pravelo::output {

namespace {

// The most bytes one fetch of planar sound may ask for; a sink asking for more gets it in parts.
constexpr uint32_t kPlaneBytes = 64 * 1024;

QAudioFormat::SampleFormat sampleFormatOf(int32_t code)
{
    return (code == MRAudioRenderer::kFloat || code == MRAudioRenderer::kFloatPlanar) ? QAudioFormat::Float
                                                                                        : QAudioFormat::Int16;
}

} // namespace

// ---- MRAudioSinkRenderer ----

// The renderer thread's end of the controls: work handed over under a lock of ours and run when
// the posted event arrives (no callable travels inside Qt's own event, so the hand-over is one a
// thread checker can follow).
class MRAudioSinkRenderer::Context : public QObject {
public:
    static QEvent::Type workEvent()
    {
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }
    void post(std::function<void()> work)
    {
        {
            std::lock_guard lock(mutex_);
            work_.push_back(std::move(work));
        }
        // Posted after the lock is released, so the receiving thread does not wake up just to wait
        // for it.
        QCoreApplication::postEvent(this, new QEvent(workEvent()));
    }
    bool event(QEvent *event) override
    {
        if (event->type() != workEvent())
            return QObject::event(event);
        // One event runs all the work queued so far, so a later event may find the queue empty and
        // simply return. The lock is dropped before each piece runs, which lets that work post
        // more.
        for (;;) {
            std::function<void()> work;
            {
                std::lock_guard lock(mutex_);
                if (work_.empty())
                    break;
                work = std::move(work_.front());
                work_.pop_front();
            }
            work();
        }
        return true;
    }

private:
    std::mutex mutex_;
    std::deque<std::function<void()>> work_; // guarded by mutex_
};

MRAudioSinkRenderer::MRAudioSinkRenderer()
{
    thread_.setObjectName(QStringLiteral("audio-output"));
    context_ = new Context;
    context_->moveToThread(&thread_);
    // The context lives on thread_, so its deletion is left to that thread as it finishes. The
    // sink is its child and would go with it if it still existed.
    QObject::connect(&thread_, &QThread::finished, context_, &QObject::deleteLater);
    thread_.start();
}

MRAudioSinkRenderer::~MRAudioSinkRenderer()
{
    // A QThread must not be destroyed while it runs, hence the wait. The derived destructors have
    // stopped the sink by now, while the event loop could still run their work.
    thread_.quit();
    thread_.wait();
}

void MRAudioSinkRenderer::onThread(const std::function<void()> &fn)
{
    // Work asked for on the renderer's own thread runs at once; posting it and waiting would block
    // the very thread that has to run it.
    if (QThread::currentThread() == &thread_) {
        fn();
        return;
    }
    std::mutex mutex;
    std::condition_variable doneChanged;
    bool done = false;
    context_->post([&] {
        fn();
        // The mutex and the condition variable live on the waiting caller's stack. Notifying under
        // the lock keeps that caller from returning and destroying them before notify_all is done.
        std::lock_guard lock(mutex);
        done = true;
        doneChanged.notify_all();
    });
    std::unique_lock lock(mutex);
    doneChanged.wait(lock, [&] { return done; });
}

void MRAudioSinkRenderer::setupAudioRender(int32_t format, double sampleRate, const QString &deviceUid)
{
    code_ = format;
    format_.setSampleRate(static_cast<int>(sampleRate));
    format_.setChannelCount(MRAudioRenderer::kChannels);
    format_.setSampleFormat(sampleFormatOf(format));
    // The planes get their full size here, so fetching planar sound needs no allocation while it
    // plays.
    if (MRAudioRenderer::isPlanar(format)) {
        planes_[0].assign(kPlaneBytes, 0);
        planes_[1].assign(kPlaneBytes, 0);
    }
    onThread([this, deviceUid] {
        device_ = QMediaDevices::defaultAudioOutput();
        if (!deviceUid.isEmpty()) {
            for (const QAudioDevice &device : QMediaDevices::audioOutputs()) {
                if (device.id() == deviceUid.toUtf8()) {
                    PV_LOG_INFO("Virtual microphone device found");
                    device_ = device;
                    break;
                }
            }
        }
        // Made on the renderer's thread with the context as parent, since a QObject and its parent
        // must live on the same thread.
        sink_ = new QAudioSink(device_, format_, context_);
        QObject::connect(sink_, &QAudioSink::stateChanged, context_, [this] { checkSink("playing"); });
        sinkMade();
    });
}

QString MRAudioSinkRenderer::deviceId() const { return QString::fromUtf8(device_.id()); }

void MRAudioSinkRenderer::onFetchSamples(MRAudioFetch fetch)
{
    std::lock_guard lock(fetchMutex_);
    fetch_ = std::move(fetch);
}

void MRAudioSinkRenderer::checkSink(const char *when)
{
    if (!sink_)
        return;
    const QAudio::Error error = sink_->error();
    // An underrun means the sink ran short of data for a moment, so it does not count as a failed
    // device.
    if (error == QAudio::NoError || error == QAudio::UnderrunError)
        return;
    if (!failed_.exchange(true))
        PV_LOG_ERROR("audio output: the sound device failed while {} (error {}); no sound until the next stream",
                     when, static_cast<int>(error));
}

bool MRAudioSinkRenderer::readyToStart()
{
    if (!sink_)
        return false;
    // A suspended sink is resumed and false tells play not to start it again. An active or idle
    // sink gives false as well, so a second play changes nothing.
    if (sink_->state() == QAudio::SuspendedState) {
        sink_->resume();
        return false;
    }
    return sink_->state() == QAudio::StoppedState;
}

void MRAudioSinkRenderer::pause()
{
    onThread([this] {
        if (sink_)
            sink_->suspend();
    });
}

void MRAudioSinkRenderer::stop()
{
    onThread([this] {
        if (!sink_)
            return;
        sink_->stop();
        delete sink_;
        sink_ = nullptr;
    });
}

void MRAudioSinkRenderer::outputVolume(float volume)
{
    onThread([this, volume] {
        if (!sink_)
            return;
        sink_->setVolume(std::clamp(volume, 0.0f, 1.0f));
        if (sink_->error() != QAudio::NoError && sink_->error() != QAudio::UnderrunError)
            volumeFailed(static_cast<int>(sink_->error()));
    });
}

uint32_t MRAudioSinkRenderer::fetchInterleaved(uint8_t *out, uint32_t bytes)
{
    std::memset(out, 0, bytes);
    // Held while the fetch runs, so onFetchSamples waits for a call in progress before it replaces
    // the function. The fetch must therefore not call onFetchSamples itself.
    std::lock_guard lock(fetchMutex_);
    if (!fetch_)
        return 0;
    if (!MRAudioRenderer::isPlanar(code_)) {
        uint8_t *buffers[2] = {out, nullptr};
        return std::min(fetch_(buffers, bytes), bytes);
    }
    // Two planes of half the bytes each, then sample by sample into the interleaved output; a
    // large request in parts of the planes' size.
    const uint32_t sample = static_cast<uint32_t>(MRAudioRenderer::bytesPerSample(code_));
    uint32_t written = 0;
    while (written + 2 * sample <= bytes) {
        // For 200000 bytes of planar float, half is 100000 per plane, cut to 65536 by the plane
        // size, which gives 131072 bytes of output. The second round asks for the remaining 34464
        // per plane.
        const uint32_t planeBytes = std::min((bytes - written) / 2 / sample * sample, kPlaneBytes);
        uint8_t *buffers[2] = {planes_[0].data(), planes_[1].data()};
        // The answer is capped at what was asked and cut to whole samples, so the copy below stays
        // inside the planes and the channels stay in step.
        const uint32_t got = std::min(fetch_(buffers, planeBytes), planeBytes) / sample * sample;
        uint8_t *at = out + written;
        for (uint32_t offset = 0; offset < got; offset += sample) {
            std::memcpy(at + 2 * offset, planes_[0].data() + offset, sample);
            std::memcpy(at + 2 * offset + sample, planes_[1].data() + offset, sample);
        }
        written += 2 * got;
        // A short answer means the fetch has no more for now; the rest of the output keeps its
        // zeroes.
        if (got < planeBytes)
            break;
    }
    return written;
}

// ---- MRAudioUnitRenderer ----

// What the sink pulls from: every read is zero-filled, then filled by the fetch as far as it goes.
class MRAudioUnitRenderer::PullDevice : public QIODevice {
public:
    explicit PullDevice(MRAudioSinkRenderer &renderer) : renderer_(renderer) {}
    bool isSequential() const override { return true; }
    // A fixed 1 MiB is reported, so the sink finds something to read however little the fetch has.
    qint64 bytesAvailable() const override { return 1 << 20; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const int frame = MRAudioRenderer::kChannels * 2;
        const auto bytes = static_cast<uint32_t>(std::min<qint64>(maxSize, 1 << 20) / frame * frame);
        renderer_.fetchInterleaved(reinterpret_cast<uint8_t *>(data), bytes);
        // The whole size is returned even when the fetch gave less, so the gap plays as silence
        // instead of looking like the end of the data.
        return bytes;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    MRAudioSinkRenderer &renderer_;
};

MRAudioUnitRenderer::MRAudioUnitRenderer() = default;

MRAudioUnitRenderer::~MRAudioUnitRenderer()
{
    // The sink goes first, because it reads from device_ until it is stopped. The device is then
    // destroyed on the thread that used it.
    stop();
    onThread([this] { device_.reset(); });
}

void MRAudioUnitRenderer::play()
{
    onThread([this] {
        if (!readyToStart())
            return;
        if (!device_) {
            device_ = std::make_unique<PullDevice>(*this);
            device_->open(QIODevice::ReadOnly);
        }
        sink_->start(device_.get());
        checkSink("starting");
    });
}

// ---- MRAudioQueueRenderer ----

int MRAudioQueueRenderer::bufferBytes(double sampleRate) { return static_cast<int>(sampleRate / 44100.0) * 4096; }

MRAudioQueueRenderer::~MRAudioQueueRenderer()
{
    // The timer goes first so that no refill can follow, and io_ is just forgotten because the
    // sink owns it.
    onThread([this] {
        delete timer_;
        timer_ = nullptr;
        io_ = nullptr;
    });
    stop();
}

void MRAudioQueueRenderer::sinkMade()
{
    // At 48000 Hz the factor is 1, giving 4096 bytes, and at 96000 Hz it is 2, giving 8192. At
    // 22050 Hz it is 0, and the lower bound of 4096 keeps the buffer from being empty.
    buffer_.assign(static_cast<size_t>(std::max(bufferBytes(format_.sampleRate()), 4096)), 0);
    // Set before the sink starts, since a buffer size given later has no effect on a running sink.
    sink_->setBufferSize(static_cast<qsizetype>(buffer_.size()) * kBuffers);
    timer_ = new QTimer;
    timer_->setInterval(5);
    QObject::connect(timer_, &QTimer::timeout, timer_, [this] { refill(); });
}

void MRAudioQueueRenderer::play()
{
    onThread([this] {
        if (!readyToStart())
            return;
        io_ = sink_->start();
        checkSink("starting");
        // Fills the sink straight away instead of leaving it empty until the first 5 ms tick.
        refill();
        if (timer_)
            timer_->start();
    });
}

void MRAudioQueueRenderer::refill()
{
    if (!sink_ || !io_ || sink_->state() == QAudio::StoppedState)
        return;
    const auto size = static_cast<qsizetype>(buffer_.size());
    // Asking for room for a whole buffer first keeps writes from being cut short, which would lose
    // sound already taken from the fetch.
    for (int i = 0; i < kBuffers && sink_->bytesFree() >= size; ++i) {
        // Nothing from the fetch plays as silence (the buffer was zeroed), so the sink never stops.
        fetchInterleaved(buffer_.data(), static_cast<uint32_t>(size));
        if (io_->write(reinterpret_cast<const char *>(buffer_.data()), size) <= 0)
            break;
    }
}

void MRAudioQueueRenderer::volumeFailed(int status)
{
    PV_LOG_ERROR("AudioQueueSetParameter returned {} when setting the volume.", status);
}

} // namespace pravelo::output
