#pragma once
// What a camera says about a file on its card, checked before it touches this computer: the name
// the file gets in the recording folder, the place it is written to, and whether its address may
// be fetched. A camera is outside input: a name with "../" or an absolute path, or an address such
// as file:///etc/passwd, must never reach the file system or FFmpeg.

#include <QString>
#include <QUrl>

#include <optional>

namespace pravelo::screen {

// The last non-empty "/"-separated part of a camera's file name; the name itself when it has none
// (for display).
QString lastPathPart(const QString &cameraFileName);

// The name a camera's file gets locally, or why it gets none.
struct LocalFileName {
    QString name;    // empty when refused
    QString refusal; // readable reason when refused
    explicit operator bool() const { return !name.isEmpty(); }
};

// Takes only the last non-empty "/" part of the camera's name. Refuses an empty result, "." and
// "..", a leading "." (hidden files), a "\", NUL or any other control character, and a name
// longer than a file system takes (255 bytes in UTF-8).
LocalFileName localFileName(const QString &cameraFileName);

// The path of `name` (a local file name as above) inside `folder`, when it truly lies there:
// the folder exists and is resolved through its links, and a file or link already at the place
// resolves into that same folder. None otherwise.
std::optional<QString> targetInside(const QString &folder, const QString &name);

// True for an absolute http or https address whose host is `cameraHost`, the address the camera
// was reached at: the only addresses of a camera's recordings that are fetched, played or
// downloaded. A camera's file list is outside input; an address on any other host (a machine on
// the LAN or the internet) is refused. Addresses are compared as addresses ("::1" and
// "0:0::1" match), names without regard to case; an empty `cameraHost` matches nothing.
bool isCameraMediaUrl(const QString &url, const QString &cameraHost);

// Why isCameraMediaUrl refuses `url`, in words for the log ("10.0.0.9 is not the camera's address
// 10.0.0.5"); empty when it accepts it.
QString cameraMediaRefusal(const QString &url, const QString &cameraHost);

// True when a camera's answer for `from` (an address isCameraMediaUrl accepted) may be followed to
// `to`: the same host, over http or https, never from https down to http. A redirect to any other
// address is refused: it would fetch from a machine the user did not connect.
bool isCameraMediaRedirect(const QUrl &from, const QUrl &to);

// The words of a refused redirect, for the log and the user: both addresses' scheme and host.
QString refusedRedirectText(const QUrl &from, const QUrl &to);

// The words of a redirect that is not followed for a thumbnail: refusedRedirectText when the
// redirect leaves the camera (or drops https), else that a thumbnail is read only from the address
// the camera listed.
QString unfollowedThumbnailRedirectText(const QUrl &from, const QUrl &to);

} // namespace pravelo::screen
