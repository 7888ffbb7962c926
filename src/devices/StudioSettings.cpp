/*
 * Holds the studio-wide settings in memory, mirrors the stored ones to the settings store, and
 * serves the encoder presets parsed from a JSON document. Construction takes the presets first and
 * then the stored keys, because choosing the pull quality looks its picture size up in the
 * presets. Setters for stored scalars go through keep(), which updates the atomic and then calls
 * write(); the recording folder takes the mutex instead, then calls write() too. The presets,
 * output size, folder and network choice share that one mutex, and their getters hand out copies.
 */
#include "devices/StudioSettings.h"

#include "devices/QVDirectoryTool.h"
#include "platform/Log.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>
#include <cmath>

using namespace pravelo::platform;

namespace pravelo::devices {

namespace {

QString keyText(const char *key) { return QString::fromLatin1(key); }

// A stored integer; 0 when the key is missing or holds no number.
qint64 storedInteger(const UserDefaults &store, const char *key)
{
    bool ok = false;
    const qint64 value = store.value(keyText(key)).toLongLong(&ok);
    return ok ? value : 0;
}

// A stored single-precision float, widened; 0 when missing, not a number or not finite.
double storedFloat(const UserDefaults &store, const char *key)
{
    // The value is read as a float because the setters store one. A zoom of 1.1 set at run time is
    // held as the double 1.1, but after a restart it comes back as the nearest float, about
    // 1.10000002.
    bool ok = false;
    const float value = store.value(keyText(key)).toFloat(&ok);
    return ok && std::isfinite(value) ? static_cast<double>(value) : 0.0;
}

// A stored unsigned number when the key is present and holds one; `fallback` otherwise.
std::uint64_t storedUnsigned(const UserDefaults &store, const char *key, std::uint64_t fallback)
{
    if (!store.contains(keyText(key)))
        return fallback;
    bool ok = false;
    const qulonglong value = store.value(keyText(key)).toULongLong(&ok);
    return ok ? value : fallback;
}

// A quality index stored as index + 1, where a stored 0 (or nothing) means never set: index 1.
std::uint64_t storedShiftedIndex(const UserDefaults &store, const char *key)
{
    const qint64 stored = storedInteger(store, key);
    // Undoes the shift of the setters: a stored 1 is index 0, a stored 3 is index 2. A negative
    // number counts as never set and also gives index 1.
    return stored > 0 ? static_cast<std::uint64_t>(stored - 1) : 1;
}

// Treats zero as "not set", so it suits only settings for which a stored 0 has no meaning of its
// own. Negative values pass through unchanged.
template <class T>
T orDefault(T value, T fallback)
{
    return value == T{} ? fallback : value;
}

QJsonObject section(const QJsonObject &document, const char *name)
{
    const QJsonValue value = document.value(keyText(name));
    if (!value.isObject())
        PV_LOG_ERROR("StudioSettings: the encoder presets have no \"{}\" section", name);
    // For a missing or wrongly typed section, toObject() gives an empty object, so loading goes on
    // and later look-ups in it find nothing.
    return value.toObject();
}

} // namespace

QByteArray StudioSettings::deliveredPresets()
{
    QFile file(keyText(kPresetResource));
    if (!file.open(QIODevice::ReadOnly)) {
        PV_LOG_ERROR("StudioSettings: the encoder presets {} cannot be read: {}", kPresetResource,
                     file.errorString().toStdString());
        // An empty array is not valid JSON, so passing it on to the constructor logs a parse error
        // as well and leaves the settings working without presets.
        return QByteArray();
    }
    return file.readAll();
}

StudioSettings::StudioSettings(UserDefaults &store, const QByteArray &presetDocument)
    : store_(store)
{
    // Must come before load(): setPullQuality() reads the "realtime" section while loading, and
    // with no presets in place the output size would become 0 x 0.
    loadPresets(presetDocument);
    load();
    liveFPS_.store(kLiveFps);
}

StudioSettings::~StudioSettings() = default;

void StudioSettings::loadPresets(const QByteArray &document)
{
    QJsonParseError error{};
    const QJsonDocument parsed = QJsonDocument::fromJson(document, &error);
    if (error.error != QJsonParseError::NoError) {
        PV_LOG_ERROR("StudioSettings: the encoder presets do not parse: {} at offset {}",
                     error.errorString().toStdString(), error.offset);
        // Both sections keep their initial empty objects; the constructor still goes on to load
        // the stored settings.
        return;
    }
    if (!parsed.isObject()) {
        PV_LOG_ERROR("StudioSettings: the encoder presets are not a JSON object");
        return;
    }
    const QJsonObject root = parsed.object();
    setLiveStreamInfo(section(root, kRealtimeSection));
    setRecordStreamInfo(section(root, kRecordSection));
}

void StudioSettings::load()
{
    // Holds back the sync in write() while the setters below run, so the 15 keys cost one sync at
    // the end instead of one each.
    loading_ = true;
    setDirectorUnify(storedInteger(store_, kDirectorUnify));
    // With orDefault(), a stored 0 is replaced just like a missing key: a director time of 0 comes
    // back as 30 after a restart.
    setDirectorTime(orDefault<std::int64_t>(storedInteger(store_, kDirectorTime), 30));
    setZoomSize(orDefault(storedFloat(store_, kZoomSize), 2.0));
    setZoomTime(orDefault(storedFloat(store_, kZoomTime), 1.0));
    setZoomMoveTime(orDefault(storedFloat(store_, kZoomMoveTime), 1.0));
    // The two qualities below bypass orDefault() because index 0 is a real choice, 1080p, and must
    // survive a restart. Only a missing or non-numeric entry becomes index 1.
    setPullQuality(storedUnsigned(store_, kPullQuality, 1));
    setLiveQuality(storedUnsigned(store_, kLiveQuality, 1));
    setPullLantern(orDefault<std::int64_t>(storedInteger(store_, kPullLantern), 1));
    // When nothing is stored this yields index 1, which the setter writes back as 2, so the next
    // load reads index 1 again.
    setRecordLocalQuality(storedShiftedIndex(store_, kRecordLocalQuality));
    setRecordLocal(store_.boolValue(keyText(kRecordLocal)));
    setRecordDeviceQuality(storedShiftedIndex(store_, kRecordDeviceQuality));
    setRecordDevice(store_.boolValue(keyText(kRecordDevice)));
    // An empty folder would put recordings wherever the studio happens to run: the Movies folder.
    const QString folder = store_.stringValue(keyText(kRecordPath));
    setRecordPath(folder.isEmpty() ? QVDirectoryTool::moviesDirectory() : folder);
    // Missing, zero or too small lengths are raised to the minimum: a stored 5 loads as 10, a
    // stored 30 stays 30. A 5 given to the setter at run time stays in force until the next load.
    setRecordFileTime(std::max<std::int64_t>(storedInteger(store_, kRecordFileTime), kMinRecordFileTime));
    setLivingRecord(store_.boolValue(keyText(kLivingRecord)));
    // Cleared only after the last setter, so from here on each change is synced on its own.
    loading_ = false;
    if (!store_.sync())
        PV_LOG_ERROR("StudioSettings: the settings cannot be written");
}

void StudioSettings::write(const char *key, const QVariant &value)
{
    // The store takes the value even while loading; only the sync is put off. A failed sync is
    // logged and not reported to the caller, and the value in memory stays changed.
    store_.setValue(keyText(key), value);
    if (!loading_ && !store_.sync())
        PV_LOG_ERROR("StudioSettings: the setting \"{}\" cannot be written", key);
}

// The template can be defined here rather than in the header because the setters that instantiate
// it are in this file.
template <class T>
void StudioSettings::keep(std::atomic<T> &field, T value, const char *key, const QVariant &stored)
{
    // The atomic goes first, so other threads can see the new value before it is on disk and never
    // wait for the write.
    field.store(value);
    write(key, stored);
}

QString StudioSettings::qualityKey(std::uint64_t quality)
{
    const unsigned height = quality == 0 ? 1080 : quality == 1 ? 720 : quality == 2 ? 480 : 360;
    return QStringLiteral("%1p").arg(height);
}

void StudioSettings::setDirectorUnify(std::int64_t value)
{
    keep(directorUnify_, value, kDirectorUnify, QVariant::fromValue<qint64>(value));
}

void StudioSettings::setDirectorTime(std::int64_t seconds)
{
    keep(directorTime_, seconds, kDirectorTime, QVariant::fromValue<qint64>(seconds));
}

void StudioSettings::setZoomSize(double value)
{
    keep(zoomSize_, value, kZoomSize, QVariant(static_cast<float>(value)));
}

void StudioSettings::setZoomTime(double value)
{
    keep(zoomTime_, value, kZoomTime, QVariant(static_cast<float>(value)));
}

void StudioSettings::setZoomMoveTime(double value)
{
    keep(zoomMoveTime_, value, kZoomMoveTime, QVariant(static_cast<float>(value)));
}

void StudioSettings::setPullQuality(std::uint64_t quality)
{
    keep(pullQuality_, quality, kPullQuality, QVariant::fromValue<quint64>(quality));
    // Taken only after keep() has finished, so readers of the mutex do not wait for the disk. For
    // a moment another thread can therefore see the new quality together with the old output size.
    std::lock_guard lock(mutex_);
    const QJsonObject preset = liveStreamInfo_.value(qualityKey(quality)).toObject();
    // Quality 1, for example, takes the width and height of the "720p" entry. A missing entry or
    // member counts as 0. The size is worked out only here: replacing the presets later with
    // setLiveStreamInfo() leaves it as it was.
    outputSize_ = QSize(preset.value(keyText(kVideoWidth)).toInt(), preset.value(keyText(kVideoHeight)).toInt());
}

void StudioSettings::setLiveQuality(std::uint64_t quality)
{
    keep(liveQuality_, quality, kLiveQuality, QVariant::fromValue<quint64>(quality));
}

void StudioSettings::setPullLantern(std::int64_t level)
{
    keep(pullLantern_, level, kPullLantern, QVariant::fromValue<qint64>(level));
}

void StudioSettings::setRecordLocalQuality(std::uint64_t quality)
{
    // The shift keeps index 0 apart from "never set": index 0 is stored as 1 and index 2 as 3. The
    // atomic holds the unshifted index, and storedShiftedIndex() must stay the exact inverse.
    keep(recordLocalQuality_, quality, kRecordLocalQuality, QVariant::fromValue<quint64>(quality + 1));
}

void StudioSettings::setRecordLocal(bool on) { keep(recordLocal_, on, kRecordLocal, on); }

void StudioSettings::setRecordDeviceQuality(std::uint64_t quality)
{
    keep(recordDeviceQuality_, quality, kRecordDeviceQuality, QVariant::fromValue<quint64>(quality + 1));
}

void StudioSettings::setRecordDevice(bool on) { keep(recordDevice_, on, kRecordDevice, on); }

QString StudioSettings::recordPath() const
{
    std::lock_guard lock(mutex_);
    return recordPath_;
}

void StudioSettings::setRecordPath(const QString &folder)
{
    {
        // The inner block releases the mutex before write(), so threads asking for the folder,
        // presets or output size are not held up by the disk.
        std::lock_guard lock(mutex_);
        recordPath_ = folder;
    }
    write(kRecordPath, folder);
}

void StudioSettings::setRecordFileTime(std::int64_t minutes)
{
    keep(recordFileTime_, minutes, kRecordFileTime, QVariant::fromValue<qint64>(minutes));
}

void StudioSettings::setLivingRecord(bool on) { keep(livingRecord_, on, kLivingRecord, on); }

QJsonObject StudioSettings::liveStreamInfo() const
{
    std::lock_guard lock(mutex_);
    return liveStreamInfo_;
}

void StudioSettings::setLiveStreamInfo(const QJsonObject &presets)
{
    std::lock_guard lock(mutex_);
    liveStreamInfo_ = presets;
}

QJsonObject StudioSettings::recordStreamInfo() const
{
    std::lock_guard lock(mutex_);
    return recordStreamInfo_;
}

void StudioSettings::setRecordStreamInfo(const QJsonObject &presets)
{
    std::lock_guard lock(mutex_);
    recordStreamInfo_ = presets;
}

std::optional<QJsonObject> StudioSettings::presetFor(const QString &qualityKey) const
{
    std::lock_guard lock(mutex_);
    // A missing key gives an undefined value, which is not an object, so absent and malformed
    // entries both end as "none".
    const QJsonValue entry = liveStreamInfo_.value(qualityKey);
    if (!entry.isObject())
        return std::nullopt;
    return entry.toObject();
}

QVTcpDevice::StreamPresetLookup StudioSettings::presetLookup() const
{
    // The function captures this, not the presets. Each call takes the mutex and sees the presets
    // in force at that moment, so it must not be called with the mutex already held.
    return [this](const QString &qualityKey) { return presetFor(qualityKey); };
}

QSize StudioSettings::outputSize() const
{
    std::lock_guard lock(mutex_);
    return outputSize_;
}

void StudioSettings::setVideoWidth(int width)
{
    std::lock_guard lock(mutex_);
    // Changes one half of the pair; a reader between this and setVideoHeight() gets the new width
    // with the old height. The next setPullQuality() overwrites both.
    outputSize_.setWidth(width);
}

void StudioSettings::setVideoHeight(int height)
{
    std::lock_guard lock(mutex_);
    outputSize_.setHeight(height);
}

std::optional<QVNetworkConfigModel> StudioSettings::netConfig() const
{
    std::lock_guard lock(mutex_);
    return netConfig_;
}

void StudioSettings::setNetConfig(std::optional<QVNetworkConfigModel> config)
{
    std::lock_guard lock(mutex_);
    // Passing an empty optional forgets the network.
    netConfig_ = std::move(config);
}

} // namespace pravelo::devices
