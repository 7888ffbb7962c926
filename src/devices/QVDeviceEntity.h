#pragma once
// One connected camera as the rest of the studio sees it. A network camera's entity owns its
// control session (QVTcpDevice) and its stream receiver; a USB camera's entity its HID device and
// its capture. Every decoded frame passes through the entity: a network camera's picture is
// blacked out while screenOff is set, sound is silenced while muted and raised by gainValue
// (decibels), its level is measured, and the frames go to every registered consumer.
//
// Start-up of a network camera, each step on the previous answer: the session connects ->
// set_video_source_latency (pullLantern) -> "code" 32: the connected notice and
// set_stream_resolution (pullQuality's height, RIST, the session's pullRistUrl) -> "code" 32:
// the receiver starts on the queue. After the latency request also: the shutdown-notice handler
// and get_mute_state. A lost stream is started again at most six times in a row (RestartPolicy).
//
// Threads: a QObject of the main thread, where its session lives and its signals are emitted.
// One named worker, "device.entity" (EntityQueue), runs in order: frame delivery, time bases,
// consumer changes, the receiver's start, stop and restarts, and reconnect. Consumers are called
// on it. Frames arrive on the media threads, where the picture and sound switches are applied.
// The destructor stops the capture and the receiver and joins the worker.

#include "devices/EntityQueue.h"
#include "devices/EntityTransporter.h"
#include "devices/QVDeviceBaseInfo.h"
#include "devices/QVDeviceImageInfo.h"
#include "devices/QVTcpDevice.h"
#include "devices/RestartPolicy.h"
#include "media/capture/CaptureSource.h"
#include "media/capture/QVFFCapture.h"
#include "media/frames/QVFFFrameItem.h"

#include "devices/QVHidDevice.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace pravelo::devices {

class QVDeviceEntity;
class StudioSettings;
class QVUsbDeviceManager;

// A frame consumer. Held weakly: a consumer that goes away drops out by itself. Called on the
// entity's worker, one frame at a time, in arrival order.
class QVDeviceEntityDelegate {
public:
    virtual ~QVDeviceEntityDelegate() = default;
    virtual void receivedVideoFrame(QVDeviceEntity *device, std::shared_ptr<media::QVFFFrameItem> item) = 0;
    virtual void receivedAudioFrame(QVDeviceEntity *device, std::shared_ptr<media::QVFFFrameItem> item) = 0;
    // Seconds per video tick, the video frame duration in seconds, seconds per audio tick.
    virtual void videoStreamTimeBase(QVDeviceEntity *, double /*videoTimeBase*/, double /*videoAverageDuration*/,
                                     double /*audioTimeBase*/)
    {
    }
};

// What an entity is made from: the discovery entry's name and reply (network), or the
// USB camera's name and HID device.
struct QVDeviceEntityModel {
    QString deviceName;
    // The discovery reply: "ip", "wiredIP", "port", "ssid", "fromID".
    QJsonObject reply;
    QVHidDevice *hidDevice = nullptr; // USB only; not owned
};

class QVDeviceEntity : public QObject, public QVHidDeviceDelegate {
    Q_OBJECT
public:
    enum ConnectType : unsigned { Network = 1, Usb = 2 };

    // The names of the notices the connected-device service forwards for its cameras. A session's
    // end is announced by the service alone ("kQVConnectedServiceDeviceDisconnnectedNotification"),
    // so observers hear of it once.
    static constexpr const char *kConnectedNotification = "kQVConnectedServiceDeviceConnnectedNotification";
    static constexpr const char *kReconnectedFailureNotification =
        "kQVConnectedServiceDeviceReconnectedFailureNotification";
    static constexpr double kDefaultGain = 1.0; // dB: the audio row's knob at a tenth

    // Where the entity reads the studio's settings and makes its parts. Tests replace the parts.
    struct Environment {
        // The session's options; its presets and its store come from `settings` when it has none.
        QVTcpDevice::Options tcpOptions;
        // pullLantern, pullQuality and the output size (the size a USB camera is opened with).
        // Required; it outlives the entity.
        StudioSettings *settings = nullptr;
        // What the camera's info model asks of the layers above; none when null.
        std::shared_ptr<QVDeviceInfoHooks> infoHooks;
        TransporterFactory makeTransporter = realTransporterFactory();
        // The capture inputs of a USB camera; none when it cannot be paired.
        std::function<std::optional<media::CaptureSource>(const QVHidDevice *device, const QString &deviceName)>
            usbSource = pairUsbCaptureSource;
        std::chrono::milliseconds usbCaptureDelay{1500};
        // Its match notice starts the capture; null when the owner hands the entity its device
        // (the connected-device service does).
        QVUsbDeviceManager *usbManager = nullptr;
    };

    QVDeviceEntity(const QVDeviceEntityModel &model, unsigned connectType, Environment environment,
                   QObject *parent = nullptr);
    ~QVDeviceEntity() override;

    // The picture height asked of the camera for a pull quality: 0 -> 1080, 1 -> 720, 2 -> 480,
    // anything else 360.
    static unsigned pullHeight(int pullQuality);
    // Production: the USB camera whose ids match the HID device's, its video node and microphone.
    static std::optional<media::CaptureSource> pairUsbCaptureSource(const QVHidDevice *device,
                                                                    const QString &deviceName);

    // --- consumers (on the queue)
    void setDelegate(const std::weak_ptr<QVDeviceEntityDelegate> &consumer);
    void removeDelegate(const std::shared_ptr<QVDeviceEntityDelegate> &consumer);

    // --- connection and stream
    void reconnect();
    void connect() {}
    void disconnect();
    void streamStart();
    void streamStop();
    void streamRestart();
    void ristConnectAndStart();
    void setStreamResolution();
    void shutdownNotice();
    void capture(const QString &deviceName);
    void setMute(bool mute);
    // Forgetting the camera: closes the session and lets it go (later, on its thread).
    void dropSession();

    // --- fields
    const QString &deviceName() const { return deviceName_; }
    const QString &deviceShortName() const { return deviceShortName_; }
    void setDeviceName(const QString &name);
    unsigned connectType() const { return connectType_; }
    QVTcpDevice *tcpDevice() const { return tcpDevice_.get(); }
    QVHidDevice *hidDevice() const { return hidDevice_; }
    // Takes the device (becoming its delegate) or, with null, lets the present one go.
    void setHidDevice(QVHidDevice *device);
    // Whether the name is the USB device's camera: its vendor-reported name (a Tk5 camera's, once
    // read) or its USB product name.
    static bool namesUsbCamera(const QVHidDevice *device, const QString &name);
    QVDeviceBaseInfo &baseInfo() { return baseInfo_; }
    QVDeviceImageInfo &imageInfo() { return imageInfo_; }
    double gainValue() const { return gainValue_.load(); }
    void setGainValue(double gainDb) { gainValue_.store(gainDb); }
    double decibel() const { return decibel_.load(); }
    bool mute() const { return mute_.load(); }
    bool screenOff() const { return screenOff_.load(); }
    void setScreenOff(bool off) { screenOff_.store(off); }
    bool chosen() const { return chosen_.load(); }
    void setChosen(bool chosen) { chosen_.store(chosen); }
    qint64 directorTime() const { return directorTime_.load(); }
    void setDirectorTime(qint64 seconds) { directorTime_.store(seconds); }
    bool directorOpen() const { return directorOpen_.load(); }
    void setDirectorOpen(bool open) { directorOpen_.store(open); }
    // The control session is ready (verified, identified, password settled) and has not ended
    // since. Any thread.
    bool sessionConnected() const { return sessionConnected_.load(); }
    // Why the control session last ended with an error (nothing before the first such end), so
    // that what the user is told names the cause. The entity's thread (the main thread).
    const std::optional<QVTcpError> &lastConnectionError() const { return lastConnectionError_; }
    bool connecting() const { return connecting_.load(); }
    void setConnecting(bool connecting) { connecting_.store(connecting); }
    int connectTimes() const { return restarts_.restarts(); }
    // Pictures and sound blocks dropped because the consumers fell behind.
    std::uint64_t droppedVideoFrames() const { return queue_.droppedVideo(); }
    std::uint64_t droppedAudioFrames() const { return queue_.droppedAudio(); }
    // Waits until the work posted to the queue so far has run (not on the queue).
    void flushQueue() { queue_.flush(); }

    // Same object, or both named and the names equal.
    bool isEqual(const QVDeviceEntity *other) const;

    // --- USB and HID notices
    // A USB camera was plugged in: when the device is this camera's (its own, or the camera's by
    // name while it has none, which it then takes), the capture starts after the delay and the
    // connected notice follows.
    void usbDeviceMatch(QVHidDevice *device);
    void hidReadData(const QByteArray &data, QVHidDevice *device) override;

signals:
    // kConnectedNotification: the stream is being set up, or a USB camera was plugged in.
    void connectedServiceDeviceConnnectedNotification(pravelo::devices::QVDeviceEntity *device);
    // kReconnectedFailureNotification: the control session ended with an error.
    void connectedServiceDeviceReconnectedFailureNotification(pravelo::devices::QVDeviceEntity *device);
    // streamStart() was called: the camera's stream is (re)started. On the caller's thread.
    void streamStarting();

private:
    class MediaBridge;
    friend class MediaBridge;

    // Media threads.
    void onVideoFrame(std::shared_ptr<media::QVFFFrameItem> item, bool blackOut);
    void onAudioFrame(const std::shared_ptr<media::QVFFFrameItem> &item);
    void onTimeBase(double videoTimeBase, double videoAverageDuration, double audioTimeBase);
    void onTransporterState(int state);
    // Queue.
    void superviseState(int state, std::uint64_t generation);
    void startTransporter();
    void stopTransporter();
    void forEachConsumer(const std::function<void(QVDeviceEntityDelegate &)> &call);
    void stopCapture();
    StudioSettings &settings() const;
    // deviceName for the queue's log lines.
    std::string logName() const;

    Environment env_;
    QString deviceName_;
    QString deviceShortName_;
    mutable std::mutex logNameMutex_;
    std::string logName_; // guarded by logNameMutex_
    const unsigned connectType_;
    std::unique_ptr<QVTcpDevice> tcpDevice_;
    QPointer<QVHidDevice> hidDevice_;
    QVDeviceBaseInfo baseInfo_;
    QVDeviceImageInfo imageInfo_;
    std::atomic<double> gainValue_{kDefaultGain};
    std::atomic<double> decibel_{0.0};
    std::atomic<bool> mute_{false};
    std::atomic<bool> screenOff_{false};
    std::atomic<bool> chosen_{false};
    std::atomic<qint64> directorTime_{30};
    std::atomic<bool> directorOpen_{true};
    std::atomic<bool> connecting_{false};
    std::atomic<bool> sessionConnected_{false};
    std::optional<QVTcpError> lastConnectionError_; // the entity's thread
    RestartPolicy restarts_;
    std::unique_ptr<media::QVFFCapture> capture_; // the creating thread

    // Queue only, below.
    std::vector<std::weak_ptr<QVDeviceEntityDelegate>> consumers_;
    std::unique_ptr<EntityTransporter> transporter_;
    // Which receiver start is running: a state of an earlier one (a stopped decoder's second
    // report of one loss) is ignored. Written on the queue, read on the media threads.
    std::atomic<std::uint64_t> generation_{0};

    std::shared_ptr<MediaBridge> bridge_;
    EntityQueue queue_{"device.entity"}; // last: its worker stops first
};

} // namespace pravelo::devices
