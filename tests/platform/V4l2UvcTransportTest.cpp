/*
 * Drives V4l2UvcTransport with UVC control requests and checks which V4L2 controls of a fake
 * device they read or change. A request goes from Transport::send through the transport to
 * FakeV4l2Device, whose io() stands in for the system calls; replies come back as little-endian
 * bytes that fieldAt decodes. The table of rows covers the controls that map value for value,
 * while auto exposure has its own test because its values need translating. The remaining tests
 * cover refusals, where the answer is false. The transport has to be opened before a request can
 * succeed.
 */
#include "platform/V4l2UvcTransport.h"

#include "support/FakeV4l2Device.h"

#include <gtest/gtest.h>

#include <linux/videodev2.h>

#include <array>
#include <cstring>
#include <vector>

using namespace pravelo::platform;
using pravelo::test::FakeV4l2Device;

namespace {

// Expected mapping of one UVC control. cids and widths run in parallel, one entry per field in
// wire order, and the widths add up to the only request length accepted: {4, 4} for pan and tilt
// means 8 bytes.
struct Row {
    int unitKind;
    int selector;
    std::vector<std::uint32_t> cids;
    std::vector<int> widths; // bytes of each field
    bool isSigned;
};

// Every row the transport answers, with the driver's control ids, field by field.
const std::vector<Row> kRows = {
    {kUvcInputTerminal, 3, {V4L2_CID_EXPOSURE_AUTO_PRIORITY}, {1}, false},
    {kUvcInputTerminal, 4, {V4L2_CID_EXPOSURE_ABSOLUTE}, {4}, false},
    {kUvcInputTerminal, 6, {V4L2_CID_FOCUS_ABSOLUTE}, {2}, false},
    {kUvcInputTerminal, 8, {V4L2_CID_FOCUS_AUTO}, {1}, false},
    {kUvcInputTerminal, 9, {V4L2_CID_IRIS_ABSOLUTE}, {2}, false},
    {kUvcInputTerminal, 10, {V4L2_CID_IRIS_RELATIVE}, {1}, true},
    {kUvcInputTerminal, 11, {V4L2_CID_ZOOM_ABSOLUTE}, {2}, false},
    {kUvcInputTerminal, 13, {V4L2_CID_PAN_ABSOLUTE, V4L2_CID_TILT_ABSOLUTE}, {4, 4}, true},
    {kUvcInputTerminal, 17, {V4L2_CID_PRIVACY}, {1}, false},
    {kUvcProcessingUnit, 1, {V4L2_CID_BACKLIGHT_COMPENSATION}, {2}, false},
    {kUvcProcessingUnit, 2, {V4L2_CID_BRIGHTNESS}, {2}, true},
    {kUvcProcessingUnit, 3, {V4L2_CID_CONTRAST}, {2}, false},
    {kUvcProcessingUnit, 4, {V4L2_CID_GAIN}, {2}, false},
    {kUvcProcessingUnit, 5, {V4L2_CID_POWER_LINE_FREQUENCY}, {1}, false},
    {kUvcProcessingUnit, 6, {V4L2_CID_HUE}, {2}, true},
    {kUvcProcessingUnit, 7, {V4L2_CID_SATURATION}, {2}, false},
    {kUvcProcessingUnit, 8, {V4L2_CID_SHARPNESS}, {2}, false},
    {kUvcProcessingUnit, 9, {V4L2_CID_GAMMA}, {2}, false},
    {kUvcProcessingUnit, 10, {V4L2_CID_WHITE_BALANCE_TEMPERATURE}, {2}, false},
    {kUvcProcessingUnit, 11, {V4L2_CID_AUTO_WHITE_BALANCE}, {1}, false},
    {kUvcProcessingUnit, 12, {V4L2_CID_BLUE_BALANCE, V4L2_CID_RED_BALANCE}, {2, 2}, false},
    {kUvcProcessingUnit, 13, {V4L2_CID_AUTO_WHITE_BALANCE}, {1}, false},
    {kUvcProcessingUnit, 16, {V4L2_CID_HUE_AUTO}, {1}, false},
};

struct Transport {
    FakeV4l2Device device;
    // Declared after device because its initializer calls device.io(); members are also destroyed
    // in reverse order, so the transport goes before the device it uses.
    V4l2UvcTransport transport{"/dev/video0", device.io()};

    // data serves both ways: its size becomes wLength, a write takes its bytes from it and a read
    // overwrites them. Callers must therefore size it to the control before the call.
    bool send(std::uint8_t request, int kind, int selector, std::vector<std::uint8_t> &data)
    {
        UvcControlRequest message;
        message.bmRequestType = request == kUvcSetCur ? kUvcRequestTypeSet : kUvcRequestTypeGet;
        message.bRequest = request;
        // The selector travels in the high byte, so selector 2 gives 0x0200.
        message.wValue = std::uint16_t(selector << 8);
        message.wLength = std::uint16_t(data.size());
        message.data = data.data();
        return transport.sendControlRequest(message, {kind, selector});
    }
};

// Assembles a little-endian field and sign-extends it by hand. The width must stay under 8 bytes,
// since a shift by 64 bits is undefined; the rows use at most 4.
std::int64_t fieldAt(const std::vector<std::uint8_t> &bytes, std::size_t offset, int width, bool isSigned)
{
    std::uint64_t raw = 0;
    for (int i = 0; i < width; ++i)
        raw |= std::uint64_t(bytes[offset + std::size_t(i)]) << (8 * i);
    // With the top bit set, 2^(8*width) is subtracted: bytes CE FF give 65486, and 65486 - 65536 =
    // -50.
    if (isSigned && (raw >> (8 * width - 1)) & 1)
        return std::int64_t(raw) - (std::int64_t(1) << (8 * width));
    return std::int64_t(raw);
}

} // namespace

TEST(V4l2UvcTransport, EveryMappedRowReadsItsLimitsAndValueAndWritesFieldByField)
{
    // A mapping added to the transport without a row here fails this count.
    ASSERT_EQ(v4l2ControlMappings().size(), kRows.size() + 1); // + the auto-exposure menu, below
    for (const Row &row : kRows) {
        SCOPED_TRACE("unit " + std::to_string(row.unitKind) + " selector " + std::to_string(row.selector));
        // A new device for each row keeps writes() empty until the row's own write, which the
        // count further down relies on.
        Transport t;
        ASSERT_TRUE(t.transport.open());
        std::size_t size = 0;
        for (std::size_t i = 0; i < row.cids.size(); ++i) {
            // A negative minimum makes signed rows exercise sign extension, even in the one-byte
            // field, where -50 is 0xCE.
            const std::int32_t base = row.isSigned ? -50 : 0;
            // Maximum, default and current value shift with the field index, so swapped fields
            // show up: pan has maximum 100 and tilt 101.
            t.device.add({row.cids[i], V4L2_CTRL_TYPE_INTEGER, base, 100 + std::int32_t(i), 2,
                          7 + std::int32_t(i), 9 + std::int32_t(i), 0, {}});
            size += std::size_t(row.widths[i]);
        }
        const auto expectFields = [&](std::uint8_t request, auto valueOf) {
            // The filler matches none of the expected values, so a field the transport leaves
            // untouched fails the comparison.
            std::vector<std::uint8_t> data(size, 0xEE);
            // A failed ASSERT inside the lambda leaves only the lambda; the row's later checks
            // still run.
            ASSERT_TRUE(t.send(request, row.unitKind, row.selector, data));
            std::size_t offset = 0;
            for (std::size_t i = 0; i < row.cids.size(); ++i) {
                EXPECT_EQ(fieldAt(data, offset, row.widths[i], row.isSigned), valueOf(std::int32_t(i)));
                offset += std::size_t(row.widths[i]);
            }
        };
        expectFields(kUvcGetMin, [&](std::int32_t) { return row.isSigned ? -50 : 0; });
        expectFields(kUvcGetMax, [](std::int32_t i) { return 100 + i; });
        expectFields(kUvcGetRes, [](std::int32_t) { return 2; });
        expectFields(kUvcGetDef, [](std::int32_t i) { return 7 + i; });
        expectFields(kUvcGetCur, [](std::int32_t i) { return 9 + i; });

        std::vector<std::uint8_t> info(1);
        ASSERT_TRUE(t.send(kUvcGetInfo, row.unitKind, row.selector, info));
        EXPECT_EQ(info[0], kUvcInfoSupportsGet | kUvcInfoSupportsSet);

        // A write sends every field in one request, each to its control.
        std::vector<std::uint8_t> data(size, 0);
        // Setting the lowest byte makes the first field 4 and leaves a second field 0, which tells
        // the two writes apart.
        data[0] = 4;
        ASSERT_TRUE(t.send(kUvcSetCur, row.unitKind, row.selector, data));
        ASSERT_EQ(t.device.writes().size(), row.cids.size());
        EXPECT_EQ(t.device.writes()[0], std::make_pair(row.cids[0], std::int32_t(4)));
        if (row.cids.size() > 1) {
            EXPECT_EQ(t.device.writes()[1], std::make_pair(row.cids[1], std::int32_t(0)));
        }

        // A length other than the row's fields is refused.
        std::vector<std::uint8_t> wrong(size + 1);
        EXPECT_FALSE(t.send(kUvcGetCur, row.unitKind, row.selector, wrong));
    }
}

// UVC gives each exposure mode its own bit, while V4L2 numbers menu entries, and the two orders
// differ: bit 1 is manual, entry 1, but bit 2 is auto, entry 0. The mapping therefore cannot be a
// plain shift.
TEST(V4l2UvcTransport, AutoExposureModeIsABitmapOnOneSideAndAMenuOnTheOther)
{
    Transport t;
    ASSERT_TRUE(t.transport.open());
    // A driver offering manual and aperture priority only.
    t.device.add({V4L2_CID_EXPOSURE_AUTO, V4L2_CTRL_TYPE_MENU, 0, 3, 1, V4L2_EXPOSURE_APERTURE_PRIORITY,
                  V4L2_EXPOSURE_MANUAL, 0, {V4L2_EXPOSURE_AUTO, V4L2_EXPOSURE_SHUTTER_PRIORITY}});
    std::vector<std::uint8_t> byte(1);
    ASSERT_TRUE(t.send(kUvcGetCur, kUvcInputTerminal, 2, byte));
    EXPECT_EQ(byte[0], 1);
    ASSERT_TRUE(t.send(kUvcGetDef, kUvcInputTerminal, 2, byte));
    EXPECT_EQ(byte[0], 8);
    // For this bitmap control GET_RES reports the set of offered modes: manual (1) and aperture
    // priority (8) give 9.
    ASSERT_TRUE(t.send(kUvcGetRes, kUvcInputTerminal, 2, byte));
    EXPECT_EQ(byte[0], 1 | 8);
    // A set of modes has no lowest or highest value, so both limits are refused.
    EXPECT_FALSE(t.send(kUvcGetMin, kUvcInputTerminal, 2, byte));
    EXPECT_FALSE(t.send(kUvcGetMax, kUvcInputTerminal, 2, byte));

    const std::array<std::pair<std::uint8_t, std::int32_t>, 4> modes{
        {{1, V4L2_EXPOSURE_MANUAL}, {2, V4L2_EXPOSURE_AUTO}, {4, V4L2_EXPOSURE_SHUTTER_PRIORITY},
         {8, V4L2_EXPOSURE_APERTURE_PRIORITY}}};
    // All four bits must translate on a write, including 2 and 4, whose entries this menu does not
    // offer.
    for (const auto &[bit, entry] : modes) {
        byte[0] = bit;
        ASSERT_TRUE(t.send(kUvcSetCur, kUvcInputTerminal, 2, byte));
        EXPECT_EQ(t.device.control(V4L2_CID_EXPOSURE_AUTO)->value, entry);
    }
    byte[0] = 3; // two modes at once is no mode
    EXPECT_FALSE(t.send(kUvcSetCur, kUvcInputTerminal, 2, byte));
}

TEST(V4l2UvcTransport, FailuresAnswerNo)
{
    Transport t;
    std::vector<std::uint8_t> word(2);
    // Not open yet: nothing is sent.
    EXPECT_FALSE(t.send(kUvcGetCur, kUvcProcessingUnit, 2, word));
    ASSERT_TRUE(t.transport.open());
    // A second open succeeds without opening the node again, hence the single open counted.
    ASSERT_TRUE(t.transport.open());
    EXPECT_EQ(t.device.opens(), 1);

    // A control the driver does not know fails GET_INFO: the controller never offers it.
    std::vector<std::uint8_t> info(1);
    // Has to run before the controls are added below, while the device still knows no brightness.
    EXPECT_FALSE(t.send(kUvcGetInfo, kUvcProcessingUnit, 2, info));
    // Rows without a V4L2 counterpart fail whatever the driver has.
    for (const int selector : {1, 5, 7, 12, 14, 15, 16, 18, 19, 20})
        EXPECT_FALSE(t.send(kUvcGetInfo, kUvcInputTerminal, selector, info)) << selector;
    // With kRows and the auto-exposure selector, these lists cover input terminal selectors 1 to
    // 20 and processing unit selectors 1 to 19. A selector that gains a mapping must leave its
    // list.
    for (const int selector : {14, 15, 17, 18, 19})
        EXPECT_FALSE(t.send(kUvcGetInfo, kUvcProcessingUnit, selector, info)) << selector;

    t.device.add({V4L2_CID_BRIGHTNESS, V4L2_CTRL_TYPE_INTEGER, -64, 64, 1, 0, 10, 0, {}});
    t.device.add({V4L2_CID_CONTRAST, V4L2_CTRL_TYPE_INTEGER, 0, 100, 1, 50, 50, V4L2_CTRL_FLAG_READ_ONLY, {}});
    t.device.add({V4L2_CID_GAIN, V4L2_CTRL_TYPE_INTEGER, 0, 100, 1, 50, 50, V4L2_CTRL_FLAG_WRITE_ONLY, {}});
    t.device.add({V4L2_CID_GAMMA, V4L2_CTRL_TYPE_INTEGER, 0, 100, 1, 50, 50, V4L2_CTRL_FLAG_DISABLED, {}});
    // GET_INFO follows the driver's flags: read-only leaves just the get bit, write-only just the
    // set bit, and a disabled control fails as if it were absent.
    ASSERT_TRUE(t.send(kUvcGetInfo, kUvcProcessingUnit, 3, info));
    EXPECT_EQ(info[0], kUvcInfoSupportsGet);
    ASSERT_TRUE(t.send(kUvcGetInfo, kUvcProcessingUnit, 4, info));
    EXPECT_EQ(info[0], kUvcInfoSupportsSet);
    EXPECT_FALSE(t.send(kUvcGetInfo, kUvcProcessingUnit, 9, info));

    EXPECT_FALSE(t.send(kUvcSetCur, kUvcProcessingUnit, 3, word)); // read-only: EACCES
    word = {0x00, 0x01};                                          // 256, past the maximum: ERANGE
    EXPECT_FALSE(t.send(kUvcSetCur, kUvcProcessingUnit, 2, word));
    // The set, get and query calls are all made to fail, so every request below meets the error
    // whichever of them it depends on.
    for (const int error : {EINVAL, EBUSY, EACCES}) {
        FakeV4l2Device &device = t.device;
        device.failWith(V4L2_CID_BRIGHTNESS, VIDIOC_S_EXT_CTRLS, error);
        device.failWith(V4L2_CID_BRIGHTNESS, VIDIOC_G_EXT_CTRLS, error);
        device.failWith(V4L2_CID_BRIGHTNESS, VIDIOC_QUERYCTRL, error);
        // 1 lies inside -64..64, so this write is not refused for its range as 256 was.
        word = {1, 0};
        EXPECT_FALSE(t.send(kUvcSetCur, kUvcProcessingUnit, 2, word)) << error;
        EXPECT_FALSE(t.send(kUvcGetCur, kUvcProcessingUnit, 2, word)) << error;
        EXPECT_FALSE(t.send(kUvcGetMin, kUvcProcessingUnit, 2, word)) << error;
        EXPECT_FALSE(t.send(kUvcGetInfo, kUvcProcessingUnit, 2, info)) << error;
    }
    // Covers the whole test: none of the refused writes above may have reached a control.
    EXPECT_TRUE(t.device.writes().empty());

    // A request type that does not fit its request is refused.
    UvcControlRequest message{kUvcRequestTypeSet, kUvcGetCur, 2 << 8, 0, 2, word.data()};
    EXPECT_FALSE(t.transport.sendControlRequest(message, {kUvcProcessingUnit, 2}));

    EXPECT_TRUE(t.transport.close());
    EXPECT_FALSE(t.device.isOpen());
}

TEST(V4l2UvcTransport, ANodeThatCannotBeOpenedSendsNothing)
{
    FakeV4l2Device device;
    // Set before either transport opens; open() has to turn the error into a plain false.
    device.failOpen(EACCES);
    V4l2UvcTransport transport("/dev/video0", device.io());
    EXPECT_FALSE(transport.open());
    V4l2UvcTransport noNode("", device.io());
    EXPECT_FALSE(noNode.open());
}
