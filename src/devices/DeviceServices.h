#pragma once
// The studio's device services, owned in one place and each made on first use on the main thread
// (so a program that never reaches the cameras binds none of their ports): the connected cameras
// over discovery, the search client and USB. The cameras are made once the database's key is
// known (their remembered list is read at once): on first use with the studio's own parts, or
// earlier with the parts a start-up or a test gives.
//
// Threads: made, used and destroyed on the main thread.

#include <memory>

namespace pravelo::storage {
class DatabaseManager;
}

namespace pravelo::devices {

class NetworkMonitor;
class QVConnectedService;
struct QVConnectedServiceOptions;
class QVDeviceInfoHooks;
class QVDiscoverService;
class QVUdpClient;
class QVUsbDeviceManager;
class StudioSettings;

class DeviceServices {
public:
    // The cameras read `settings`, which outlive the services, and their info models ask
    // `infoHooks` (none when null).
    // The remembered cameras are kept in `database`; both outlive the services.
    DeviceServices(StudioSettings &settings, storage::DatabaseManager &database,
                   std::shared_ptr<QVDeviceInfoHooks> infoHooks);
    ~DeviceServices();
    DeviceServices(const DeviceServices &) = delete;
    DeviceServices &operator=(const DeviceServices &) = delete;

    // Whether the computer has a usable network path.
    NetworkMonitor &networkMonitor();
    // The attached USB cameras; making it starts the matching.
    QVUsbDeviceManager &usbManager();
    // The camera search client on UDP 2022, bound.
    QVUdpClient &searchClient();
    // The one list of found cameras (LAN and USB), on the search client, USB and the network.
    QVDiscoverService &discover();

    // The parts the studio's cameras are made of: discovery, the search client on UDP 2022, USB
    // and the time service on UDP 2021.
    QVConnectedServiceOptions cameraOptions();
    // Makes the connected cameras with `options` (their cameras read the studio's settings and ask
    // the studio's hooks unless the options name others) unless they are made already; returns them.
    QVConnectedService &makeCameras(QVConnectedServiceOptions options);
    // The connected cameras, made with cameraOptions() on first use.
    QVConnectedService &cameras();
    // The connected cameras when made, else null.
    QVConnectedService *existingCameras() const { return cameras_.get(); }

private:
    StudioSettings &settings_;
    storage::DatabaseManager &database_;
    std::shared_ptr<QVDeviceInfoHooks> infoHooks_;
    std::unique_ptr<NetworkMonitor> networkMonitor_;
    std::unique_ptr<QVUsbDeviceManager> usbManager_;
    std::unique_ptr<QVUdpClient> searchClient_;
    std::unique_ptr<QVDiscoverService> discover_;
    std::unique_ptr<QVConnectedService> cameras_;
};

} // namespace pravelo::devices
