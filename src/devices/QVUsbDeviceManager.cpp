/*
 * Turns attach, detach and data events into one list of device objects and, for HID devices, into
 * signals. An event names its device by reference or sysfs path, and the list is searched for the
 * object that matches. While the manager lives, an object leaves the list before deleteLater() is
 * called on it.
 */
#include "devices/QVUsbDeviceManager.h"

#include "devices/QVHidDeviceFactory.h"
#include "devices/QVTk5Device.h"
#include "devices/QVUsbDevice.h"
#include "platform/Log.h"

namespace pravelo::devices {

QVUsbDeviceManager::QVUsbDeviceManager(Options options, QObject *parent)
    : QObject(parent), options_(std::move(options)), hidHandler_(new QVHidHandler(options_.hid, this))
{
    // Set before matching starts, so the handler has a receiver from its first event.
    hidHandler_->setDelegate(this);
    hidHandler_->matchQueue({QVHidMatch{kTk5VendorId, kTk5ProductId}});
}

QVUsbDeviceManager::~QVUsbDeviceManager()
{
    // The handler is a child object, deleted by QObject's destructor after this class is gone, so
    // it must not call back by then.
    hidHandler_->setDelegate(nullptr);
    qDeleteAll(deviceArr_);
    deviceArr_.clear();
}

QVHidDevice *QVUsbDeviceManager::hidDeviceFor(const QVHidDeviceRef &deviceRef) const
{
    for (QVBaseDevice *device : deviceArr_) {
        auto *hid = qobject_cast<QVHidDevice *>(device);
        if (hid && hid->isEqualDevice(deviceRef))
            return hid;
    }
    return nullptr;
}

void QVUsbDeviceManager::hidEventDeviceAttached(const QVHidDeviceRef &deviceRef)
{
    QVHidDevice *device = QVHidDeviceFactory::createDeviceRef(deviceRef, this);
    // Done before the signal, so listeners get a camera whose search window is already set.
    if (QVTk5Device *camera = QVHidDeviceFactory::covertTk5Device(device))
        camera->setSearchWindow(options_.tk5SearchWindow);
    deviceArr_.append(device);
    PV_LOG_INFO("{}: {} {}", kQVUsbDeviceMatchNotification, device->deviceName().toStdString(),
                device->uniqueID().toStdString());
    emit usbDeviceMatchNotification(device);
}

void QVUsbDeviceManager::hidEventDeviceDetached(const QVHidDeviceRef &deviceRef)
{
    QVHidDevice *device = hidDeviceFor(deviceRef);
    if (!device)
        return;
    device->markDetached();
    device->close();
    deviceArr_.removeOne(device);
    PV_LOG_INFO("{}: {} {}", kQVUsbDeviceRemoveNotification, device->deviceName().toStdString(),
                device->uniqueID().toStdString());
    emit usbDeviceRemoveNotification(device);
    device->deleteLater();
}

void QVUsbDeviceManager::hidEventDeviceReturnData(const QVHidDeviceRef &deviceRef, const QByteArray &data)
{
    if (QVHidDevice *device = hidDeviceFor(deviceRef))
        device->receiveData(data);
}

void QVUsbDeviceManager::usbEventDeviceAttached(const QString &service)
{
    // Plain USB devices are listed without a signal; both signals carry a QVHidDevice.
    deviceArr_.append(new QVUsbDevice(service, this));
}

void QVUsbDeviceManager::usbEventDeviceDetached(const QString &service)
{
    for (QVBaseDevice *device : deviceArr_) {
        auto *usb = qobject_cast<QVUsbDevice *>(device);
        if (usb && usb->isEqualDevice(service)) {
            // This invalidates the loop's iterators, so the function has to return without another
            // pass.
            deviceArr_.removeOne(device);
            device->deleteLater();
            return;
        }
    }
}

void QVUsbDeviceManager::removeDevices(QVBaseDevice *device)
{
    if (deviceArr_.removeOne(device))
        device->deleteLater();
}

} // namespace pravelo::devices
