#pragma once
// The studio-wide settings and the encoder presets: the quality of the pulled camera streams and
// with it the size of the composed output picture, the live and recording qualities, the
// recording folder, file length and targets, the director, zoom and latency settings.
//
// Every stored setting has a setter that keeps the value and writes it to the settings store at
// once, under its key and in its encoding (the settings file outlives upgrades, so keys and
// encodings never change):
//   "directorUnify", "directorTime", "pullLantern", "recordFileTime"  integers
//   "zoomSize", "zoomTime", "zoomMoveTime"                           single-precision floats
//   "pullQuality", "liveQuality"                                     unsigned numbers; a missing key
//                                                                    is told from index 0 by presence
//   "recordLocalQuality", "recordDeviceQuality"                      the index plus 1; 0 = never set
//   "recordLocal", "recordDevice", "livingRecord"                    booleans
//   "recordPath"                                                     text
// Loading reads the keys in that table's order through the setters, so every loaded value,
// defaults included, is written back at once. Defaults and the lower bound of "recordFileTime"
// apply only when loading; the setters take what they are given.
//
// The presets come from the delivered "default_stream.json": its "realtime" section (pulled and
// live streams; each entry is also the stream parameters a camera is sent in
// set_stream_resolution) and its "record" section (recording on the cameras' cards), each keyed
// "1080p", "720p", "480p", "360p", each entry with "videoWidth", "videoHeight", "videoBitrate"
// and "audioBitrate" (kbit/s).
//
// The output jobs that read these settings are run by output/jobs/QVGlobalManger.h.
//
// Threads: settings are changed on the main thread only. Media and device threads may read any
// getter at any time: scalar settings are atomics, the rest (presets, output size, recording
// folder) are read under `mutex_`.

#include "devices/QVNetworkConfigModel.h"
#include "devices/QVTcpDevice.h"
#include "platform/UserDefaults.h"

#include <QByteArray>
#include <QJsonObject>
#include <QSize>
#include <QString>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>

namespace pravelo::devices {

class StudioSettings {
public:
    // The stored keys, in load order.
    static constexpr const char *kDirectorUnify = "directorUnify";
    static constexpr const char *kDirectorTime = "directorTime";
    static constexpr const char *kZoomSize = "zoomSize";
    static constexpr const char *kZoomTime = "zoomTime";
    static constexpr const char *kZoomMoveTime = "zoomMoveTime";
    static constexpr const char *kPullQuality = "pullQuality";
    static constexpr const char *kLiveQuality = "liveQuality";
    static constexpr const char *kPullLantern = "pullLantern";
    static constexpr const char *kRecordLocalQuality = "recordLocalQuality";
    static constexpr const char *kRecordLocal = "recordLocal";
    static constexpr const char *kRecordDeviceQuality = "recordDeviceQuality";
    static constexpr const char *kRecordDevice = "recordDevice";
    static constexpr const char *kRecordPath = "recordPath";
    static constexpr const char *kRecordFileTime = "recordFileTime";
    static constexpr const char *kLivingRecord = "livingRecord";

    // The preset document's sections and an entry's members.
    static constexpr const char *kRealtimeSection = "realtime";
    static constexpr const char *kRecordSection = "record";
    static constexpr const char *kVideoWidth = "videoWidth";
    static constexpr const char *kVideoHeight = "videoHeight";
    static constexpr const char *kVideoBitrate = "videoBitrate";
    static constexpr const char *kAudioBitrate = "audioBitrate";

    // The delivered preset document.
    static constexpr const char *kPresetResource = ":/default_stream.json";

    static constexpr std::int64_t kMinRecordFileTime = 10;
    static constexpr std::uint64_t kLiveFps = 25;

    // The delivered preset document (kPresetResource); empty, and logged, when it cannot be read.
    static QByteArray deliveredPresets();

    // Settings over this store and this preset document (JSON text), loaded at once. A document
    // that does not parse is logged as an error and leaves both sections empty.
    StudioSettings(pravelo::platform::UserDefaults &store, const QByteArray &presetDocument);
    ~StudioSettings();
    StudioSettings(const StudioSettings &) = delete;
    StudioSettings &operator=(const StudioSettings &) = delete;

    // The store these settings keep, for the parts that keep keys of their own in it (a
    // camera session's pins and identity, the installation id). Main thread only.
    pravelo::platform::UserDefaults &store() const { return store_; }

    // The quality key of a quality index: 0 "1080p", 1 "720p", 2 "480p", anything above "360p".
    static QString qualityKey(std::uint64_t quality);

    // --- stored settings (setters: main thread; getters: any thread)
    std::int64_t directorUnify() const { return directorUnify_.load(); }
    void setDirectorUnify(std::int64_t value);
    std::int64_t directorTime() const { return directorTime_.load(); }
    void setDirectorTime(std::int64_t seconds);
    double zoomSize() const { return zoomSize_.load(); }
    void setZoomSize(double value);
    double zoomTime() const { return zoomTime_.load(); }
    void setZoomTime(double value);
    double zoomMoveTime() const { return zoomMoveTime_.load(); }
    void setZoomMoveTime(double value);
    // Also sets the output size from the "realtime" preset of the quality.
    std::uint64_t pullQuality() const { return pullQuality_.load(); }
    void setPullQuality(std::uint64_t quality);
    std::uint64_t liveQuality() const { return liveQuality_.load(); }
    void setLiveQuality(std::uint64_t quality);
    std::int64_t pullLantern() const { return pullLantern_.load(); }
    void setPullLantern(std::int64_t level);
    std::uint64_t recordLocalQuality() const { return recordLocalQuality_.load(); }
    void setRecordLocalQuality(std::uint64_t quality);
    bool recordLocal() const { return recordLocal_.load(); }
    void setRecordLocal(bool on);
    std::uint64_t recordDeviceQuality() const { return recordDeviceQuality_.load(); }
    void setRecordDeviceQuality(std::uint64_t quality);
    bool recordDevice() const { return recordDevice_.load(); }
    void setRecordDevice(bool on);
    QString recordPath() const;
    void setRecordPath(const QString &folder);
    std::int64_t recordFileTime() const { return recordFileTime_.load(); }
    void setRecordFileTime(std::int64_t minutes);
    bool livingRecord() const { return livingRecord_.load(); }
    void setLivingRecord(bool on);

    // --- presets (any thread)
    QJsonObject liveStreamInfo() const;
    void setLiveStreamInfo(const QJsonObject &presets);
    QJsonObject recordStreamInfo() const;
    void setRecordStreamInfo(const QJsonObject &presets);
    // The "realtime" preset of a quality key ("720p"); none when the document has no such entry.
    std::optional<QJsonObject> presetFor(const QString &qualityKey) const;
    // presetFor() as the look-up a camera session is given; the settings must outlive the sessions.
    QVTcpDevice::StreamPresetLookup presetLookup() const;

    // --- not stored
    // The size of the composed output picture, of the USB capture and of the output pane; the
    // pair is always read together.
    QSize outputSize() const;
    int videoWidth() const { return outputSize().width(); }
    void setVideoWidth(int width);
    int videoHeight() const { return outputSize().height(); }
    void setVideoHeight(int height);
    std::uint64_t liveFPS() const { return liveFPS_.load(); }
    void setLiveFPS(std::uint64_t fps) { liveFPS_.store(fps); }
    bool directorOpen() const { return directorOpen_.load(); }
    void setDirectorOpen(bool open) { directorOpen_.store(open); }
    // The Wi-Fi network last chosen for a USB camera: set by the Wi-Fi list, read by the discovery
    // screen. Held in memory only: its password never reaches the settings store.
    std::optional<QVNetworkConfigModel> netConfig() const;
    void setNetConfig(std::optional<QVNetworkConfigModel> config);

private:
    void loadPresets(const QByteArray &document);
    void load();
    // Writes one key; the store is synced at once, except while loading (synced once at the end).
    void write(const char *key, const QVariant &value);
    // Sets a setting and writes it, `stored` being its stored encoding.
    template <class T>
    void keep(std::atomic<T> &field, T value, const char *key, const QVariant &stored);

    pravelo::platform::UserDefaults &store_;
    bool loading_ = false; // main thread only

    std::atomic<std::int64_t> directorUnify_{0};
    std::atomic<std::int64_t> directorTime_{0};
    std::atomic<double> zoomSize_{0};
    std::atomic<double> zoomTime_{0};
    std::atomic<double> zoomMoveTime_{0};
    std::atomic<std::uint64_t> pullQuality_{0};
    std::atomic<std::uint64_t> liveQuality_{0};
    std::atomic<std::int64_t> pullLantern_{0};
    std::atomic<std::uint64_t> recordLocalQuality_{0};
    std::atomic<bool> recordLocal_{false};
    std::atomic<std::uint64_t> recordDeviceQuality_{0};
    std::atomic<bool> recordDevice_{false};
    std::atomic<std::int64_t> recordFileTime_{0};
    std::atomic<bool> livingRecord_{false};
    std::atomic<std::uint64_t> liveFPS_{kLiveFps};
    std::atomic<bool> directorOpen_{false};

    mutable std::mutex mutex_;
    QJsonObject liveStreamInfo_;   // guarded by mutex_
    QJsonObject recordStreamInfo_; // guarded by mutex_
    QSize outputSize_{0, 0};       // guarded by mutex_
    QString recordPath_;           // guarded by mutex_
    std::optional<QVNetworkConfigModel> netConfig_; // guarded by mutex_
};

} // namespace pravelo::devices
