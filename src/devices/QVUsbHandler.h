#pragma once
// A watch over plain USB devices (not only HID ones): it tells its delegate, on its own thread,
// when a device with the given vendor and product ids appears or goes away, looking at sysfs's
// bus/usb/devices at the start and every two seconds. A device is named by its sysfs path (its
// "service"). The studio does not start it today; the USB device manager answers its events.

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>

class QTimer;

namespace pravelo::devices {

class QVUsbEventDelegate {
public:
    virtual ~QVUsbEventDelegate() = default;
    virtual void usbEventDeviceAttached(const QString &) {}
    virtual void usbEventDeviceDetached(const QString &) {}
};

class QVUsbHandler : public QObject {
    Q_OBJECT

public:
    explicit QVUsbHandler(QString sysfsRoot = QStringLiteral("/sys"),
                          std::chrono::milliseconds rescanInterval = std::chrono::milliseconds(2000),
                          QObject *parent = nullptr);

    void setDelegate(QVUsbEventDelegate *delegate) { delegate_ = delegate; }
    QVUsbEventDelegate *delegate() const { return delegate_; }

    // Starts watching. Vendor 0 (or no product ids) matches every USB device. The devices
    // present already are told on the next turn of the event loop.
    bool matchQueue(std::uint16_t vendorId, const QList<std::uint16_t> &productIds);
    void rescan();

private:
    QString sysfsRoot_;
    std::chrono::milliseconds rescanInterval_;
    QVUsbEventDelegate *delegate_ = nullptr;
    std::uint16_t vendorId_ = 0;
    QList<std::uint16_t> productIds_;
    QStringList present_;
    QTimer *timer_ = nullptr;
};

} // namespace pravelo::devices
