/*
 * Builds lists of hidraw nodes and USB devices from sysfs attributes and binary report
 * descriptors. For a hidraw node the walk resolves the class entry to its HID device, takes the
 * ids from there, measures the descriptor and climbs to a USB parent, whose details come from the
 * same reader that serves the USB device list. An entry that cannot be identified is skipped,
 * while missing details leave fields at their defaults. Nothing is cached, so each call shows
 * sysfs as it is at that moment.
 */
#include "platform/HidrawDevices.h"
#include "platform/SysfsAttribute.h"

#include "platform/Log.h"
#include "platform/UsbLocation.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string_view>
#include <system_error>

namespace pravelo::platform {

namespace {

namespace fs = std::filesystem;

// The kernel never hands out a longer descriptor (HID_MAX_DESCRIPTOR_SIZE).
constexpr std::size_t kMaxDescriptorBytes = 4096;
// A HID device sits under its USB interface, which sits under the USB device.
constexpr int kMaxLevelsToUsbDevice = 3;


// The whole text must be a number in the given base: a "0x" prefix, a sign, surrounding blanks or
// a value too large for unsigned long all give nothing rather than a partial result.
std::optional<unsigned long> parseNumber(std::string_view text, int base)
{
    unsigned long value = 0;
    if (text.empty())
        return std::nullopt;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// "hidraw12" gives 12, while "hidraw" and "hidraw1a" give nothing. The upper bound keeps the cast
// to int in range.
std::optional<int> nodeNumber(std::string_view name)
{
    constexpr std::string_view prefix = "hidraw";
    if (name.substr(0, prefix.size()) != prefix)
        return std::nullopt;
    const auto number = parseNumber(name.substr(prefix.size()), 10);
    if (!number || *number > 0xFFFF)
        return std::nullopt;
    return static_cast<int>(*number);
}

// "HID_ID=0003:0000328F:00000056" in the HID device's uevent: vendor and product.
std::optional<std::pair<std::uint16_t, std::uint16_t>> hidIds(const fs::path &hidDevice)
{
    std::ifstream in(hidDevice / "uevent");
    std::string line;
    constexpr std::string_view key = "HID_ID=";
    while (std::getline(in, line)) {
        if (std::string_view(line).substr(0, key.size()) != key)
            continue;
        const std::string_view value = std::string_view(line).substr(key.size());
        // For "0003:0000328F:00000056" the colons are at 4 and 13, so the vendor is the eight
        // digits from 5 (0x328F) and the product is everything from 14 (0x0056).
        const std::size_t first = value.find(':');
        // A missing first colon is passed on as npos, so the one test below covers both colons.
        const std::size_t second = first == std::string_view::npos ? first : value.find(':', first + 1);
        if (second == std::string_view::npos)
            return std::nullopt;
        const auto vendor = parseNumber(value.substr(first + 1, second - first - 1), 16);
        const auto product = parseNumber(value.substr(second + 1), 16);
        if (!vendor || !product)
            return std::nullopt;
        return std::make_pair(static_cast<std::uint16_t>(*vendor & 0xFFFF), static_cast<std::uint16_t>(*product & 0xFFFF));
    }
    return std::nullopt;
}

std::optional<fs::path> usbDeviceAbove(const fs::path &hidDevice)
{
    std::error_code ec;
    fs::path dir = hidDevice.parent_path();
    // The search starts at the parent folder and looks at three levels at most. For a HID device
    // in ".../1-2/1-2:1.0/", level 0 tests the interface folder and level 1 finds idVendor in
    // "1-2". With the error_code form of the test, an unreadable folder counts as no match instead
    // of throwing.
    for (int level = 0; level < kMaxLevelsToUsbDevice && !dir.empty(); ++level, dir = dir.parent_path()) {
        if (fs::is_regular_file(dir / "idVendor", ec))
            return dir;
    }
    return std::nullopt;
}

int descriptorMaxInput(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return 0;
    std::vector<unsigned char> bytes(kMaxDescriptorBytes);
    in.read(reinterpret_cast<char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The read asks for the full buffer and normally stops early at the end of the file, so
    // gcount() gives the real length. Without the trim, the zero padding would be parsed as items.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return maxInputReportSize(bytes.data(), bytes.size());
}

} // namespace

// Walks the descriptor item by item. Global items update the running size, count and id, and each
// Input item adds size times count bits to the total of the current report id. The largest total
// is rounded up to bytes. For example, 3 fields of 8 bits and 5 of 1 bit under one id make 29
// bits, hence 4 bytes, or 5 with the id byte.
int maxInputReportSize(const unsigned char *descriptor, std::size_t size)
{
    struct Globals {
        unsigned reportSize = 0;
        unsigned reportCount = 0;
        unsigned reportId = 0;
    };
    // Pushes beyond this depth are ignored, which bounds the stack whatever the descriptor holds.
    constexpr std::size_t kMaxPushDepth = 16;
    Globals globals;
    std::vector<Globals> stack;
    std::map<unsigned, unsigned long> inputBits; // by report id
    bool usesIds = false;

    std::size_t pos = 0;
    while (pos < size) {
        const unsigned char prefix = descriptor[pos];
        if (prefix == 0xFE) { // long item: size, tag, data
            if (pos + 2 >= size)
                break;
            // Prefix, length and tag take three bytes, and the data follows. A length that runs
            // past the end leaves pos beyond size, which ends the loop.
            pos += 3u + descriptor[pos + 1];
            continue;
        }
        // The two low bits give the data length, where 3 means four bytes. The prefix 0x95 splits
        // into one data byte, type 1 and tag 9, so 0x95 0x08 sets the report count to 8.
        const std::size_t dataSize = (prefix & 3u) == 3u ? 4u : (prefix & 3u);
        if (pos + 1 + dataSize > size)
            break;
        unsigned long data = 0;
        // Item data is little-endian: the first byte is the lowest.
        for (std::size_t i = 0; i < dataSize; ++i)
            data |= static_cast<unsigned long>(descriptor[pos + 1 + i]) << (8 * i);
        const unsigned type = (prefix >> 2) & 3u;
        const unsigned tag = (prefix >> 4) & 0xFu;
        pos += 1 + dataSize;

        if (type == 0 && tag == 0x8) { // Main: Input
            // Input items seen before any report id are gathered under id 0. The cap limits a
            // report to 65535 bytes, so the result fits an int.
            unsigned long &bits = inputBits[globals.reportId];
            bits = std::min<unsigned long>(bits + static_cast<unsigned long>(globals.reportSize) * globals.reportCount,
                                           8ul * 0xFFFF);
        } else if (type == 1) { // Global
            switch (tag) {
            case 0x7: globals.reportSize = static_cast<unsigned>(std::min<unsigned long>(data, 0xFFFF)); break;
            case 0x8: globals.reportId = static_cast<unsigned>(data & 0xFF); usesIds = true; break;
            case 0x9: globals.reportCount = static_cast<unsigned>(std::min<unsigned long>(data, 0xFFFF)); break;
            case 0xA:
                if (stack.size() < kMaxPushDepth)
                    stack.push_back(globals);
                break;
            case 0xB:
                if (!stack.empty()) {
                    // A pop restores size, count and report id together. usesIds stays set,
                    // because one id anywhere means that reports carry the id byte.
                    globals = stack.back();
                    stack.pop_back();
                }
                break;
            default: break;
            }
        }
    }
    unsigned long largest = 0;
    for (const auto &[id, bits] : inputBits)
        largest = std::max(largest, (bits + 7) / 8);
    // Tested before the id byte is added, so a descriptor with ids but no input data gives 0 and
    // not 1.
    if (largest == 0)
        return 0;
    return static_cast<int>(largest + (usesIds ? 1 : 0));
}

std::optional<UsbDeviceInfo> readUsbDevice(const std::string &sysPath)
{
    std::error_code ec;
    // With links resolved, a device has the same sysPath whether it was reached from the bus
    // folder or by climbing from a hidraw node.
    const fs::path dir = fs::canonical(sysPath, ec);
    if (ec)
        return std::nullopt;
    const auto vendor = parseNumber(readSysfsAttribute(dir / "idVendor"), 16);
    const auto product = parseNumber(readSysfsAttribute(dir / "idProduct"), 16);
    // Only the two ids are required; the attributes read after this may be missing without the
    // device being dropped.
    if (!vendor || !product)
        return std::nullopt;
    UsbDeviceInfo info;
    info.sysPath = dir.string();
    info.vendorId = static_cast<std::uint16_t>(*vendor & 0xFFFF);
    info.productId = static_cast<std::uint16_t>(*product & 0xFFFF);
    if (const auto bcd = parseNumber(readSysfsAttribute(dir / "bcdDevice"), 16))
        info.bcdDevice = static_cast<std::uint16_t>(*bcd & 0xFFFF);
    info.product = readSysfsAttribute(dir / "product");
    info.serial = readSysfsAttribute(dir / "serial");
    const auto bus = parseNumber(readSysfsAttribute(dir / "busnum"), 10);
    // busnum is decimal, unlike the hexadecimal ids. When it is missing or above 255, the location
    // is worked out from the folder name instead.
    info.locationId = bus && *bus <= 0xFF ? usbLocationId(static_cast<int>(*bus), readSysfsAttribute(dir / "devpath"))
                                          : usbLocationIdFromName(dir.filename().string());
    return info;
}

std::vector<UsbDeviceInfo> findUsbDevices(const std::string &sysfsRoot)
{
    const fs::path busDir = fs::path(sysfsRoot) / "bus" / "usb" / "devices";
    std::vector<std::pair<std::string, UsbDeviceInfo>> found;
    std::error_code ec;
    // The error_code forms end the loop on a failure instead of throwing, and the devices found up
    // to then are still returned.
    for (fs::directory_iterator it(busDir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.find(':') != std::string::npos)
            continue; // an interface
        if (auto info = readUsbDevice(it->path().string()))
            found.emplace_back(name, std::move(*info));
    }
    // The order is that of text, so "1-10" comes before "1-2".
    std::sort(found.begin(), found.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<UsbDeviceInfo> devices;
    for (auto &entry : found)
        devices.push_back(std::move(entry.second));
    return devices;
}

std::vector<HidrawNode> findHidrawNodes(const std::string &sysfsRoot, const std::string &devRoot)
{
    const fs::path classDir = fs::path(sysfsRoot) / "class" / "hidraw";
    std::vector<std::pair<int, HidrawNode>> found;
    std::error_code ec;
    for (fs::directory_iterator it(classDir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const auto number = nodeNumber(name);
        if (!number)
            continue;
        // Kept apart from ec, which controls the loop: a device unplugged during the walk costs
        // only its own entry, not the rest of the list.
        std::error_code linkError;
        const fs::path entry = fs::canonical(it->path(), linkError);
        const fs::path hidDevice = linkError ? fs::path() : fs::canonical(entry / "device", linkError);
        if (linkError)
            continue;
        const auto ids = hidIds(hidDevice);
        if (!ids)
            continue;
        HidrawNode node;
        node.node = (fs::path(devRoot) / name).string();
        node.sysPath = entry.string();
        node.vendorId = ids->first;
        node.productId = ids->second;
        node.maxInputReportSize = descriptorMaxInput(hidDevice / "report_descriptor");
        // A HID device without a USB parent is still listed, with the USB fields left at their
        // defaults.
        if (const auto above = usbDeviceAbove(hidDevice)) {
            if (const auto usb = readUsbDevice(above->string())) {
                node.bcdDevice = usb->bcdDevice;
                node.locationId = usb->locationId;
                node.product = usb->product;
                node.serial = usb->serial;
            }
        }
        found.emplace_back(*number, std::move(node));
    }
    // A missing class folder simply means no nodes and is not logged. Other errors are, and the
    // nodes found before them are still returned.
    if (ec && ec != std::errc::no_such_file_or_directory)
        PV_LOG_WARN("findHidrawNodes: cannot list {}: {}", classDir.string(), ec.message());
    // Sorting by number puts hidraw2 before hidraw10, which sorting by name would not.
    std::sort(found.begin(), found.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<HidrawNode> nodes;
    nodes.reserve(found.size());
    for (auto &entry : found)
        nodes.push_back(std::move(entry.second));
    return nodes;
}

} // namespace pravelo::platform
