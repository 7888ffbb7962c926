#pragma once
// Tk5 cameras plugged into the studio's USB device manager: each a camera peer of tools/camera-sim
// on a socket pair whose studio end the manager opens as the camera's hidraw node; the manager
// announces it, the discovery service lists it by the name its info gives, and unplugging it goes
// the manager's removal road. The manager looks at no real device (its sysfs and /dev are empty).

#include <QDir>
#include <QTemporaryDir>

#include <map>

#include "support/RowModels.h"

#include "devices/QVUsbDeviceManager.h"

namespace pravelo::test {

class UsbCameras {
public:
    // Discovery searches through `lan` when given (else through a client that is never bound).
    explicit UsbCameras(std::chrono::milliseconds searchWindow = std::chrono::milliseconds(300),
                        pravelo::devices::QVUdpClient *lan = nullptr,
                        pravelo::devices::QVDiscoverService::Options discoverOptions = {std::chrono::minutes(10),
                                                                                        std::chrono::minutes(10)})
        : manager_(options(searchWindow)), client_(clientOptions()),
          discover_(lan ? lan : &client_, &manager_, nullptr, discoverOptions)
    {
    }

    // Plugs a camera in and waits until discovery lists it; returns its peer.
    pravelo::camsim::Tk5UsbCamera *plug(Tk5Profile profile)
    {
        int fds[2] = {-1, -1};
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) {
            ADD_FAILURE() << "socketpair failed";
            return nullptr;
        }
        const QString name = QString::fromUtf8(profile.name);
        auto &plugged = cameras_[name];
        plugged.peer = std::make_unique<pravelo::camsim::Tk5UsbCamera>(fds[1], std::move(profile));
        plugged.handle = studioHandle(fds[0], nextNode_++);
        const pravelo::devices::QVHidDeviceRef handle = plugged.handle;
        QObject::connect(handle.get(), &pravelo::devices::QVHidDeviceHandle::reportReceived, &manager_,
                         [this, handle](const QByteArray &report) { manager_.hidEventDeviceReturnData(handle, report); });
        manager_.hidEventDeviceAttached(handle);
        EXPECT_TRUE(QTest::qWaitFor([&] { return entry(name).hidDevice; }, waitMs())) << "not listed: " << name.toStdString();
        return plugged.peer.get();
    }

    void unplug(const QString &name) { manager_.hidEventDeviceDetached(cameras_[name].handle); }

    // The discovery entry of the camera named `name` (a bare model when none).
    QVDiscoverModel entry(const QString &name) const
    {
        for (const QVDiscoverModel &model : discover_.discoverDevices()) {
            if (model.deviceName() == name)
                return model;
        }
        return QVDiscoverModel(name);
    }
    pravelo::camsim::Tk5UsbCamera *peer(const QString &name) { return cameras_[name].peer.get(); }

    pravelo::devices::QVUsbDeviceManager &manager() { return manager_; }
    pravelo::devices::QVDiscoverService &discover() { return discover_; }

private:
    struct Plugged {
        std::unique_ptr<pravelo::camsim::Tk5UsbCamera> peer;
        pravelo::devices::QVHidDeviceRef handle;
    };

    pravelo::devices::QVUsbDeviceManager::Options options(std::chrono::milliseconds searchWindow)
    {
        pravelo::devices::QVUsbDeviceManager::Options options;
        options.hid.sysfsRoot = root_.path() + QStringLiteral("/sys");
        options.hid.devRoot = root_.path() + QStringLiteral("/dev");
        QDir().mkpath(options.hid.sysfsRoot);
        QDir().mkpath(options.hid.devRoot);
        options.tk5SearchWindow = searchWindow;
        return options;
    }
    static pravelo::devices::QVUdpClient::Options clientOptions()
    {
        pravelo::devices::QVUdpClient::Options options;
        options.installationId = QStringLiteral("USB-TESTS"); // never bound
        return options;
    }

    QTemporaryDir root_;
    pravelo::devices::QVUsbDeviceManager manager_;
    pravelo::devices::QVUdpClient client_;
    pravelo::devices::QVDiscoverService discover_;
    std::map<QString, Plugged> cameras_;
    int nextNode_ = 20;
};

} // namespace pravelo::test
