#include "media/capture/UsbCaptureDevices.h"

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

namespace {

// A folder tree laid out like sysfs: devices under devices/, class entries as relative symbolic
// links into them, and each class device's "device" link pointing back at its interface.
class SysfsTree {
public:
    SysfsTree()
    {
        std::string pattern = (fs::temp_directory_path() / "pravelo-sysfs-XXXXXX").string();
        root_ = mkdtemp(pattern.data());
        controller_ = root_ / "devices" / "pci0000:00" / "0000:00:14.0" / "usb1";
    }
    ~SysfsTree()
    {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    SysfsTree(const SysfsTree &) = delete;
    SysfsTree &operator=(const SysfsTree &) = delete;

    std::string root() const { return root_.string(); }

    // A USB device such as "1-2" and one of its interfaces such as "1-2:1.0".
    fs::path usbInterface(const std::string &device, const std::string &interface, const std::string &vendor = "046d",
                          const std::string &product = "0892")
    {
        const fs::path dir = controller_ / device;
        fs::create_directories(dir / interface);
        write(dir / "idVendor", vendor + "\n");
        write(dir / "idProduct", product + "\n");
        return dir / interface;
    }
    // A device that is not on USB: its parent has no idVendor.
    fs::path otherInterface(const std::string &parent, const std::string &interface)
    {
        const fs::path dir = root_ / "devices" / "platform" / parent / interface;
        fs::create_directories(dir);
        write(dir.parent_path() / "vendor", "0x8086\n");
        return dir;
    }

    void video(int node, const fs::path &interface, int index, const std::string &name = "USB Camera")
    {
        const std::string entry = "video" + std::to_string(node);
        const fs::path dir = interface / "video4linux" / entry;
        addClassDevice("video4linux", entry, dir);
        write(dir / "index", std::to_string(index) + "\n");
        write(dir / "name", name + "\n");
    }
    // A node with no device behind it, as a loopback (virtual) camera has.
    void virtualVideo(int node)
    {
        const std::string entry = "video" + std::to_string(node);
        const fs::path dir = root_ / "devices" / "virtual" / "video4linux" / entry;
        fs::create_directories(dir);
        write(dir / "index", "0\n");
        linkClass("video4linux", entry, dir);
    }
    void soundCard(int card, const fs::path &interface, const std::vector<std::string> &pcms)
    {
        const std::string entry = "card" + std::to_string(card);
        const fs::path dir = interface / "sound" / entry;
        addClassDevice("sound", entry, dir);
        for (const std::string &pcm : pcms)
            fs::create_directories(dir / pcm);
    }

private:
    static void write(const fs::path &path, const std::string &text) { std::ofstream(path) << text; }

    void addClassDevice(const std::string &cls, const std::string &entry, const fs::path &dir)
    {
        fs::create_directories(dir);
        fs::create_directory_symlink("../../../" + dir.parent_path().parent_path().filename().string(),
                                     dir / "device");
        linkClass(cls, entry, dir);
    }
    void linkClass(const std::string &cls, const std::string &entry, const fs::path &dir)
    {
        const fs::path classDir = root_ / "class" / cls;
        fs::create_directories(classDir);
        fs::create_directory_symlink(fs::relative(dir, classDir), classDir / entry);
    }

    fs::path root_;
    fs::path controller_;
};

struct Expected {
    std::string videoNode;
    std::string usbName;
    std::string alsaDevice; // empty: no microphone
};

struct Case {
    std::string name;
    std::function<void(SysfsTree &)> build;
    std::vector<Expected> expected;
};

} // namespace

TEST(UsbCaptureDevices, PairsEachCamerasVideoNodeWithTheSoundCardUnderTheSameUsbDevice)
{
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
             t.video(10, t.usbInterface("2-1", "2-1:1.0"), 0);
             t.video(2, t.usbInterface("1-4", "1-4:1.0"), 0);
             t.video(0, t.usbInterface("1-2", "1-2:1.0"), 0);
             t.soundCard(2, t.usbInterface("1-2", "1-2:1.3"), {"pcmC2D0c"});
             t.soundCard(1, t.usbInterface("1-4", "1-4:1.3"), {"pcmC1D2c", "pcmC1D1c", "pcmC1D0p"});
         },
         {{"/dev/video0", "1-2", "plughw:2,0"}, {"/dev/video2", "1-4", "plughw:1,1"}, {"/dev/video10", "2-1", ""}}},
        {"virtual camera, a grabber off USB and a card that only plays",
         [](SysfsTree &t) {
             t.virtualVideo(9);
             t.video(4, t.otherInterface("vivid.0", "vivid-if"), 0);
             t.video(3, t.usbInterface("1-5", "1-5:1.0"), 0);
             t.soundCard(3, t.usbInterface("1-5", "1-5:1.1"), {"pcmC3D0p"});
         },
         {{"/dev/video3", "1-5", ""}}},
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SysfsTree tree;
        c.build(tree);
        const std::vector<UsbCaptureDevice> devices = findUsbCaptureDevices(tree.root());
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
            EXPECT_EQ(source.audioFormat, "alsa");
            EXPECT_EQ(source.audioUrl, expected.alsaDevice);
            EXPECT_EQ(source.hasAudio(), !expected.alsaDevice.empty());
        }
    }
}

TEST(UsbCaptureDevices, ReadsTheCamerasIdentityAndFindsNothingWithoutSysfs)
{
    SysfsTree tree;
    tree.video(0, tree.usbInterface("3-1.2", "3-1.2:1.0", "1bcf", "2284"), 0, "Integrated Camera");
    const auto devices = findUsbCaptureDevices(tree.root());
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].vendorId, "1bcf");
    EXPECT_EQ(devices[0].productId, "2284");
    EXPECT_EQ(devices[0].name, "Integrated Camera");
    EXPECT_EQ(devices[0].usbName, "3-1.2");
    EXPECT_EQ(devices[0].soundCard, -1);

    EXPECT_TRUE(findUsbCaptureDevices(tree.root() + "/no-such-folder").empty());
}
