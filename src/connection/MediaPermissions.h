#pragma once
// Whether this computer lets the studio capture a camera and a microphone, asked without ever
// asking the user (platform::MediaPermissionTool answers from the device nodes and the sound
// server), and where the user reads how to grant access: settings ("cameraPermissionURL",
// "microphonePermissionURL") with the help page as default.

#include "platform/MediaPermissionTool.h"

#include <QUrl>

namespace pravelo::platform {
class UserDefaults;
}

namespace pravelo::connection {

class MediaPermissionCheck {
public:
    virtual ~MediaPermissionCheck() = default;
    virtual bool checkCameraPermission() const = 0;
    virtual bool checkMicrophonePermission() const = 0;
    virtual QUrl cameraPermissionURL() const = 0;
    virtual QUrl microphonePermissionURL() const = 0;
};

class SystemMediaPermissions : public MediaPermissionCheck {
public:
    static constexpr const char *kDefaultHelpURL = "https://www.tovan.example/pages/pravelo-help-en";

    // The help addresses are read from `store`, which outlives this object.
    explicit SystemMediaPermissions(const platform::UserDefaults &store) : store_(store) {}

    bool checkCameraPermission() const override { return tool_.checkCameraPermission(); }
    bool checkMicrophonePermission() const override { return tool_.checkMicrophonePermission(); }
    QUrl cameraPermissionURL() const override;
    QUrl microphonePermissionURL() const override;

private:
    const platform::UserDefaults &store_;
    platform::MediaPermissionTool tool_;
};

} // namespace pravelo::connection
