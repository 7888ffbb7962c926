#pragma once
// One camera of the discovery list, one per camera name: where it was seen (bits of
// `discoverType`: 1 on the LAN, 2 on USB), whether it is connected, its latest LAN answer and its
// USB device. A value: the list hands out copies.

#include "devices/CastResponseModel.h"
#include "devices/QVTk5Device.h"

#include <QPointer>
#include <QString>

#include <memory>

namespace pravelo::devices {

enum QVDiscoverType : unsigned { kDiscoverTypeLan = 1, kDiscoverTypeUsb = 2 };

// Set only by the discovery screens.
enum class QVDeviceConnectState : unsigned { NeedsReconfiguration = 0, NotConnected = 1, Connecting = 2, Connected = 3 };

class QVDiscoverModel {
public:
    QVDiscoverModel() = default;
    explicit QVDiscoverModel(const QString &name) { setDeviceName(name); }

    // Two entries are the same camera's when their names are equal.
    bool operator==(const QVDiscoverModel &other) const { return deviceName_ == other.deviceName_; }

    void setDeviceName(const QString &name);
    QString deviceName() const { return deviceName_; }
    // The name with every "TOVAN " taken out.
    QString shortDeviceName() const { return shortDeviceName_; }

    unsigned discoverType = 0;
    unsigned discoverState = 0; // 0 not connected, 1 connecting, 2 over USB, 3 over the network
    QVDeviceConnectState connectState = QVDeviceConnectState::NeedsReconfiguration;
    QPointer<QVTk5Device> hidDevice;
    std::shared_ptr<CastResponseModel> udpModel;

private:
    QString deviceName_;
    QString shortDeviceName_;
};

} // namespace pravelo::devices
