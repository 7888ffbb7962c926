#pragma once
// The one list of cameras the studio can connect: network cameras that answer the LAN search
// (QVUdpClient) and Tk5 cameras plugged in by USB (QVUsbDeviceManager), one entry per camera name,
// in the order they were first found. An entry goes when its camera stops answering for one expiry
// (or keeps only its USB side), when it is unplugged (or keeps only its LAN side), and on a network
// change (LAN-only entries go, the others keep their USB side). While a search runs the screens
// are told every 3 s to redraw ("QVDiscoverServiceDeviceFoundNotification").
//
// Everything happens on the main thread; `discoverDevices()` hands out a copy.

#include "devices/CastResponseModel.h"
#include "devices/QVDiscoverModel.h"
#include "devices/QVUdpClient.h"

#include <QList>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

namespace pravelo::devices {

class NetworkMonitor;
class QVHidDevice;
class QVUsbDeviceManager;

struct QVDiscoverServiceOptions {
    std::chrono::milliseconds foundInterval{3000};
    std::chrono::milliseconds expiry = CastResponseModel::kExpiry;
};

// A connected camera as the connected-device service reports it: 1 network, 2 USB; `connecting`
// while a network camera's session is not ready yet; `offline` for a listed network camera with no
// session and none being made (the user may connect it again).
struct QVConnectedCamera {
    QString deviceName;
    int connectType = 0;
    bool connecting = false;
    bool offline = false;
};

class QVDiscoverService : public QObject, public QVUdpClientDelegate, public CastResponseModelDelegate {
    Q_OBJECT

public:
    static constexpr const char *kQVDiscoverServiceDeviceFoundNotification = "QVDiscoverServiceDeviceFoundNotification";
    using Options = QVDiscoverServiceOptions;
    // A copy of the connected cameras, in order.
    using ConnectedLookup = std::function<QList<QVConnectedCamera>()>;

    // Becomes the client's delegate; listens to the manager and the monitor when given (starting
    // the monitor).
    QVDiscoverService(QVUdpClient *client, QVUsbDeviceManager *usbDeviceMgr, NetworkMonitor *monitor,
                      Options options = {}, QObject *parent = nullptr);
    ~QVDiscoverService() override;

    void startSearch();
    void stopSearch();
    bool isRunning() const { return isRunning_; }
    void clear();
    void searchUsbDevice();
    // 3 when the camera is connected over the network, 2 over USB, 1 while its network connection
    // is being made, 0 otherwise (also for a listed network camera that is offline).
    unsigned checkConnected(const QString &name) const;
    void setConnectedLookup(ConnectedLookup lookup) { connectedLookup_ = std::move(lookup); }
    // Every entry's `discoverState` again from the lookup: the connected-device service calls it
    // after each change of its lists, so the copies the screens take next show the change.
    void refreshConnectStates();
    QList<QVDiscoverModel> discoverDevices() const { return discoverDevices_; }

    // Handlers.
    void udpClientDidReceiveDictionary(QVUdpClient *client, const QJsonObject *object, const QString &address) override;
    void castResponseModelDisappear(CastResponseModel *model) override;
    void usbDeviceMatch(QVHidDevice *device);
    void usbDeviceRemove(QVHidDevice *device);
    void connectivityStatusChanged();
    void foundDevices();

signals:
    // "QVDiscoverServiceDeviceFoundNotification"
    void deviceFoundNotification();

private:
    QVDiscoverModel *entryNamed(const QString &name);
    void expire(const std::weak_ptr<CastResponseModel> &reply);
    void addUsbCamera(QVTk5Device *device);
    static void dropReply(QVDiscoverModel &entry);
    // The entry loses its LAN side: it stays as USB-only, or goes.
    void dropLanSide(qsizetype index);

    Options options_;
    QVUdpClient *client_;
    QVUsbDeviceManager *usbDeviceMgr_;
    QList<QVDiscoverModel> discoverDevices_;
    bool isRunning_ = false;
    QTimer timer_;
    ConnectedLookup connectedLookup_;
};

} // namespace pravelo::devices
