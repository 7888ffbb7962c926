#pragma once
// What the user is told when a camera's connection fails, by its cause: nothing listening at the
// camera's address, no answer in time, a refused TLS handshake, a camera that shows another
// certificate than the pinned one, a refused access password, a camera another computer uses, the
// studio's own identity, or another network fault. Where a try again can help, the text ends with
// the way to it from where the user is: the search list (its row's connect button) or the camera
// list (the failure dialog's button, which opens the search). Localised; main thread.

#include <QString>

namespace pravelo::devices {
struct QVTcpError;
} // namespace pravelo::devices

namespace pravelo::connection {

// Where the user meets the failure.
enum class FailurePlace {
    SearchList, // connecting a found camera from the camera search
    CameraList, // a listed camera that could not be reconnected
};

// The cause of `error` and what to do about it, in one or two sentences.
QString connectFailureText(const devices::QVTcpError &error, FailurePlace place);

} // namespace pravelo::connection
