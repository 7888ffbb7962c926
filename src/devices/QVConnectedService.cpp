#include "devices/QVConnectedService.h"

#include "devices/ConnectedDirector.h"
#include "devices/QVDiscoverModel.h"
#include "devices/QVDiscoverService.h"
#include "devices/QVHidDeviceFactory.h"
#include "devices/QVTk5Device.h"
#include "devices/QVUdpClient.h"
#include "devices/QVUsbDeviceManager.h"
#include "devices/StreamAddress.h"
#include "platform/Log.h"
#include "platform/StdText.h"
#include "storage/DeviceDao.h"

#include <QJsonObject>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace pravelo::devices {

namespace {

using platform::text;

// The service's cameras are shared with snapshot readers on other threads; whichever holder lets
// go last, the entity is deleted on its own thread.
EntityPtr adopt(QVDeviceEntity *entity)
{
    return EntityPtr(entity, [](QVDeviceEntity *gone) { gone->deleteLater(); });
}

bool validType(unsigned type) { return type == QVDeviceEntity::Network || type == QVDeviceEntity::Usb; }

// The fields a remembered camera keeps of the entity.
void fillRecord(storage::DeviceStorageEntity &record, const QVDeviceEntity &entity)
{
    record.connectType = entity.connectType();
    record.deviceName = text(entity.deviceName());
    record.directorTime = entity.directorTime();
    record.directorOpen = entity.directorOpen() ? 1 : 0;
    if (const QVTcpDevice *session = entity.tcpDevice()) {
        // The camera id the session pins the certificate under, so a rebuilt session matches it.
        record.serial = text(session->serial());
        record.ssid = text(session->ssid());
        record.ip = text(session->host());
        record.port = session->port();
    } else if (const QVTk5Device *tk5 = QVHidDeviceFactory::covertTk5Device(entity.hidDevice())) {
        record.serial = text(tk5->serialCode());
        record.ssid = text(tk5->ssid());
    }
}

QString qtext(const std::optional<std::string> &value) { return QString::fromStdString(value.value_or(std::string())); }

} // namespace

QVConnectedService::QVConnectedService(storage::DatabaseManager &database, Options options, QObject *parent)
    : QObject(parent), options_(std::move(options)), udpClient_(options_.udpClient), discover_(options_.discover),
      usbManager_(options_.usbManager)
{
    options_.entityEnvironment.usbManager = nullptr;
    // One ledger for all this service's sessions, so two cameras never get one port.
    if (!options_.entityEnvironment.tcpOptions.ports)
        options_.entityEnvironment.tcpOptions.ports = std::make_shared<StreamPortLedger>();
    // 1. the lists (empty); 2. the time service.
    ntpServer_.bindService(options_.ntpPort);
    // 3. the device table.
    dao_ = std::make_shared<storage::DeviceDao>(database);
    // 5. sessions are observed per camera as each is made; USB devices here.
    if (usbManager_) {
        connect(usbManager_, &QVUsbDeviceManager::usbDeviceMatchNotification, this, &QVConnectedService::usbDeviceMatch);
        connect(usbManager_, &QVUsbDeviceManager::usbDeviceRemoveNotification, this,
                &QVConnectedService::usbDeviceRemove);
    }
    // 6. no camera selected. Nobody can be connected to this object yet: the notice goes out on
    // the next turn.
    if (applySelection(-1))
        QMetaObject::invokeMethod(this, [this] { emit connectedServiceDeviceChangedNotification(); },
                                  Qt::QueuedConnection);
    // 7. the cameras' online notices, and discovery's question which cameras are connected.
    if (udpClient_)
        udpClient_->chargeDeviceOnlineStateNotice([this](const QJsonObject &message) { onlineNotice(message); });
    if (discover_) {
        // Discovery asks on the main thread, where the connecting list lives.
        discover_->setConnectedLookup([this] {
            QList<QVConnectedCamera> cameras;
            for (const EntityPtr &entity : snapshot()->connectedDevices) {
                QVConnectedCamera camera{entity->deviceName(), static_cast<int>(entity->connectType())};
                // A listed network camera is connected only while its session is: the search
                // list must agree with the camera list's card, which says "offline" otherwise.
                if (const QVTcpDevice *session = entity->tcpDevice(); session && !entity->sessionConnected()) {
                    camera.connecting = session->isConnectingOrOpen();
                    camera.offline = !camera.connecting;
                }
                cameras.append(camera);
            }
            for (const EntityPtr &entity : connectingDevices_)
                cameras.append({entity->deviceName(), static_cast<int>(entity->connectType()), true});
            return cameras;
        });
    }
    // 4. the rebuild runs once the creation is over, after the selection notice.
    QMetaObject::invokeMethod(this, &QVConnectedService::getSavedDevices, Qt::QueuedConnection);
}

QVConnectedService::~QVConnectedService()
{
    if (udpClient_)
        udpClient_->chargeDeviceOnlineStateNotice({});
    if (discover_)
        discover_->setConnectedLookup({});
    for (const auto *list : {&connectedDevices_, &connectingDevices_}) {
        for (const EntityPtr &entity : *list) {
            QObject::disconnect(entity.get(), nullptr, this, nullptr);
            if (entity->tcpDevice())
                QObject::disconnect(entity->tcpDevice(), nullptr, this, nullptr);
        }
    }
}

bool QVConnectedService::postedElsewhere(std::function<void()> work)
{
    if (QThread::currentThread() == thread())
        return false;
    QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
    return true;
}

QVDeviceEntityModel QVConnectedService::entityModel(const QVDiscoverModel &entry)
{
    QVDeviceEntityModel model;
    model.deviceName = entry.deviceName();
    if (const auto &reply = entry.udpModel) {
        model.reply = QJsonObject{{QStringLiteral("ip"), reply->ip},
                                  {QStringLiteral("wiredIP"), reply->wiredIP},
                                  {QStringLiteral("port"), reply->port},
                                  {QStringLiteral("ssid"), reply->ssid},
                                  {QStringLiteral("fromID"), reply->fromID}};
    }
    model.hidDevice = entry.hidDevice.data();
    return model;
}

// --- snapshot ------------------------------------------------------------------------------------

void QVConnectedService::publish()
{
    auto next = std::make_shared<QVConnectedSnapshot>();
    next->connectedDevices = connectedDevices_;
    next->currentDevice = currentDevice_;
    next->selectedIndex = selectedIndex_;
    next->connectType = connectType_;
    {
        std::lock_guard lock(snapshotMutex_);
        snapshot_ = std::move(next);
    }
    // Discovery's entries follow before anyone hears of the change.
    if (discover_)
        discover_->refreshConnectStates();
}

std::shared_ptr<const QVConnectedSnapshot> QVConnectedService::snapshot() const
{
    std::lock_guard lock(snapshotMutex_);
    return snapshot_ ? snapshot_ : std::make_shared<const QVConnectedSnapshot>();
}

EntityPtr QVConnectedService::findListed(const std::function<bool(const EntityPtr &)> &match) const
{
    const auto it = std::find_if(connectedDevices_.begin(), connectedDevices_.end(), match);
    return it == connectedDevices_.end() ? nullptr : *it;
}

// --- cameras -------------------------------------------------------------------------------------

EntityPtr QVConnectedService::makeEntity(const QVDeviceEntityModel &model, unsigned type)
{
    EntityPtr entity = adopt(new QVDeviceEntity(model, type, options_.entityEnvironment));
    observe(entity);
    return entity;
}

void QVConnectedService::observe(const EntityPtr &entity)
{
    // The entity's own notices reach observers through the service, once each.
    connect(entity.get(), &QVDeviceEntity::connectedServiceDeviceConnnectedNotification, this,
            &QVConnectedService::connectedServiceDeviceConnnectedNotification);
    // A camera that failed to connect the first time is told of once, as a failed connect
    // (onSessionFailed): only a listed camera's failure is a failed reconnection.
    connect(entity.get(), &QVDeviceEntity::connectedServiceDeviceReconnectedFailureNotification, this,
            [this](QVDeviceEntity *camera) {
                if (findListed([camera](const EntityPtr &e) { return e.get() == camera; }))
                    emit connectedServiceDeviceReconnectedFailureNotification(camera);
            });
    if (QVTcpDevice *session = entity->tcpDevice()) {
        connect(session, &QVTcpDevice::tcpDeviceConnected, this, &QVConnectedService::onSessionReady);
        connect(session, &QVTcpDevice::tcpDeviceDisconnected, this, &QVConnectedService::onSessionEnded);
        connect(session, &QVTcpDevice::tcpDeviceBackConnectedFailure, this, &QVConnectedService::onSessionFailed);
        connect(session, &QVTcpDevice::tcpDeviceConnectBeforeCheck, this, [this](QVTcpDevice *asking) {
            // A listed camera reconnects on its own: nobody is there to type its password, so
            // the reconnection fails with that cause. A camera being connected asks the user.
            if (findListed([asking](const EntityPtr &e) { return e->tcpDevice() == asking; })) {
                asking->refusePassword();
                return;
            }
            emit tcpDeviceConnectBeforeCheck(asking);
        });
    }
}

void QVConnectedService::retire(const EntityPtr &entity)
{
    QObject::disconnect(entity.get(), nullptr, this, nullptr);
    if (entity->tcpDevice())
        QObject::disconnect(entity->tcpDevice(), nullptr, this, nullptr);
    entity->streamStop();
    entity->disconnect();
    entity->dropSession();
    entity->setHidDevice(nullptr);
}

void QVConnectedService::connectDevice(const QVDiscoverModel &entry, unsigned type)
{
    if (postedElsewhere([this, entry, type] { connectDevice(entry, type); }))
        return;
    // The camera is being connected: its entry must not expire from the search list meanwhile.
    if (entry.udpModel)
        entry.udpModel->stopTimer();
    if (!validType(type)) {
        PV_LOG_ERROR("QVConnectedService: connection type {} is neither network (1) nor USB (2); {} is not connected",
                     type, text(entry.deviceName()));
        return;
    }
    if (type != connectType_ && connectType_ != 0)
        return; // cameras of the other type are listed
    const QString name = entry.deviceName();
    const auto sameName = [&name](const EntityPtr &e) { return e->deviceName() == name; };
    if (const EntityPtr listed = findListed(sameName); listed && type == QVDeviceEntity::Network &&
                                                        listed->tcpDevice() && !listed->sessionConnected() &&
                                                        !listed->tcpDevice()->isConnectingOrOpen()) {
        // A listed camera that went offline is connected again in its place, as its card's
        // "connect" does.
        PV_LOG_INFO("QVConnectedService: reconnecting the listed camera {}", text(name));
        listed->reconnect();
        return;
    }
    if (findListed(sameName) || std::any_of(connectingDevices_.begin(), connectingDevices_.end(), sameName)) {
        PV_LOG_WARN("QVConnectedService: {} is connected or connecting already", text(name));
        return;
    }
    EntityPtr entity = makeEntity(entityModel(entry), type);
    if (type == QVDeviceEntity::Network) {
        // Adding a camera that is not listed trusts it afresh, as removing and adding a listed one
        // does: a certificate pinned by an earlier try that never listed it (one reset since)
        // would refuse it with no list row to remove. The session's handshake runs on this
        // thread's event loop, after this.
        if (QVTcpDevice *session = entity->tcpDevice())
            session->forgetCertificate();
        connectingDevices_.push_back(entity);
        if (discover_)
            discover_->refreshConnectStates();
        return;
    }
    setConnectType(QVDeviceEntity::Usb);
    connectedDevice(entity);
    savedDevice(*entity);
    emit connectedServiceDeviceConnnectedNotification(entity.get());
}

void QVConnectedService::onSessionReady(QVTcpDevice *session)
{
    if (connectType_ == QVDeviceEntity::Usb)
        return; // USB cameras are listed: this camera stays connecting
    const auto it = std::find_if(connectingDevices_.begin(), connectingDevices_.end(),
                                 [session](const EntityPtr &e) { return e->tcpDevice() == session; });
    if (it == connectingDevices_.end())
        return; // a listed camera reconnecting: it only streams again
    const EntityPtr entity = *it;
    connectingDevices_.erase(it);
    setConnectType(QVDeviceEntity::Network);
    connectedDevice(entity);
    savedDevice(*entity);
}

void QVConnectedService::onSessionEnded(QVTcpDevice *session)
{
    const auto ofSession = [session](const EntityPtr &e) { return e->tcpDevice() == session; };
    EntityPtr entity = findListed(ofSession);
    if (!entity) {
        const auto it = std::find_if(connectingDevices_.begin(), connectingDevices_.end(), ofSession);
        if (it != connectingDevices_.end())
            entity = *it;
    }
    if (entity)
        emit connectedServiceDeviceDisconnnectedNotification(entity.get());
}

void QVConnectedService::onSessionFailed(QVTcpDevice *session, const QVTcpError &error)
{
    const auto it = std::find_if(connectingDevices_.begin(), connectingDevices_.end(),
                                 [session](const EntityPtr &e) { return e->tcpDevice() == session; });
    if (it == connectingDevices_.end())
        return; // a listed camera: its reconnect failure is reported by the entity
    const EntityPtr entity = *it;
    connectingDevices_.erase(it);
    PV_LOG_WARN("QVConnectedService: {} could not be connected: {}", text(entity->deviceName()),
                error.logText().toStdString());
    const QString name = entity->deviceName();
    // The session is still inside its own report: it goes once that has returned.
    QTimer::singleShot(0, this, [this, entity] { retire(entity); });
    if (discover_)
        discover_->refreshConnectStates();
    emit connectedServiceDeviceConnectFailedNotification(name, error);
}

void QVConnectedService::connectedDevice(const EntityPtr &entity)
{
    connectedDevices_.push_back(entity);
    publish();
    emit connectedServiceDeviceAddNotification(entity.get());
    if (selectedIndex_ == -1)
        setSelectedIndex(0);
}

void QVConnectedService::deleteDevice(const EntityPtr &entity)
{
    if (postedElsewhere([this, entity] { deleteDevice(entity); }))
        return;
    const auto it = std::find(connectedDevices_.begin(), connectedDevices_.end(), entity);
    if (!entity || it == connectedDevices_.end())
        return;
    const EntityPtr gone = entity; // the caller's reference may be the list's
    removeDevice(*gone);
    // A camera the user removed is trusted afresh when connected again (one that was reset or
    // replaced shows a new certificate).
    if (QVTcpDevice *session = gone->tcpDevice())
        session->forgetCertificate();
    retire(gone);
    gone->baseInfo().setRecordState(0);
    gone->baseInfo().setDeviceLiving(false);
    connectedDevices_.erase(it);

    // The selection follows the current camera: its successor when it went, else its new index.
    int index = -1;
    if (!connectedDevices_.empty()) {
        const auto current = std::find(connectedDevices_.begin(), connectedDevices_.end(), currentDevice_);
        index = current == connectedDevices_.end() ? 0 : static_cast<int>(current - connectedDevices_.begin());
    }
    const bool selectionChanged = applySelection(index);
    if (connectedDevices_.empty())
        setConnectType(0);
    publish();
    // The camera's live flag was cleared while it was still listed: count again without it.
    haveDeviceLiving();
    PV_LOG_INFO("QVConnectedService: {} is forgotten", text(gone->deviceName()));
    emit connectedServiceDeviceRemoveNotification(gone.get());
    if (selectionChanged)
        emit connectedServiceDeviceChangedNotification();
}

void QVConnectedService::deleteDeviceAtIndex(int index)
{
    if (postedElsewhere([this, index] { deleteDeviceAtIndex(index); }))
        return;
    if (index >= 0 && index < static_cast<int>(connectedDevices_.size()))
        deleteDevice(connectedDevices_[static_cast<size_t>(index)]);
}

void QVConnectedService::setSelectedIndex(int index)
{
    if (postedElsewhere([this, index] { setSelectedIndex(index); }))
        return;
    if (applySelection(index))
        emit connectedServiceDeviceChangedNotification();
}

void QVConnectedService::selectDevice(const EntityPtr &entity)
{
    if (postedElsewhere([this, entity] { selectDevice(entity); }))
        return;
    const auto it = std::find(connectedDevices_.begin(), connectedDevices_.end(), entity);
    if (entity && it != connectedDevices_.end())
        setSelectedIndex(static_cast<int>(it - connectedDevices_.begin()));
}

bool QVConnectedService::applySelection(int index)
{
    const bool inRange = index >= 0 && index < static_cast<int>(connectedDevices_.size());
    // An index outside the list selects nothing, and is kept as -1 so it never names a camera.
    const EntityPtr next = inRange ? connectedDevices_[static_cast<size_t>(index)] : nullptr;
    const int stored = inRange ? index : -1;
    if (currentDevice_ && currentDevice_ != next)
        currentDevice_->setChosen(false);
    if (next)
        next->setChosen(true);
    const bool changed = stored != selectedIndex_ || next != currentDevice_;
    currentDevice_ = next;
    selectedIndex_ = stored;
    publish();
    return changed;
}

void QVConnectedService::setConnectType(unsigned type)
{
    if (type == connectType_)
        return;
    connectType_ = type;
    publish();
    emit connectTypeChanged(type);
}

void QVConnectedService::clearConnectingDevices()
{
    if (postedElsewhere([this] { clearConnectingDevices(); }))
        return;
    const std::vector<EntityPtr> abandoned = std::move(connectingDevices_);
    connectingDevices_.clear();
    for (const EntityPtr &entity : abandoned)
        retire(entity);
    if (discover_)
        discover_->refreshConnectStates();
}

void QVConnectedService::nextDeviceChosen(int mode)
{
    const auto snap = snapshot();
    std::vector<DirectorRow> rows;
    rows.reserve(snap->connectedDevices.size());
    for (const EntityPtr &entity : snap->connectedDevices)
        rows.push_back({entity->directorOpen(), entity->sessionConnected(), entity->screenOff()});
    if (const auto index = nextDirectorIndex(rows, snap->selectedIndex, mode))
        selectDevice(snap->connectedDevices[static_cast<size_t>(*index)]);
}

bool QVConnectedService::haveDeviceRecording() const
{
    const auto snap = snapshot();
    return std::any_of(snap->connectedDevices.begin(), snap->connectedDevices.end(),
                       [](const EntityPtr &e) { return e->baseInfo().recordState() == 1; });
}

bool QVConnectedService::haveDeviceLiving()
{
    const auto snap = snapshot();
    const bool living = std::any_of(snap->connectedDevices.begin(), snap->connectedDevices.end(),
                                    [](const EntityPtr &e) { return e->baseInfo().deviceLiving(); });
    if (haveDeviceLiving_.exchange(living) != living)
        emit haveDeviceLivingChanged(living);
    return living;
}

// --- USB -----------------------------------------------------------------------------------------

void QVConnectedService::usbDeviceMatch(QVHidDevice *device)
{
    if (!device || connectType_ == QVDeviceEntity::Network || offerHidDevice(device))
        return;
    // A Tk5 camera's own name comes with its first info answer (discovery asks for it): try again
    // once it is known.
    QVTk5Device *tk5 = QVHidDeviceFactory::covertTk5Device(device);
    if (!tk5 || !tk5->name().isEmpty())
        return;
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = connect(tk5, &QVTk5Device::changed, this, [this, tk5, once] {
        if (tk5->name().isEmpty())
            return;
        QObject::disconnect(*once);
        if (connectType_ != QVDeviceEntity::Network)
            offerHidDevice(tk5);
    });
}

bool QVConnectedService::offerHidDevice(QVHidDevice *device)
{
    if (findListed([device](const EntityPtr &e) { return e->hidDevice() == device; }))
        return true;
    const EntityPtr entity = findListed([device](const EntityPtr &e) {
        return e->connectType() == QVDeviceEntity::Usb && !e->hidDevice() &&
               QVDeviceEntity::namesUsbCamera(device, e->deviceName());
    });
    if (!entity)
        return false;
    PV_LOG_INFO("QVConnectedService: {} is plugged in", text(entity->deviceName()));
    // The entity takes the device, starts its capture and posts its connected notice.
    entity->usbDeviceMatch(device);
    return true;
}

void QVConnectedService::usbDeviceRemove(QVHidDevice *device)
{
    if (!device)
        return;
    EntityPtr entity = findListed([device](const EntityPtr &e) { return e->hidDevice() == device; });
    if (!entity) {
        entity = findListed([device](const EntityPtr &e) {
            return e->hidDevice() && QVDeviceEntity::namesUsbCamera(device, e->deviceName());
        });
    }
    if (!entity)
        return;
    entity->setHidDevice(nullptr);
    deleteDevice(entity);
}

void QVConnectedService::onlineNotice(const QJsonObject &message)
{
    const QString name =
        message.value(QLatin1String("head")).toObject().value(QLatin1String("deviceName")).toString();
    if (name.isEmpty())
        return;
    for (const EntityPtr &entity : connectedDevices_) {
        if (entity->deviceName() == name)
            entity->setConnecting(true);
    }
}

// --- the device table ----------------------------------------------------------------------------

void QVConnectedService::savedDevice(const QVDeviceEntity &entity)
{
    storage::DeviceStorageEntity record;
    fillRecord(record, entity);
    dao_->insertWithDevice(record);
}

void QVConnectedService::removeDevice(const QVDeviceEntity &entity)
{
    storage::DeviceStorageEntity record;
    record.deviceName = text(entity.deviceName());
    dao_->deleteWithDevice(record);
}

void QVConnectedService::updateDevice(const QVDeviceEntity &entity)
{
    const std::string name = text(entity.deviceName());
    for (storage::DeviceStorageEntity &record : dao_->queryAll()) {
        if (record.deviceName == name) {
            fillRecord(record, entity);
            dao_->updateWithDevice(record);
            return;
        }
    }
}

void QVConnectedService::getSavedDevices()
{
    const std::vector<storage::DeviceStorageEntity> rows = dao_->queryAll();
    if (rows.empty())
        return;
    const auto type = static_cast<unsigned>(rows.front().connectType);
    if (!validType(type) || (connectType_ != 0 && connectType_ != type)) {
        PV_LOG_ERROR("QVConnectedService: the remembered cameras are of connection type {}; none is rebuilt", type);
        return;
    }
    setConnectType(type);
    for (const storage::DeviceStorageEntity &row : rows) {
        const QString name = qtext(row.deviceName);
        // One connection type at a time, one camera per name.
        if (static_cast<unsigned>(row.connectType) != type || name.isEmpty() ||
            findListed([&name](const EntityPtr &e) { return e->deviceName() == name; })) {
            PV_LOG_WARN("QVConnectedService: the remembered camera {} (type {}) is left out", text(name),
                        row.connectType);
            continue;
        }
        QVDeviceEntityModel model;
        model.deviceName = name;
        if (type == QVDeviceEntity::Network) {
            model.reply = QJsonObject{{QStringLiteral("ssid"), qtext(row.ssid)},
                                      {QStringLiteral("ip"), qtext(row.ip)},
                                      {QStringLiteral("port"), static_cast<qint64>(row.port)},
                                      {QStringLiteral("deviceName"), name},
                                      {QStringLiteral("fromID"), qtext(row.serial)}};
        }
        PV_LOG_INFO("QVConnectedService: reconnecting the remembered camera {}", text(name));
        EntityPtr entity = makeEntity(model, type);
        entity->setDirectorTime(row.directorTime);
        entity->setDirectorOpen(row.directorOpen != 0);
        connectedDevice(entity);
    }
    // USB cameras plugged in before the studio started get their devices now.
    if (type == QVDeviceEntity::Usb && usbManager_) {
        for (QVBaseDevice *device : usbManager_->devices()) {
            if (auto *hid = qobject_cast<QVHidDevice *>(device))
                usbDeviceMatch(hid);
        }
    }
}

} // namespace pravelo::devices
