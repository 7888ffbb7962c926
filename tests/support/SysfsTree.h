#pragma once
// A folder tree laid out like sysfs, for the code that walks /sys: USB devices under devices/,
// class entries (video4linux, sound, hidraw) as relative symbolic links into them, and each class
// device's "device" link pointing back at what owns it.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace pravelo::test {

namespace fs = std::filesystem;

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

    fs::path rootPath() const { return root_; }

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
    // A USB device listed in bus/usb/devices as the kernel does (made on first use), for code
    // that walks the devices rather than the class entries.
    fs::path usbDevice(const std::string &device, const std::string &vendor = "046d", const std::string &product = "0892")
    {
        const fs::path dir = controller_ / device;
        fs::create_directories(dir);
        write(dir / "idVendor", vendor + "\n");
        write(dir / "idProduct", product + "\n");
        const fs::path link = root_ / "bus" / "usb" / "devices" / device;
        fs::create_directories(link.parent_path());
        if (!fs::exists(fs::symlink_status(link)))
            fs::create_directory_symlink(fs::relative(dir, link.parent_path()), link);
        return dir;
    }
    // A USB interface's class attributes as the kernel writes them: two hex digits each.
    void interfaceClass(const fs::path &interface, int number, int cls, int subclass)
    {
        write(interface / "bInterfaceNumber", hex2(number) + "\n");
        write(interface / "bInterfaceClass", hex2(cls) + "\n");
        write(interface / "bInterfaceSubClass", hex2(subclass) + "\n");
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
    // USB attributes of a device made with usbInterface.
    void usbAttributes(const std::string &device, const std::string &bcdDevice, const std::string &product,
                       const std::string &serial, const std::string &busnum, const std::string &devpath)
    {
        const fs::path dir = controller_ / device;
        write(dir / "bcdDevice", bcdDevice + "\n");
        write(dir / "product", product + "\n");
        write(dir / "serial", serial + "\n");
        write(dir / "busnum", busnum + "\n");
        write(dir / "devpath", devpath + "\n");
        fs::create_directories(root_ / "bus" / "usb" / "devices");
        const fs::path link = root_ / "bus" / "usb" / "devices" / device;
        if (!fs::exists(fs::symlink_status(link)))
            fs::create_directory_symlink(fs::relative(dir, link.parent_path()), link);
    }
    // A HID device under a USB interface with its hidraw node: the HID device's uevent names the
    // ids as the kernel does, and report_descriptor holds the given bytes (none: no file).
    fs::path hidraw(int node, const fs::path &interface, const std::string &vendor, const std::string &product,
                    const std::string &descriptor = {})
    {
        const std::string entry = "hidraw" + std::to_string(node);
        const fs::path hid = interface / ("0003:" + vendor + ":" + product + "." + std::to_string(1000 + node));
        fs::create_directories(hid);
        write(hid / "uevent", "DRIVER=hid-generic\nHID_ID=0003:0000" + vendor + ":0000" + product +
                                  "\nHID_NAME=camera\n");
        if (!descriptor.empty())
            write(hid / "report_descriptor", descriptor);
        addClassDevice("hidraw", entry, hid / "hidraw" / entry);
        return hid;
    }
    // The node goes away as the kernel removes it: its class entry and its HID device.
    void removeHidraw(int node)
    {
        const fs::path link = root_ / "class" / "hidraw" / ("hidraw" + std::to_string(node));
        std::error_code ec;
        const fs::path dir = fs::canonical(link, ec);
        fs::remove(link, ec);
        if (!dir.empty())
            fs::remove_all(dir.parent_path().parent_path(), ec);
    }

    void soundCard(int card, const fs::path &interface, const std::vector<std::string> &pcms)
    {
        const std::string entry = "card" + std::to_string(card);
        const fs::path dir = interface / "sound" / entry;
        addClassDevice("sound", entry, dir);
        for (const std::string &pcm : pcms)
            fs::create_directories(dir / pcm);
    }

    static void write(const fs::path &path, const std::string &text) { std::ofstream(path, std::ios::binary) << text; }

private:
    static std::string hex2(int value)
    {
        const char *digits = "0123456789abcdef";
        return {digits[(value >> 4) & 15], digits[value & 15]};
    }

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


} // namespace pravelo::test
