#pragma once
// The Wi-Fi network the user chose for a camera: what a join sends. The password is kept in
// memory only and never logged.

#include <QByteArray>
#include <QString>

namespace pravelo::devices {

struct QVNetworkConfigModel {
    int type = 0;       // security type of the network
    QByteArray bssid;   // 6 bytes, or anything else for none
    QString ssid;
    QString password;
};

} // namespace pravelo::devices
