#pragma once
// A camera's identity and state as the camera reports it (name, versions, network, battery,
// storage, recording and live state, lights, power options). The camera-settings and discovery
// subsystems send the commands and write the answers in, mostly through refreshInfoWithDictionary.
//
// Two setters reach the layers above through the QVDeviceInfoHooks the model is made with (none:
// those calls do nothing; the studio's cameras get the studio's): setting the recording state asks
// the global manager to re-check the recordings and the card's remaining time and schedules the
// SD-card warnings; setting the live state makes the connected-device service recompute its live flag.
//
// A plain model: use it on the thread of its camera entity (the main thread, which needs an event
// loop for the delayed warnings); other threads post their changes there. Two fields are observed
// by open pages, `usedSpace` and `mic`: refreshInfoWithDictionary and their setters signal a
// change; write them through the setters.

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

namespace pravelo::devices {

// What the base model asks of the layers above it.
class QVDeviceInfoHooks {
public:
    virtual ~QVDeviceInfoHooks() = default;
    // Global manager: the cameras' and the local recordings are re-checked.
    virtual void checkDevicesRecording() = 0;
    // Global manager: writes `sdRestTime` of every connected camera; whether all have enough.
    virtual bool haveDeviceSdEnough() = 0;
    // Connected-device service: recomputes whether some camera streams live.
    virtual void haveDeviceLiving() = 0;
    // Toasts (main thread): the cameras whose card runs out, and the warning ten minutes before.
    virtual void spaceUnEnoughTip() = 0;
    virtual void recordWillEndTipWithRestTime(int restMinutes, const QString &deviceName) = 0;
};

class QVDeviceBaseInfo : public QObject {
    Q_OBJECT
public:
    // A recording stops when this many seconds of room are left, on a card as on the local disk.
    static constexpr std::int64_t kStopMarginSeconds = 600;
    // Whether `restSeconds` of room let a recording start: more than the stop margin, counted in
    // whole seconds as the watches that stop a recording count it (600.9 s does not: the watch
    // would stop such a recording at once).
    static bool leavesRoomToRecord(double restSeconds);

    // When the SD-card warnings come, relative to the remaining recording time.
    struct RecordWarningPlan {
        bool spaceNow = false;                   // the space warning at once (and nothing else)
        std::optional<int> endNowMinutes;        // the end warning at once, with these minutes
        std::optional<std::int64_t> endAfterSeconds;   // the end warning (10 minutes) after this delay
        std::optional<std::int64_t> spaceAfterSeconds; // the space warning after this delay
    };
    static RecordWarningPlan planRecordWarnings(std::int64_t restSeconds);

    // `hooks` reach the layers above (none when null); `secondLength` is the length of one second
    // of the delayed warnings (tests shorten it).
    explicit QVDeviceBaseInfo(std::shared_ptr<QVDeviceInfoHooks> hooks = nullptr,
                              std::chrono::milliseconds secondLength = std::chrono::seconds(1));
    QVDeviceBaseInfo(const QVDeviceBaseInfo &) = delete;
    QVDeviceBaseInfo &operator=(const QVDeviceBaseInfo &) = delete;

    // Copies the members the answer has, in a fixed order ("rssi" after "wifiRssi", "record" after
    // "recordState", so the later wins); the fields of missing members stay as they are.
    void refreshInfoWithDictionary(const QJsonObject &answer);

    // Whether `value` of the answer's member `key` is still the stand-in a new info starts with,
    // not anything the camera told: a view shows it as unknown.
    static bool isPlaceholder(const QString &key, const QString &value);

    std::int32_t recordState() const { return recordState_; }
    void setRecordState(std::int32_t state);
    bool deviceLiving() const { return deviceLiving_; }
    void setDeviceLiving(bool living);

    // Set the field and, when it changes, signal it.
    void setUsedSpace(std::int64_t bytes);
    void setMic(std::int32_t source);

    QString totalSpaceStr() const { return sizeStr(totalSpace); }
    QString usedSpaceStr() const { return sizeStr(usedSpace); }
    // "%.2fGB" from 1 GiB, "%.2fMB" above 1 MiB, "%.2fKB" from 1025 bytes, "<n>B", "0B" at or below 0.
    static QString sizeStr(std::int64_t bytes);

    QString SN;
    std::int32_t deviceType = 0;
    std::int32_t isUsing = 0;
    QString deviceName;
    QString version;
    std::int32_t battery = 0;
    QString wifiSsid;
    std::int32_t wifiRssi = 0;
    std::int32_t wifiSecurity = 0;
    QString ip;
    QString wiredIP;
    QString wifiMac;
    QString wiredMac;
    QString btMac;
    std::int32_t needPassword = 0;
    QString password; // set by the password screen; never logged
    QString country;
    std::int64_t totalSpace = 0;
    std::int64_t usedSpace = 0;
    bool canRecord = false;
    std::int32_t sdExisted = 0;
    std::int32_t mic = 0;
    std::int32_t charge = 0;
    std::int32_t micMute = 0;
    std::int32_t action = 0;
    std::int32_t openStreamState = 0;
    QString openStreamUrl;
    std::int32_t sdRestTime = 0; // seconds of recording left on the card (global manager)
    std::int32_t autoTurnOff = 0;
    std::int32_t powerExternal = 0;
    std::int32_t startupByUsbCable = 0;
    std::int32_t standbyTime = 0;
    std::int32_t frontLedMode = 0;
    std::int32_t backLedMode = 0;
    std::int32_t frontLedValue = 10;
    std::int32_t backLedValue = 10;

signals:
    void usedSpaceChanged(qint64 usedSpace);
    void micChanged(int mic);

private:
    void scheduleRecordWarnings(const RecordWarningPlan &plan);
    void after(std::int64_t seconds, std::function<void()> work);

    std::int32_t recordState_ = 0;
    std::uint64_t recordingGeneration_ = 0; // counts setRecordState calls; a delayed warning fires only in its own
    bool deviceLiving_ = false;
    const std::shared_ptr<QVDeviceInfoHooks> hooks_;
    const std::chrono::milliseconds secondLength_;
    // Receiver of the delayed warnings: they die with the model.
    QObject context_;
};

} // namespace pravelo::devices
