#pragma once
// How a UVC control request reaches a camera. The device layer builds each request exactly as
// the USB Video Class defines it (request type, request code, selector and unit in wValue and
// wIndex, the value's bytes) and hands it to a transport together with the control's row
// (which unit kind and selector it addresses), so that a transport that cannot send raw class
// requests can still answer by what the request means.
//
// On Linux the uvcvideo driver holds the video control interface, so raw class requests cannot
// be sent; V4l2UvcTransport answers them with the driver's V4L2 controls instead. Tests drive
// the device layer with a recording transport of their own.
//
// Plain C++, no Qt. A transport is used from its controller's thread only.

#include <cstdint>

namespace pravelo::platform {

inline constexpr std::uint8_t kUvcRequestTypeGet = 0xA1; // device to host, class, interface
inline constexpr std::uint8_t kUvcRequestTypeSet = 0x21; // host to device, class, interface

inline constexpr std::uint8_t kUvcSetCur = 0x01;
inline constexpr std::uint8_t kUvcGetCur = 0x81;
inline constexpr std::uint8_t kUvcGetMin = 0x82;
inline constexpr std::uint8_t kUvcGetMax = 0x83;
inline constexpr std::uint8_t kUvcGetRes = 0x84;
inline constexpr std::uint8_t kUvcGetInfo = 0x86;
inline constexpr std::uint8_t kUvcGetDef = 0x87;

// GET_INFO bits.
inline constexpr std::uint8_t kUvcInfoSupportsGet = 0x01;
inline constexpr std::uint8_t kUvcInfoSupportsSet = 0x02;

// Unit kinds of the control table.
inline constexpr int kUvcInputTerminal = 1;
inline constexpr int kUvcProcessingUnit = 2;

// One request on the default control pipe. `data` holds wLength bytes: filled by a GET, sent
// by a SET.
struct UvcControlRequest {
    std::uint8_t bmRequestType = 0;
    std::uint8_t bRequest = 0;
    std::uint16_t wValue = 0; // selector << 8
    std::uint16_t wIndex = 0; // unit id << 8 | interface number
    std::uint16_t wLength = 0;
    std::uint8_t *data = nullptr;
};

// The control a request is about, by its row of the control table.
struct UvcControlRow {
    int unitKind = 0; // kUvcInputTerminal or kUvcProcessingUnit
    int selector = 0;
};

class UvcRequestTransport {
public:
    virtual ~UvcRequestTransport() = default;
    // Makes the interface ready for requests; true when it is (also when it already was).
    virtual bool open() = 0;
    // Releases the interface; true when it was released.
    virtual bool close() = 0;
    // Sends one request and waits for its answer; true on success.
    virtual bool sendControlRequest(const UvcControlRequest &request, const UvcControlRow &row) = 0;
};

} // namespace pravelo::platform
