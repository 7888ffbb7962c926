#pragma once
// The cameras the studio works with: one list, in order of connection (a camera's index in it is
// its position everywhere in the interface), of one connection type at a time, with a current
// camera (the main picture source). It turns a discovery entry into a QVDeviceEntity when the
// user connects a camera; a network camera waits in `connectingDevices` until its control session
// is ready, a USB camera is listed at once. Every listed camera is remembered in "device_table"
// and comes back, reconnecting, at the next start. A camera leaves the list when the user forgets
// it or when it is unplugged (USB). The service also owns the cameras' time service.
//
// Creation, in order: the lists; the time service, bound; the DAO; the rebuild of the remembered
// cameras, queued; the session and USB-removal observers; the selection of -1, whose change
// notice is posted to the next turn of the event loop (so observers connected right after the
// constructor hear it); the online-notice callback of the search client; discovery's look-up of
// the connected cameras.
//
// Threads: the service lives on the main thread, and every change of the lists, the selection and
// the connection type happens there (calls from other threads are posted to it). After each
// change an immutable snapshot is published; `snapshot()` and the readers built on it may be
// called from any thread and never see the live lists. Notices are signals of the main thread.

#include "devices/QVDeviceEntity.h"
#include "devices/QVNtpServer.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace pravelo::storage {
class DatabaseManager;
class DeviceDao;
}

namespace pravelo::devices {

class QVDiscoverModel;
class QVDiscoverService;
class QVHidDevice;
class QVUdpClient;
class QVUsbDeviceManager;

using EntityPtr = std::shared_ptr<QVDeviceEntity>;

// The list as one consistent picture: the current camera is the one at `selectedIndex`.
struct QVConnectedSnapshot {
    std::vector<EntityPtr> connectedDevices;
    EntityPtr currentDevice;
    int selectedIndex = -1;
    unsigned connectType = 0; // 0 none yet, 1 network, 2 USB
};

struct QVConnectedServiceOptions {
    quint16 ntpPort = QVNtpServer::kPort;
    QVUdpClient *udpClient = nullptr;        // the online notices; none when null
    QVDiscoverService *discover = nullptr;   // gets the connected-camera look-up; none when null
    QVUsbDeviceManager *usbManager = nullptr; // plug-in and removal notices; none when null
    // How the cameras are made (session options, settings, receivers, capture inputs). Its
    // usbManager is ignored: the service hands a plugged-in device to its camera itself.
    QVDeviceEntity::Environment entityEnvironment;
};

class QVConnectedService : public QObject {
    Q_OBJECT
public:
    using Options = QVConnectedServiceOptions;

    static constexpr const char *kQVConnectedServiceDeviceChangedNotification =
        "kQVConnectedServiceDeviceChangedNotification";
    static constexpr const char *kQVConnectedServiceDeviceAddNotification = "kQVConnectedServiceDeviceAddNotification";
    static constexpr const char *kQVConnectedServiceDeviceConnnectedNotification =
        "kQVConnectedServiceDeviceConnnectedNotification";
    static constexpr const char *kQVConnectedServiceDeviceDisconnnectedNotification =
        "kQVConnectedServiceDeviceDisconnnectedNotification";
    static constexpr const char *kQVConnectedServiceDeviceRemoveNotification =
        "kQVConnectedServiceDeviceRemoveNotification";
    static constexpr const char *kQVConnectedServiceDeviceReconnectedFailureNotification =
        "kQVConnectedServiceDeviceReconnectedFailureNotification";
    static constexpr const char *kQVConnectedServiceResolutionChangedNotification =
        "kQVConnectedServiceResolutionChangedNotification";

    // The remembered cameras are kept in `database`, which outlives the service.
    QVConnectedService(storage::DatabaseManager &database, Options options, QObject *parent = nullptr);
    ~QVConnectedService() override;

    // What an entity is made from: the entry's name, its search reply's address fields and id,
    // and its USB device.
    static QVDeviceEntityModel entityModel(const QVDiscoverModel &entry);

    // --- changes (main thread; posted there from any other)
    // Connects the camera of a discovery entry: type 1 network, 2 USB. Nothing happens when the
    // type differs from the listed cameras' or the camera is listed or connecting already.
    void connectDevice(const QVDiscoverModel &entry, unsigned type);
    void deleteDevice(const EntityPtr &entity);
    void deleteDeviceAtIndex(int index);
    void setSelectedIndex(int index);
    void selectDevice(const EntityPtr &entity);
    // Abandons every camera still connecting.
    void clearConnectingDevices();
    // The director: moves the selection to the next eligible camera (mode 1: each camera's own
    // director switch counts). Any thread: decided on a snapshot, applied on the main thread to
    // the camera chosen (nothing when it has left the list meanwhile).
    void nextDeviceChosen(int mode);

    // --- the device table
    void savedDevice(const QVDeviceEntity &entity);
    void removeDevice(const QVDeviceEntity &entity);
    void updateDevice(const QVDeviceEntity &entity);
    void getSavedDevices();

    // --- reading (any thread)
    std::shared_ptr<const QVConnectedSnapshot> snapshot() const;
    std::vector<EntityPtr> connectedDevices() const { return snapshot()->connectedDevices; }
    EntityPtr currentDevice() const { return snapshot()->currentDevice; }
    int selectedIndex() const { return snapshot()->selectedIndex; }
    unsigned connectType() const { return snapshot()->connectType; }
    // Main thread: the network cameras whose session is not ready yet.
    std::vector<EntityPtr> connectingDevices() const { return connectingDevices_; }

    // Whether some listed camera records (recordState 1) or streams live; main thread, where the
    // cameras' info models live. haveDeviceLiving also keeps its answer (lastDeviceLiving, any
    // thread) and signals haveDeviceLivingChanged when the answer changes.
    bool haveDeviceRecording() const;
    bool haveDeviceLiving();

    // Tells the observers that the pulled streams' resolution changed (the settings call it after
    // changing it); they run on the calling thread.
    void postResolutionChanged() { emit connectedServiceResolutionChangedNotification(); }
    // kQVConnectedServiceDeviceBeginReconnectNotification: the camera (null when gone) is about
    // to come back after a restart the studio asked for.
    void postBeginReconnect(QVDeviceEntity *device) { emit connectedServiceDeviceBeginReconnectNotification(device); }
    bool lastDeviceLiving() const { return haveDeviceLiving_.load(); }

    QVNtpServer &ntpServer() { return ntpServer_; }

signals:
    // Whether some listed camera streams live changed (main thread).
    void haveDeviceLivingChanged(bool living);
    // kQVConnectedServiceDeviceChangedNotification: the current camera or its index changed.
    void connectedServiceDeviceChangedNotification();
    void connectedServiceDeviceAddNotification(pravelo::devices::QVDeviceEntity *device);
    // A camera's stream is being set up, or a USB camera was connected or plugged in.
    void connectedServiceDeviceConnnectedNotification(pravelo::devices::QVDeviceEntity *device);
    // The control session of a camera of the service ended (once per end).
    void connectedServiceDeviceDisconnnectedNotification(pravelo::devices::QVDeviceEntity *device);
    void connectedServiceDeviceRemoveNotification(pravelo::devices::QVDeviceEntity *device);
    void connectedServiceDeviceReconnectedFailureNotification(pravelo::devices::QVDeviceEntity *device);
    // A camera being connected (not yet listed) could not be: it is dropped, so its search row
    // offers to connect again, and `error` says why.
    void connectedServiceDeviceConnectFailedNotification(const QString &deviceName,
                                                         const pravelo::devices::QVTcpError &error);
    void connectedServiceDeviceBeginReconnectNotification(pravelo::devices::QVDeviceEntity *device);
    void connectTypeChanged(unsigned connectType);
    // kQVTcpDeviceConnectBeforeCheckNotification of any camera the service connects: the camera
    // needs an access password and no stored one was accepted.
    void tcpDeviceConnectBeforeCheck(pravelo::devices::QVTcpDevice *device);
    // kQVConnectedServiceResolutionChangedNotification: the pulled streams' resolution (and with it
    // the global manager's video size) was changed by the settings; emitted by postResolutionChanged.
    void connectedServiceResolutionChangedNotification();

private:
    EntityPtr makeEntity(const QVDeviceEntityModel &model, unsigned type);
    void observe(const EntityPtr &entity);
    void onSessionReady(QVTcpDevice *session);
    void onSessionEnded(QVTcpDevice *session);
    void onSessionFailed(QVTcpDevice *session, const QVTcpError &error);
    void connectedDevice(const EntityPtr &entity);
    // Closes the camera's session, stream and USB device; it goes with its last holder.
    void retire(const EntityPtr &entity);
    void usbDeviceMatch(QVHidDevice *device);
    void usbDeviceRemove(QVHidDevice *device);
    // Gives the device to the first listed USB camera of its name that has none; false when no
    // camera takes it (yet).
    bool offerHidDevice(QVHidDevice *device);
    void onlineNotice(const QJsonObject &message);
    void setConnectType(unsigned type);
    // Selects the camera at `index` (none, and -1, when out of range) and publishes; true when
    // the current camera or the index changed, which the change notice follows.
    bool applySelection(int index);
    void publish();
    EntityPtr findListed(const std::function<bool(const EntityPtr &)> &match) const;
    // Off the main thread: posts `work` there and returns true.
    bool postedElsewhere(std::function<void()> work);

    Options options_;
    // Main thread only, below; readers elsewhere take the snapshot.
    std::vector<EntityPtr> connectedDevices_;
    std::vector<EntityPtr> connectingDevices_;
    EntityPtr currentDevice_;
    int selectedIndex_ = 0; // starts at 0, so the creation's -1 is a change
    unsigned connectType_ = 0;
    QVNtpServer ntpServer_;
    std::shared_ptr<storage::DeviceDao> dao_;
    QPointer<QVUdpClient> udpClient_;
    QPointer<QVDiscoverService> discover_;
    QPointer<QVUsbDeviceManager> usbManager_;

    std::atomic<bool> haveDeviceLiving_{false};
    mutable std::mutex snapshotMutex_;
    std::shared_ptr<const QVConnectedSnapshot> snapshot_; // guarded by snapshotMutex_
};

} // namespace pravelo::devices
