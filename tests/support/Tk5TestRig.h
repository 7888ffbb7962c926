#pragma once
// A Tk5 camera on a socket pair for the devices tests: the camera peer of tools/camera-sim on one
// end, the studio's HID transport on the other as the camera's hidraw node, and a QVTk5Device
// that hears its reports the way the USB device manager passes them on.

#include "support/TestSupport.h"

#include "camera-sim/Tk5UsbCamera.h"
#include "devices/QVTk5Device.h"
#include "platform/HidTransport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include <memory>
#include <sys/socket.h>
#include <unistd.h>

namespace pravelo::test {

// A pair of connected SEQPACKET sockets: each write on one end is one read on the other.
struct SocketPair {
    int studio = -1;
    int peer = -1;
    SocketPair()
    {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) {
            ADD_FAILURE() << "socketpair failed";
            return;
        }
        studio = fds[0];
        peer = fds[1];
    }
};

// An opener that hands the studio's end of the pair to the transport, once.
inline pravelo::devices::QVHidOpener openerFor(int fd)
{
    auto remaining = std::make_shared<int>(fd);
    return [remaining](const pravelo::platform::HidrawNode &, int *error) -> std::unique_ptr<pravelo::platform::HidTransport> {
        if (*remaining < 0) {
            *error = EBUSY;
            return nullptr;
        }
        auto transport = std::make_unique<pravelo::platform::HidTransport>(*remaining);
        *remaining = -1;
        return transport;
    };
}

inline pravelo::platform::HidrawNode tk5Node()
{
    pravelo::platform::HidrawNode node;
    node.node = "/dev/hidraw7";
    node.sysPath = "/sys/devices/fake/hidraw/hidraw7";
    node.vendorId = pravelo::devices::kTk5VendorId;
    node.productId = pravelo::devices::kTk5ProductId;
    return node;
}

struct Tk5Rig {
    explicit Tk5Rig(pravelo::camsim::Tk5Profile profile = {})
    {
        SocketPair pair;
        camera = std::make_unique<pravelo::camsim::Tk5UsbCamera>(pair.peer, std::move(profile));
        handle = std::make_shared<pravelo::devices::QVHidDeviceHandle>(tk5Node(), openerFor(pair.studio));
        device = std::make_unique<pravelo::devices::QVTk5Device>(handle);
        QObject::connect(handle.get(), &pravelo::devices::QVHidDeviceHandle::reportReceived, device.get(),
                         &pravelo::devices::QVTk5Device::receiveData);
    }
    // Every report of the peer so far, waiting for count of them.
    bool waitForRequests(qsizetype count)
    {
        return QTest::qWaitFor([&] { return camera->outputReports().size() >= count; }, kWaitLimitMs);
    }

    std::unique_ptr<pravelo::camsim::Tk5UsbCamera> camera;
    pravelo::devices::QVHidDeviceRef handle;
    std::unique_ptr<pravelo::devices::QVTk5Device> device;
};

} // namespace pravelo::test
