#pragma once
// What the user is told when a camera's connection fails, by its cause: the studio's own identity
// (its certificate cannot be read), a refused TLS handshake, a camera that shows another
// certificate than the pinned one, or the network. Only the network case may suggest checking
// the camera; the others name what the user can do about the studio. Localised; main thread.

#include <QString>

namespace pravelo::devices {
struct QVTcpError;
} // namespace pravelo::devices

namespace pravelo::connection {

// The sentence for `error`.
QString connectFailureText(const devices::QVTcpError &error);
// Whether the cause lies with the camera or the network (Wi-Fi set-up may help), not with the studio.
bool connectFailureIsNetwork(const devices::QVTcpError &error);

} // namespace pravelo::connection
