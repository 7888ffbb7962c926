#pragma once
// Whether this computer lets the studio capture a camera and a microphone, asked without ever
// asking the user: on Linux, whether a video capture node (/dev/videoN) and a sound capture node
// (/dev/snd/pcmC*D*c) exist that this user may open for reading and writing. The addresses tell
// the user how to grant access; they are settings ("cameraPermissionURL",
// "microphonePermissionURL") with the help page as default.

#include <QUrl>

namespace pravelo::connection {

class MediaPermissionCheck {
public:
    virtual ~MediaPermissionCheck() = default;
    virtual bool checkCameraPermission() const = 0;
    virtual bool checkMicrophonePermission() const = 0;
    virtual QUrl cameraPermissionURL() const = 0;
    virtual QUrl microphonePermissionURL() const = 0;
};

class MediaPermissionTool : public MediaPermissionCheck {
public:
    static constexpr const char *kDefaultHelpURL = "https://www.tovan.example/pages/pravelo-help-en";

    // Device folders may be moved for tests.
    explicit MediaPermissionTool(QString devRoot = QStringLiteral("/dev")) : devRoot_(std::move(devRoot)) {}

    bool checkCameraPermission() const override;
    bool checkMicrophonePermission() const override;
    QUrl cameraPermissionURL() const override;
    QUrl microphonePermissionURL() const override;

private:
    QString devRoot_;
};

} // namespace pravelo::connection
