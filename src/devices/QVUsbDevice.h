#pragma once
// A plain USB device (see QVUsbHandler), its identity read from its sysfs folder.

#include "devices/QVBaseDevice.h"

namespace pravelo::devices {

class QVUsbDevice : public QVBaseDevice {
    Q_OBJECT

public:
    // service: the device's sysfs folder. Fields stay 0 or empty when it cannot be read.
    explicit QVUsbDevice(const QString &service, QObject *parent = nullptr);

    QString service() const { return service_; }
    bool isEqualDevice(const QString &service) const { return service == service_; }

private:
    QString service_;
};

} // namespace pravelo::devices
