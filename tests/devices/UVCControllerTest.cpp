/*
 * Runs UVCController and the descriptor parser against scripted cameras and built descriptor
 * bytes, so no real device takes part. A Script maps a request, unit and selector to answer bytes
 * and logs the requests that reach it; a controller's transport and the test share one Script
 * through a shared_ptr. A test sets up answers, calls the controller, then compares the returned
 * values and the log. Several tests clear the log just before a step, so that its first, last or
 * total entries belong to that step. The lookup tests build a small sysfs tree instead and pass it
 * in through UvcSystem.
 */
#include "devices/UVCController.h"
#include "devices/UvcDescriptors.h"

#include "support/UvcCameraFixture.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

using namespace pravelo::devices;
using namespace pravelo::platform;
using namespace pravelo::test;

namespace {

// Pairs a controller with the script behind it. The order of the members matters: script is
// declared first, so it already exists when the constructor hands it to controllerFor. Answers can
// be added after construction, because both sides hold the same Script.
struct ScriptedCamera {
    std::shared_ptr<Script> script = std::make_shared<Script>();
    std::unique_ptr<UVCController> controller;

    explicit ScriptedCamera(const CameraLayout &layout = {}) : controller(controllerFor(layout, script)) {}

    // A control of `bytes` bytes that answers every GET with `value` and accepts SET_CUR.
    void offer(int unitKind, int selector, const Bytes &value, std::uint8_t info = 3)
    {
        // The default info of 3 sets the two low GET_INFO bits, which in UVC mean that the control
        // supports GET and SET requests.
        script->answer(kUvcGetInfo, unitKind, selector, {info});
        // Minimum and maximum get the same bytes here, so a written value would be clamped to that
        // one number. A test that writes must replace the limits, or remove one, after calling
        // offer.
        for (const std::uint8_t request : {kUvcGetMin, kUvcGetMax, kUvcGetRes, kUvcGetDef, kUvcGetCur})
            script->answer(request, unitKind, selector, value);
        script->answer(kUvcSetCur, unitKind, selector, {});
    }
};

} // namespace

TEST(UVCController, ControlTableAndItsMaps)
{
    const auto &table = UVCController::controlTable();
    ASSERT_EQ(table.size(), 39u);
    EXPECT_EQ(UVCController::controlMapping().size(), 39u);
    EXPECT_EQ(UVCController::terminalControlEnableMapping().size(), 20u);
    EXPECT_EQ(UVCController::processingUnitControlEnableMapping().size(), 19u);
    EXPECT_EQ(UVCController::controlStrings().size(), 39u);

    // Selectors run 1..n within each unit, and each unit's bits are distinct.
    std::set<int> terminalBits, unitBits;
    // These count the rows met so far in each unit. The increment comes before the comparison, so
    // the first row of a unit must have selector 1 and a gap or a swapped row fails at once.
    int terminalSelector = 0, unitSelector = 0;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const UVCControlRow &row = table[i];
        // The name must lead back to the row's own position, which also rules out two rows with
        // one name.
        EXPECT_EQ(UVCController::controlIndexForString(row.name), int(i));
        EXPECT_TRUE(UVCController::typeForControlIndex(int(i))) << row.typeString;
        if (row.unitKind == kUvcInputTerminal) {
            EXPECT_EQ(row.selector, ++terminalSelector) << row.name;
            // insert().second is false for a bit already in the set. Two controls of one unit on
            // the same bit could not be told apart in the camera's bitmap.
            EXPECT_TRUE(terminalBits.insert(row.bit).second) << row.name;
            EXPECT_STREQ(row.unitKey, "UVC_INPUT_TERMINAL_ID");
        } else {
            EXPECT_EQ(row.selector, ++unitSelector) << row.name;
            EXPECT_TRUE(unitBits.insert(row.bit).second) << row.name;
            EXPECT_STREQ(row.unitKey, "UVC_PROCESSING_UNIT_ID");
        }
    }
    // Fixed samples of index, bitmap bit and size. Index and selector are different numbers:
    // processing unit rows start at index 20, so brightness with selector 2 is row 21. Bits do not
    // follow the selectors either: auto-focus has selector 8 but bit 17.
    const struct {
        const char *name;
        int index;
        int bit;
        std::size_t bytes;
    } spots[] = {
        {"scanning-mode", 0, 0, 1},  {"auto-focus", 7, 17, 1},     {"pan-tilt-abs", 12, 11, 8},
        {"window", 18, 20, 12},      {"region-of-interest", 19, 21, 10}, {"brightness", 21, 0, 2},
        {"power-line-frequency", 24, 10, 1}, {"white-balance-component", 31, 7, 4}, {"auto-contrast", 38, 18, 1},
    };
    for (const auto &s : spots) {
        EXPECT_EQ(UVCController::controlIndexForString(s.name), s.index) << s.name;
        // Bit numbers start again in each unit, so the index must first choose the map: 0 to 19 is
        // the terminal, 20 to 38 the processing unit.
        const auto &bits = s.index < 20 ? UVCController::terminalControlEnableMapping()
                                        : UVCController::processingUnitControlEnableMapping();
        EXPECT_EQ(bits.at(s.name), s.bit) << s.name;
        EXPECT_EQ(UVCController::typeForControlIndex(s.index)->byteSize(), s.bytes) << s.name;
    }
    // Names are matched with their case, and a miss is -1 rather than an error.
    EXPECT_EQ(UVCController::controlIndexForString("Brightness"), -1);
    EXPECT_EQ(UVCController::controlIndexForString(""), -1);
    // The last valid index is 38; one past it gives no type.
    EXPECT_FALSE(UVCController::typeForControlIndex(39));
}

TEST(UVCController, RequestsCarryTheClassRequestFields)
{
    // Interface 2 and terminal 5 differ from the values expected by default, so a hard-coded
    // interface number or a wrongly used terminal id would show in wIndex.
    CameraLayout layout;
    layout.vcInterface = 2;
    layout.terminalId = 5;
    ScriptedCamera camera(layout);
    EXPECT_EQ(camera.controller->uvcVersion(), 0x0150);
    EXPECT_EQ(camera.controller->videoInterfaceIndex(), 2);
    EXPECT_EQ(camera.controller->unitIds().at("UVC_PROCESSING_UNIT_ID"), 3);
    // Building the controller does not open the interface. The first control lookup below does,
    // and opens must then be exactly 1.
    EXPECT_FALSE(camera.controller->isInterfaceOpen());

    camera.offer(kUvcProcessingUnit, 2, {0x0A, 0x00});
    camera.offer(kUvcInputTerminal, 8, {1});
    camera.offer(kUvcInputTerminal, 13, Bytes(8, 0));
    camera.script->answers.erase({kUvcGetMin, kUvcInputTerminal, 13}); // no range: nothing clamps
    camera.offer(kUvcInputTerminal, 19, Bytes(12, 0));

    UVCControl *brightness = camera.controller->controlWithName("brightness");
    ASSERT_TRUE(brightness);
    EXPECT_TRUE(camera.controller->isInterfaceOpen());
    EXPECT_EQ(camera.script->opens, 1);
    // GET_INFO, then the limits in order.
    const std::vector<std::uint8_t> order = {kUvcGetInfo, kUvcGetMin, kUvcGetMax, kUvcGetRes, kUvcGetDef};
    // Five requests and no GET_CUR: making a control reads its abilities and limits, while the
    // current value waits until it is asked for.
    ASSERT_EQ(camera.script->log.size(), order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        const Request &r = camera.script->log[i];
        EXPECT_EQ(r.bRequest, order[i]);
        // 0xA1 is the USB request type for device to host, class request, interface recipient.
        EXPECT_EQ(r.bmRequestType, 0xA1);
        // The selector goes in the high byte of wValue, so selector 2 gives 0x0200.
        EXPECT_EQ(r.wValue, 2 << 8);
        // The unit id is the high byte and the video control interface the low one: unit 3 on
        // interface 2 gives 0x0302.
        EXPECT_EQ(r.wIndex, (3 << 8) | 2);
        // GET_INFO answers with one byte whatever the control's size; the limits use the full
        // size, two bytes for brightness.
        EXPECT_EQ(r.wLength, i == 0 ? 1 : 2);
    }
    // The low 3 is the GET_INFO answer. The 0x700 above it says that a range, a step and a default
    // were all read.
    EXPECT_EQ(brightness->capabilities(), 0x703u);

    // Terminal controls go to unit 1 whatever the terminal's id.
    camera.script->log.clear();
    ASSERT_TRUE(camera.controller->controlWithName("auto-focus"));
    EXPECT_EQ(camera.script->log.front().wIndex, (1 << 8) | 2);
    EXPECT_EQ(camera.script->log.front().wValue, 8 << 8);

    camera.script->log.clear();
    UVCControl *panTilt = camera.controller->controlWithName("pan-tilt-abs");
    ASSERT_TRUE(panTilt);
    EXPECT_EQ(camera.script->log.front().wLength, 1);
    // The last request is GET_DEF, so its length is the control's size: two signed 32-bit fields
    // make 8 bytes.
    EXPECT_EQ(camera.script->log.back().wLength, 8);
    camera.script->log.clear();
    ASSERT_TRUE(camera.controller->controlWithName("window"));
    EXPECT_EQ(camera.script->log.back().wLength, 12);

    // SET_CUR carries the value's bytes in the host-to-device request type.
    camera.script->log.clear();
    // Setting the text changes the held value and sends nothing; the write after it makes the
    // single request counted below.
    ASSERT_TRUE(panTilt->setCurrentValueFromCString("{pan=-2, tilt=1}", 0));
    ASSERT_TRUE(panTilt->writeFromCurrentValue());
    ASSERT_EQ(camera.script->log.size(), 1u);
    const Request &set = camera.script->log[0];
    EXPECT_EQ(set.bmRequestType, 0x21);
    EXPECT_EQ(set.bRequest, 0x01);
    EXPECT_EQ(set.wValue, 13 << 8);
    EXPECT_EQ(set.wIndex, (1 << 8) | 2);
    // Fields follow each other in type order, least significant byte first. Pan -2 is 0xFFFFFFFE
    // and goes out as FE FF FF FF, then tilt 1 as 01 00 00 00.
    EXPECT_EQ(set.data, (Bytes{0xFE, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0}));
}

TEST(UVCController, AvailabilityIsProbedOncePerName)
{
    CameraLayout layout;
    layout.processingUnitControls = {0xFE, 0xFF}; // bit 0, brightness, clear
    ScriptedCamera camera(layout);
    // Brightness gets answers on purpose, so the cleared bitmap bit is the one reason left for
    // refusing it.
    camera.offer(kUvcProcessingUnit, 2, {0, 0});
    EXPECT_TRUE(camera.controller->controlIsNotAvailable("brightness"));
    EXPECT_FALSE(camera.controller->controlWithName("brightness"));
    EXPECT_FALSE(camera.controller->controlWithName("brightness"));
    // A control that the bitmap rules out costs no request, however often it is asked for.
    EXPECT_TRUE(camera.script->log.empty());

    // Bits past the bitmap's end are not available; unknown names and other spellings neither.
    EXPECT_TRUE(camera.controller->controlIsNotAvailable("auto-contrast")); // bit 18 of a 2-byte map
    // The other fifteen bits are set, so contrast counts as available although the script has no
    // answer for it. Availability comes from the bitmap; whether the control works is found out
    // when it is made.
    EXPECT_FALSE(camera.controller->controlIsNotAvailable("contrast"));
    EXPECT_FALSE(camera.controller->controlWithName("Brightness"));
    EXPECT_FALSE(camera.controller->controlWithName("no-such-control"));
    EXPECT_TRUE(camera.script->log.empty());

    // A control whose GET_INFO fails is not made, and not asked for again.
    EXPECT_FALSE(camera.controller->controlWithName("contrast"));
    EXPECT_EQ(camera.script->log.size(), 1u);
    EXPECT_FALSE(camera.controller->controlWithName("contrast"));
    // The count stays at 1 because the failed attempt is remembered for that name.
    EXPECT_EQ(camera.script->log.size(), 1u);
}

TEST(UVCController, LimitsTheCameraDoesNotReportAreNone)
{
    ScriptedCamera camera;
    camera.script->answer(kUvcGetInfo, kUvcProcessingUnit, 3, {3});
    // A range needs both ends. The minimum is answered here, yet without a maximum it is dropped
    // too, so minimum() is empty below.
    camera.script->answer(kUvcGetMin, kUvcProcessingUnit, 3, {0, 0}); // GET_MAX fails
    camera.script->answer(kUvcGetRes, kUvcProcessingUnit, 3, {1, 0});
    UVCControl *contrast = camera.controller->controlWithName("contrast");
    ASSERT_TRUE(contrast);
    EXPECT_FALSE(contrast->hasRange());
    EXPECT_FALSE(contrast->minimum());
    EXPECT_FALSE(contrast->maximum());
    EXPECT_TRUE(contrast->hasStepSize());
    EXPECT_FALSE(contrast->hasDefaultValue());
    // 0x200 stands for the step, the one limit that was answered. The range and default bits seen
    // in brightness's 0x703 are missing.
    EXPECT_EQ(contrast->capabilities(), 0x203u);

    // No default: a reset sends nothing.
    camera.script->log.clear();
    EXPECT_FALSE(contrast->resetToDefaultValue());
    EXPECT_TRUE(camera.script->log.empty());
    // No current value either.
    EXPECT_EQ(contrast->currentValue(), nullptr);

    const std::string description = contrast->description();
    // rfind with position 0 tests for a prefix. The text after the @ differs between runs, so the
    // rest is searched for separately.
    EXPECT_EQ(description.rfind("UVCControl[contrast]@", 0), 0u);
    EXPECT_NE(description.find("{ capabilities: 000000000203, byte-size: 2; step-size: 1 }"), std::string::npos)
        << description;
    // Limits that the camera did not report, and an unreadable current value, get no line at all.
    EXPECT_EQ(contrast->summaryString(),
              "contrast {\n  type-description: {\n    single value, unsigned 16-bit integer\n  },\n"
              "  step-size: 1\n}");
}

TEST(UVCController, ReadsWritesAndResets)
{
    ScriptedCamera camera;
    // offer must come first: the answers below replace its zeros, and in the opposite order they
    // would be overwritten. The step stays 0 and causes no snapping.
    camera.offer(kUvcProcessingUnit, 2, {0, 0});
    // The bytes are 0xFFC0, which as a signed 16-bit number is 65472 - 65536 = -64. Read as
    // unsigned it would lie above the maximum.
    camera.script->answer(kUvcGetMin, kUvcProcessingUnit, 2, {0xC0, 0xFF}); // -64
    camera.script->answer(kUvcGetMax, kUvcProcessingUnit, 2, {0x40, 0x00});
    camera.script->answer(kUvcGetDef, kUvcProcessingUnit, 2, {0x05, 0x00});
    camera.script->answer(kUvcGetCur, kUvcProcessingUnit, 2, {0x0A, 0x00});
    UVCControl *brightness = camera.controller->controlWithName("brightness");
    ASSERT_TRUE(brightness);
    EXPECT_EQ(brightness->minimum()->stringValue(), "-64");
    const UVCValue *current = brightness->currentValue();
    ASSERT_TRUE(current);
    EXPECT_EQ(current->stringValue(), "10");

    camera.script->log.clear();
    ASSERT_TRUE(brightness->setCurrentValueFromCString("100", 0));
    ASSERT_TRUE(brightness->writeFromCurrentValue());
    // 100 is above the maximum of 64, so the value sent is 0x0040, low byte first.
    EXPECT_EQ(camera.script->log.back().data, (Bytes{0x40, 0x00}));
    // Writing turns the value to USB byte order for the transfer; by now it must be back in host
    // order.
    EXPECT_FALSE(brightness->currentValue()->isSwappedToUSBEndian());
    ASSERT_TRUE(brightness->resetToDefaultValue());
    EXPECT_EQ(camera.script->log.back().data, (Bytes{0x05, 0x00}));

    // The camera was just sent 5, but the scripted GET_CUR still answers 10. The 10 shows that the
    // summary uses the camera's answer and not the value last written.
    EXPECT_EQ(brightness->summaryString(),
              "brightness {\n  type-description: {\n    single value, signed 16-bit integer\n  },\n"
              "  minimum: -64\n  maximum: 64\n  step-size: 0\n  default-value: 5\n  current-value: 10\n}");
}

TEST(UVCController, DescriptorsDecideUnitIdsAndAvailability)
{
    // No VC_HEADER: version 0, no bitmaps, every known control offered.
    CameraLayout noHeader;
    noHeader.header = false;
    ScriptedCamera bare(noHeader);
    EXPECT_EQ(bare.controller->uvcVersion(), 0);
    // The layout's processing unit has id 3, but without a header the units are not read and the
    // fallback id 2 stays.
    EXPECT_EQ(bare.controller->unitIds().at("UVC_PROCESSING_UNIT_ID"), 2);
    for (const std::string &name : UVCController::controlStrings())
        EXPECT_FALSE(bare.controller->controlIsNotAvailable(name)) << name;

    // A processing unit with bControlSize 0 keeps unit 2 and leaves its controls all offered.
    CameraLayout emptyUnit;
    emptyUnit.processingUnitControls = {};
    ScriptedCamera empty(emptyUnit);
    EXPECT_EQ(empty.controller->unitIds().at("UVC_PROCESSING_UNIT_ID"), 2);
    EXPECT_FALSE(empty.controller->controlIsNotAvailable("auto-contrast"));

    const std::string description = empty.controller->description();
    EXPECT_EQ(description.rfind("UVCController@", 0), 0u);
    // The location id packs the bus number into the top byte and the ports into the following hex
    // digits, so bus 1, port 2, then port 3 give 0x01230000.
    EXPECT_NE(description.find("{ \"HD Pro Webcam\"; vendor-id=0x046d; product-id=0x0892; location-id=0x01230000; "
                               "uvc-version: 0x0150 interface-index: 0 }"),
              std::string::npos)
        << description;
    // The script takes this answer after the controller was built. Making the control opens the
    // interface, which adds is-open to the description.
    empty.offer(kUvcProcessingUnit, 2, {0, 0});
    ASSERT_TRUE(empty.controller->controlWithName("brightness"));
    EXPECT_NE(empty.controller->description().find("interface-index: 0 ; is-open }"), std::string::npos);
}

TEST(UVCController, AnInterfaceThatDoesNotOpenSendsNothing)
{
    ScriptedCamera camera;
    // The control is fully answered, so the failed open alone keeps it from being made.
    camera.offer(kUvcProcessingUnit, 2, {0, 0});
    camera.script->openFails = true;
    EXPECT_FALSE(camera.controller->controlWithName("brightness"));
    EXPECT_TRUE(camera.script->log.empty());
    EXPECT_FALSE(camera.controller->isInterfaceOpen());
}

// Feeds the parser whole, shortened and damaged descriptor data. Lengths inside the data are
// claims: each one is limited by the bytes that are there, and a length that cannot move the walk
// forward stops it.
TEST(UvcDescriptors, MalformedDescriptorsEndTheWalk)
{
    const CameraLayout good;
    {
        const auto info = parseUsbDescriptorsFile(descriptorsFile(good), 1);
        ASSERT_TRUE(info.hasInterface);
        EXPECT_EQ(info.uvcVersion, 0x0150);
        EXPECT_EQ(info.processingUnitId, 3);
        EXPECT_EQ(info.terminalControls, good.terminalControls);
        EXPECT_EQ(info.processingUnitControls, good.processingUnitControls);
    }
    // A header claiming more than there is: cut to the data, the units still read.
    CameraLayout longHeader;
    longHeader.headerTotalLength = 0xFFFF;
    EXPECT_EQ(parseUsbDescriptorsFile(descriptorsFile(longHeader), 1).processingUnitId, 3);
    // A header claiming less: the units past it are not read.
    CameraLayout shortHeader;
    // 13 is the length of the header descriptor alone, so the terminal and the processing unit lie
    // outside the claimed total.
    shortHeader.headerTotalLength = 13;
    EXPECT_FALSE(parseUsbDescriptorsFile(descriptorsFile(shortHeader), 1).processingUnitId);
    // Another configuration value than the active one: the first configuration is taken.
    EXPECT_TRUE(parseUsbDescriptorsFile(descriptorsFile(good), 7).hasInterface);

    // A bControlSize past its descriptor is cut to the descriptor.
    Bytes file = descriptorsFile(good);
    // Offset of the processing unit: device 18, configuration 9, interface association 8,
    // interface 9, header 13 and camera terminal 18 bytes, 75 in all. The check on the next line
    // guards the sum, as subtype 5 marks a processing unit. A change to the layout must update it.
    const std::size_t unitAt = 18 + 9 + 8 + 9 + 13 + 18;
    ASSERT_EQ(file[unitAt + 2], 5);
    // Byte 7 of the unit is bControlSize, and its bitmap starts at byte 8.
    file[unitAt + 7] = 200;
    const auto cut = parseUsbDescriptorsFile(file, 1);
    ASSERT_TRUE(cut.processingUnitControls);
    EXPECT_EQ(cut.processingUnitControls->size(), 4u); // three bitmap bytes and iProcessing
    // A bLength of 0 ends the walk instead of looping.
    file[unitAt] = 0;
    EXPECT_FALSE(parseUsbDescriptorsFile(file, 1).processingUnitId);

    // Every cut and many random damages of a good file: the sanitizers judge.
    const Bytes whole = descriptorsFile(good);
    // The bound is inclusive, so both the empty input and the whole file are parsed.
    for (std::size_t size = 0; size <= whole.size(); ++size)
        (void)parseUsbDescriptorsFile(std::span(whole.data(), size), 1);
    // A fixed seed gives the same damage on each run, so a failure can be repeated.
    std::mt19937 random(1214);
    for (int round = 0; round < 4000; ++round) {
        Bytes damaged = whole;
        for (int edits = 1 + int(random() % 4); edits > 0; --edits)
            damaged[random() % damaged.size()] = std::uint8_t(random());
        // Takes 0 to 7 bytes off the end. The file is far longer than that, so the size cannot
        // wrap below zero.
        damaged.resize(damaged.size() - random() % 8);
        // The copy has exactly its size, so ASan sees any read past it.
        const std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[damaged.size()]);
        std::copy(damaged.begin(), damaged.end(), exact.get());
        (void)parseUsbDescriptorsFile(std::span<const std::uint8_t>(exact.get(), damaged.size()), 1);
    }
}

TEST(UVCController, LooksCamerasUpInSysfs)
{
    pravelo::test::SysfsTree tree;
    CameraLayout layout;
    layout.vcInterface = 0;
    addCamera(tree, "1-2.3", layout);
    // Other ids and video node 2, so a lookup that picks the wrong camera shows up in both.
    addCamera(tree, "2-1", layout, "1bcf", "2284", 2);
    // A keyboard: a USB device without a video control interface.
    const auto keyboard = tree.usbInterface("1-4", "1-4:1.0", "046a", "0011");
    // Class 3 is HID, so this device must be passed over by location, by ids and in the full list.
    tree.interfaceClass(keyboard, 0, 0x03, 0x01);

    std::vector<std::string> nodes;
    UvcSystem system;
    system.sysfsRoot = tree.root();
    auto script = std::make_shared<Script>();
    // Notes which device node each controller was given. The lambda holds nodes and script by
    // reference, so both must live as long as system is used.
    system.makeTransport = [&](const std::string &node) {
        nodes.push_back(node);
        return std::make_unique<RecordingTransport>(script);
    };

    auto byLocation = UVCController::uvcControllerWithLocationId(0x01230000, system);
    ASSERT_TRUE(byLocation);
    EXPECT_EQ(byLocation->vendorId(), 0x046d);
    EXPECT_EQ(byLocation->productId(), 0x0892);
    EXPECT_EQ(byLocation->deviceName(), "HD Pro Webcam");
    EXPECT_EQ(byLocation->uvcVersion(), 0x0150);
    EXPECT_EQ(byLocation->unitIds().at("UVC_PROCESSING_UNIT_ID"), 3);
    EXPECT_EQ(nodes.back(), "/dev/video0");

    auto byIds = UVCController::uvcControllerWithVendorId(0x1bcf, 0x2284, system);
    ASSERT_TRUE(byIds);
    // Bus 2, port 1 gives 0x02100000; unused port digits stay zero.
    EXPECT_EQ(byIds->locationId(), 0x02100000u);
    EXPECT_EQ(nodes.back(), "/dev/video2");

    EXPECT_FALSE(UVCController::uvcControllerWithLocationId(0x01400000, system)); // the keyboard
    EXPECT_FALSE(UVCController::uvcControllerWithLocationId(0x01240000, system)); // nothing there
    EXPECT_FALSE(UVCController::uvcControllerWithVendorId(0x046a, 0x0011, system));

    const auto all = UVCController::uvcControllers(system);
    ASSERT_TRUE(all);
    EXPECT_EQ(all->size(), 2u);

    pravelo::test::SysfsTree empty;
    system.sysfsRoot = empty.root();
    // No camera gives an empty result rather than an empty list, and a missing folder counts the
    // same.
    EXPECT_FALSE(UVCController::uvcControllers(system));
    system.sysfsRoot = empty.root() + "/no-such-folder";
    EXPECT_FALSE(UVCController::uvcControllers(system));
}

TEST(UVCController, ACameraWhoseDescriptorsCannotBeReadStillAnswers)
{
    pravelo::test::SysfsTree tree;
    addCamera(tree, "1-2", CameraLayout{});
    // Only the descriptors file goes; the device and its interface stay in the tree and can still
    // be found.
    std::filesystem::remove(std::filesystem::path(tree.root()) / "bus/usb/devices/1-2/descriptors");
    UvcSystem system;
    system.sysfsRoot = tree.root();
    system.makeTransport = [](const std::string &) { return std::make_unique<RecordingTransport>(std::make_shared<Script>()); };
    auto controller = UVCController::uvcControllerWithLocationId(0x01200000, system);
    ASSERT_TRUE(controller);
    // Without descriptors the version is 0 and there is no bitmap to rule a control out, as with a
    // camera that has no header.
    EXPECT_EQ(controller->uvcVersion(), 0);
    EXPECT_FALSE(controller->controlIsNotAvailable("brightness"));
}
