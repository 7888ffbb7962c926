#pragma once
// Which local UDP ports the computer can offer a camera for its stream.

#include <QtGlobal>

namespace pravelo::devices {

class PortTool {
public:
    PortTool() = delete;

    // True when a UDP socket can be bound to the port on every interface right now (the socket is
    // closed again at once). Port 0 is never offered. Callable from any thread.
    static bool isPortAvailable(quint16 port);
};

} // namespace pravelo::devices
