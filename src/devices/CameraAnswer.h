#pragma once
// How a command that a user's action sends to a network camera ends, and the one way to send
// such a command so that it always ends: with the camera's answer, or with its silence once the
// limit has passed. The caller turns the outcome into what the user sees.
//
// The session delivers replies by the command's name, so a reply that comes after the limit (or
// after another command of the same name was sent) settles nothing a second time.
//
// Threads: main thread (the session's), where `done` runs.

#include "devices/QVSocketMessage.h"

#include <QJsonObject>

#include <chrono>
#include <functional>

namespace pravelo::devices {

class QVTcpDevice;

enum class CameraAnswer {
    Confirmed,   // the reply's integer "code" is 32
    Refused,     // any other reply: the camera changed nothing
    Silent,      // no reply within the limit: whether the camera acted is unknown
    Unreachable, // no open control connection to send it over: nothing was sent
};

// Long enough for a camera on a busy Wi-Fi network; a user waits no longer to be told.
inline constexpr std::chrono::milliseconds kCameraAnswerLimit{10000};

// Sends `code` (message type 6) with `value`'s entries over `session` and calls `done` exactly
// once: with the reply's verdict, or Silent when none came within `limit`. Without a session, or
// when it is not connected, `done` runs at once with Unreachable.
void askCamera(QVTcpDevice *session, QVMsgCode code, const QJsonObject &value, std::chrono::milliseconds limit,
               std::function<void(CameraAnswer)> done);

} // namespace pravelo::devices
