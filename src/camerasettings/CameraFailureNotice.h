#pragma once
// What the user is told when a command their action sent to a camera did not take effect: an
// alert (it stays until read) whose title says what failed and why, naming the camera, and whose
// message says what to do. Every screen that sends such a command tells its failures through here.
//
// Threads: any; the alert is made on the main thread.

#include "devices/CameraAnswer.h"

#include <QString>

namespace pravelo::camerasettings {

struct CameraFailure {
    QString camera;        // the name the camera's row shows
    devices::CameraAnswer answer = devices::CameraAnswer::Refused;
    QString what;          // what failed, in the interface's language; "baseActionFailed" when empty
};

// The alert's title and message for a failure, in the current language.
QString cameraFailureTitle(const CameraFailure &failure);
QString cameraFailureAdvice(devices::CameraAnswer answer);

// Shows the alert; nothing for a confirmed answer.
void tellCameraFailure(const CameraFailure &failure);

} // namespace pravelo::camerasettings
