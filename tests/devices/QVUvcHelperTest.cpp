#include "devices/QVUvcHelper.h"
#include "platform/V4l2UvcTransport.h"

#include "support/UvcCameraFixture.h"
#include "support/FakeV4l2Device.h"

#include <gtest/gtest.h>

#include <linux/videodev2.h>

using namespace pravelo::devices;
using pravelo::test::FakeV4l2Device;
using pravelo::test::SysfsTree;

namespace {

// A camera at 1-2.3 whose video node is the V4L2 twin: the whole road from the location id
// through sysfs, the descriptors and the V4L2 transport.
struct SysfsCamera {
    SysfsTree tree;
    FakeV4l2Device device{"/dev/video0"};
    UvcSystem system;

    SysfsCamera()
    {
        pravelo::test::addCamera(tree, "1-2.3", pravelo::test::CameraLayout{});
        system.sysfsRoot = tree.root();
        system.makeTransport = [this](const std::string &node) {
            return std::make_unique<pravelo::platform::V4l2UvcTransport>(node, device.io());
        };
    }
    std::unique_ptr<QVUvcHelper> helper() { return QVUvcHelper::UvcHelperWithLocationId(0x01230000, system); }
};

void expectValue(const QVUvcValue &value, std::int32_t min, std::int32_t max, std::int32_t def, std::int32_t cur)
{
    EXPECT_EQ(value.minValue, min);
    EXPECT_EQ(value.maxValue, max);
    EXPECT_EQ(value.defValue, def);
    EXPECT_EQ(value.curValue, cur);
}

} // namespace

TEST(QVUvcHelper, ReadsRangeDefaultAndCurrentAsIntegers)
{
    SysfsCamera camera;
    camera.device.add({V4L2_CID_BRIGHTNESS, V4L2_CTRL_TYPE_INTEGER, -64, 64, 1, 0, 10, 0, {}});
    camera.device.add({V4L2_CID_FOCUS_AUTO, V4L2_CTRL_TYPE_BOOLEAN, 0, 1, 1, 1, 1, 0, {}});
    camera.device.add({V4L2_CID_PAN_ABSOLUTE, V4L2_CTRL_TYPE_INTEGER, -36000, 36000, 3600, 0, 7200, 0, {}});
    camera.device.add({V4L2_CID_TILT_ABSOLUTE, V4L2_CTRL_TYPE_INTEGER, -36000, 36000, 3600, 0, 0, 0, {}});
    auto helper = camera.helper();
    ASSERT_TRUE(helper->uvcController());

    expectValue(helper->getValueWithName("brightness"), -64, 64, 0, 10);
    // A boolean reads as 1 or 0 for the default and current value; its range stays 0.
    expectValue(helper->getValueWithName("auto-focus"), 0, 0, 1, 1);
    camera.device.control(V4L2_CID_FOCUS_AUTO)->value = 0;
    expectValue(helper->getValueWithName("auto-focus"), 0, 0, 1, 0);
    // Several fields have braced text forms: zeros.
    expectValue(helper->getValueWithName("pan-tilt-abs"), 0, 0, 0, 0);
    // Not offered by the driver, or unknown.
    expectValue(helper->getValueWithName("gamma"), 0, 0, 0, 0);
    expectValue(helper->getValueWithName("Brightness"), 0, 0, 0, 0);

    EXPECT_TRUE(helper->supportsGetValueWithName("brightness"));
    EXPECT_TRUE(helper->supportsSetValueWithName("brightness"));
    EXPECT_FALSE(helper->supportsGetValueWithName("gamma"));
    // The node was opened once and is kept open.
    EXPECT_EQ(camera.device.opens(), 1);
}

TEST(QVUvcHelper, WritesSnapToTheStepAndARejectedWriteAnswersNo)
{
    SysfsCamera camera;
    camera.device.add({V4L2_CID_GAIN, V4L2_CTRL_TYPE_INTEGER, 0, 100, 10, 50, 50, 0, {}});
    camera.device.add({V4L2_CID_FOCUS_AUTO, V4L2_CTRL_TYPE_BOOLEAN, 0, 1, 1, 0, 0, 0, {}});
    camera.device.add({V4L2_CID_SHARPNESS, V4L2_CTRL_TYPE_INTEGER, 0, 7, 1, 3, 3, V4L2_CTRL_FLAG_READ_ONLY, {}});
    auto helper = camera.helper();

    EXPECT_TRUE(helper->setValueWithName("gain", 37));
    EXPECT_EQ(camera.device.control(V4L2_CID_GAIN)->value, 40);
    EXPECT_TRUE(helper->setValueWithName("gain", 150));
    EXPECT_EQ(camera.device.control(V4L2_CID_GAIN)->value, 100);
    EXPECT_TRUE(helper->setValueWithName("auto-focus", 5));
    EXPECT_EQ(camera.device.control(V4L2_CID_FOCUS_AUTO)->value, 1);

    // The camera refuses: the scan worked, the write did not, and the answer says so.
    camera.device.failWith(V4L2_CID_GAIN, VIDIOC_S_EXT_CTRLS, EBUSY);
    EXPECT_FALSE(helper->setValueWithName("gain", 20));
    EXPECT_FALSE(helper->supportsSetValueWithName("sharpness"));
    EXPECT_FALSE(helper->setValueWithName("sharpness", 5));
    // A multi-field control cannot take one integer.
    EXPECT_FALSE(helper->setValueWithName("pan-tilt-abs", 5));

    EXPECT_TRUE(helper->resetWithName("auto-focus"));
    EXPECT_EQ(camera.device.control(V4L2_CID_FOCUS_AUTO)->value, 0);
    EXPECT_FALSE(helper->resetWithName("gamma"));
}

TEST(QVUvcHelper, ADevicesLocationFindsItsCamera)
{
    // A USB device object as the USB layer makes it, plugged in at 1-2.3.
    struct PluggedIn : QVBaseDevice {
        explicit PluggedIn(std::uint32_t location)
        {
            QVDeviceIdentity identity;
            identity.locationID = location;
            setIdentity(identity);
        }
    };
    SysfsCamera camera;
    camera.device.add({V4L2_CID_BRIGHTNESS, V4L2_CTRL_TYPE_INTEGER, -64, 64, 1, 0, 10, 0, {}});
    auto helper = QVUvcHelper::UvcHelperWithDevice(PluggedIn(0x01230000), camera.system);
    ASSERT_TRUE(helper->uvcController());
    EXPECT_EQ(helper->getValueWithName("brightness").curValue, 10);
    EXPECT_FALSE(QVUvcHelper::UvcHelperWithDevice(PluggedIn(0x01240000), camera.system)->uvcController());
}

TEST(QVUvcHelper, WithoutACameraEverythingIsNoOrZero)
{
    SysfsCamera camera;
    // Another location: nothing there.
    auto helper = QVUvcHelper::UvcHelperWithLocationId(0x01240000, camera.system);
    ASSERT_TRUE(helper);
    EXPECT_FALSE(helper->uvcController());
    expectValue(helper->getValueWithName("brightness"), 0, 0, 0, 0);
    EXPECT_FALSE(helper->setValueWithName("brightness", 1));
    EXPECT_FALSE(helper->resetWithName("brightness"));
    EXPECT_FALSE(helper->supportsGetValueWithName("brightness"));
    EXPECT_FALSE(helper->supportsSetValueWithName("brightness"));
    expectValue(QVUvcHelper::controlGetValue(nullptr), 0, 0, 0, 0);
}
