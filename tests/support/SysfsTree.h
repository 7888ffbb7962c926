#pragma once
// A folder tree laid out like sysfs, in a temporary folder removed at the end: USB devices
// under devices/ (linked from bus/usb/devices/ as the kernel does), class entries as relative
// symbolic links into them, and each class device's "device" link pointing back at its
// interface. Code that walks sysfs takes the root as a parameter and is handed root().

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace pravelo::test {

class SysfsTree {
public:
    SysfsTree()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "pravelo-sysfs-XXXXXX").string();
        root_ = mkdtemp(pattern.data());
        controller_ = root_ / "devices" / "pci0000:00" / "0000:00:14.0" / "usb1";
    }
    ~SysfsTree()
    {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    SysfsTree(const SysfsTree &) = delete;
    SysfsTree &operator=(const SysfsTree &) = delete;

    std::string root() const { return root_.string(); }

    // A USB device such as "1-2" (made on first use) and one of its interfaces such as "1-2:1.0".
    std::filesystem::path usbInterface(const std::string &device, const std::string &interface,
                                       const std::string &vendor = "046d", const std::string &product = "0892")
    {
        const std::filesystem::path dir = usbDevice(device, vendor, product);
        std::filesystem::create_directories(dir / interface);
        return dir / interface;
    }
    std::filesystem::path usbDevice(const std::string &device, const std::string &vendor = "046d",
                                    const std::string &product = "0892")
    {
        const std::filesystem::path dir = controller_ / device;
        std::filesystem::create_directories(dir);
        write(dir / "idVendor", vendor + "\n");
        write(dir / "idProduct", product + "\n");
        const std::filesystem::path bus = root_ / "bus" / "usb" / "devices";
        std::filesystem::create_directories(bus);
        if (!std::filesystem::is_symlink(bus / device))
            std::filesystem::create_directory_symlink(std::filesystem::relative(dir, bus), bus / device);
        return dir;
    }
    // A USB interface's class attributes as the kernel writes them: two hex digits each.
    void interfaceClass(const std::filesystem::path &interface, int number, int cls, int subclass)
    {
        write(interface / "bInterfaceNumber", hex2(number) + "\n");
        write(interface / "bInterfaceClass", hex2(cls) + "\n");
        write(interface / "bInterfaceSubClass", hex2(subclass) + "\n");
    }
    // A device that is not on USB: its parent has no idVendor.
    std::filesystem::path otherInterface(const std::string &parent, const std::string &interface)
    {
        const std::filesystem::path dir = root_ / "devices" / "platform" / parent / interface;
        std::filesystem::create_directories(dir);
        write(dir.parent_path() / "vendor", "0x8086\n");
        return dir;
    }

    void video(int node, const std::filesystem::path &interface, int index, const std::string &name = "USB Camera")
    {
        const std::string entry = "video" + std::to_string(node);
        const std::filesystem::path dir = interface / "video4linux" / entry;
        addClassDevice("video4linux", entry, dir);
        write(dir / "index", std::to_string(index) + "\n");
        write(dir / "name", name + "\n");
    }
    // A node with no device behind it, as a loopback (virtual) camera has.
    void virtualVideo(int node)
    {
        const std::string entry = "video" + std::to_string(node);
        const std::filesystem::path dir = root_ / "devices" / "virtual" / "video4linux" / entry;
        std::filesystem::create_directories(dir);
        write(dir / "index", "0\n");
        linkClass("video4linux", entry, dir);
    }
    void soundCard(int card, const std::filesystem::path &interface, const std::vector<std::string> &pcms)
    {
        const std::string entry = "card" + std::to_string(card);
        const std::filesystem::path dir = interface / "sound" / entry;
        addClassDevice("sound", entry, dir);
        for (const std::string &pcm : pcms)
            std::filesystem::create_directories(dir / pcm);
    }

    static void write(const std::filesystem::path &path, const std::string &text)
    {
        std::ofstream(path, std::ios::binary) << text;
    }

private:
    static std::string hex2(int value)
    {
        const char *digits = "0123456789abcdef";
        return {digits[(value >> 4) & 15], digits[value & 15]};
    }

    void addClassDevice(const std::string &cls, const std::string &entry, const std::filesystem::path &dir)
    {
        std::filesystem::create_directories(dir);
        std::filesystem::create_directory_symlink(
            "../../../" + dir.parent_path().parent_path().filename().string(), dir / "device");
        linkClass(cls, entry, dir);
    }
    void linkClass(const std::string &cls, const std::string &entry, const std::filesystem::path &dir)
    {
        const std::filesystem::path classDir = root_ / "class" / cls;
        std::filesystem::create_directories(classDir);
        std::filesystem::create_directory_symlink(std::filesystem::relative(dir, classDir), classDir / entry);
    }

    std::filesystem::path root_;
    std::filesystem::path controller_;
};

} // namespace pravelo::test
