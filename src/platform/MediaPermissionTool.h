#pragma once
// Whether the studio may use the computer's cameras and microphones, answered from the device
// nodes the way the kernel will judge an open: a camera is authorised when some "video*" node of
// the video folder is readable and writable by this process, denied when such nodes exist but
// none is, and not determined when there is none. The microphone likewise with the capture nodes
// ("pcmC*D*c") of the sound folder, or authorised outright when the user's sound server
// (PipeWire or PulseAudio) has its socket in the runtime folder. Nothing is ever requested or
// changed: on Linux access comes from the "video" and "audio" groups, which the discovery screen
// explains. The two settings addresses keep their texts; no Linux page answers them.
//
// Plain POSIX calls only, so a check may run in a forked child. Any thread.

#include <QString>
#include <QUrl>

namespace pravelo::platform {

class MediaPermissionTool {
public:
    enum class Status { notDetermined, restricted, denied, authorized };

    struct Folders {
        QString video = QStringLiteral("/dev");
        QString sound = QStringLiteral("/dev/snd");
        QString runtime; // the user's runtime folder; empty: XDG_RUNTIME_DIR
    };

    MediaPermissionTool();
    explicit MediaPermissionTool(Folders folders);

    static QUrl cameraPermissionURL();
    static QUrl microphonePermissionURL();

    // The statuses, without logging.
    Status cameraStatus() const;
    Status microphoneStatus() const;
    // true only when authorised; each logs "video <status>" / "audio <status>" at debug level.
    bool checkCameraPermission() const;
    bool checkMicrophonePermission() const;

private:
    Folders folders_;
};

} // namespace pravelo::platform
