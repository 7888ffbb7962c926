#pragma once
// The USB side of a UVC camera for the devices tests: its descriptors built byte by byte (so
// malformed variants are one edit away), a transport that records every request and answers
// from a table, and a sysfs device that carries the descriptors.

#include "devices/UVCController.h"
#include "platform/UvcRequestTransport.h"

#include "support/SysfsTree.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace pravelo::test {

using Bytes = std::vector<std::uint8_t>;

inline void append(Bytes &to, const Bytes &from) { to.insert(to.end(), from.begin(), from.end()); }

struct CameraLayout {
    std::uint8_t vcInterface = 0;
    std::uint16_t bcdUVC = 0x0150;
    bool header = true;
    std::uint8_t terminalId = 1;
    Bytes terminalControls = {0xFF, 0xFF, 0x3F};
    std::uint8_t processingUnitId = 3;
    Bytes processingUnitControls = {0xFF, 0xFF, 0x07};
    std::optional<std::uint16_t> headerTotalLength; // as written; the true length when empty
    std::uint8_t configurationValue = 1;
};

// The class-specific block of the video control interface: VC_HEADER, camera terminal,
// processing unit, output terminal.
inline Bytes classSpecificBlock(const CameraLayout &layout)
{
    Bytes units;
    Bytes terminal = {std::uint8_t(15 + layout.terminalControls.size()), 0x24, 2, layout.terminalId, 0x01, 0x02, 0, 0,
                      0, 0, 0, 0, 0, 0, std::uint8_t(layout.terminalControls.size())};
    append(terminal, layout.terminalControls);
    append(units, terminal);
    Bytes unit = {std::uint8_t(9 + layout.processingUnitControls.size()), 0x24, 5, layout.processingUnitId,
                  layout.terminalId, 0, 0, std::uint8_t(layout.processingUnitControls.size())};
    append(unit, layout.processingUnitControls);
    unit.push_back(0); // iProcessing
    append(units, unit);
    append(units, {9, 0x24, 3, 4, 0x01, 0x01, 0, layout.processingUnitId, 0});
    if (!layout.header)
        return units;
    const std::uint16_t total = layout.headerTotalLength.value_or(std::uint16_t(13 + units.size()));
    Bytes block = {13, 0x24, 1, std::uint8_t(layout.bcdUVC), std::uint8_t(layout.bcdUVC >> 8), std::uint8_t(total),
                   std::uint8_t(total >> 8), 0x80, 0x8D, 0x5B, 0x00, 1, std::uint8_t(layout.vcInterface + 1)};
    append(block, units);
    return block;
}

// A whole configuration: IAD, the video control interface and its block, an interrupt
// endpoint, and the video streaming interface.
inline Bytes configuration(const CameraLayout &layout)
{
    Bytes body = {8, 0x0B, layout.vcInterface, 2, 14, 3, 0, 0};
    append(body, {9, 4, layout.vcInterface, 0, 1, 14, 1, 0, 0});
    append(body, classSpecificBlock(layout));
    append(body, {7, 5, 0x83, 3, 16, 0, 6});
    append(body, {9, 4, std::uint8_t(layout.vcInterface + 1), 0, 0, 14, 2, 0, 0});
    const std::uint16_t total = std::uint16_t(9 + body.size());
    Bytes config = {9, 2, std::uint8_t(total), std::uint8_t(total >> 8), 2, layout.configurationValue, 0, 0x80, 250};
    append(config, body);
    return config;
}

// The sysfs "descriptors" file: the device descriptor, then the configuration.
inline Bytes descriptorsFile(const CameraLayout &layout)
{
    Bytes file = {18, 1, 0x00, 0x02, 0xEF, 2, 1, 64, 0x6D, 0x04, 0x92, 0x08, 0x10, 0x00, 1, 2, 0, 1};
    append(file, configuration(layout));
    return file;
}

// One request as the transport received it.
struct Request {
    std::uint8_t bmRequestType;
    std::uint8_t bRequest;
    std::uint16_t wValue;
    std::uint16_t wIndex;
    std::uint16_t wLength;
    int unitKind;
    int selector;
    Bytes data; // as sent (SET) or as answered (GET)
};

// What the recording transport knows: its answers by (request, unit kind, selector), and the
// requests it received. A GET without an answer fails; a SET is accepted when its key has an
// answer (any bytes).
struct Script {
    std::map<std::tuple<std::uint8_t, int, int>, Bytes> answers;
    std::vector<Request> log;
    bool openFails = false;
    int opens = 0;
    int closes = 0;

    void answer(std::uint8_t request, int unitKind, int selector, Bytes bytes)
    {
        answers[{request, unitKind, selector}] = std::move(bytes);
    }
};

class RecordingTransport : public pravelo::platform::UvcRequestTransport {
public:
    explicit RecordingTransport(std::shared_ptr<Script> script) : script_(std::move(script)) {}
    bool open() override
    {
        ++script_->opens;
        return !script_->openFails;
    }
    bool close() override
    {
        ++script_->closes;
        return true;
    }
    bool sendControlRequest(const pravelo::platform::UvcControlRequest &request,
                            const pravelo::platform::UvcControlRow &row) override
    {
        Request entry{request.bmRequestType, request.bRequest, request.wValue, request.wIndex, request.wLength,
                      row.unitKind, row.selector, {}};
        const auto it = script_->answers.find({request.bRequest, row.unitKind, row.selector});
        const bool ok = it != script_->answers.end() && (request.bRequest == pravelo::platform::kUvcSetCur ||
                                                         it->second.size() == request.wLength);
        if (request.bRequest == pravelo::platform::kUvcSetCur)
            entry.data.assign(request.data, request.data + request.wLength);
        else if (ok)
            std::copy(it->second.begin(), it->second.end(), request.data);
        if (ok && request.bRequest != pravelo::platform::kUvcSetCur)
            entry.data = it->second;
        script_->log.push_back(std::move(entry));
        return ok;
    }

private:
    std::shared_ptr<Script> script_;
};

// A controller over the recording transport, as if found with these descriptors.
inline std::unique_ptr<pravelo::devices::UVCController> controllerFor(const CameraLayout &layout,
                                                                     std::shared_ptr<Script> script)
{
    const Bytes file = descriptorsFile(layout);
    auto interface = pravelo::devices::parseUsbDescriptorsFile(file, layout.configurationValue);
    pravelo::devices::UvcUsbDevice device;
    device.deviceName = "HD Pro Webcam";
    device.locationId = 0x01230000;
    device.vendorId = 0x046d;
    device.productId = 0x0892;
    return std::make_unique<pravelo::devices::UVCController>(device, interface,
                                                             std::make_unique<RecordingTransport>(std::move(script)));
}

// A camera in a sysfs tree: the USB device with its descriptors and product name, the video
// control interface (with its video node) and the streaming interface.
inline void addCamera(pravelo::test::SysfsTree &tree, const std::string &name, const CameraLayout &layout,
                      const std::string &vendor = "046d", const std::string &product = "0892", int videoNode = 0)
{
    const auto device = tree.usbDevice(name, vendor, product);
    const Bytes file = descriptorsFile(layout);
    pravelo::test::SysfsTree::write(device / "descriptors", std::string(file.begin(), file.end()));
    pravelo::test::SysfsTree::write(device / "product", "HD Pro Webcam\n");
    pravelo::test::SysfsTree::write(device / "bConfigurationValue", std::to_string(layout.configurationValue) + "\n");
    const std::string control = name + ":1." + std::to_string(layout.vcInterface);
    const auto vc = tree.usbInterface(name, control, vendor, product);
    tree.interfaceClass(vc, layout.vcInterface, 0x0e, 0x01);
    tree.video(videoNode, vc, 0);
    tree.video(videoNode + 1, vc, 1);
    const auto vs = tree.usbInterface(name, name + ":1." + std::to_string(layout.vcInterface + 1), vendor, product);
    tree.interfaceClass(vs, layout.vcInterface + 1, 0x0e, 0x02);
}

} // namespace pravelo::test
