/*
 * Works out whether camera and microphone can be used from file permissions alone. Cameras are
 * judged by their device nodes, microphones by the sound server's sockets first and by the capture
 * nodes after that. Nothing is opened or remembered beyond the folder paths, so each query
 * reflects the permissions of that moment. The check methods log the status and reduce it to yes
 * or no.
 */
#include "platform/MediaPermissionTool.h"

#include <dirent.h>
#include <fnmatch.h>
#include <unistd.h>

#include <string>

#include "platform/Log.h"

namespace pravelo::platform {

namespace {

using Status = MediaPermissionTool::Status;

// What the entries of `folder` matching `pattern` allow: authorised when one may be read and
// written, denied when some exist and none may, not determined when there is none.
Status nodesStatus(const QString &folder, const char *pattern)
{
    const std::string path = folder.toStdString();
    DIR *dir = opendir(path.c_str());
    // A folder that cannot be opened counts as having no nodes, so the answer is notDetermined and
    // not denied.
    if (!dir)
        return Status::notDetermined;
    bool found = false;
    bool usable = false;
    while (const dirent *entry = readdir(dir)) {
        if (fnmatch(pattern, entry->d_name, 0) != 0)
            continue;
        found = true;
        // access() tests the rights without opening the device, so a camera in use by another
        // program still counts. One usable node settles the result: with video0 refused and video1
        // allowed, the status is authorized.
        if (access((path + "/" + entry->d_name).c_str(), R_OK | W_OK) == 0) {
            usable = true;
            break;
        }
    }
    closedir(dir);
    return usable ? Status::authorized : found ? Status::denied : Status::notDetermined;
}

bool soundServerReachable(const QString &runtime)
{
    // Without this test the paths would start at the root folder, as "/pipewire-0".
    if (runtime.isEmpty())
        return false;
    // One socket with read and write permission is enough; no connection is made.
    for (const char *socket : {"/pipewire-0", "/pulse/native"})
        if (access((runtime.toStdString() + socket).c_str(), R_OK | W_OK) == 0)
            return true;
    return false;
}

const char *statusName(Status status)
{
    switch (status) {
    case Status::notDetermined:
        return "notDetermined";
    case Status::restricted:
        return "restricted";
    case Status::denied:
        return "denied";
    case Status::authorized:
        return "authorized";
    }
    return "unknown";
}

} // namespace

MediaPermissionTool::MediaPermissionTool() : MediaPermissionTool(Folders{}) {}

MediaPermissionTool::MediaPermissionTool(Folders folders) : folders_(std::move(folders))
{
    // A runtime folder given by the caller wins over the environment. If both are empty, the
    // microphone is judged by its device nodes alone.
    if (folders_.runtime.isEmpty())
        folders_.runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
}

QUrl MediaPermissionTool::cameraPermissionURL()
{
    static const QUrl url(QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_Camera"));
    return url;
}

QUrl MediaPermissionTool::microphonePermissionURL()
{
    static const QUrl url(QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone"));
    return url;
}

MediaPermissionTool::Status MediaPermissionTool::cameraStatus() const
{
    return nodesStatus(folders_.video, "video*");
}

MediaPermissionTool::Status MediaPermissionTool::microphoneStatus() const
{
    // Recording through a sound server needs no rights on the device nodes, so its sockets are
    // tried first and a refused node does not matter then.
    if (soundServerReachable(folders_.runtime))
        return Status::authorized;
    // The final "c" selects capture: "pcmC0D0c" matches, and the playback node "pcmC0D0p" does
    // not.
    return nodesStatus(folders_.sound, "pcmC*D*c");
}

bool MediaPermissionTool::checkCameraPermission() const
{
    const Status status = cameraStatus();
    PV_LOG_DEBUG("video {}", statusName(status));
    // Both denied and notDetermined give false; a caller that must tell a refused camera from an
    // absent one needs cameraStatus().
    return status == Status::authorized;
}

bool MediaPermissionTool::checkMicrophonePermission() const
{
    const Status status = microphoneStatus();
    PV_LOG_DEBUG("audio {}", statusName(status));
    return status == Status::authorized;
}

} // namespace pravelo::platform
