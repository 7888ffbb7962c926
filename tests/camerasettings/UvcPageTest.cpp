// The UVC control test page against the maker's camera as the studio finds it: a Tk5 peer behind
// a hidraw node for the USB device manager, and at the same USB place a UVC camera whose video
// node is the V4L2 twin (brightness 0..255 at 128, power-line frequency with default 1, an
// auto-focus the driver lists as disabled). Asserted: what the page finds, what reaches the
// controls, the slider and the debug log.

#include "PageBench.h"

#include "camerasettings/UvcDeviceViewController.h"
#include "devices/QVHidDevice.h"
#include "platform/V4l2UvcTransport.h"
#include "uikit/L10n.h"

#include "support/UvcCameraFixture.h"
#include "support/FakeV4l2Device.h"

#include <QPushButton>
#include <QSlider>

#include <linux/videodev2.h>

namespace camtest {
namespace {

using pravelo::camerasettings::UvcDeviceViewController;
using pravelo::test::FakeV4l2Device;

class UvcPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pravelo::test::addCamera(uvcTree_, "1-2", pravelo::test::CameraLayout{}, "328f", "0056");
        video_.add({V4L2_CID_BRIGHTNESS, V4L2_CTRL_TYPE_INTEGER, 0, 255, 1, 100, 128, 0, {}});
        video_.add({V4L2_CID_POWER_LINE_FREQUENCY, V4L2_CTRL_TYPE_MENU, 0, 3, 1, 1, 1, 0, {}});
        video_.add({V4L2_CID_FOCUS_AUTO, V4L2_CTRL_TYPE_BOOLEAN, 0, 1, 1, 1, 1, V4L2_CTRL_FLAG_DISABLED, {}});
        env_.uvcSystem.sysfsRoot = uvcTree_.root();
        env_.uvcSystem.makeTransport = [this](const std::string &node) {
            return std::make_unique<pravelo::platform::V4l2UvcTransport>(node, video_.io());
        };
        usbManager_ = std::make_unique<QVUsbDeviceManager>(usb_.options());
        env_.usbManager = usbManager_.get();
    }

    // Plugs in the maker's camera and waits until the USB device manager lists it.
    QVHidDevice *plugCamera()
    {
        usb_.plugTk5(3, "1-2", "TK5A0001");
        QVHidDevice *found = nullptr;
        QTest::qWaitFor([&] {
            for (QVBaseDevice *device : usbManager_->devices())
                if (device->deviceType() == 1)
                    found = qobject_cast<QVHidDevice *>(device);
            return found != nullptr;
        }, kSettingsWaitMs);
        return found;
    }

    std::vector<std::pair<std::uint32_t, std::int32_t>> writesTo(std::uint32_t id) const
    {
        std::vector<std::pair<std::uint32_t, std::int32_t>> writes;
        for (const auto &write : video_.writes())
            if (write.first == id)
                writes.push_back(write);
        return writes;
    }

    UsbBench usb_;
    pravelo::test::SysfsTree uvcTree_;
    FakeV4l2Device video_{"/dev/video0"};
    UvcDeviceViewController::Environment env_;
    std::unique_ptr<QVUsbDeviceManager> usbManager_;
};

TEST_F(UvcPageTest, ControlsOfTheFoundCameraAreReadWrittenAndResetWithEachResultLogged)
{
    QVHidDevice *camera = plugCamera();
    ASSERT_TRUE(camera);
    UvcDeviceViewController page(env_);
    ASSERT_EQ(page.buttons().size(), 8);
    EXPECT_EQ(page.buttons()[0]->text(), pravelo::uikit::localized("matSelect"));
    EXPECT_EQ(page.buttons()[1]->text(), QStringLiteral("获取电力线"));
    EXPECT_EQ(page.buttons()[1]->geometry(), QRect(1280 - 50 - 90, 150, 90, 30));
    EXPECT_EQ(page.brightnessSlider()->geometry(), QRect(1280 - 50 - 100, 350, 100, 20));

    // Before a camera is chosen every action does nothing.
    page.getBrightness();
    EXPECT_EQ(page.brightnessSlider()->maximum(), 1);

    const LogMark found;
    tap(page.buttons()[0]);
    EXPECT_EQ(page.hidDevice(), camera);
    ASSERT_TRUE(page.uvcCtr() && page.uvcCtr()->uvcController());
    EXPECT_TRUE(found.text().contains("Found device!"));
    page.getBrightness();
    saveForReview(page, "uvc-test-page");

    const LogMark results;
    tap(page.buttons()[4]); // brightness: the slider shows its range and value, and nothing is written
    EXPECT_EQ(page.brightnessSlider()->minimum(), 0);
    EXPECT_EQ(page.brightnessSlider()->maximum(), 255);
    EXPECT_EQ(page.brightnessSlider()->value(), 128);
    EXPECT_TRUE(writesTo(V4L2_CID_BRIGHTNESS).empty());
    page.brightnessSlider()->setValue(200);
    EXPECT_EQ(video_.control(V4L2_CID_BRIGHTNESS)->value, 200);
    tap(page.buttons()[5]); // reset brightness
    EXPECT_EQ(video_.control(V4L2_CID_BRIGHTNESS)->value, 100);

    tap(page.buttons()[1]); // power line: read
    tap(page.buttons()[2]); // set: writes 2
    EXPECT_EQ(video_.control(V4L2_CID_POWER_LINE_FREQUENCY)->value, 2);
    tap(page.buttons()[3]); // reset: the default
    EXPECT_EQ(video_.control(V4L2_CID_POWER_LINE_FREQUENCY)->value, 1);
    EXPECT_EQ(writesTo(V4L2_CID_POWER_LINE_FREQUENCY),
              (std::vector<std::pair<std::uint32_t, std::int32_t>>{{V4L2_CID_POWER_LINE_FREQUENCY, 2},
                                                                   {V4L2_CID_POWER_LINE_FREQUENCY, 1}}));
    const QString log = results.text();
    EXPECT_TRUE(log.contains("UVC brightness: min 0 max 255 default 100 current 128")) << log.toStdString();
    EXPECT_TRUE(log.contains("UVC power-line-frequency: min 0 max 3 default 1 current 1")) << log.toStdString();
    EXPECT_TRUE(log.contains("UVC power-line-frequency set to 2: 1"));
    EXPECT_TRUE(log.contains("UVC power-line-frequency reset: 1"));

    // The auto-focus can be neither read nor written: its buttons do nothing and log nothing.
    const LogMark focus;
    tap(page.buttons()[6]);
    tap(page.buttons()[7]);
    EXPECT_TRUE(writesTo(V4L2_CID_FOCUS_AUTO).empty());
    EXPECT_FALSE(focus.text().contains("auto-focus"));
}

TEST_F(UvcPageTest, WithoutACameraTheEarlierHelperStaysAndAnUnpluggedCameraAnswersZeros)
{
    UvcDeviceViewController page(env_);
    const LogMark none;
    page.selectDevice();
    EXPECT_EQ(page.hidDevice(), nullptr);
    EXPECT_EQ(page.uvcCtr(), nullptr);
    EXPECT_FALSE(none.text().contains("Found device!"));

    ASSERT_TRUE(plugCamera());
    page.selectDevice();
    pravelo::devices::QVUvcHelper *chosen = page.uvcCtr();
    ASSERT_TRUE(chosen && chosen->uvcController());
    page.getBrightness(); // opens the video node
    ASSERT_TRUE(video_.isOpen());

    // Unplugged: the page lets go of the device, the node is closed, and requests answer zeros.
    usb_.unplug(3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.hidDevice() == nullptr; }, kSettingsWaitMs));
    EXPECT_FALSE(video_.isOpen());
    ASSERT_TRUE(page.uvcCtr());
    const int opens = video_.opens();
    const QVUvcValue value = page.uvcCtr()->getValueWithName("brightness");
    EXPECT_EQ(value.maxValue, 0);
    EXPECT_EQ(value.curValue, 0);
    page.setPlf();
    EXPECT_EQ(video_.opens(), opens);
    EXPECT_TRUE(writesTo(V4L2_CID_POWER_LINE_FREQUENCY).empty());

    // A search that finds nothing keeps the helper it has.
    pravelo::devices::QVUvcHelper *kept = page.uvcCtr();
    page.selectDevice();
    EXPECT_EQ(page.uvcCtr(), kept);
}

} // namespace
} // namespace camtest
