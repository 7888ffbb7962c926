#pragma once
// Found cameras for the row tests, made the way the studio makes them: a network camera's entry
// from the camera peer's search answer (tools/camera-sim) handed to the discovery service, a USB
// camera as a QVTk5Device over the HID transport whose other end a Tk5 camera peer answers, its
// info read before the entry is made.

#include <QCoreApplication>
#include <QJsonDocument>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <sys/socket.h>

#include "camera-sim/DiscoveryResponder.h"
#include "camera-sim/Tk5UsbCamera.h"
#include "devices/QVDiscoverService.h"
#include "devices/QVTk5Device.h"
#include "devices/QVUdpClient.h"
#include "platform/HidTransport.h"
#include "support/Wait.h"

namespace pravelo::test {

using pravelo::camsim::DiscoveryProfile;
using pravelo::camsim::Tk5Profile;
using pravelo::devices::QVDiscoverModel;

// A bound for a loaded machine (these tests run several real peers at once), never a measure.
inline int waitMs() { return static_cast<int>(6 * pravelo::test::kWaitLimit.count()); }

// The studio's end of a Tk5 camera's socket pair as its hidraw node number `node`: the handle
// opens it once.
inline pravelo::devices::QVHidDeviceRef studioHandle(int studioFd, int node)
{
    pravelo::platform::HidrawNode hidraw;
    hidraw.node = "/dev/hidraw" + std::to_string(node);
    hidraw.sysPath = "/sys/devices/none/hidraw/hidraw" + std::to_string(node);
    hidraw.vendorId = pravelo::devices::kTk5VendorId;
    hidraw.productId = pravelo::devices::kTk5ProductId;
    auto studioEnd = std::make_shared<int>(studioFd);
    return std::make_shared<pravelo::devices::QVHidDeviceHandle>(
        hidraw, [studioEnd](const pravelo::platform::HidrawNode &, int *error)
                    -> std::unique_ptr<pravelo::platform::HidTransport> {
            if (*studioEnd < 0) {
                *error = EBUSY;
                return nullptr;
            }
            return std::make_unique<pravelo::platform::HidTransport>(std::exchange(*studioEnd, -1));
        });
}

// A Tk5 camera plugged in by USB: the peer on one end of a socket pair, the studio's device on the
// other, its info already read.
class Tk5OnUsb {
public:
    explicit Tk5OnUsb(Tk5Profile profile)
    {
        int fds[2] = {-1, -1};
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) {
            ADD_FAILURE() << "socketpair failed";
            return;
        }
        camera_ = std::make_unique<pravelo::camsim::Tk5UsbCamera>(fds[1], std::move(profile));
        handle_ = studioHandle(fds[0], 9);
        device_ = std::make_unique<pravelo::devices::QVTk5Device>(handle_);
        QObject::connect(handle_.get(), &pravelo::devices::QVHidDeviceHandle::reportReceived, device_.get(),
                         &pravelo::devices::QVTk5Device::receiveData);
        auto answered = std::make_shared<bool>(false);
        device_->getInfo([answered](int) { *answered = true; });
        EXPECT_TRUE(QTest::qWaitFor([answered] { return *answered; }, waitMs())) << "the camera's info never came";
    }

    pravelo::devices::QVTk5Device *device() const { return device_.get(); }

private:
    std::unique_ptr<pravelo::camsim::Tk5UsbCamera> camera_;
    pravelo::devices::QVHidDeviceRef handle_;
    std::unique_ptr<pravelo::devices::QVTk5Device> device_;
};

class RowModels {
public:
    static constexpr const char *kCameraName = "TOVAN Desk Cam";

    RowModels()
        : client_(clientOptions()), service_(&client_, nullptr, nullptr, {std::chrono::minutes(10), std::chrono::minutes(10)})
    {
        service_.setConnectedLookup([this] { return connected_; });
    }

    // What a network camera answers, by default on Wi-Fi and free.
    static DiscoveryProfile answer(int battery = 80, int charge = 0, int wifiRssi = 75)
    {
        DiscoveryProfile profile;
        profile.deviceName = QString::fromLatin1(kCameraName);
        profile.deviceId = QStringLiteral("DESK-CAM-ID");
        profile.ssid = QStringLiteral("StudioNet");
        profile.controlAddress = QStringLiteral("192.168.1.40");
        profile.battery = battery;
        profile.charge = charge;
        profile.wifiRssi = wifiRssi;
        return profile;
    }

    // The camera's entry once the service has its answer; `connectType` 1 or 2 when this computer
    // is connected to it over the network or USB.
    QVDiscoverModel lan(const DiscoveryProfile &profile, int connectType = 0)
    {
        connected_.clear();
        if (connectType != 0)
            connected_.append({profile.deviceName, connectType});
        const QJsonObject reply = QJsonDocument::fromJson(pravelo::camsim::DiscoveryResponder(profile).searchReply()).object();
        service_.udpClientDidReceiveDictionary(&client_, &reply, profile.controlAddress);
        for (const QVDiscoverModel &model : service_.discoverDevices()) {
            if (model.deviceName() == profile.deviceName)
                return model;
        }
        ADD_FAILURE() << "the service made no entry of the answer";
        return QVDiscoverModel(profile.deviceName);
    }

    // The entry of a camera found over USB (and on the LAN too when `alsoLan` is given), as the
    // service adds a matched Tk5 camera.
    static QVDiscoverModel usb(pravelo::devices::QVTk5Device *device, std::optional<QVDiscoverModel> alsoLan = {})
    {
        QVDiscoverModel model = alsoLan ? *alsoLan : QVDiscoverModel(device ? device->name() : QStringLiteral("TOVAN Tk5"));
        model.discoverType |= pravelo::devices::kDiscoverTypeUsb;
        model.hidDevice = device;
        return model;
    }

    // The Tk5 peer as the row tests use it: battery 57, signal 80.
    static Tk5Profile tk5Profile()
    {
        Tk5Profile profile;
        profile.name = "TOVAN Desk Cam";
        profile.battery = 57;
        profile.rssi = 80;
        return profile;
    }

private:
    static pravelo::devices::QVUdpClient::Options clientOptions()
    {
        pravelo::devices::QVUdpClient::Options options;
        options.installationId = QStringLiteral("ROW-TESTS"); // never bound: answers are handed in
        return options;
    }

    pravelo::devices::QVUdpClient client_;
    pravelo::devices::QVDiscoverService service_;
    QList<pravelo::devices::QVConnectedCamera> connected_;
};

} // namespace pravelo::test
