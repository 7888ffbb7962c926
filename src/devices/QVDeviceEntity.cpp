/*
 * Runs one camera's stream and hands its pictures and sound to the consumers. A network camera
 * gets a TCP session: once connected, ristConnectAndStart and setStreamResolution ask the camera
 * for a stream, and its answer starts a transporter that receives it. A USB camera is paired with
 * a video node and read by a capture instead. Both sources enter through MediaBridge, and their
 * frames are posted to `queue_`, which calls the consumers. Apart from the destructor,
 * `consumers_` and `transporter_` are touched in queue tasks; reconnect and streamRestart hop back
 * to the entity's thread for the session and the capture.
 */
#include "devices/QVDeviceEntity.h"

#include "devices/StudioSettings.h"
#include "devices/QVTk5Device.h"
#include "devices/QVUsbDeviceManager.h"
#include "media/capture/UsbCaptureDevices.h"
#include "media/ffmpeg/QVFFUtils.h"
#include "platform/Log.h"
#include "platform/PictureMemory.h"
#include "platform/StdText.h"

#include <QTimer>

#include <algorithm>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/mem.h>
}

namespace pravelo::devices {

using media::QVFFFrameItem;

namespace {
constexpr int kSuccess = 32;
constexpr int kYuv420p = 1; // the renderer's format numbers (media/ffmpeg/FormatTables.h)
constexpr int kS16 = 1;

bool succeeded(const QJsonObject &answer) { return answer.value(QLatin1String("code")).toInt() == kSuccess; }

using platform::text;

// A black picture of the item's size and format in a buffer of its own, with the item's times.
std::shared_ptr<QVFFFrameItem> blackedOut(const QVFFFrameItem &item)
{
    // The picture convertBlack returns lies in a block released by hand below, so it is copied
    // into a frame with reference-counted buffers before it travels on.
    AVFrame *black = media::QVFFUtils::convertBlack(av_frame_clone(item.frame()));
    if (!black)
        return nullptr;
    media::AVFramePtr own = media::makeFrame();
    bool copied = false;
    if (own) {
        // av_frame_get_buffer sizes the buffer from these three, so they come first. The
        // properties are taken from the original frame, not from the black one.
        own->format = black->format;
        own->width = black->width;
        own->height = black->height;
        copied = av_frame_get_buffer(own.get(), 0) >= 0 && av_frame_copy(own.get(), black) >= 0 &&
                 av_frame_copy_props(own.get(), item.frame()) >= 0;
    }
    // Runs whether or not the copy worked. av_frame_free drops only reference-counted buffers, so
    // the pixel block needs its own free, before the frame that points to it is gone.
    av_freep(&black->data[0]);
    av_frame_free(&black);
    if (!copied)
        return nullptr;
    auto result = std::make_shared<QVFFFrameItem>();
    result->setFrame(std::move(own));
    result->setPts(item.pts());
    result->setDuration(item.duration());
    return result;
}
} // namespace

// The receiver's and the capture's delegate: forwards to the entity, which outlives every
// transporter and capture it makes (the destructor stops them first).
class QVDeviceEntity::MediaBridge : public media::QVStreamTransporterDelegate, public media::QVFFCaptureDelegate {
public:
    explicit MediaBridge(QVDeviceEntity *entity) : entity_(entity) {}

    void transporterReceivedVideoFrame(media::QVStreamTransporter *, std::shared_ptr<QVFFFrameItem> item) override
    {
        entity_->onVideoFrame(std::move(item), true);
    }
    void transporterReceivedAudioFrame(media::QVStreamTransporter *, std::shared_ptr<QVFFFrameItem> item) override
    {
        entity_->onAudioFrame(item);
    }
    void transporterState(media::QVStreamTransporter *, int state) override { entity_->onTransporterState(state); }
    void transporterVideoStreamTimeBase(media::QVStreamTransporter *, double video, double duration,
                                        double audio) override
    {
        entity_->onTimeBase(video, duration, audio);
    }

    void receivedVideoFrame(media::QVFFCapture *, std::shared_ptr<QVFFFrameItem> item) override
    {
        entity_->onVideoFrame(std::move(item), false);
    }
    void receivedAudioFrame(media::QVFFCapture *, std::shared_ptr<QVFFFrameItem> item) override
    {
        entity_->onAudioFrame(item);
    }
    void videoStreamTimeBase(media::QVFFCapture *, double video, double duration, double audio) override
    {
        entity_->onTimeBase(video, duration, audio);
    }

private:
    QVDeviceEntity *const entity_;
};

// Any type but Usb takes the network branch and returns from it; the rest is for USB. baseInfo_
// takes its hooks from env_, because the `environment` argument has been moved from by then.
QVDeviceEntity::QVDeviceEntity(const QVDeviceEntityModel &model, unsigned connectType, Environment environment,
                               QObject *parent)
    : QObject(parent), env_(std::move(environment)), connectType_(connectType), baseInfo_(env_.infoHooks),
      bridge_(std::make_shared<MediaBridge>(this))
{
    setDeviceName(model.deviceName);
    if (connectType_ != Usb) {
        const QJsonObject &reply = model.reply;
        QString host = reply.value(QLatin1String("ip")).toString();
        if (host.isEmpty())
            host = reply.value(QLatin1String("wiredIP")).toString();
        const auto port = static_cast<quint16>(reply.value(QLatin1String("port")).toInteger());
        if (!env_.tcpOptions.defaults)
            env_.tcpOptions.defaults = &settings().store();
        if (!env_.tcpOptions.streamPreset)
            env_.tcpOptions.streamPreset = settings().presetLookup();
        tcpDevice_ = std::make_unique<QVTcpDevice>(host, port, reply.value(QLatin1String("ssid")).toString(),
                                                   reply.value(QLatin1String("fromID")).toString(), env_.tcpOptions);
        QVTcpDevice *session = tcpDevice_.get();
        QObject::connect(session, &QVTcpDevice::tcpDeviceConnected, this, [this] {
            sessionConnected_.store(true);
            ristConnectAndStart();
        });
        QObject::connect(session, &QVTcpDevice::tcpDeviceDisconnected, this, [this] {
            sessionConnected_.store(false);
            streamStop();
        });
        QObject::connect(session, &QVTcpDevice::tcpDeviceBackConnectedFailure, this,
                         [this](QVTcpDevice *, const QVTcpError &error) {
                             lastConnectionError_ = error;
                             emit connectedServiceDeviceReconnectedFailureNotification(this);
                         });
        return;
    }
    setHidDevice(model.hidDevice);
    if (env_.usbManager)
        QObject::connect(env_.usbManager, &QVUsbDeviceManager::usbDeviceMatchNotification, this,
                         &QVDeviceEntity::usbDeviceMatch);
    // The camera's nodes settle after it is announced; a timer keeps the creator from waiting.
    if (hidDevice_)
        QTimer::singleShot(env_.usbCaptureDelay, this, [this] { capture(deviceName_); });
}

QVDeviceEntity::~QVDeviceEntity()
{
    stopCapture();
    // `transporter_` is otherwise handled by queue tasks, so the queue stops before the destructor
    // takes the receiver down itself. The bridge holds a bare pointer to this entity, so both
    // media sources must be stopped before it goes.
    queue_.stop();
    if (transporter_)
        transporter_->stop();
    transporter_.reset();
    if (hidDevice_ && hidDevice_->delegate() == this)
        hidDevice_->setDelegate(nullptr);
    // The session's last notices must not reach an entity that is going.
    if (tcpDevice_)
        QObject::disconnect(tcpDevice_.get(), nullptr, this, nullptr);
    tcpDevice_.reset();
    PV_LOG_INFO("Device {} dealloc", text(deviceName_));
}

StudioSettings &QVDeviceEntity::settings() const
{
    return *env_.settings;
}

unsigned QVDeviceEntity::pullHeight(int pullQuality)
{
    switch (pullQuality) {
    case 0:
        return 1080;
    case 1:
        return 720;
    case 2:
        return 480;
    default:
        return 360;
    }
}

std::optional<media::CaptureSource> QVDeviceEntity::pairUsbCaptureSource(const QVHidDevice *device,
                                                                        const QString &deviceName)
{
    const std::vector<media::UsbCaptureDevice> cameras = media::findUsbCaptureDevices();
    // Four lower-case digits with leading zeros, 0x2A becoming "002a", because the ids are
    // compared as text. A null device matches no camera and ends in nullopt.
    const auto hex = [](std::uint16_t id) { return QStringLiteral("%1").arg(id, 4, 16, QLatin1Char('0')).toStdString(); };
    const media::UsbCaptureDevice *best = nullptr;
    // Example: of two matching nodes the first is taken, then replaced by the second if that one's
    // name contains deviceName; otherwise the first stays.
    for (const media::UsbCaptureDevice &camera : cameras) {
        const bool sameIds = device && camera.vendorId == hex(device->vendorID()) && camera.productId == hex(device->productID());
        if (!sameIds)
            continue;
        // Two cameras of one model: the one the driver names like the HID device wins.
        if (!best || QString::fromStdString(camera.name).contains(deviceName))
            best = &camera;
    }
    if (!best) {
        PV_LOG_ERROR("No video node pairs with the USB camera {}", text(deviceName));
        return std::nullopt;
    }
    return best->captureSource();
}

std::string QVDeviceEntity::logName() const
{
    std::lock_guard lock(logNameMutex_);
    return logName_;
}

void QVDeviceEntity::setDeviceName(const QString &name)
{
    {
        std::lock_guard lock(logNameMutex_);
        logName_ = name.toStdString();
    }
    deviceName_ = name;
    // "TK5 0042" gives "0042"; a name without a space is its own short name.
    const qsizetype space = name.lastIndexOf(QLatin1Char(' '));
    deviceShortName_ = space < 0 ? name : name.mid(space + 1);
}

bool QVDeviceEntity::isEqual(const QVDeviceEntity *other) const
{
    if (other == this)
        return true;
    return other && !other->deviceName_.isEmpty() && other->deviceName_ == deviceName_;
}

// --- consumers

void QVDeviceEntity::setDelegate(const std::weak_ptr<QVDeviceEntityDelegate> &consumer)
{
    // Checked in the queue, so consumers_ needs no lock. A consumer already listed, or gone by
    // then, is not added. Only a weak pointer is kept; forEachConsumer holds a strong one just for
    // the call.
    queue_.post([this, consumer] {
        const auto wanted = consumer.lock();
        const bool known = std::any_of(consumers_.begin(), consumers_.end(),
                                       [&](const auto &held) { return held.lock() == wanted; });
        if (wanted && !known)
            consumers_.push_back(consumer);
    });
}

void QVDeviceEntity::removeDelegate(const std::shared_ptr<QVDeviceEntityDelegate> &consumer)
{
    // Only the address is kept: the consumer may be gone when the queue gets to it.
    const QVDeviceEntityDelegate *gone = consumer.get();
    // Takes effect when the queue reaches it: a call running or waiting ahead of it may still
    // reach the consumer after removeDelegate has returned. Expired entries are swept out on the
    // way.
    queue_.post([this, gone] {
        std::erase_if(consumers_, [gone](const auto &held) {
            const auto alive = held.lock();
            return !alive || alive.get() == gone;
        });
    });
}

void QVDeviceEntity::forEachConsumer(const std::function<void(QVDeviceEntityDelegate &)> &call)
{
    std::erase_if(consumers_, [](const auto &held) { return held.expired(); });
    // A copy: a consumer may add or remove consumers from its call (that work is queued anyway).
    const auto consumers = consumers_;
    for (const auto &held : consumers)
        if (const auto consumer = held.lock())
            call(*consumer);
}

// --- frames (media threads)

void QVDeviceEntity::onVideoFrame(std::shared_ptr<QVFFFrameItem> item, bool blackOut)
{
    if (!item || !item->frame())
        return;
    if (blackOut && screenOff_.load()) {
        item = blackedOut(*item);
        if (!item)
            return; // out of memory: better no picture than the one switched off
    }
    queue_.post([this, item] { forEachConsumer([&](QVDeviceEntityDelegate &c) { c.receivedVideoFrame(this, item); }); },
                EntityQueue::Kind::Video);
}

void QVDeviceEntity::onAudioFrame(const std::shared_ptr<QVFFFrameItem> &item)
{
    if (!item || !item->frame())
        return;
    // The item's buffer may be shared with other readers: the changes go into a copy of its own.
    media::AVFramePtr frame(av_frame_clone(item->frame()));
    if (!frame || av_frame_make_writable(frame.get()) < 0)
        return;
    // Silence, gain, level, in this order: the level is measured on what the consumers get, so a
    // muted camera reports the level of silence and a changed gain shows in `decibel_`.
    if (mute_.load())
        media::QVFFUtils::convertSilence(frame.get());
    media::QVFFUtils::increaseGain(gainValue_.load(), frame.get());
    decibel_.store(media::QVFFUtils::computeDecibelBy16bit(frame.get()));
    auto own = std::make_shared<QVFFFrameItem>();
    own->setFrame(std::move(frame));
    own->setPts(item->pts());
    own->setDuration(item->duration());
    queue_.post([this, own] { forEachConsumer([&](QVDeviceEntityDelegate &c) { c.receivedAudioFrame(this, own); }); },
                EntityQueue::Kind::Audio);
}

void QVDeviceEntity::onTimeBase(double videoTimeBase, double videoAverageDuration, double audioTimeBase)
{
    queue_.post([=, this] {
        forEachConsumer([&](QVDeviceEntityDelegate &c) {
            c.videoStreamTimeBase(this, videoTimeBase, videoAverageDuration, audioTimeBase);
        });
    });
}

// --- stream supervision

void QVDeviceEntity::onTransporterState(int state)
{
    // Read on the reporting thread, not in the task: by the time the task runs a restart may have
    // raised the number, and the report must keep the one it was made under.
    const std::uint64_t generation = generation_.load();
    if (state == 0)
        restarts_.reset();
    queue_.post([this, state, generation] { superviseState(state, generation); });
}

// Example: two reports made under generation 5 are queued; the first restarts the receiver, which
// makes it 6, and the second no longer matches. Without this check one loss would use up two
// restarts.
void QVDeviceEntity::superviseState(int state, std::uint64_t generation)
{
    // The decoder reports one loss as two states; the first already replaced it.
    if (generation != generation_.load() || !transporter_)
        return;
    if (state == 0) {
        restarts_.reset();
        return;
    }
    if (!restarts_.onState(state)) {
        PV_LOG_WARN("Device {}: the stream was started again {} times in a row; it stays stopped",
                    logName(), RestartPolicy::kMaxRestarts);
        return;
    }
    PV_LOG_INFO("Device {}: the stream was lost (state {}); starting it again ({} of {})", logName(), state,
                restarts_.restarts(), RestartPolicy::kMaxRestarts);
    startTransporter();
}

// Keeps the object, so startTransporter can start it again; streamStop is what drops it. The
// number is raised after stop(), so reports made while stopping count as old too.
void QVDeviceEntity::stopTransporter()
{
    if (!transporter_)
        return;
    transporter_->stop();
    ++generation_; // whatever the stopped receiver posted is out of date now
}

void QVDeviceEntity::startTransporter()
{
    // The old decoder holds the listener port: it goes first.
    stopTransporter();
    if (!transporter_->start()) {
        // A failed open reports no state of its own; it counts as a lost stream.
        const std::uint64_t generation = generation_.load();
        // The number is taken after stopTransporter raised it, so the posted loss is current.
        // Posting instead of calling lets this call end first, and each failure goes through
        // `restarts_`, so a receiver that never opens is not retried forever.
        queue_.post([this, generation] { superviseState(1, generation); });
    }
}

// --- connection and stream

void QVDeviceEntity::reconnect()
{
    // Through the queue and back: the session is used on the entity's thread, but only after the
    // queue has reached this request behind earlier stream work.
    queue_.post([this] {
        QMetaObject::invokeMethod(this, [this] {
            if (tcpDevice_)
                tcpDevice_->reconnect();
        });
    });
}

void QVDeviceEntity::dropSession()
{
    if (!tcpDevice_)
        return;
    // Set by hand because the next line cuts the notice that would do it; the cut also keeps this
    // drop from reaching streamStop.
    sessionConnected_.store(false);
    QObject::disconnect(tcpDevice_.get(), nullptr, this, nullptr);
    tcpDevice_->disconnect();
    // Deleted on its own thread's next turn: this may run inside one of its own notices.
    tcpDevice_.release()->deleteLater();
}

// Unlike dropSession this keeps the session and its connections, so reconnect can use it again.
// The name hides QObject's own disconnect, hence the qualified calls in this class.
void QVDeviceEntity::disconnect()
{
    if (tcpDevice_)
        tcpDevice_->disconnect();
}

void QVDeviceEntity::streamStart()
{
    emit streamStarting();
    if (connectType_ != Usb)
        ristConnectAndStart();
    else if (hidDevice_)
        capture(deviceName_);
}

void QVDeviceEntity::streamStop()
{
    stopCapture();
    // The receiver is dropped in the queue, behind any start already posted; the capture above is
    // stopped on the calling thread.
    queue_.post([this] {
        stopTransporter();
        transporter_.reset();
    });
}

void QVDeviceEntity::streamRestart()
{
    queue_.post([this] {
        QMetaObject::invokeMethod(this, [this] {
            // The teardown is posted before streamStart asks the camera for anything, so it runs
            // ahead of the start posted on the answer, which then makes a new transporter.
            streamStop();
            streamStart();
        });
    });
}

void QVDeviceEntity::ristConnectAndStart()
{
    if (!tcpDevice_)
        return;
    const QPointer<QVDeviceEntity> self(this);
    // The answers may arrive after the entity is gone, hence the QPointer. A refused latency ends
    // the start: no notification and no stream. The shutdown and mute requests below go out
    // without waiting for it.
    tcpDevice_->latency(static_cast<int>(settings().pullLantern()), [self](const QJsonObject &answer) {
        if (!self || !succeeded(answer))
            return;
        emit self->connectedServiceDeviceConnnectedNotification(self);
        self->setStreamResolution();
    });
    shutdownNotice();
    tcpDevice_->getMuteState([self](const QJsonObject &answer) {
        if (self)
            self->mute_.store(answer.value(QLatin1String("state")).toInt() == 1);
    });
}

void QVDeviceEntity::setStreamResolution()
{
    if (!tcpDevice_)
        return;
    const QPointer<QVDeviceEntity> self(this);
    const QString url = tcpDevice_->pullRistUrl();
    // Limited before narrowing to int: a setting of 7 becomes 3, which pullHeight turns into 360.
    const auto quality = static_cast<int>(std::min<std::uint64_t>(settings().pullQuality(), 3));
    // A plain string crosses to the queue: Qt's shared text buffers are not for other threads here.
    tcpDevice_->resolution(pullHeight(quality), 1, url, [self, listener = url.toStdString()](const QJsonObject &answer) {
        if (!self || !succeeded(answer))
            return;
        self->restarts_.reset();
        self->queue_.post([entity = self.data(), listener] {
            if (!entity->transporter_)
                entity->transporter_ = entity->env_.makeTransporter(listener, entity->bridge_);
            entity->startTransporter();
        });
    });
}

void QVDeviceEntity::shutdownNotice()
{
    if (!tcpDevice_)
        return;
    const QPointer<QVDeviceEntity> self(this);
    tcpDevice_->shutdownNotice([self](const QJsonObject &) {
        if (self && self->tcpDevice_)
            self->tcpDevice_->disconnect();
    });
}

void QVDeviceEntity::stopCapture()
{
    if (!capture_)
        return;
    // The delegate goes first, so frames that arrive while stop() runs are not passed on. A null
    // capture_ afterwards means that no capture is open.
    capture_->setDelegate(nullptr);
    capture_->stop();
    capture_.reset();
    // As a network camera's stream does: what the capture's threads freed goes back to the system.
    platform::releaseFreedPictureMemory();
}

void QVDeviceEntity::capture(const QString &deviceName)
{
    stopCapture();
    const std::optional<media::CaptureSource> source = env_.usbSource(hidDevice_, deviceName);
    if (!source)
        return;
    const QSize size = settings().outputSize();
    capture_ = std::make_unique<media::QVFFCapture>();
    // Formats and delegate are set before the device is opened and the threads start, so that the
    // first frame already follows them. Signed 16-bit samples are what the level measurement in
    // onAudioFrame works on.
    capture_->setPixelFormat(kYuv420p);
    capture_->setSampleFormat(kS16);
    capture_->setSampleRate(44100);
    capture_->setChannels(2);
    capture_->setDelegate(bridge_.get());
    if (!capture_->openInputDevice(*source, media::QVFFCapture::deviceOptions(size.width(), size.height()))) {
        PV_LOG_ERROR("Device {}: its capture cannot be opened", text(deviceName));
        stopCapture();
        return;
    }
    capture_->prepareThread();
    capture_->start();
}

void QVDeviceEntity::setMute(bool mute)
{
    // Set first, so onAudioFrame silences the next sound without waiting for the camera. The
    // session and a TK5's microphone are told as well, and their answers are ignored.
    mute_.store(mute);
    if (tcpDevice_)
        tcpDevice_->setMuteState(mute, [](const QJsonObject &) {});
    if (auto *tk5 = qobject_cast<QVTk5Device *>(hidDevice_.data()))
        tk5->setMicMute(mute ? 1 : 0, [](int) {});
}

// --- USB and HID

bool QVDeviceEntity::namesUsbCamera(const QVHidDevice *device, const QString &name)
{
    if (!device || name.isEmpty())
        return false;
    if (const auto *tk5 = qobject_cast<const QVTk5Device *>(device); tk5 && tk5->name() == name)
        return true;
    return device->deviceName() == name;
}

// Taking a device makes this entity its delegate; the old one is released only if it still reports
// here, as another entity may have taken it over.
void QVDeviceEntity::setHidDevice(QVHidDevice *device)
{
    if (hidDevice_ == device)
        return;
    if (hidDevice_ && hidDevice_->delegate() == this)
        hidDevice_->setDelegate(nullptr);
    hidDevice_ = device;
    if (hidDevice_)
        hidDevice_->setDelegate(this);
}

// A device already held is captured again when it is announced anew. Another one is adopted only
// if none is held and its name fits; otherwise it is left to other entities.
void QVDeviceEntity::usbDeviceMatch(QVHidDevice *device)
{
    if (!device || connectType_ != Usb)
        return;
    if (device != hidDevice_) {
        if (hidDevice_ || !namesUsbCamera(device, deviceName_))
            return;
        setHidDevice(device);
    }
    const QPointer<QVDeviceEntity> self(this);
    const QPointer<QVHidDevice> plugged(device);
    QTimer::singleShot(env_.usbCaptureDelay, this, [self, plugged] {
        // Unplugged or handed elsewhere while the camera's nodes settled: nothing to capture.
        if (!self || !plugged || self->hidDevice_ != plugged)
            return;
        self->capture(self->deviceName_);
        emit self->connectedServiceDeviceConnnectedNotification(self);
    });
}

void QVDeviceEntity::hidReadData(const QByteArray &data, QVHidDevice *)
{
    // Byte 1 = 2, byte 2 = 0x2A: the microphone mute state in byte 7. Shorter reports are not it.
    if (data.size() < 8 || static_cast<quint8>(data[1]) != 2 || static_cast<quint8>(data[2]) != 0x2A)
        return;
    // Unsigned, so values from 0x80 read as 128 and up instead of negative; the size check above
    // makes byte 7 readable.
    baseInfo_.micMute = static_cast<quint8>(data[7]);
}

} // namespace pravelo::devices
