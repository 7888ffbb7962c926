#pragma once
// Answers UVC control requests with the V4L2 controls the uvcvideo driver exposes on the
// camera's video node (the driver holds the video control interface, and its raw-request
// ioctl serves extension units only). The node is opened at the first request and kept open.
//
//   GET_INFO                      VIDIOC_QUERYCTRL: bit 0 unless write-only, bit 1 unless
//                                 read-only; an unknown or disabled control fails
//   GET_MIN, GET_MAX, GET_RES,
//   GET_DEF                       VIDIOC_QUERYCTRL's minimum, maximum, step, default
//   GET_CUR                       VIDIOC_G_EXT_CTRLS
//   SET_CUR                       VIDIOC_S_EXT_CTRLS
//
// Each offered row of the control table maps to the control ids the driver exposes; a row of
// several fields maps field by field, the fields packed little-endian in order (pan-tilt-abs
// is PAN_ABSOLUTE then TILT_ABSOLUTE). auto-exposure-mode is a bitmap in UVC (1 manual, 2 auto,
// 4 shutter priority, 8 aperture priority) and a menu in V4L2 (1, 0, 2, 3): it is converted
// both ways, and its GET_RES is the bitmap of the menu entries the driver offers. Rows without
// a V4L2 counterpart fail every request, so the device layer never offers them.
//
// Every system call goes through a `V4l2Io`, so tests run the real transport over a twin
// holding a control set (tests/support/FakeV4l2Device.h). Plain C++, no Qt; one thread.

#include "platform/UvcRequestTransport.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace pravelo::platform {

struct V4l2Io {
    std::function<int(const char *path, int flags)> open;
    std::function<int(int fd, unsigned long request, void *argument)> ioctl;
    std::function<int(int fd)> close;

    // The system's own open(2), ioctl(2) and close(2).
    static V4l2Io system();
};

// One field of a row: its V4L2 control id and its width in the UVC value.
struct V4l2FieldMapping {
    std::uint32_t cid = 0;
    std::uint8_t bytes = 0;
    bool isSigned = false;
};

struct V4l2ControlMapping {
    int unitKind = 0;
    int selector = 0;
    std::vector<V4l2FieldMapping> fields;
    bool exposureMenu = false; // the auto-exposure bitmap <-> menu conversion
};

// Every row that has a V4L2 counterpart.
const std::vector<V4l2ControlMapping> &v4l2ControlMappings();
// The mapping of one row, or null when the row has none.
const V4l2ControlMapping *v4l2MappingFor(const UvcControlRow &row);

class V4l2UvcTransport : public UvcRequestTransport {
public:
    explicit V4l2UvcTransport(std::string videoNode, V4l2Io io = V4l2Io::system());
    ~V4l2UvcTransport() override;
    V4l2UvcTransport(const V4l2UvcTransport &) = delete;
    V4l2UvcTransport &operator=(const V4l2UvcTransport &) = delete;

    bool open() override;
    bool close() override;
    bool sendControlRequest(const UvcControlRequest &request, const UvcControlRow &row) override;

    const std::string &videoNode() const { return videoNode_; }

private:
    bool query(std::uint32_t cid, void *queryctrl);
    bool getInfo(const V4l2ControlMapping &mapping, std::uint8_t *data);
    bool getLimit(const V4l2ControlMapping &mapping, std::uint8_t request, std::uint8_t *data);
    bool getCurrent(const V4l2ControlMapping &mapping, std::uint8_t *data);
    bool setCurrent(const V4l2ControlMapping &mapping, const std::uint8_t *data);
    bool supportedExposureModes(std::uint32_t cid, std::int64_t minimum, std::int64_t maximum, std::int64_t *bitmap);
    int call(unsigned long request, void *argument);

    std::string videoNode_;
    V4l2Io io_;
    int fd_ = -1;
};

} // namespace pravelo::platform
