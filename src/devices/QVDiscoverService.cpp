/*
 * Merges LAN answers and USB devices into one camera list keyed by name. Each LAN answer replaces
 * the entry's previous one and starts an expiry timer; USB cameras join once their info request
 * has given a name. The two discoverType bits record which sides an entry has, and losing one side
 * removes the entry only when the other is absent. Connection states come from the lookup and are
 * stored in the entries. The periodic signal carries no data, so listeners fetch a fresh copy of
 * the list.
 */
#include "devices/QVDiscoverService.h"

#include "devices/NetworkMonitor.h"
#include "devices/QVHidDeviceFactory.h"
#include "devices/QVUsbDeviceManager.h"

#include <QPointer>

namespace pravelo::devices {

namespace {
const QString kSearchReply = QStringLiteral("search_tovan_device_resp");
}

QVDiscoverService::QVDiscoverService(QVUdpClient *client, QVUsbDeviceManager *usbDeviceMgr, NetworkMonitor *monitor,
                                     Options options, QObject *parent)
    : QObject(parent), options_(options), client_(client), usbDeviceMgr_(usbDeviceMgr)
{
    client_->setDelegate(this);
    if (usbDeviceMgr_) {
        connect(usbDeviceMgr_, &QVUsbDeviceManager::usbDeviceMatchNotification, this, &QVDiscoverService::usbDeviceMatch);
        connect(usbDeviceMgr_, &QVUsbDeviceManager::usbDeviceRemoveNotification, this,
                &QVDiscoverService::usbDeviceRemove);
    }
    if (monitor) {
        monitor->startMonitoring();
        connect(monitor, &NetworkMonitor::networkconnectivityStatusChanged, this,
                &QVDiscoverService::connectivityStatusChanged);
    }
    timer_.setInterval(options_.foundInterval);
    connect(&timer_, &QTimer::timeout, this, &QVDiscoverService::foundDevices);
}

QVDiscoverService::~QVDiscoverService()
{
    // Another object may have become the client's delegate since, and must then stay registered.
    if (client_->delegate() == this)
        client_->setDelegate(nullptr);
    // Copies of the list may keep answers alive; none of them may call back here.
    for (QVDiscoverModel &entry : discoverDevices_)
        dropReply(entry);
}

void QVDiscoverService::startSearch()
{
    // A second start while running does nothing, so the search and the redraw timer are not
    // started twice.
    if (isRunning_)
        return;
    client_->startCast();
    searchUsbDevice();
    timer_.start();
    isRunning_ = true;
}

// The entries stay, and their answers' expiry timers run on, so a LAN entry can still go after the
// search has stopped.
void QVDiscoverService::stopSearch()
{
    client_->stopCast();
    timer_.stop();
    isRunning_ = false;
}

void QVDiscoverService::clear()
{
    for (QVDiscoverModel &entry : discoverDevices_)
        dropReply(entry);
    discoverDevices_.clear();
}

// Silences the answer before releasing it: copies of the list share the same object, so the reset
// alone may not destroy it.
void QVDiscoverService::dropReply(QVDiscoverModel &entry)
{
    if (!entry.udpModel)
        return;
    entry.udpModel->stopTimer();
    entry.udpModel->setDelegate(nullptr);
    entry.udpModel.reset();
}

// The pointer leads into the list itself; appending or removing entries can invalidate it.
QVDiscoverModel *QVDiscoverService::entryNamed(const QString &name)
{
    for (QVDiscoverModel &entry : discoverDevices_) {
        if (entry.deviceName() == name)
            return &entry;
    }
    return nullptr;
}

unsigned QVDiscoverService::checkConnected(const QString &name) const
{
    if (!connectedLookup_)
        return 0;
    for (const QVConnectedCamera &camera : connectedLookup_()) {
        if (camera.deviceName == name) {
            // Offline is tested before connecting: a network camera with both flags set gives 0.
            if (camera.connectType == 1)
                return camera.offline ? 0 : camera.connecting ? 1 : 3;
            if (camera.connectType == 2)
                return 2;
            return 0;
        }
    }
    return 0;
}

void QVDiscoverService::refreshConnectStates()
{
    for (QVDiscoverModel &entry : discoverDevices_)
        entry.discoverState = checkConnected(entry.deviceName());
}

void QVDiscoverService::udpClientDidReceiveDictionary(QVUdpClient *, const QJsonObject *object, const QString &)
{
    // Our own search comes back too (multicast loops back); it names no camera.
    if (!object)
        return;
    const QJsonValue head = object->value(QStringLiteral("head"));
    const QJsonValue name = head.toObject().value(QStringLiteral("deviceName"));
    if (!head.isObject() || !name.isString() || name.toString().isEmpty())
        return;
    std::shared_ptr<CastResponseModel> reply = CastResponseModel::fromHead(head.toObject(), options_.expiry);
    if (reply->msg != kSearchReply)
        return;
    reply->setDelegate(this);

    QVDiscoverModel *entry = entryNamed(reply->deviceName());
    if (entry) {
        entry->discoverType |= kDiscoverTypeLan;
        // The old answer's timer must stop first, or it would still report the camera as gone
        // after this newer answer.
        dropReply(*entry);
        entry->udpModel = reply;
    } else {
        QVDiscoverModel added(reply->deviceName());
        added.discoverType = kDiscoverTypeLan;
        added.udpModel = reply;
        discoverDevices_.append(added);
        // Taken after the append, which stores a copy and may move the list's storage.
        entry = &discoverDevices_.last();
    }
    entry->discoverState = checkConnected(entry->deviceName());
    // Started last, when the entry already holds the answer and the delegate is set.
    reply->startConnectTimer();
}

void QVDiscoverService::castResponseModelDisappear(CastResponseModel *model)
{
    // Handled on the next turn, so the answer is never released inside its own timer's signal.
    model->stopTimer();
    // The weak pointer keeps the queued call from prolonging the answer's life; if it has been
    // released by then, expire() does nothing.
    QMetaObject::invokeMethod(this, [this, reply = model->weak_from_this()] { expire(reply); }, Qt::QueuedConnection);
}

void QVDiscoverService::expire(const std::weak_ptr<CastResponseModel> &reply)
{
    const std::shared_ptr<CastResponseModel> model = reply.lock();
    if (!model)
        return;
    for (qsizetype i = 0; i < discoverDevices_.size(); ++i) {
        // A newer answer may have replaced this one between the timer's signal and the queued
        // call.
        if (discoverDevices_[i].udpModel != model)
            continue; // only the entry's current answer may expire it
        dropLanSide(i);
        return;
    }
}

void QVDiscoverService::dropLanSide(qsizetype index)
{
    QVDiscoverModel &entry = discoverDevices_[index];
    dropReply(entry);
    // With both sides, discoverType goes from 3 to 2; an entry seen on the LAN alone is removed,
    // after which the reference must not be used.
    if (entry.discoverType & kDiscoverTypeUsb)
        entry.discoverType = kDiscoverTypeUsb;
    else
        discoverDevices_.removeAt(index);
}

void QVDiscoverService::searchUsbDevice()
{
    if (!usbDeviceMgr_)
        return;
    // Goes through all devices again on each call; entries are matched by name, so a camera
    // already listed is updated, not doubled.
    for (QVBaseDevice *device : usbDeviceMgr_->devices()) {
        if (QVTk5Device *tk5 = QVHidDeviceFactory::covertTk5Device(device))
            addUsbCamera(tk5);
    }
}

void QVDiscoverService::addUsbCamera(QVTk5Device *device)
{
    // Service and device are held by QPointer because either may be destroyed before the answer
    // arrives. The result code is ignored: a non-empty name is what counts.
    device->getInfo([self = QPointer<QVDiscoverService>(this), device = QPointer<QVTk5Device>(device)](int) {
        if (!self || !device || device->name().isEmpty())
            return;
        const QString name = device->name();
        QVDiscoverModel *entry = self->entryNamed(name);
        if (!entry) {
            self->discoverDevices_.append(QVDiscoverModel(name));
            entry = &self->discoverDevices_.last();
        }
        // Adds the USB bit and keeps the LAN one: a camera already found on the LAN goes from 1 to
        // 3.
        entry->discoverType |= kDiscoverTypeUsb;
        entry->hidDevice = device;
        entry->discoverState = self->checkConnected(name);
    });
}

void QVDiscoverService::usbDeviceMatch(QVHidDevice *) { searchUsbDevice(); }

void QVDiscoverService::usbDeviceRemove(QVHidDevice *device)
{
    QVTk5Device *tk5 = QVHidDeviceFactory::covertTk5Device(device);
    if (!tk5)
        return;
    for (qsizetype i = 0; i < discoverDevices_.size(); ++i) {
        QVDiscoverModel &entry = discoverDevices_[i];
        // By the device itself, or by its name when the entry was found before this device object.
        if (entry.hidDevice != tk5 && (tk5->name().isEmpty() || entry.deviceName() != tk5->name()))
            continue;
        if (entry.discoverType & kDiscoverTypeLan) {
            entry.hidDevice.clear();
            entry.discoverType = kDiscoverTypeLan;
            // Only the USB state is reset; 1 and 3 describe a network connection, which unplugging
            // the cable leaves alone.
            if (entry.discoverState == 2)
                entry.discoverState = 0;
        } else {
            discoverDevices_.removeAt(i);
        }
        return;
    }
}

void QVDiscoverService::connectivityStatusChanged()
{
    // Runs backwards because dropLanSide() may remove the entry at i, which shifts only those
    // already handled.
    for (qsizetype i = discoverDevices_.size() - 1; i >= 0; --i)
        dropLanSide(i);
    // A studio started without a network gets its search socket once there is one.
    if (!client_->isReady())
        client_->bindService();
}

void QVDiscoverService::foundDevices() { emit deviceFoundNotification(); }

} // namespace pravelo::devices
