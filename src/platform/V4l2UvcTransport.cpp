/*
 * Translates a UVC camera's control requests into V4L2 control ioctls on one open video node. A
 * table ties a unit and selector pair to its control ids; sendControlRequest() looks the row up,
 * checks direction and length, then passes the data buffer to the routine for that request. Values
 * are little-endian bytes on the UVC side and 32-bit integers on the V4L2 side, and the
 * auto-exposure mode is also converted between bitmap and menu entry. Requests share the open
 * descriptor, so open() must succeed first: sending a request never opens the node itself.
 */
#include "platform/V4l2UvcTransport.h"

#include <linux/videodev2.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/ioctl.h>
#include <unistd.h>

namespace pravelo::platform {

namespace {

constexpr std::uint8_t kUnsigned1 = 1, kUnsigned2 = 2, kUnsigned4 = 4;

V4l2FieldMapping unsignedField(std::uint32_t cid, std::uint8_t bytes) { return {cid, bytes, false}; }
V4l2FieldMapping signedField(std::uint32_t cid, std::uint8_t bytes) { return {cid, bytes, true}; }

// UVC's auto-exposure bitmap against the V4L2 menu entry, by bit: 1 manual, 2 auto, 4 shutter
// priority, 8 aperture priority.
struct ExposureMode {
    std::int64_t uvcBit;
    std::int32_t menuEntry;
};
// Searched in both directions, because the two numberings follow no common order: UVC bit 2 is
// menu entry 0, while bit 8 is entry 3.
constexpr ExposureMode kExposureModes[] = {
    {1, V4L2_EXPOSURE_MANUAL},
    {2, V4L2_EXPOSURE_AUTO},
    {4, V4L2_EXPOSURE_SHUTTER_PRIORITY},
    {8, V4L2_EXPOSURE_APERTURE_PRIORITY},
};

// An entry outside the table gives 0, which is no bit at all, so OR-ing it into a bitmap changes
// nothing.
std::int64_t uvcBitOfMenuEntry(std::int64_t entry)
{
    for (const ExposureMode &mode : kExposureModes)
        if (mode.menuEntry == entry)
            return mode.uvcBit;
    return 0;
}

// Success is reported apart from the entry because 0 is itself a valid menu entry (auto). The bit
// must match exactly: a value with two bits set, such as 3, finds nothing and leaves *entry
// untouched.
bool menuEntryOfUvcBit(std::int64_t bit, std::int32_t *entry)
{
    for (const ExposureMode &mode : kExposureModes)
        if (mode.uvcBit == bit) {
            *entry = mode.menuEntry;
            return true;
        }
    return false;
}

// The length a request for this row must have: two 4-byte fields, as in the pan and tilt row, make
// 8.
std::size_t bytesOf(const V4l2ControlMapping &mapping)
{
    std::size_t total = 0;
    for (const V4l2FieldMapping &field : mapping.fields)
        total += field.bytes;
    return total;
}

// A field's value as little-endian bytes, saturated to the field's width.
void packField(const V4l2FieldMapping &field, std::int64_t value, std::uint8_t *out)
{
    // The limits are computed in 64 bits because an unsigned 4-byte field needs 1 << 32, which a
    // 32-bit integer cannot hold. A signed 2-byte field spans -32768 to 32767, so 40000 is stored
    // as 32767 rather than wrapping to a negative number.
    const int bits = 8 * field.bytes;
    const std::int64_t low = field.isSigned ? -(std::int64_t(1) << (bits - 1)) : 0;
    const std::int64_t high = field.isSigned ? (std::int64_t(1) << (bits - 1)) - 1 : (std::int64_t(1) << bits) - 1;
    // Going through unsigned turns a negative value into two's complement, so the low bytes are
    // already right: -5 in two bytes is 0xFFFB, written as FB FF.
    const auto raw = std::uint64_t(std::clamp(value, low, high));
    for (std::uint8_t i = 0; i < field.bytes; ++i)
        out[i] = std::uint8_t(raw >> (8 * i));
}

std::int64_t unpackField(const V4l2FieldMapping &field, const std::uint8_t *in)
{
    std::uint64_t raw = 0;
    for (std::uint8_t i = 0; i < field.bytes; ++i)
        raw |= std::uint64_t(in[i]) << (8 * i);
    const int bits = 8 * field.bytes;
    // The top bit of a signed field marks a negative number, and subtracting 2^bits restores it:
    // FB FF reads as 65531, and 65531 - 65536 = -5.
    if (field.isSigned && (raw >> (bits - 1)) & 1)
        return std::int64_t(raw) - (std::int64_t(1) << bits);
    return std::int64_t(raw);
}

// An unsigned 4-byte field can exceed what a V4L2 control value holds, so 4294967295 becomes
// 2147483647 instead of turning negative.
std::int32_t toControlValue(std::int64_t value)
{
    return std::int32_t(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                 std::numeric_limits<std::int32_t>::max()));
}

} // namespace

V4l2Io V4l2Io::system()
{
    return {[](const char *path, int flags) { return ::open(path, flags); },
            [](int fd, unsigned long request, void *argument) { return ::ioctl(fd, request, argument); },
            [](int fd) { return ::close(fd); }};
}

const std::vector<V4l2ControlMapping> &v4l2ControlMappings()
{
    // Built on the first call and never changed afterwards, so pointers into it stay valid while
    // requests run. The order of fields within a row is their byte order in the UVC value: blue
    // comes before red, pan before tilt. Processing-unit selectors 11 and 13 both drive the same
    // white-balance switch.
    static const std::vector<V4l2ControlMapping> mappings = {
        {kUvcInputTerminal, 2, {unsignedField(V4L2_CID_EXPOSURE_AUTO, kUnsigned1)}, true},
        {kUvcInputTerminal, 3, {unsignedField(V4L2_CID_EXPOSURE_AUTO_PRIORITY, kUnsigned1)}, false},
        {kUvcInputTerminal, 4, {unsignedField(V4L2_CID_EXPOSURE_ABSOLUTE, kUnsigned4)}, false},
        {kUvcInputTerminal, 6, {unsignedField(V4L2_CID_FOCUS_ABSOLUTE, kUnsigned2)}, false},
        {kUvcInputTerminal, 8, {unsignedField(V4L2_CID_FOCUS_AUTO, kUnsigned1)}, false},
        {kUvcInputTerminal, 9, {unsignedField(V4L2_CID_IRIS_ABSOLUTE, kUnsigned2)}, false},
        {kUvcInputTerminal, 10, {signedField(V4L2_CID_IRIS_RELATIVE, 1)}, false},
        {kUvcInputTerminal, 11, {unsignedField(V4L2_CID_ZOOM_ABSOLUTE, kUnsigned2)}, false},
        {kUvcInputTerminal, 13, {signedField(V4L2_CID_PAN_ABSOLUTE, 4), signedField(V4L2_CID_TILT_ABSOLUTE, 4)}, false},
        {kUvcInputTerminal, 17, {unsignedField(V4L2_CID_PRIVACY, kUnsigned1)}, false},
        {kUvcProcessingUnit, 1, {unsignedField(V4L2_CID_BACKLIGHT_COMPENSATION, kUnsigned2)}, false},
        {kUvcProcessingUnit, 2, {signedField(V4L2_CID_BRIGHTNESS, 2)}, false},
        {kUvcProcessingUnit, 3, {unsignedField(V4L2_CID_CONTRAST, kUnsigned2)}, false},
        {kUvcProcessingUnit, 4, {unsignedField(V4L2_CID_GAIN, kUnsigned2)}, false},
        {kUvcProcessingUnit, 5, {unsignedField(V4L2_CID_POWER_LINE_FREQUENCY, kUnsigned1)}, false},
        {kUvcProcessingUnit, 6, {signedField(V4L2_CID_HUE, 2)}, false},
        {kUvcProcessingUnit, 7, {unsignedField(V4L2_CID_SATURATION, kUnsigned2)}, false},
        {kUvcProcessingUnit, 8, {unsignedField(V4L2_CID_SHARPNESS, kUnsigned2)}, false},
        {kUvcProcessingUnit, 9, {unsignedField(V4L2_CID_GAMMA, kUnsigned2)}, false},
        {kUvcProcessingUnit, 10, {unsignedField(V4L2_CID_WHITE_BALANCE_TEMPERATURE, kUnsigned2)}, false},
        {kUvcProcessingUnit, 11, {unsignedField(V4L2_CID_AUTO_WHITE_BALANCE, kUnsigned1)}, false},
        {kUvcProcessingUnit, 12,
         {unsignedField(V4L2_CID_BLUE_BALANCE, kUnsigned2), unsignedField(V4L2_CID_RED_BALANCE, kUnsigned2)}, false},
        {kUvcProcessingUnit, 13, {unsignedField(V4L2_CID_AUTO_WHITE_BALANCE, kUnsigned1)}, false},
        {kUvcProcessingUnit, 16, {unsignedField(V4L2_CID_HUE_AUTO, kUnsigned1)}, false},
    };
    return mappings;
}

const V4l2ControlMapping *v4l2MappingFor(const UvcControlRow &row)
{
    for (const V4l2ControlMapping &mapping : v4l2ControlMappings())
        if (mapping.unitKind == row.unitKind && mapping.selector == row.selector)
            return &mapping;
    return nullptr;
}

// Stores the path and the calls without touching the node.
V4l2UvcTransport::V4l2UvcTransport(std::string videoNode, V4l2Io io)
    : videoNode_(std::move(videoNode)), io_(std::move(io))
{
}

V4l2UvcTransport::~V4l2UvcTransport() { close(); }

bool V4l2UvcTransport::open()
{
    // Opening again keeps the descriptor already held, so callers may repeat the call freely.
    // After a failed attempt fd_ stays negative and the next call tries again.
    if (fd_ >= 0)
        return true;
    if (videoNode_.empty())
        return false;
    fd_ = io_.open(videoNode_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    return fd_ >= 0;
}

bool V4l2UvcTransport::close()
{
    // False here means nothing was open, which is also what a failing close reports.
    if (fd_ < 0)
        return false;
    const int result = io_.close(fd_);
    // Forgotten even when closing failed: Linux releases the descriptor number anyway, and closing
    // it a second time could hit an unrelated file that has since been given the same number.
    fd_ = -1;
    return result == 0;
}

int V4l2UvcTransport::call(unsigned long request, void *argument)
{
    int result = -1;
    // A signal can interrupt an ioctl before it has done its work, so EINTR alone is retried; any
    // other error goes back to the caller with errno intact.
    do {
        result = io_.ioctl(fd_, request, argument);
    } while (result < 0 && errno == EINTR);
    return result;
}

bool V4l2UvcTransport::sendControlRequest(const UvcControlRequest &request, const UvcControlRow &row)
{
    const V4l2ControlMapping *mapping = v4l2MappingFor(row);
    if (!mapping || fd_ < 0 || !request.data)
        return false;
    const bool set = request.bRequest == kUvcSetCur;
    // SET_CUR must carry the set request type and every other request the get type, so a request
    // whose code and direction disagree never reaches the driver.
    if (request.bmRequestType != (set ? kUvcRequestTypeSet : kUvcRequestTypeGet))
        return false;
    // GET_INFO answers with one byte whatever the width of the control, so it is handled before
    // the length check against the row's fields.
    if (request.bRequest == kUvcGetInfo)
        return request.wLength == 1 && getInfo(*mapping, request.data);
    // The routines below read or write exactly this many bytes, so the check keeps them within the
    // length the request states.
    if (request.wLength != bytesOf(*mapping))
        return false;
    switch (request.bRequest) {
    case kUvcGetCur: return getCurrent(*mapping, request.data);
    case kUvcSetCur: return setCurrent(*mapping, request.data);
    case kUvcGetMin:
    case kUvcGetMax:
    case kUvcGetRes:
    case kUvcGetDef: return getLimit(*mapping, request.bRequest, request.data);
    default: return false;
    }
}

// Fills the v4l2_queryctrl behind the untyped pointer, which keeps kernel types out of the header.
// Callers may read the structure only after true: a disabled control counts as a failure although
// the ioctl itself succeeded.
bool V4l2UvcTransport::query(std::uint32_t cid, void *queryctrl)
{
    auto *control = static_cast<v4l2_queryctrl *>(queryctrl);
    *control = {};
    control->id = cid;
    return call(VIDIOC_QUERYCTRL, control) == 0 && !(control->flags & V4L2_CTRL_FLAG_DISABLED);
}

bool V4l2UvcTransport::getInfo(const V4l2ControlMapping &mapping, std::uint8_t *data)
{
    // Starts from both abilities, and each field can only take one away: a two-field row is
    // readable or settable only when both of its controls are.
    std::uint8_t info = kUvcInfoSupportsGet | kUvcInfoSupportsSet;
    for (const V4l2FieldMapping &field : mapping.fields) {
        v4l2_queryctrl control{};
        if (!query(field.cid, &control))
            return false;
        if (control.flags & V4L2_CTRL_FLAG_WRITE_ONLY)
            info &= std::uint8_t(~kUvcInfoSupportsGet);
        if (control.flags & V4L2_CTRL_FLAG_READ_ONLY)
            info &= std::uint8_t(~kUvcInfoSupportsSet);
    }
    data[0] = info;
    return true;
}

bool V4l2UvcTransport::supportedExposureModes(std::uint32_t cid, std::int64_t minimum, std::int64_t maximum,
                                              std::int64_t *bitmap)
{
    *bitmap = 0;
    // The driver's range is cut to the menu entries the table knows, 0 to 3. Menus may have gaps,
    // so each entry is asked for by itself: if only 1 and 3 answer, the bitmap is 1 | 8 = 9.
    for (std::int64_t entry = std::max<std::int64_t>(minimum, 0); entry <= std::min<std::int64_t>(maximum, 3); ++entry) {
        v4l2_querymenu menu{};
        menu.id = cid;
        menu.index = std::uint32_t(entry);
        if (call(VIDIOC_QUERYMENU, &menu) == 0)
            *bitmap |= uvcBitOfMenuEntry(entry);
    }
    // An empty bitmap would claim a control without modes, so it counts as a failure.
    return *bitmap != 0;
}

bool V4l2UvcTransport::getLimit(const V4l2ControlMapping &mapping, std::uint8_t request, std::uint8_t *data)
{
    // The auto-exposure mode is a set of modes, not a range: UVC offers no minimum or maximum.
    if (mapping.exposureMenu && (request == kUvcGetMin || request == kUvcGetMax))
        return false;
    std::uint8_t *out = data;
    for (const V4l2FieldMapping &field : mapping.fields) {
        v4l2_queryctrl control{};
        if (!query(field.cid, &control))
            return false;
        std::int64_t value = 0;
        switch (request) {
        case kUvcGetMin: value = control.minimum; break;
        case kUvcGetMax: value = control.maximum; break;
        case kUvcGetRes: value = control.step; break;
        // Only GET_DEF arrives here, as sendControlRequest() lets no other code through.
        default: value = control.default_value; break;
        }
        if (mapping.exposureMenu) {
            if (request == kUvcGetRes) {
                if (!supportedExposureModes(field.cid, control.minimum, control.maximum, &value))
                    return false;
            } else {
                // The default is one menu entry, so it becomes a single bit: entry 3 is reported
                // as 8.
                value = uvcBitOfMenuEntry(value);
            }
        }
        packField(field, value, out);
        out += field.bytes;
    }
    return true;
}

bool V4l2UvcTransport::getCurrent(const V4l2ControlMapping &mapping, std::uint8_t *data)
{
    // All fields of a row are read with one ioctl, so pan and tilt come from the same request.
    std::vector<v4l2_ext_control> controls(mapping.fields.size());
    for (std::size_t i = 0; i < controls.size(); ++i)
        controls[i].id = mapping.fields[i].cid;
    v4l2_ext_controls request{};
    request.which = V4L2_CTRL_WHICH_CUR_VAL;
    request.count = std::uint32_t(controls.size());
    request.controls = controls.data();
    if (call(VIDIOC_G_EXT_CTRLS, &request) != 0)
        return false;
    std::uint8_t *out = data;
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const V4l2FieldMapping &field = mapping.fields[i];
        // A menu entry missing from the table is reported as 0, no mode set.
        const std::int64_t value = mapping.exposureMenu ? uvcBitOfMenuEntry(controls[i].value) : controls[i].value;
        packField(field, value, out);
        out += field.bytes;
    }
    return true;
}

bool V4l2UvcTransport::setCurrent(const V4l2ControlMapping &mapping, const std::uint8_t *data)
{
    // Every field is decoded before the single ioctl at the end, so a refused exposure value
    // returns without the driver having seen anything.
    std::vector<v4l2_ext_control> controls(mapping.fields.size());
    const std::uint8_t *in = data;
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const V4l2FieldMapping &field = mapping.fields[i];
        controls[i].id = field.cid;
        const std::int64_t value = unpackField(field, in);
        in += field.bytes;
        if (mapping.exposureMenu) {
            std::int32_t entry = 0;
            // UVC sets one mode at a time, so zero or a combination of bits is refused rather than
            // guessed at.
            if (!menuEntryOfUvcBit(value, &entry))
                return false;
            controls[i].value = entry;
        } else {
            controls[i].value = toControlValue(value);
        }
    }
    v4l2_ext_controls request{};
    request.which = V4L2_CTRL_WHICH_CUR_VAL;
    request.count = std::uint32_t(controls.size());
    request.controls = controls.data();
    return call(VIDIOC_S_EXT_CTRLS, &request) == 0;
}

} // namespace pravelo::platform
