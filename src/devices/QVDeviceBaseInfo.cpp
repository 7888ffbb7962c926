/*
 * Turns a camera's JSON answers into fields and decides when the user is warned that the card is
 * running out. refreshInfoWithDictionary reads the answer through the small readers below;
 * recording state, used space and microphone go through their setters, so that hooks and signals
 * follow. setRecordState starts the warning path: it has the remaining time refreshed through the
 * hooks, lets planRecordWarnings turn that time into delays and hands the plan to
 * scheduleRecordWarnings. A generation number, raised with each state set, ties a delayed warning
 * to the state it was planned for.
 */
#include "devices/QVDeviceBaseInfo.h"

#include "devices/JsonText.h"

#include <QTimer>

#include <cmath>
#include <limits>

namespace pravelo::devices {

namespace {

// Shown until the camera's own answer arrives.
QJsonObject placeholder()
{
    return QJsonObject{
        {QStringLiteral("SN"), QString::fromUtf8("设备序列号")},
        {QStringLiteral("battery"), 100},
        {QStringLiteral("btMac"), QString::fromUtf8("蓝牙MAC地址")},
        {QStringLiteral("deviceName"), QStringLiteral("TK5")},
        {QStringLiteral("deviceType"), 1},
        {QStringLiteral("needPassword"), 0},
        {QStringLiteral("recordState"), 0},
        {QStringLiteral("version"), QString::fromUtf8("系统软件版本")},
        {QStringLiteral("wifiMac"), QString::fromUtf8("WiFi MAC地址")},
        {QStringLiteral("wifiRssi"), 100},
        {QStringLiteral("wifiSecurity"), 1},
        {QStringLiteral("wiredMac"), QString::fromUtf8("有线网MAC地址")},
    };
}

// Numbers and numeric text are read as numbers; text as given (a number as its decimal text);
// null, objects and arrays leave the field as it is.
bool readable(const QJsonValue &v) { return v.isDouble() || v.isString() || v.isBool(); }

void readText(const QJsonObject &d, const char *key, QString &field)
{
    const QJsonValue v = d.value(QLatin1String(key));
    if (v.isString())
        field = v.toString();
    else if (v.isDouble())
        field = v.toVariant().toString();
}

void readInt(const QJsonObject &d, const char *key, std::int32_t &field)
{
    const QJsonValue v = d.value(QLatin1String(key));
    if (readable(v))
        field = int32Value(v);
}

void readInt64(const QJsonObject &d, const char *key, std::int64_t &field)
{
    const QJsonValue v = d.value(QLatin1String(key));
    if (readable(v))
        field = int64Value(v);
}

// QTimer counts in int milliseconds; longer delays are covered in steps.
void singleShotLong(QObject *context, std::chrono::milliseconds delay, std::function<void()> work)
{
    // Example: 3,000,000,000 ms first waits 2,147,483,647 ms, then calls itself with the remaining
    // 852,516,353 ms, which fit one timer. `context` goes along with each step, so its destruction
    // cancels the chain wherever it stands.
    constexpr std::chrono::milliseconds kMaxStep{std::numeric_limits<int>::max()};
    if (delay > kMaxStep) {
        QTimer::singleShot(kMaxStep, context, [context, delay, kMaxStep, work = std::move(work)]() mutable {
            singleShotLong(context, delay - kMaxStep, std::move(work));
        });
        return;
    }
    QTimer::singleShot(delay, context, std::move(work));
}

} // namespace

QVDeviceBaseInfo::QVDeviceBaseInfo(std::shared_ptr<QVDeviceInfoHooks> hooks, std::chrono::milliseconds secondLength)
    : hooks_(std::move(hooks)), secondLength_(secondLength)
{
    refreshInfoWithDictionary(placeholder());
}

bool QVDeviceBaseInfo::isPlaceholder(const QString &key, const QString &value)
{
    static const QJsonObject standIns = placeholder();
    const QJsonValue standIn = standIns.value(key);
    return standIn.isString() && standIn.toString() == value;
}

void QVDeviceBaseInfo::refreshInfoWithDictionary(const QJsonObject &d)
{
    readText(d, "SN", SN);
    readText(d, "deviceName", deviceName);
    readInt(d, "deviceType", deviceType);
    readText(d, "version", version);
    readText(d, "wifiSsid", wifiSsid);
    readInt(d, "wifiRssi", wifiRssi);
    readInt(d, "rssi", wifiRssi);
    readInt(d, "wifiSecurity", wifiSecurity);
    readInt(d, "battery", battery);
    readText(d, "wifiMac", wifiMac);
    readText(d, "wiredMac", wiredMac);
    readText(d, "btMac", btMac);
    readText(d, "country", country);
    for (const char *key : {"recordState", "record"}) {
        const QJsonValue v = d.value(QLatin1String(key));
        if (readable(v))
            setRecordState(int32Value(v));
    }
    readInt(d, "needPassword", needPassword);
    readInt(d, "sdExisted", sdExisted);
    readInt64(d, "totalSpace", totalSpace);
    // Read into a copy that starts as the current value: a missing member then leaves the setter
    // nothing to change, and no signal goes out.
    std::int64_t used = usedSpace;
    readInt64(d, "usedSpace", used);
    setUsedSpace(used);
    readInt(d, "charge", charge);
    std::int32_t source = mic;
    readInt(d, "mic", source);
    setMic(source);
    readInt(d, "openStreamState", openStreamState);
    readText(d, "wiredIP", wiredIP);
    readText(d, "ip", ip);
    readInt(d, "autoTurnOff", autoTurnOff);
    readInt(d, "powerExternal", powerExternal);
    readInt(d, "startupByUsbCable", startupByUsbCable);
    readInt(d, "standbyTime", standbyTime);
}

void QVDeviceBaseInfo::setUsedSpace(std::int64_t bytes)
{
    if (usedSpace == bytes)
        return;
    usedSpace = bytes;
    emit usedSpaceChanged(bytes);
}

void QVDeviceBaseInfo::setMic(std::int32_t source)
{
    if (mic == source)
        return;
    mic = source;
    emit micChanged(source);
}

bool QVDeviceBaseInfo::leavesRoomToRecord(double restSeconds)
{
    // Infinity has no whole seconds to compare: plus infinity leaves room, minus infinity and NaN
    // do not, as neither is greater than 0.
    return std::isfinite(restSeconds) ? std::floor(restSeconds) > static_cast<double>(kStopMarginSeconds)
                                      : restSeconds > 0;
}

QVDeviceBaseInfo::RecordWarningPlan QVDeviceBaseInfo::planRecordWarnings(std::int64_t rest)
{
    // Recording counts as run out when 10 minutes of card remain; the user hears of it 10 minutes before.
    RecordWarningPlan plan;
    if (rest <= kStopMarginSeconds) {
        plan.spaceNow = true;
        return plan;
    }
    // Example: 3600 s gives the end warning after 2400 s and the space warning after 3000 s. With
    // 900 s the ten-minute mark is already past, so the end warning comes at once with (900 - 600)
    // / 60 = 5 minutes and the space warning after 300 s.
    if (rest >= 2 * kStopMarginSeconds)
        plan.endAfterSeconds = rest - 2 * kStopMarginSeconds;
    else
        plan.endNowMinutes = static_cast<int>((rest - kStopMarginSeconds) / 60);
    plan.spaceAfterSeconds = rest - kStopMarginSeconds;
    return plan;
}

void QVDeviceBaseInfo::setRecordState(std::int32_t state)
{
    recordState_ = state;
    // Each state starts a new round of warnings: those planned for an earlier recording (or an
    // earlier report of this one) never fire.
    ++recordingGeneration_;
    if (hooks_)
        hooks_->checkDevicesRecording();
    // A stopped recording, or a card whose total is still 0, gets no warnings; raising the
    // generation above has already silenced the delayed ones.
    if (state == 0 || totalSpace < 1)
        return;
    // Must run before the planning: the hook writes sdRestTime, which the next step reads. Its
    // result is not needed here.
    if (hooks_)
        hooks_->haveDeviceSdEnough();
    scheduleRecordWarnings(planRecordWarnings(sdRestTime));
}

void QVDeviceBaseInfo::scheduleRecordWarnings(const RecordWarningPlan &plan)
{
    if (plan.spaceNow) {
        // Queued, so the tip runs from the event loop and not inside setRecordState; with context_
        // as receiver it is dropped if the model goes first.
        QMetaObject::invokeMethod(
            &context_,
            [this] {
                if (hooks_)
                    hooks_->spaceUnEnoughTip();
            },
            Qt::QueuedConnection);
        return;
    }
    if (plan.endNowMinutes) {
        QMetaObject::invokeMethod(
            &context_,
            [this, minutes = *plan.endNowMinutes] {
                if (hooks_)
                    hooks_->recordWillEndTipWithRestTime(minutes, deviceName);
            },
            Qt::QueuedConnection);
    }
    const std::uint64_t generation = recordingGeneration_;
    if (plan.endAfterSeconds) {
        after(*plan.endAfterSeconds, [this, generation] {
            if (hooks_ && recordState_ != 0 && generation == recordingGeneration_)
                hooks_->recordWillEndTipWithRestTime(10, deviceName);
        });
    }
    if (plan.spaceAfterSeconds) {
        after(*plan.spaceAfterSeconds, [this, generation] {
            if (recordState_ == 0 || generation != recordingGeneration_)
                return;
            // Zeroed before the hook is called, and also without hooks, so whoever reads
            // sdRestTime from then on finds no time left.
            sdRestTime = 0;
            if (hooks_)
                hooks_->spaceUnEnoughTip();
        });
    }
}

void QVDeviceBaseInfo::after(std::int64_t seconds, std::function<void()> work)
{
    singleShotLong(&context_, std::chrono::milliseconds(seconds * secondLength_.count()), std::move(work));
}

void QVDeviceBaseInfo::setDeviceLiving(bool living)
{
    // Stored first, so the hook recomputes with the new value; it is called even when the flag did
    // not change.
    deviceLiving_ = living;
    if (hooks_)
        hooks_->haveDeviceLiving();
}

QString QVDeviceBaseInfo::sizeStr(std::int64_t b)
{
    // Binary units: 1,610,612,736 bytes give "1.50GB". Exactly 1 MiB still prints as "1024.00KB"
    // and 1024 bytes as "1024B", because the MB and KB ranges start just above those sizes.
    constexpr std::int64_t kGiB = 1073741824;
    constexpr std::int64_t kMiB = 1048576;
    if (b >= kGiB)
        return QString::asprintf("%.2fGB", static_cast<double>(b) / kGiB);
    if (b > kMiB)
        return QString::asprintf("%.2fMB", static_cast<double>(b) / kMiB);
    if (b >= 1025)
        return QString::asprintf("%.2fKB", static_cast<double>(b) / 1024);
    if (b >= 1)
        return QString::asprintf("%lldB", static_cast<long long>(b));
    return QStringLiteral("0B");
}

} // namespace pravelo::devices
