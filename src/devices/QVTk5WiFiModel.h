#pragma once
// One Wi-Fi network as a Tk5 camera reports it (a scan entry or the network it is on), with the
// two marks the Wi-Fi list adds (same network as this computer, a hidden network typed in) and
// the join state it shows.

#include <QByteArray>
#include <QString>

namespace pravelo::devices {

struct QVTk5WiFiModel {
    int rssi = 0;
    int type = 0;       // security type: 0 none, 1 encrypted, 96 open, 97 WEP, 98 WPA/WPA2/FT PSK, ...
    QByteArray bssid;   // 6 bytes when reported
    QString ssid;
    QString ip;
    QString channel;    // "2.4GHz" or "5.0GHz"
    bool samePCNetwork = false;
    bool recorded = false;
    bool rtspConnected = false;
    bool isHideNetwork = false;
    unsigned connectState = 0;
};

} // namespace pravelo::devices
