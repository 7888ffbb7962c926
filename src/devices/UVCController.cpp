/*
 * Turns control names into USB Video Class requests for one camera. A static table ties a name to
 * its unit, selector, type string and availability bit; the row position is the control index that
 * the request methods take. Discovery walks sysfs for USB devices, keeps those with a video
 * control interface, parses their descriptors and builds a controller around a transport. A
 * control lookup checks the unit's bitmap, builds the control on first demand and caches the
 * result. Value reads and writes all pass through requestForControl, which composes the request,
 * and sendControlRequest, which opens the transport when needed.
 */
#include "devices/UVCController.h"

#include "devices/UvcDescriptors.h"
#include "platform/SysfsAttribute.h"
#include "platform/V4l2UvcTransport.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

namespace pravelo::devices {

using platform::kUvcInputTerminal;
using platform::kUvcProcessingUnit;

namespace {

namespace fs = std::filesystem;

// A row's position is its control index, so the index map, the parsed types and requestForControl
// must all see the same order. Selector and bit are independent numbers: auto-focus has selector 8
// but bit 17. Both count separately per unit, so bit 0 is scanning-mode in the terminal and
// brightness in the processing unit.
const std::vector<UVCControlRow> kControlTable = {
    {"scanning-mode", kUvcInputTerminal, kUvcInputTerminalIdKey, 1, "{B}", 0},
    {"auto-exposure-mode", kUvcInputTerminal, kUvcInputTerminalIdKey, 2, "{M1}", 1},
    {"auto-exposure-priority", kUvcInputTerminal, kUvcInputTerminalIdKey, 3, "{U1}", 2},
    {"exposure-time-abs", kUvcInputTerminal, kUvcInputTerminalIdKey, 4, "{U4}", 3},
    {"exposure-time-rel", kUvcInputTerminal, kUvcInputTerminalIdKey, 5, "{S1}", 4},
    {"focus-abs", kUvcInputTerminal, kUvcInputTerminalIdKey, 6, "{U2}", 5},
    {"focus-rel", kUvcInputTerminal, kUvcInputTerminalIdKey, 7, "{S1 focus-relative; U1 focus-speed}", 6},
    {"auto-focus", kUvcInputTerminal, kUvcInputTerminalIdKey, 8, "{B}", 17},
    {"iris-abs", kUvcInputTerminal, kUvcInputTerminalIdKey, 9, "{U2}", 7},
    {"iris-rel", kUvcInputTerminal, kUvcInputTerminalIdKey, 10, "{S1}", 8},
    {"zoom-abs", kUvcInputTerminal, kUvcInputTerminalIdKey, 11, "{U2}", 9},
    {"zoom-rel", kUvcInputTerminal, kUvcInputTerminalIdKey, 12, "{S1 zoom; B digital-zoom; U1 speed}", 10},
    {"pan-tilt-abs", kUvcInputTerminal, kUvcInputTerminalIdKey, 13, "{S4 pan; S4 tilt}", 11},
    {"pan-tilt-rel", kUvcInputTerminal, kUvcInputTerminalIdKey, 14,
     "{S1 pan-relative; U1 pan-speed; S1 tilt-relative; U1 tilt-speed}", 12},
    {"roll-abs", kUvcInputTerminal, kUvcInputTerminalIdKey, 15, "{S2}", 13},
    {"roll-rel", kUvcInputTerminal, kUvcInputTerminalIdKey, 16, "{S1 roll-relative; U1 roll-speed}", 14},
    {"privacy", kUvcInputTerminal, kUvcInputTerminalIdKey, 17, "{B}", 18},
    {"focus-simple", kUvcInputTerminal, kUvcInputTerminalIdKey, 18, "{U1}", 19},
    {"window", kUvcInputTerminal, kUvcInputTerminalIdKey, 19,
     "{U2 window-top; U2 window-left; U2 window-bottom; U2 window-right; U2 num-steps; M2 num-steps-units}", 20},
    {"region-of-interest", kUvcInputTerminal, kUvcInputTerminalIdKey, 20,
     "{U2 roi-top; U2 roi-left; U2 roi-bottom; U2 roi-right; M2 auto-controls}", 21},
    {"backlight-compensation", kUvcProcessingUnit, kUvcProcessingUnitIdKey, 1, "{U2}", 8},
    {"brightness", kUvcProcessingUnit, kUvcProcessingUnitIdKey, 2, "{S2}", 0},
    {"contrast", kUvcProcessingUnit, kUvcProcessingUnitIdKey, 3, "{U2}", 1},
    {"gain", kUvcProcessingUnit, kUvcProcessingUnitIdKey, 4, "{U2}", 9},
    {"power-line-frequency", kUvcProcessingUnit, kUvcProcessingUnitIdKey, 5, "{U1}", 10},
    {"hue", kUvcProcessingUnit, kUvcProcessingUnitIdKey, 6, "{S2}", 2},
    {"saturation", kUvcProcessingUnit, kUvcProcessingUnitIdKey, 7, "{U2}", 3},
    {"sharpness", kUvcProcessingUnit, kUvcProcessingUnitIdKey, 8, "{U2}", 4},
    {"gamma", kUvcProcessingUnit, kUvcProcessingUnitIdKey, 9, "{U2}", 5},
    {"white-balance-temp", kUvcProcessingUnit, kUvcProcessingUnitIdKey, 10, "{U2}", 6},
    {"auto-white-balance-temp", kUvcProcessingUnit, kUvcProcessingUnitIdKey, 11, "{B}", 12},
    {"white-balance-component", kUvcProcessingUnit, kUvcProcessingUnitIdKey, 12, "{U2 blue; U2 red}", 7},
    {"auto-white-balance-component", kUvcProcessingUnit, kUvcProcessingUnitIdKey, 13, "{B}", 13},
    {"digital-multiplier", kUvcProcessingUnit, kUvcProcessingUnitIdKey, 14, "{U2}", 14},
    {"digital-multiplier-limit", kUvcProcessingUnit, kUvcProcessingUnitIdKey, 15, "{U2}", 15},
    {"auto-hue", kUvcProcessingUnit, kUvcProcessingUnitIdKey, 16, "{B}", 11},
    {"analog-video-standard", kUvcProcessingUnit, kUvcProcessingUnitIdKey, 17, "{U1}", 16},
    {"analog-lock-status", kUvcProcessingUnit, kUvcProcessingUnitIdKey, 18, "{U1}", 17},
    {"auto-contrast", kUvcProcessingUnit, kUvcProcessingUnitIdKey, 19, "{U1}", 18},
};

using NameMap = std::map<std::string, int, std::less<>>;

// The maps and types, built once on first use from the table.
struct ClassTables {
    // Name to row position in kControlTable, not to the selector.
    NameMap controlMapping;
    // Kept apart from the processing-unit bits because the two units reuse the same bit numbers.
    NameMap terminalBits;
    NameMap processingUnitBits;
    // Parallel to kControlTable: types[i] belongs to row i.
    std::vector<std::shared_ptr<const UVCType>> types;
};

// Returns references into one static object, so the maps handed out by the public accessors stay
// valid for the rest of the program. After call_once returns the tables are only read.
const ClassTables &classTables()
{
    static std::once_flag once;
    static ClassTables tables;
    std::call_once(once, [] {
        for (std::size_t i = 0; i < kControlTable.size(); ++i) {
            const UVCControlRow &row = kControlTable[i];
            // emplace keeps the first entry for a name, so a duplicated name would leave the later
            // row unreachable by name.
            tables.controlMapping.emplace(row.name, int(i));
            (row.unitKind == kUvcInputTerminal ? tables.terminalBits : tables.processingUnitBits)
                .emplace(row.name, row.bit);
            // Pushed even when parsing gives null; skipping such a row would shift the types after
            // it away from their indices.
            tables.types.push_back(UVCType::uvcTypeWithCString(row.typeString));
        }
    });
    return tables;
}

// Reads a sysfs attribute as an unsigned number and accepts it only if the whole text is digits of
// that base. In base 16, "0e" gives 14, while "0x0e" gives nothing because from_chars takes no
// prefix and stops at the x. Empty text and overflow also give nothing.
std::optional<unsigned> numberAttribute(const fs::path &path, int base)
{
    const std::string text = platform::readSysfsAttribute(path);
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// A file that cannot be opened gives an empty vector, the same as an empty file; the caller cannot
// tell the two apart.
std::vector<std::uint8_t> readBinary(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The video control interface of a USB device in sysfs: its number and the video node the
// uvcvideo driver registered under it (the picture node, "index" 0).
struct SysfsVideoControl {
    int interfaceNumber = 0;
    std::string videoNode;
};

// Picks the lowest-numbered node whose "index" is 0 or unreadable and returns its /dev path, or an
// empty string when there is none. Numbers are compared as integers, so video2 wins over video10,
// which a text comparison would order the other way.
std::string videoNodeUnder(const fs::path &interface)
{
    std::optional<int> lowest;
    std::error_code ec;
    // The error_code forms keep a missing or vanishing directory from throwing: the loop just ends
    // and what was found so far counts.
    for (fs::directory_iterator it(interface / "video4linux", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        int node = 0;
        // Parsing starts after the five letters of "video". The offset is capped at the name's
        // length because the prefix is checked only afterwards, and a shorter name would otherwise
        // put the start pointer past its end.
        const auto [last, error] = std::from_chars(name.data() + std::min<std::size_t>(5, name.size()),
                                                   name.data() + name.size(), node);
        if (name.rfind("video", 0) != 0 || error != std::errc() || last != name.data() + name.size())
            continue;
        const std::string index = platform::readSysfsAttribute(it->path() / "index");
        if ((index.empty() || index == "0") && (!lowest || node < *lowest))
            lowest = node;
    }
    return lowest ? "/dev/video" + std::to_string(*lowest) : std::string();
}

// Finds the device's video control interface by its class and subclass attributes. When several
// match, the one with the lowest interface number wins, which makes the result independent of the
// unspecified directory order.
std::optional<SysfsVideoControl> findVideoControl(const fs::path &device)
{
    std::optional<SysfsVideoControl> found;
    std::error_code ec;
    // Interface directories are named after their device plus a colon, as "1-2:1.0" under "1-2".
    // The colon in the prefix keeps out the devices attached below a hub, such as "1-2.1".
    const std::string prefix = device.filename().string() + ":";
    for (fs::directory_iterator it(device, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path interface = it->path();
        if (interface.filename().string().rfind(prefix, 0) != 0)
            continue;
        // A missing or malformed attribute is an empty optional, which differs from any number, so
        // such an entry is skipped too.
        if (numberAttribute(interface / "bInterfaceClass", 16) != unsigned(kUvcVideoClass) ||
            numberAttribute(interface / "bInterfaceSubClass", 16) != unsigned(kUvcVideoControlSubclass))
            continue;
        const auto number = numberAttribute(interface / "bInterfaceNumber", 16);
        // An earlier find with a lower number stays; otherwise this interface replaces it. An
        // interface without a readable number cannot be addressed in a request and is passed over.
        if (!number || (found && found->interfaceNumber < int(*number)))
            continue;
        found = SysfsVideoControl{int(*number), videoNodeUnder(interface)};
    }
    return found;
}

} // namespace

const std::vector<UVCControlRow> &UVCController::controlTable() { return kControlTable; }

const std::map<std::string, int, std::less<>> &UVCController::controlMapping() { return classTables().controlMapping; }

const std::map<std::string, int, std::less<>> &UVCController::terminalControlEnableMapping()
{
    return classTables().terminalBits;
}

const std::map<std::string, int, std::less<>> &UVCController::processingUnitControlEnableMapping()
{
    return classTables().processingUnitBits;
}

// Names come in the map's alphabetical order, not in table order, so a position in this list is
// not a control index.
std::vector<std::string> UVCController::controlStrings()
{
    std::vector<std::string> names;
    for (const auto &entry : controlMapping())
        names.push_back(entry.first);
    return names;
}

// The map's transparent comparator lets find take the string_view directly, without building a
// std::string. An unknown name gives -1, which typeForControlIndex and requestForControl both
// reject.
int UVCController::controlIndexForString(std::string_view name)
{
    const auto &mapping = controlMapping();
    const auto it = mapping.find(name);
    return it == mapping.end() ? -1 : it->second;
}

// The sign is tested before the cast, since -1 as std::size_t would be a huge number.
std::shared_ptr<const UVCType> UVCController::typeForControlIndex(int index)
{
    const auto &types = classTables().types;
    return index >= 0 && std::size_t(index) < types.size() ? types[std::size_t(index)] : nullptr;
}

// Lists devices whether or not they are cameras; the video control check comes later in
// uvcControllerWithService. An unreadable tree gives an empty list rather than an exception.
std::vector<UvcUsbDevice> UVCController::usbDevices(const std::string &sysfsRoot)
{
    std::vector<UvcUsbDevice> devices;
    std::error_code ec;
    for (fs::directory_iterator it(fs::path(sysfsRoot) / "bus" / "usb" / "devices", ec), end; !ec && it != end;
         it.increment(ec)) {
        const fs::path path = it->path();
        const std::string name = path.filename().string();
        // Interfaces ("1-2:1.0") and root hubs ("usb1") are not devices with a port path.
        if (name.find(':') != std::string::npos || name.rfind("usb", 0) == 0)
            continue;
        UvcUsbDevice device;
        device.sysfsPath = path.string();
        device.deviceName = platform::readSysfsAttribute(path / "product");
        if (device.deviceName.empty())
            device.deviceName = name;
        // The location is derived from the directory name, such as "1-2", so it follows the port
        // and not the device model.
        device.locationId = platform::usbLocationIdFromName(name);
        // An id that is missing, malformed or wider than 16 bits leaves the field at its 0xFFFF
        // default instead of being cut down to a wrong id.
        if (const auto vendor = numberAttribute(path / "idVendor", 16); vendor && *vendor <= 0xFFFF)
            device.vendorId = std::uint16_t(*vendor);
        if (const auto product = numberAttribute(path / "idProduct", 16); product && *product <= 0xFFFF)
            device.productId = std::uint16_t(*product);
        devices.push_back(std::move(device));
    }
    // Directory order is unspecified; sorting makes the first-match lookups below repeatable. The
    // order is textual, so "1-10" comes before "1-2".
    std::sort(devices.begin(), devices.end(),
              [](const UvcUsbDevice &a, const UvcUsbDevice &b) { return a.sysfsPath < b.sysfsPath; });
    return devices;
}

// Joins two sources: sysfs says which interface is the video control one and which node belongs to
// it, the raw descriptors say what that interface offers. Gives null if there is no such interface
// or the factory returns no transport. No request goes to the camera here.
std::unique_ptr<UVCController> UVCController::uvcControllerWithService(const UvcUsbDevice &device,
                                                                      const UvcSystem &system)
{
    const fs::path path(device.sysfsPath);
    const auto videoControl = findVideoControl(path);
    if (!videoControl)
        return nullptr;
    const std::vector<std::uint8_t> descriptors = readBinary(path / "descriptors");
    // The descriptors file can hold several configurations, so the parser is told the active one;
    // 0 is passed when the attribute cannot be read.
    const int configuration = int(numberAttribute(path / "bConfigurationValue", 10).value_or(0));
    UvcVideoControlInfo interface =
        parseUsbDescriptorsFile(descriptors, configuration, videoControl->interfaceNumber);
    // sysfs has the interface even when its descriptors cannot be read: requests still work,
    // with every known control counted as offered.
    interface.hasInterface = true;
    // The number from sysfs replaces whatever the parser left, because it ends up in the low byte
    // of wIndex of each control request.
    interface.interfaceNumber = std::uint8_t(videoControl->interfaceNumber);
    auto transport = system.makeTransport ? system.makeTransport(videoControl->videoNode)
                                          : std::make_unique<platform::V4l2UvcTransport>(videoControl->videoNode);
    if (!transport)
        return nullptr;
    return std::make_unique<UVCController>(device, interface, std::move(transport));
}

// Devices that yield no controller are left out silently. An empty result is reported as nullopt,
// so a returned list has at least one entry.
std::optional<std::vector<std::unique_ptr<UVCController>>> UVCController::uvcControllers(const UvcSystem &system)
{
    std::vector<std::unique_ptr<UVCController>> controllers;
    for (const UvcUsbDevice &device : usbDevices(system.sysfsRoot))
        if (auto controller = uvcControllerWithService(device, system))
            controllers.push_back(std::move(controller));
    if (controllers.empty())
        return std::nullopt;
    return controllers;
}

// The first device at the location decides: if it has no video control interface the answer is
// null and the search stops.
std::unique_ptr<UVCController> UVCController::uvcControllerWithLocationId(std::uint32_t locationId,
                                                                         const UvcSystem &system)
{
    for (const UvcUsbDevice &device : usbDevices(system.sysfsRoot))
        if (device.locationId == locationId)
            return uvcControllerWithService(device, system);
    return nullptr;
}

// With two cameras of the same model, the one whose sysfs path sorts first is taken; only the
// location lookup can tell them apart.
std::unique_ptr<UVCController> UVCController::uvcControllerWithVendorId(std::uint16_t vendorId,
                                                                       std::uint16_t productId,
                                                                       const UvcSystem &system)
{
    for (const UvcUsbDevice &device : usbDevices(system.sysfsRoot))
        if (device.vendorId == vendorId && device.productId == productId)
            return uvcControllerWithService(device, system);
    return nullptr;
}

// Takes ownership of the transport and copies what it needs from the interface description, which
// need not outlive the call. Both unit keys are entered here, and requestForControl relies on
// finding them.
UVCController::UVCController(UvcUsbDevice device, const UvcVideoControlInfo &interface,
                             std::unique_ptr<platform::UvcRequestTransport> transport)
    : device_(std::move(device)),
      transport_(std::move(transport)),
      videoInterfaceIndex_(interface.interfaceNumber),
      uvcVersion_(interface.uvcVersion),
      unitIds_{{kUvcInputTerminalIdKey, 1}, {kUvcProcessingUnitIdKey, 2}},
      terminalControlsAvailable_(interface.terminalControls),
      processingUnitControlsAvailable_(interface.processingUnitControls)
{
    // Only the processing unit's id is replaced by the descriptors' value. With an id of 5, a
    // brightness request on interface 0 goes out with wIndex 0x0500 instead of 0x0200.
    if (interface.processingUnitId)
        unitIds_[kUvcProcessingUnitIdKey] = *interface.processingUnitId;
}

UVCController::~UVCController()
{
    // The controls refer to this controller: drop them before the interface goes.
    controls_.clear();
    // Does nothing if no request ever opened the transport.
    setIsInterfaceOpen(false);
}

// The flag follows what the transport reports, not what was asked. A failed open leaves it false,
// so the next request tries again; a failed close leaves it true. Asking for the current state or
// having no transport is a no-op.
void UVCController::setIsInterfaceOpen(bool open)
{
    if (open == interfaceOpen_ || !transport_)
        return;
    if (open)
        interfaceOpen_ = transport_->open();
    else if (transport_->close())
        interfaceOpen_ = false;
}

// Answers from the descriptor bitmaps alone, without a request to the camera. Unknown names count
// as not available, while a unit without a bitmap counts as offering the control.
bool UVCController::controlIsNotAvailable(std::string_view name) const
{
    const int index = controlIndexForString(name);
    if (index < 0)
        return true;
    const UVCControlRow &row = kControlTable[std::size_t(index)];
    const std::optional<std::vector<std::uint8_t>> *bitmap = nullptr;
    const NameMap *bits = nullptr;
    if (row.unitKind == kUvcInputTerminal) {
        bitmap = &terminalControlsAvailable_;
        bits = &terminalControlEnableMapping();
    } else if (row.unitKind == kUvcProcessingUnit) {
        bitmap = &processingUnitControlsAvailable_;
        bits = &processingUnitControlEnableMapping();
    } else {
        return true;
    }
    // Tests the optional, not the bytes: an absent bitmap says nothing about the control, whereas
    // a present but empty one fails the length check below.
    if (!*bitmap)
        return false;
    const auto bit = bits->find(name);
    // A bitmap may be shorter than the table's highest bit. With two bytes, bits 0 to 15 exist, so
    // auto-focus at bit 17 would need byte 2 and is reported as not available.
    if (bit == bits->end() || std::size_t(bit->second / 8) >= (*bitmap)->size())
        return true;
    // Bytes run from the low bits up and bits from the least significant: bit 17 is bit 1 of byte
    // 2.
    return !(((**bitmap)[std::size_t(bit->second / 8)] >> (bit->second % 8)) & 1);
}

// Returns a pointer that stays owned by controls_ and is valid until the controller is destroyed.
UVCControl *UVCController::controlWithName(std::string_view name)
{
    // A cached null is a final answer too, so a refused name is not probed again even if the
    // camera's state changes.
    if (const auto it = controls_.find(name); it != controls_.end())
        return it->second.get();
    std::unique_ptr<UVCControl> control;
    if (!controlIsNotAvailable(name))
        control = UVCControl::initControlWithName(name, this, controlIndexForString(name));
    // The raw pointer is taken before the move empties the unique_ptr.
    UVCControl *made = control.get();
    controls_.emplace(std::string(name), std::move(control));
    return made;
}

// GET_INFO answers in one byte, which fills the low eight bits of the result. On failure the
// caller's variable is left untouched.
bool UVCController::capabilities(std::uint32_t *capabilities, int controlIndex)
{
    std::uint8_t info = 0;
    if (!getData(&info, platform::kUvcGetInfo, 1, controlIndex))
        return false;
    *capabilities = info;
    return true;
}

// Each optional passed in must already hold a value of the control's type, since its buffer and
// size shape the request. Flags are only ORed in, so the caller has to initialise `capabilities`
// and keep it non-null.
void UVCController::getLowValue(std::optional<UVCValue> *low, std::optional<UVCValue> *high,
                                std::optional<UVCValue> *stepSize, std::optional<UVCValue> *defaultValue,
                                std::uint32_t *capabilities, int controlIndex)
{
    const auto read = [&](std::optional<UVCValue> &value, std::uint8_t request) {
        return getData(value->valuePtr(), request, std::uint16_t(value->byteSize()), controlIndex);
    };
    // A range needs both ends: with only one of them supplied, neither is read nor reset.
    if (low && high && *low && *high) {
        if (read(*low, platform::kUvcGetMin) && read(*high, platform::kUvcGetMax)) {
            *capabilities |= kUVCCapabilityRange;
            (*low)->byteSwapUSBToHostEndian();
            (*high)->byteSwapUSBToHostEndian();
        } else {
            // Both go, even if the minimum was read, so that a caller never sees half a range or a
            // buffer from a failed read.
            low->reset();
            high->reset();
        }
    }
    if (stepSize && *stepSize) {
        if (read(*stepSize, platform::kUvcGetRes)) {
            *capabilities |= kUVCCapabilityStepSize;
            (*stepSize)->byteSwapUSBToHostEndian();
        } else {
            stepSize->reset();
        }
    }
    if (defaultValue && *defaultValue) {
        if (read(*defaultValue, platform::kUvcGetDef)) {
            *capabilities |= kUVCCapabilityDefault;
            (*defaultValue)->byteSwapUSBToHostEndian();
        } else {
            defaultValue->reset();
        }
    }
}

// Converts to host order only after a successful read; after a failure the value should not be
// taken as current.
bool UVCController::getValue(UVCValue &value, int controlIndex)
{
    if (!getData(value.valuePtr(), platform::kUvcGetCur, std::uint16_t(value.byteSize()), controlIndex))
        return false;
    value.byteSwapUSBToHostEndian();
    return true;
}

// The value is converted in place for the transfer, which is why it is not const, and turned back
// whether or not the send succeeded, so the caller keeps a host-order value.
bool UVCController::setValue(UVCValue &value, int controlIndex)
{
    value.byteSwapHostToUSBEndian();
    const bool sent = setData(value.valuePtr(), std::uint16_t(value.byteSize()), controlIndex);
    value.byteSwapUSBToHostEndian();
    return sent;
}

bool UVCController::getData(std::uint8_t *data, std::uint8_t request, std::uint16_t length, int controlIndex)
{
    return requestForControl(platform::kUvcRequestTypeGet, request, data, length, controlIndex);
}

bool UVCController::setData(std::uint8_t *data, std::uint16_t length, int controlIndex)
{
    return requestForControl(platform::kUvcRequestTypeSet, platform::kUvcSetCur, data, length, controlIndex);
}

// The single place where a table row becomes a request. The index is checked first, so the -1 of
// an unknown name fails here before the table is read.
bool UVCController::requestForControl(std::uint8_t requestType, std::uint8_t request, std::uint8_t *data,
                                      std::uint16_t length, int controlIndex)
{
    if (controlIndex < 0 || std::size_t(controlIndex) >= kControlTable.size())
        return false;
    const UVCControlRow &row = kControlTable[std::size_t(controlIndex)];
    platform::UvcControlRequest message;
    message.bmRequestType = requestType;
    message.bRequest = request;
    // Zoom-abs has selector 11, giving wValue 0x0B00; as a terminal control on interface 0 its
    // wIndex is 0x0100.
    message.wValue = std::uint16_t(row.selector << 8);
    // The lookup uses at(), which throws on a missing key; the constructor enters both keys that
    // the table uses.
    message.wIndex = std::uint16_t((unitIds_.at(row.unitKey) << 8) | videoInterfaceIndex_);
    message.wLength = length;
    message.data = data;
    // The unit kind and selector go along beside the raw message, so a transport need not work
    // them back out of wIndex and wValue.
    return sendControlRequest(message, {row.unitKind, row.selector});
}

// Opens the transport on demand and leaves it open for later requests. When opening fails the
// request is dropped and reported as failed.
bool UVCController::sendControlRequest(const platform::UvcControlRequest &request, const platform::UvcControlRow &row)
{
    setIsInterfaceOpen(true);
    if (!interfaceOpen_)
        return false;
    return transport_->sendControlRequest(request, row);
}

std::string UVCController::description() const
{
    // The fixed text and a pointer of twelve hex digits take 31 characters, which with the
    // terminator fill this buffer; anything longer is cut by snprintf, not written past the end.
    char head[32];
    std::snprintf(head, sizeof head, "UVCController@%p { ", static_cast<const void *>(this));
    char tail[160];
    std::snprintf(tail, sizeof tail,
                  "; vendor-id=0x%04x; product-id=0x%04x; location-id=0x%08x; uvc-version: 0x%04x "
                  "interface-index: %d%s }",
                  unsigned(device_.vendorId), unsigned(device_.productId), unsigned(device_.locationId),
                  unsigned(uvcVersion_), int(videoInterfaceIndex_), interfaceOpen_ ? " ; is-open" : "");
    // The device name is joined as a std::string between the two fixed buffers because its length
    // has no limit here.
    return head + ("\"" + device_.deviceName + "\"") + tail;
}

} // namespace pravelo::devices
