/*
 * Checks how USB cameras are found and paired with their microphones, using small sysfs trees
 * built on disk in place of real hardware. A table gives each case a function that fills a new
 * tree and the devices expected from it, in order. The search runs on the root of that tree, and
 * each device found is compared field by field, then once more through the capture source made
 * from it. A second test covers the identity fields and a root that does not exist.
 */
#include "media/capture/UsbCaptureDevices.h"

#include "support/SysfsTree.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using namespace pravelo::media;

namespace fs = std::filesystem;
using pravelo::media::findUsbCaptureDevices;
using pravelo::media::UsbCaptureDevice;
using pravelo::test::SysfsTree;

namespace {

struct Expected {
    std::string videoNode;
    std::string usbName;
    std::string alsaDevice; // empty: no microphone
};

struct Case {
    std::string name;
    // Receives an empty tree and adds the nodes and cards of the case.
    std::function<void(SysfsTree &)> build;
    std::vector<Expected> expected;
};

} // namespace

TEST(UsbCaptureDevices, PairsEachCamerasVideoNodeWithTheSoundCardUnderTheSameUsbDevice)
{
    // A video node and its sound card sit on different interfaces, such as 1-2:1.0 and 1-2:1.2,
    // and are matched through the device above both, 1-2. Where one interface has two video nodes,
    // a single entry is expected.
    const std::vector<Case> cases = {
        {"camera with a microphone, its metadata node and the computer's own sound card",
         [](SysfsTree &t) {
             const fs::path video = t.usbInterface("1-2", "1-2:1.0");
             t.video(0, video, 0, "HD Pro Webcam");
             t.video(1, video, 1, "HD Pro Webcam");
             t.soundCard(1, t.usbInterface("1-2", "1-2:1.2"), {"pcmC1D0c"});
             t.soundCard(0, t.otherInterface("0000:00:1f.3", "hdaudio"), {"pcmC0D0c", "pcmC0D0p"});
         },
         {{"/dev/video0", "1-2", "plughw:1,0"}}},
        {"camera without a microphone beside a sound card of the computer",
         [](SysfsTree &t) {
             t.video(2, t.usbInterface("1-3", "1-3:1.0"), 0);
             t.soundCard(0, t.otherInterface("0000:00:1f.3", "hdaudio"), {"pcmC0D0c"});
         },
         {{"/dev/video2", "1-3", ""}}},
        {"three cameras whose cards are numbered the other way round, listed by node number",
         [](SysfsTree &t) {
             // Added in descending order on purpose, so the result must be sorted. The order is by
             // number: sorted as text, video10 would come before video2.
             t.video(10, t.usbInterface("2-1", "2-1:1.0"), 0);
             t.video(2, t.usbInterface("1-4", "1-4:1.0"), 0);
             t.video(0, t.usbInterface("1-2", "1-2:1.0"), 0);
             t.soundCard(2, t.usbInterface("1-2", "1-2:1.3"), {"pcmC2D0c"});
             // The lowest capture device is taken, so D1c wins over D2c although it is added
             // later; D0p has a lower number but only plays.
             t.soundCard(1, t.usbInterface("1-4", "1-4:1.3"), {"pcmC1D2c", "pcmC1D1c", "pcmC1D0p"});
         },
         {{"/dev/video0", "1-2", "plughw:2,0"}, {"/dev/video2", "1-4", "plughw:1,1"}, {"/dev/video10", "2-1", ""}}},
        {"virtual camera, a grabber off USB and a card that only plays",
         [](SysfsTree &t) {
             // Neither the virtual node nor the grabber hangs under a USB device, so both are left
             // out.
             t.virtualVideo(9);
             t.video(4, t.otherInterface("vivid.0", "vivid-if"), 0);
             t.video(3, t.usbInterface("1-5", "1-5:1.0"), 0);
             t.soundCard(3, t.usbInterface("1-5", "1-5:1.1"), {"pcmC3D0p"});
         },
         {{"/dev/video3", "1-5", ""}}},
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new tree for each case, so nodes of one case cannot appear in the next.
        SysfsTree tree;
        c.build(tree);
        const std::vector<UsbCaptureDevice> devices = findUsbCaptureDevices(tree.root());
        // Must end the test on a mismatch, because the loop uses one index for both lists.
        ASSERT_EQ(devices.size(), c.expected.size());
        for (size_t i = 0; i < devices.size(); ++i) {
            const UsbCaptureDevice &device = devices[i];
            const Expected &expected = c.expected[i];
            EXPECT_EQ(device.videoNode, expected.videoNode);
            EXPECT_EQ(device.usbName, expected.usbName);
            EXPECT_EQ(device.alsaDevice(), expected.alsaDevice);
            EXPECT_EQ(device.hasAudio(), !expected.alsaDevice.empty());

            const pravelo::media::CaptureSource source = device.captureSource();
            EXPECT_EQ(source.videoFormat, "v4l2");
            EXPECT_EQ(source.videoUrl, expected.videoNode);
            // The format is alsa even without a microphone; whether there is sound shows in the
            // address and in hasAudio.
            EXPECT_EQ(source.audioFormat, "alsa");
            EXPECT_EQ(source.audioUrl, expected.alsaDevice);
            EXPECT_EQ(source.hasAudio(), !expected.alsaDevice.empty());
        }
    }
}

TEST(UsbCaptureDevices, ReadsTheCamerasIdentityAndFindsNothingWithoutSysfs)
{
    SysfsTree tree;
    // The dotted name is that of a device behind a hub: bus 3, port 1, then port 2 of the hub. The
    // whole of it has to be kept as the name.
    tree.video(0, tree.usbInterface("3-1.2", "3-1.2:1.0", "1bcf", "2284"), 0, "Integrated Camera");
    const auto devices = findUsbCaptureDevices(tree.root());
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].vendorId, "1bcf");
    EXPECT_EQ(devices[0].productId, "2284");
    EXPECT_EQ(devices[0].name, "Integrated Camera");
    EXPECT_EQ(devices[0].usbName, "3-1.2");
    // Marks a camera without a sound card; 0 would not do, as it is a valid card number.
    EXPECT_EQ(devices[0].soundCard, -1);

    // A missing folder gives an empty list, not an exception.
    EXPECT_TRUE(findUsbCaptureDevices(tree.root() + "/no-such-folder").empty());
}
