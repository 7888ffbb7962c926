#pragma once
// One opened HID device: its identity read from sysfs at set-up, output reports written to its
// node, input reports handed to its delegate and then to handleData (which the Tk5 camera
// overrides). A device that cannot be opened is still kept, with isOpen false, and every write
// to it fails.

#include "devices/QVBaseDevice.h"
#include "devices/QVHidHandler.h"

#include <QByteArray>

#include <cstdint>

namespace pravelo::devices {

class QVHidDevice;

class QVHidDeviceDelegate {
public:
    virtual ~QVHidDeviceDelegate() = default;
    virtual void hidReadData(const QByteArray &, QVHidDevice *) {}
};

class QVHidDevice : public QVBaseDevice {
    Q_OBJECT

public:
    // Opens the device and reads its identity.
    explicit QVHidDevice(QVHidDeviceRef deviceRef, QObject *parent = nullptr);
    ~QVHidDevice() override;

    const QVHidDeviceRef &deviceRef() const { return deviceRef_; }
    bool isEqualDevice(const QVHidDeviceRef &deviceRef) const { return deviceRef && deviceRef_ == deviceRef; }
    bool isOpen() const { return isOpen_; }
    int maxInputReportSize() const { return maxInputReportSize_; }

    // Not owned; whoever sets it clears it before going away.
    void setDelegate(QVHidDeviceDelegate *delegate) { delegate_ = delegate; }
    QVHidDeviceDelegate *delegate() const { return delegate_; }

    // Writes one output report (its first byte is the report id). 0 when written, -1 otherwise.
    int sendOutputData(const QByteArray &data);
    // An input report of this device: to the delegate, then to handleData.
    void receiveData(const QByteArray &data);
    virtual void handleData(const QByteArray &data);

    // The device is gone: no longer open, and closing it must not touch the system.
    void markDetached() { isOpen_ = false; }
    // Closes the node when open and gives up the handle.
    void close();

    static std::uint16_t getVendorId(const QVHidDeviceRef &deviceRef);
    static std::uint16_t getProductId(const QVHidDeviceRef &deviceRef);

private:
    QVHidDeviceRef deviceRef_;
    bool isOpen_ = false;
    int maxInputReportSize_ = 0;
    QVHidDeviceDelegate *delegate_ = nullptr;
};

} // namespace pravelo::devices
