#pragma once
// A Tk5 camera attached by USB, spoken to through its vendor HID reports (devices/Tk5Report.h):
// it reads the camera's status and identity, lets it scan for Wi-Fi and join a network, and sets
// its lights, flips, HDR, metering, filter and microphone mute.
//
// Each request registers its response callback under the key "%02x-%02x" of its (type, cmd) and
// sends its report; it returns 0 when the report was written, -1 otherwise. A callback stays
// registered after it is called and is replaced by a later registration for the same key; the
// setting commands of types 0x06 and 0x02 get no reply handling, so their callbacks are never
// called. Multi-report replies are put together here; anything that does not fit what it
// announces (a chunk beyond the report, an index out of order, a record shorter than its fixed
// part or its stated lengths) is dropped and leaves the fields as they were.
//
// Lives on the thread of its HID handler (the main thread); replies, timers and callbacks run
// there, and `changed` is signalled after any field takes a new value.

#include "devices/QVHidDevice.h"
#include "devices/QVTk5WiFiModel.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>

class QTimer;

namespace pravelo::devices {

class QVTk5Device : public QVHidDevice {
    Q_OBJECT

public:
    using Response = std::function<void(int result)>;

    static constexpr std::chrono::milliseconds kSearchWindow{8000};
    static constexpr std::chrono::milliseconds kJoinReportGap{10};
    static constexpr int kMaxSsidBytes = 32;
    static constexpr int kMaxPasswordBytes = 64;

    explicit QVTk5Device(QVHidDeviceRef deviceRef, QObject *parent = nullptr);

    // How long a Wi-Fi scan collects networks before its end callback (8 s).
    void setSearchWindow(std::chrono::milliseconds window) { searchWindow_ = window; }

    // Requests.
    int getInfo(Response response);
    int getWifiList(Response response);
    int getNetwork(Response response);
    int disconnectWiFi(Response response);
    int getFilterType(Response response);
    int getMicMute(Response response);
    // Join: 1 once the reports are on their way (sent 10 ms apart, stopping at the first that
    // cannot be written); -1, logged, when the SSID is over 32 or the password over 64 UTF-8 bytes.
    int setWifiType(int type, const QByteArray &bssid, const QString &ssid, const QString &password,
                    Response response);
    int setLightWithFrontStatus(bool frontOn, bool rearOn, int frontBrightness, int rearBrightness,
                                Response response);
    int setAutoRotate(bool on, Response response);
    int setMetering(int type, Response response);
    int setFrequency(int frequency, Response response);
    int setHdr(int value, Response response);
    int setFilterType(int type, Response response);
    int setHorizonFlip(int value, Response response);
    int setVerticalFlip(int value, Response response);
    int setMicMute(int mute, Response response);

    // Support.
    void addType(std::uint8_t type, std::uint8_t cmd, Response response);
    void callBackType(std::uint8_t type, std::uint8_t cmd, int result);
    void startSearch();
    void stopSearch();
    void searchCallBack();
    void connectCallBack();
    void handleData(const QByteArray &data) override;
    // Each parser fills its fields and returns true, or returns false and changes nothing when
    // the record is too short for what it holds.
    bool parsingInfoData(const QByteArray &record);
    bool parsingWifiData(const QByteArray &record);
    bool parsingPasswordData(const QByteArray &record);
    bool parsingNetworkData(const QByteArray &record);

    // Labels for the codes of the fields.
    static QString printNetType(int netType);
    static QString printPassiveConnectionType(bool connected);
    static QString printActiveConnectionType(bool connected);
    static QString printWiFiChannel(int band);
    static QString printPowerLineFrequency(int frequency);
    static QString printMeteringType(int type);
    static QString printWifiSafeType(int type);
    static QString printPasswordState(int result);
    static QString printOperationResult(int result);

    // What the camera reported last (zero, false or empty until a reply fills it).
    int battery() const { return battery_; }
    std::uint8_t netType() const { return netType_; }
    int rssi() const { return rssi_; }
    bool passiveConnected() const { return passiveConnected_; }
    bool rtspConnected() const { return rtspConnected_; }
    std::uint8_t channel() const { return channel_; }
    QString ip() const { return ip_; }
    bool frontLightSwitch() const { return frontLightSwitch_; }
    int frontBrightness() const { return frontBrightness_; }
    bool rearLightSwitch() const { return rearLightSwitch_; }
    int rearBrightness() const { return rearBrightness_; }
    bool hdrSwitch() const { return hdrSwitch_; }
    std::uint8_t powerLineFrequency() const { return powerLineFrequency_; }
    bool rotateSwitch() const { return rotateSwitch_; }
    std::uint8_t meteringType() const { return meteringType_; }
    bool horizontalFlipSwitch() const { return horizontalFlipSwitch_; }
    bool verticallyFlipSwitch() const { return verticallyFlipSwitch_; }
    QString mac() const { return mac_; }
    QString t31a() const { return t31a_; }
    QString bt() const { return bt_; }
    QString mcu() const { return mcu_; }
    QString cp1() const { return cp1_; }
    QString name() const { return name_; }
    QString ssid() const { return ssid_; }
    QString serialCode() const { return serialCode_; }
    int filterType() const { return filterType_; }
    const QList<QVTk5WiFiModel> &wifiList() const { return wifiList_; }
    const QVTk5WiFiModel &currentWifi() const { return currentWifi_; }

signals:
    void changed();

private:
    // One multi-report message being put together.
    struct Reassembly {
        QByteArray data;
        std::uint16_t total = 0;    // bytes taken so far
        std::uint16_t expected = 0; // the total the first report announced
        int nextIndex = -1;         // -1: no message begun
    };

    int sendRequest(std::uint8_t type, std::uint8_t cmd, Response response, const QByteArray &payload = {});
    void handleMessage(std::uint8_t cmd, const QByteArray &payload);
    void sendNextJoinReport();

    std::chrono::milliseconds searchWindow_ = kSearchWindow;
    QTimer *wifiSearchTimer_ = nullptr;
    QTimer *joinTimer_ = nullptr;
    QList<QByteArray> joinReports_;
    QHash<QString, Response> callbackFun_;
    Reassembly infoData_;
    Reassembly wifiData_;
    Reassembly passwordData_;
    Reassembly networkData_;

    int battery_ = 0;
    std::uint8_t netType_ = 0;
    int rssi_ = 0;
    bool passiveConnected_ = false;
    bool rtspConnected_ = false;
    std::uint8_t channel_ = 0;
    QString ip_;
    bool frontLightSwitch_ = false;
    int frontBrightness_ = 0;
    bool rearLightSwitch_ = false;
    int rearBrightness_ = 0;
    bool hdrSwitch_ = false;
    std::uint8_t powerLineFrequency_ = 0;
    bool rotateSwitch_ = false;
    std::uint8_t meteringType_ = 0;
    bool horizontalFlipSwitch_ = false;
    bool verticallyFlipSwitch_ = false;
    QString mac_;
    QString t31a_;
    QString bt_;
    QString mcu_;
    QString cp1_;
    QString name_;
    QString ssid_;
    QString serialCode_;
    int filterType_ = 0;
    QList<QVTk5WiFiModel> wifiList_;
    QVTk5WiFiModel currentWifi_;
};

} // namespace pravelo::devices
