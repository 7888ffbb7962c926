#pragma once
// A network camera's read-out over its control connection, each reply written into the camera's
// models: identity, power-button action, both lights' modes and brightness, power options, open
// stream address, and (only while the studio is live) the camera told so; then the 17 image
// settings. Every request goes out at once, except each light's second request (the back light),
// which waits for the first one's reply: both share one reply name.
//
// Threads: main thread; the replies arrive there. A reply for a camera that is gone changes nothing.

namespace pravelo::devices {
class QVDeviceEntity;
}

namespace pravelo::camerasettings {

class NetworkReadOut {
public:
    static void queryNetworkCamera(devices::QVDeviceEntity &camera, bool living);
    static void queryImageSettings(devices::QVDeviceEntity &camera);
};

} // namespace pravelo::camerasettings
