/*
 * Compares successive sysfs scans and reports the differences to the delegate, detached paths
 * before attached ones. matchQueue() creates the timer once; calling it again only replaces the
 * filter and queues a scan, which reports listed devices outside the new filter as detached.
 */
#include "devices/QVUsbHandler.h"

#include "platform/HidrawDevices.h"

#include <QTimer>

namespace pravelo::devices {

QVUsbHandler::QVUsbHandler(QString sysfsRoot, std::chrono::milliseconds rescanInterval, QObject *parent)
    : QObject(parent), sysfsRoot_(std::move(sysfsRoot)), rescanInterval_(rescanInterval)
{
}

bool QVUsbHandler::matchQueue(std::uint16_t vendorId, const QList<std::uint16_t> &productIds)
{
    vendorId_ = vendorId;
    productIds_ = productIds;
    if (!timer_) {
        timer_ = new QTimer(this);
        connect(timer_, &QTimer::timeout, this, &QVUsbHandler::rescan);
        timer_->start(rescanInterval_);
    }
    QTimer::singleShot(0, this, &QVUsbHandler::rescan);
    return true;
}

void QVUsbHandler::rescan()
{
    const bool everything = vendorId_ == 0 || productIds_.isEmpty();
    QStringList now;
    for (const platform::UsbDeviceInfo &info : platform::findUsbDevices(sysfsRoot_.toStdString())) {
        if (everything || (info.vendorId == vendorId_ && productIds_.contains(info.productId)))
            now.append(QString::fromStdString(info.sysPath));
    }
    const QStringList before = present_;
    // Stored before the delegate is called, so a rescan() made from a callback compares with the
    // current set. It is stored without a delegate too, so one set later is not told of devices
    // already seen.
    present_ = now;
    if (!delegate_)
        return;
    for (const QString &service : before) {
        if (!now.contains(service))
            delegate_->usbEventDeviceDetached(service);
    }
    for (const QString &service : now) {
        if (!before.contains(service))
            delegate_->usbEventDeviceAttached(service);
    }
}

} // namespace pravelo::devices
