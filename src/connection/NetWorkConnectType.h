#pragma once
// What the button of a Wi-Fi list row offers, derived from its network's join state.

namespace pravelo::connection {

enum class NetWorkConnectType {
    connectTypeSetUp = 0,       // not joined, not remembered: join at once (open) or ask first
    connectTypeConnectable = 1, // not joined, the camera remembers the password: join without one
    connectTypeConnecting = 2,  // joining: the button is disabled
    connectTypeConnected = 3,   // the camera's current network: leave it
};

} // namespace pravelo::connection
