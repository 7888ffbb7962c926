#pragma once
// The list of attached USB cameras, in attachment order, and the two notices that tell the
// studio about them: "QVUsbDeviceMatchNotification" (a Tk5 camera was attached and listed) and
// "QVUsbDeviceRemoveNotification" (it was detached and taken off the list). The notices are the
// signals below, emitted on the manager's thread with the device concerned. After the remove
// notice the device is closed and deleted on the next turn of the event loop, so holders drop
// their pointer when they hear it.
//
// The manager, its devices and their protocol live on the main thread; other threads post to it
// and read `devices()` there (a copy of the list).

#include "devices/QVHidHandler.h"
#include "devices/QVUsbHandler.h"

#include <QList>
#include <QObject>

#include <chrono>

namespace pravelo::devices {

class QVBaseDevice;
class QVHidDevice;

struct QVUsbDeviceManagerOptions {
    QVHidHandlerOptions hid;
    std::chrono::milliseconds tk5SearchWindow{8000};
};

class QVUsbDeviceManager : public QObject, public QVHidEventDelegate, public QVUsbEventDelegate {
    Q_OBJECT

public:
    static constexpr const char *kQVUsbDeviceMatchNotification = "QVUsbDeviceMatchNotification";
    static constexpr const char *kQVUsbDeviceRemoveNotification = "QVUsbDeviceRemoveNotification";

    using Options = QVUsbDeviceManagerOptions;

    // Making it starts the matching (main thread).
    explicit QVUsbDeviceManager(Options options = {}, QObject *parent = nullptr);
    ~QVUsbDeviceManager() override;

    QList<QVBaseDevice *> devices() const { return deviceArr_; }
    // Takes the object off the list (no notice) and deletes it later.
    void removeDevices(QVBaseDevice *device);

    void hidEventDeviceAttached(const QVHidDeviceRef &deviceRef) override;
    void hidEventDeviceDetached(const QVHidDeviceRef &deviceRef) override;
    void hidEventDeviceReturnData(const QVHidDeviceRef &deviceRef, const QByteArray &data) override;
    void usbEventDeviceAttached(const QString &service) override;
    void usbEventDeviceDetached(const QString &service) override;

signals:
    // "QVUsbDeviceMatchNotification"
    void usbDeviceMatchNotification(pravelo::devices::QVHidDevice *device);
    // "QVUsbDeviceRemoveNotification"
    void usbDeviceRemoveNotification(pravelo::devices::QVHidDevice *device);

private:
    QVHidDevice *hidDeviceFor(const QVHidDeviceRef &deviceRef) const;

    Options options_;
    QVHidHandler *hidHandler_ = nullptr;
    QList<QVBaseDevice *> deviceArr_;
};

} // namespace pravelo::devices
