#pragma once
// A camera on the local network for tests: the camera peer of tools/camera-sim listening with the
// development certificates on a loopback address, and the discovery entry the studio would have
// found for it. Link pravelo_camera_sim to use it.

#include "camera-sim/ControlServer.h"
#include "devices/CastResponseModel.h"
#include "devices/QVDiscoverModel.h"
#include "support/TestPaths.h"

#include <QHostAddress>
#include <QString>

#include <memory>

namespace pravelo::test {

struct LanCamera {
    std::unique_ptr<camsim::ControlServer> control;
    QString name;
    QString address;
    QString error; // why it does not listen; empty when it does
};

// Starts a camera called `name` on `address` (from cameraAddress(i)); its ffmpeg logs go to logDir.
// A camera that cannot listen says why in `error` (and no connection to it will succeed).
inline LanCamera startLanCamera(const QString &address, const QString &name, const QString &logDir)
{
    LanCamera camera{nullptr, name, address, {}};
    camsim::CameraProfile profile;
    profile.deviceName = name;
    profile.deviceId = name + "-ID";
    camera.control = std::make_unique<camsim::ControlServer>(
        profile, camsim::TlsFiles{devCertPath("camera.pem"), devCertPath("camera.key"), devCertPath("ca.pem")});
    if (!camera.control->listen(QHostAddress(address), 0))
        camera.error = camera.control->errorString();
    camera.control->setPushLogDir(logDir);
    return camera;
}

// The entry the LAN search lists for the camera.
inline devices::QVDiscoverModel lanEntryOf(const LanCamera &camera)
{
    devices::QVDiscoverModel entry(camera.name);
    entry.discoverType = devices::kDiscoverTypeLan;
    entry.udpModel = std::make_shared<devices::CastResponseModel>();
    entry.udpModel->setDeviceName(camera.name);
    entry.udpModel->ip = camera.address;
    entry.udpModel->port = camera.control->port();
    entry.udpModel->ssid = "studio-net";
    entry.udpModel->fromID = camera.name + "-ID";
    return entry;
}

} // namespace pravelo::test
