#pragma once
// A computer's USB cameras for the devices tests: Tk5 camera peers behind hidraw nodes of a sysfs
// tree, for a QVUsbDeviceManager made with options().

#include "support/Tk5TestRig.h"

#include "devices/QVUsbDeviceManager.h"

#include "support/SysfsTree.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <string>

namespace pravelo::test {

// A computer's USB cameras: a sysfs tree, a /dev folder whose changes the manager watches, and
// for each camera's node the studio's end of a socket pair whose other end a camera peer answers.
class UsbBench {
public:
    UsbBench() { QDir().mkpath(dev_.path()); }

    // A Tk5 camera at "<bus>-<ports>" on hidraw<node>.
    pravelo::camsim::Tk5UsbCamera *plugTk5(int node, const std::string &usbName, const std::string &serial,
                                          const std::string &product = "0056", bool openable = true)
    {
        const auto interface = tree_.usbInterface(usbName, usbName + ":1.3", "328f", product);
        const std::string bus = usbName.substr(0, usbName.find('-'));
        tree_.usbAttributes(usbName, "0102", "Tk5 Camera", serial, bus, usbName.substr(usbName.find('-') + 1));
        tree_.hidraw(node, interface, "328F", product == "0056" ? "0056" : "0057");
        pravelo::camsim::Tk5UsbCamera *camera = nullptr;
        if (openable) {
            SocketPair pair;
            fds_[nodePath(node)] = pair.studio;
            cameras_[node] = std::make_unique<pravelo::camsim::Tk5UsbCamera>(pair.peer);
            camera = cameras_[node].get();
        }
        touch(node);
        return camera;
    }
    void unplug(int node)
    {
        tree_.removeHidraw(node);
        QFile::remove(QString::fromStdString(nodePath(node)));
    }
    pravelo::camsim::Tk5UsbCamera *camera(int node) { return cameras_[node].get(); }

    pravelo::devices::QVUsbDeviceManager::Options options()
    {
        pravelo::devices::QVUsbDeviceManager::Options options;
        options.hid.sysfsRoot = QString::fromStdString(tree_.root());
        options.hid.devRoot = dev_.path();
        options.hid.rescanInterval = std::chrono::milliseconds(100);
        options.hid.opener = [this](const pravelo::platform::HidrawNode &node, int *error)
            -> std::unique_ptr<pravelo::platform::HidTransport> {
            const auto it = fds_.find(node.node);
            if (it == fds_.end() || it->second < 0) {
                *error = EACCES;
                return nullptr;
            }
            auto transport = std::make_unique<pravelo::platform::HidTransport>(it->second);
            it->second = -1;
            return transport;
        };
        return options;
    }
    pravelo::test::SysfsTree &tree() { return tree_; }
    QString devRoot() const { return dev_.path(); }

private:
    std::string nodePath(int node) const { return (dev_.path() + "/hidraw" + QString::number(node)).toStdString(); }
    void touch(int node)
    {
        QFile file(QString::fromStdString(nodePath(node)));
        file.open(QIODevice::WriteOnly);
    }

    pravelo::test::SysfsTree tree_;
    QTemporaryDir dev_;
    std::map<std::string, int> fds_;
    std::map<int, std::unique_ptr<pravelo::camsim::Tk5UsbCamera>> cameras_;
};

} // namespace pravelo::test
