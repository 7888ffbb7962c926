#pragma once
// State of a media connection, carried by the encoder's and the pull decoder's state callables
// and passed on by the stream transporter. A lost connection is reported as
// QVConnectStateLost immediately followed by QVConnectStateDisconnected.

#include <cstdint>

namespace pravelo::media {

enum QVConnectState : int32_t {
    QVConnectStateConnected = 0,
    QVConnectStateDisconnected = 1,
    QVConnectStateLost = 3,
};

} // namespace pravelo::media
