/*
 * Builds the device services lazily, each getter making its object once and returning the same one
 * afterwards. Asking for the cameras pulls in discovery, which in turn makes the search client,
 * USB manager and network monitor. The later services hold pointers to the earlier ones, so the
 * order of destruction matters.
 */
#include "devices/DeviceServices.h"

#include "devices/InstallationId.h"
#include "devices/NetworkMonitor.h"
#include "devices/QVConnectedService.h"
#include "devices/QVDiscoverService.h"
#include "devices/QVUdpClient.h"
#include "devices/QVUsbDeviceManager.h"
#include "devices/StudioSettings.h"

namespace pravelo::devices {

DeviceServices::DeviceServices(StudioSettings &settings, storage::DatabaseManager &database,
                               std::shared_ptr<QVDeviceInfoHooks> infoHooks)
    : settings_(settings), database_(database), infoHooks_(std::move(infoHooks))
{
}

DeviceServices::~DeviceServices()
{
    // The cameras go first, and are no longer handed out while they go (the hooks ask for them).
    cameras_.reset();
}

NetworkMonitor &DeviceServices::networkMonitor()
{
    if (!networkMonitor_)
        networkMonitor_ = std::make_unique<NetworkMonitor>();
    return *networkMonitor_;
}

QVUsbDeviceManager &DeviceServices::usbManager()
{
    if (!usbManager_)
        usbManager_ = std::make_unique<QVUsbDeviceManager>();
    return *usbManager_;
}

QVUdpClient &DeviceServices::searchClient()
{
    if (!searchClient_) {
        QVUdpClient::Options options;
        // The id must be in the options before the client is constructed from them.
        options.installationId = getUuid(settings_.store());
        searchClient_ = std::make_unique<QVUdpClient>(options);
        searchClient_->bindService();
    }
    return *searchClient_;
}

QVDiscoverService &DeviceServices::discover()
{
    if (!discover_)
        discover_ = std::make_unique<QVDiscoverService>(&searchClient(), &usbManager(),
                                                        &networkMonitor());
    return *discover_;
}

// Calling this already makes the services it points to, even if the options are then dropped.
QVConnectedServiceOptions DeviceServices::cameraOptions()
{
    QVConnectedServiceOptions options;
    options.discover = &discover();
    options.udpClient = &searchClient();
    options.usbManager = &usbManager();
    return options;
}

QVConnectedService &DeviceServices::makeCameras(QVConnectedServiceOptions options)
{
    if (!cameras_) {
        // Only gaps are filled, so a caller's own settings or hooks win. Once the cameras exist,
        // the options passed in are ignored.
        if (!options.entityEnvironment.settings)
            options.entityEnvironment.settings = &settings_;
        if (!options.entityEnvironment.infoHooks)
            options.entityEnvironment.infoHooks = infoHooks_;
        cameras_ = std::make_unique<QVConnectedService>(database_, std::move(options));
    }
    return *cameras_;
}

QVConnectedService &DeviceServices::cameras()
{
    // Tests first so that cameraOptions, with its side effects, runs only when the cameras have to
    // be made.
    return cameras_ ? *cameras_ : makeCameras(cameraOptions());
}

} // namespace pravelo::devices
