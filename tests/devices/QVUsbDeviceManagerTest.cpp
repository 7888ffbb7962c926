/*
 * Tests how cameras are found, listed, announced and dropped, using a UsbBench that supplies a
 * sysfs tree and device nodes in place of real hardware. A test plugs or unplugs a camera there,
 * the manager notices while the event loop runs, and Notices collects the devices its two signals
 * carry. The other tests cover what surrounds the list: writes to closed or unplugged devices, the
 * factory and its identifiers, the access check on device nodes, and a QVUsbHandler that feeds the
 * manager plain USB devices.
 */
#include "support/Tk5TestRig.h"
#include "support/TestSupport.h"
#include "support/UsbBench.h"

#include "devices/QVHidDeviceFactory.h"
#include "devices/QVUsbDevice.h"
#include "devices/QVUsbDeviceManager.h"
#include "devices/QVUsbHandler.h"

#include "support/SysfsTree.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <map>

using namespace pravelo::devices;
using pravelo::test::SysfsTree;

namespace pravelo::test {
namespace {

// Keeps the announced pointers in order of arrival. It does not own them, and a removed device is
// deleted after its notice, so entries in removed are fit for comparing only. The connected
// lambdas hold this, so a Notices must not be copied or moved.
struct Notices {
    explicit Notices(QVUsbDeviceManager &manager)
    {
        QObject::connect(&manager, &QVUsbDeviceManager::usbDeviceMatchNotification,
                         [this](QVHidDevice *d) { matched.append(d); });
        QObject::connect(&manager, &QVUsbDeviceManager::usbDeviceRemoveNotification,
                         [this](QVHidDevice *d) { removed.append(d); });
    }
    QList<QVHidDevice *> matched;
    QList<QVHidDevice *> removed;
};

TEST(QVUsbDeviceManagerTest, CamerasAreAnnouncedWhenPresentAndWhenPluggedAndRemovedOnce)
{
    UsbBench bench;
    bench.plugTk5(2, "1-2.3", "SN-FIRST");
    // Another kind of HID device is not listed.
    bench.tree().hidraw(0, bench.tree().usbInterface("3-1", "3-1:1.0", "046d", "c31c"), "046D", "C31C");

    QVUsbDeviceManager manager(bench.options());
    Notices notices(manager);
    // This camera was plugged in before the manager existed, yet Notices connects only after the
    // constructor. The announcement must therefore come later, from the event loop, or it would be
    // missed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return notices.matched.size() == 1; }, kWaitLimitMs));
    bench.plugTk5(5, "2-4", "SN-SECOND");
    ASSERT_TRUE(QTest::qWaitFor([&] { return notices.matched.size() == 2; }, kWaitLimitMs));

    QVHidDevice *first = notices.matched[0];
    QVHidDevice *second = notices.matched[1];
    EXPECT_EQ(manager.devices(), (QList<QVBaseDevice *>{first, second}));
    EXPECT_EQ(first->deviceName(), "Tk5 Camera");
    EXPECT_EQ(first->serialNumber(), "SN-FIRST");
    EXPECT_EQ(first->bcdDevice(), 0x0102);
    // The location holds the bus number in its top byte and then one hex digit per port: 1-2.3
    // gives 01, 2, 3 and zeros, and 2-4 gives 0x02400000.
    EXPECT_EQ(first->locationID(), 0x01230000u);
    // Built from the location in hex without its leading zero, then vendor and product: 1230000,
    // 328f, 0056.
    EXPECT_EQ(first->uniqueID(), "0x1230000328f0056");
    EXPECT_EQ(first->deviceType(), 1u);
    EXPECT_TRUE(first->isOpen());
    EXPECT_EQ(second->locationID(), 0x02400000u);
    EXPECT_EQ(second->uniqueID(), "0x2400000328f0056");
    ASSERT_NE(QVHidDeviceFactory::covertTk5Device(first), nullptr);

    // Reports travel through the manager to the listed device.
    bool answered = false;
    QVHidDeviceFactory::covertTk5Device(first)->getInfo([&](int) { answered = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, kWaitLimitMs));
    EXPECT_EQ(QVHidDeviceFactory::covertTk5Device(first)->serialCode(), "TK5A0001");

    // Pulled out: its reads end and its node leaves sysfs; one notice for both.
    QPointer<QVHidDevice> gone = second;
    bench.camera(5)->unplug();
    bench.unplug(5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notices.removed.isEmpty(); }, kWaitLimitMs));
    QTest::qWait(400); // several more looks at sysfs
    EXPECT_EQ(notices.removed, QList<QVHidDevice *>{second});
    EXPECT_EQ(manager.devices(), QList<QVBaseDevice *>{first});
    EXPECT_TRUE(QTest::qWaitFor([&] { return gone.isNull(); }, kWaitLimitMs)); // deleted after its notice
    EXPECT_EQ(notices.matched.size(), 2);
}

TEST(QVUsbDeviceManagerTest, AnUnopenableCameraIsListedClosed)
{
    UsbBench bench;
    bench.plugTk5(3, "1-1", "SN-LOCKED", "0056", /*openable=*/false);
    QVUsbDeviceManager manager(bench.options());
    Notices notices(manager);
    ASSERT_TRUE(QTest::qWaitFor([&] { return notices.matched.size() == 1; }, kWaitLimitMs));
    QVHidDevice *device = notices.matched[0];
    EXPECT_FALSE(device->isOpen());
    const LogMark mark;
    // A closed device returns -1 for a full report, a typed request and empty data alike, and no
    // send line is logged for them.
    EXPECT_EQ(device->sendOutputData(QByteArray(32, 7)), -1);
    EXPECT_EQ(QVHidDeviceFactory::covertTk5Device(device)->getInfo({}), -1);
    EXPECT_EQ(device->sendOutputData({}), -1);
    EXPECT_FALSE(mark.text().contains("send data"));
}

TEST(QVUsbDeviceManagerTest, WritesFailLoudlyOnlyForRealReports)
{
    Tk5Rig rig;
    const LogMark mark;
    EXPECT_EQ(rig.device->sendOutputData({}), -1);
    EXPECT_TRUE(mark.text().isEmpty());
    rig.camera->unplug();
    EXPECT_EQ(rig.device->getInfo({}), -1);
    // 0x20 is 32, the number of EPIPE on Linux, printed in hex together with its system text.
    // Empty data above fails with the same -1 but logs nothing.
    EXPECT_TRUE(mark.text().contains("IOHIDDeviceSetReport failed: (0x00000020) Broken pipe"));
}

TEST(QVUsbDeviceManagerTest, FactoryAndIdentityEdges)
{
    EXPECT_EQ(QVHidDeviceFactory::covertTk5Device(nullptr), nullptr);
    auto node = tk5Node();
    node.productId = 0x0057;
    node.locationId = 0;
    // The opener reports ENOENT and returns no transport; the factory still builds a device,
    // because type and identifiers come from the node.
    auto handle = std::make_shared<QVHidDeviceHandle>(node, [](const auto &, int *error) {
        *error = ENOENT;
        return std::unique_ptr<pravelo::platform::HidTransport>();
    });
    std::unique_ptr<QVHidDevice> plain(QVHidDeviceFactory::createDeviceRef(handle));
    EXPECT_EQ(QVHidDeviceFactory::covertTk5Device(plain.get()), nullptr);
    EXPECT_EQ(plain->deviceType(), 0u);
    // A location of 0 keeps one digit, so the text is 0, 328f and 0057 after the 0x.
    EXPECT_EQ(plain->uniqueID(), "0x0328f0057");
    EXPECT_FALSE(isTk5Device(0x328f, 0x0057));
    // The same vendor and product as the camera's in decimal: 12943 is 0x328f and 86 is 0x0056.
    EXPECT_TRUE(isTk5Device(12943, 86));
}

TEST(QVUsbDeviceManagerTest, InputMonitoringNeedsEveryCameraNodeReadWrite)
{
    UsbBench bench;
    const QString sys = QString::fromStdString(bench.tree().root());
    EXPECT_TRUE(QVHidHandler::checkInputMonitoring(sys, bench.devRoot())); // nothing attached
    bench.plugTk5(4, "1-3", "SN");
    EXPECT_TRUE(QVHidHandler::checkInputMonitoring(sys, bench.devRoot()));
    // Only the device node goes; sysfs still lists the camera, so the check finds a camera it
    // cannot read or write.
    QFile::remove(bench.devRoot() + "/hidraw4");
    EXPECT_FALSE(QVHidHandler::checkInputMonitoring(sys, bench.devRoot()));
}

TEST(QVUsbDeviceManagerTest, PlainUsbEventsKeepTheListWithoutNotices)
{
    UsbBench bench;
    // A USB interface without a hidraw node, so the manager can learn of this camera only through
    // the handler below.
    bench.tree().usbInterface("1-6", "1-6:1.0", "328f", "0056");
    bench.tree().usbAttributes("1-6", "0100", "Tk5 Camera", "SN-USB", "1", "6");
    QVUsbDeviceManager manager(bench.options());
    Notices notices(manager);
    QVUsbHandler handler(QString::fromStdString(bench.tree().root()), std::chrono::milliseconds(100));
    // The delegate is set before matching starts, so the manager is in place for the first device
    // the handler finds.
    handler.setDelegate(&manager);
    handler.matchQueue(kTk5VendorId, {kTk5ProductId});
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager.devices().size() == 1; }, kWaitLimitMs));
    // The list holds QVBaseDevice pointers; the cast gives null if the entry is of another kind,
    // such as a HID device.
    auto *usb = qobject_cast<QVUsbDevice *>(manager.devices()[0]);
    ASSERT_NE(usb, nullptr);
    EXPECT_EQ(usb->serialNumber(), "SN-USB");
    EXPECT_EQ(usb->locationID(), 0x01600000u);
    EXPECT_EQ(usb->deviceType(), 1u);
    std::filesystem::remove(std::filesystem::path(bench.tree().root()) / "bus/usb/devices/1-6");
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager.devices().isEmpty(); }, kWaitLimitMs));
    // Both signals carry a QVHidDevice, and this entry was a QVUsbDevice, so it came and went in
    // the list alone.
    EXPECT_TRUE(notices.matched.isEmpty());
    EXPECT_TRUE(notices.removed.isEmpty());
}

} // namespace
} // namespace pravelo::test
