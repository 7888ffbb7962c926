/*
 * Checks what a camera supplies before it is used: file names are reduced to a plain name and
 * placed inside a chosen folder, and media addresses and redirects are held to the camera's own
 * host. Refusals come back as readable text or an empty optional, and an empty refusal text means
 * accepted. Nothing here fetches or writes.
 */
#include "screen/CameraFileInput.h"

#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QStringList>
#include <QUrl>

namespace pravelo::screen {

namespace {

// Counted in UTF-8 bytes, not characters: 128 two-byte letters make 256 and are refused.
constexpr qsizetype kMaxNameBytes = 255;

bool hasControlCharacter(const QString &name)
{
    for (const QChar c : name)
        if (c.category() == QChar::Other_Control)
            return true;
    return false;
}

} // namespace

// A name without any part, such as "/", comes back unchanged, so the result can still hold a
// slash.
QString lastPathPart(const QString &cameraFileName)
{
    const QStringList parts = cameraFileName.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return parts.isEmpty() ? cameraFileName : parts.last();
}

// Only the last part is judged and kept: "../../a.mp4" yields "a.mp4". Exactly one of the two
// returned strings is filled.
LocalFileName localFileName(const QString &cameraFileName)
{
    const QStringList parts = cameraFileName.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QString name = parts.isEmpty() ? QString() : parts.last();
    QString refusal;
    if (name.isEmpty())
        refusal = QStringLiteral("the file name is empty");
    else if (name == QLatin1String(".") || name == QLatin1String(".."))
        refusal = QStringLiteral("the file name names a folder");
    else if (name.startsWith(QLatin1Char('.')))
        refusal = QStringLiteral("the file name starts with a dot");
    else if (name.contains(QLatin1Char('\\')) || hasControlCharacter(name))
        refusal = QStringLiteral("the file name holds a backslash or a control character");
    else if (name.toUtf8().size() > kMaxNameBytes)
        refusal = QStringLiteral("the file name is too long");
    if (!refusal.isEmpty())
        return {QString(), refusal};
    return {name, QString()};
}

std::optional<QString> targetInside(const QString &folder, const QString &name)
{
    // Links in the folder's own path are resolved first, so that the comparison below is between
    // two canonical paths. A folder that does not exist gives an empty path and is refused.
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    if (canonicalFolder.isEmpty() || !QFileInfo(canonicalFolder).isDir() || name.isEmpty() ||
        name.contains(QLatin1Char('/')))
        return std::nullopt;
    const QString target = canonicalFolder + QLatin1Char('/') + name;
    const QFileInfo existing(target);
    // exists() follows links and is false for a dangling one, so isSymLink() is needed to catch
    // it; its canonical path is then empty and the name is refused.
    if (existing.exists() || existing.isSymLink()) {
        // Whatever lies there must resolve to a file of this folder, not lead out of it.
        const QString resolved = existing.canonicalFilePath();
        if (resolved.isEmpty() || QFileInfo(resolved).absolutePath() != canonicalFolder)
            return std::nullopt;
    }
    return target;
}

QString cameraMediaRefusal(const QString &url, const QString &cameraHost)
{
    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        parsed.host().isEmpty())
        return QStringLiteral("only http and https addresses of the camera are fetched");
    if (cameraHost.isEmpty())
        return QStringLiteral("the camera's address is not known");
    const QHostAddress address(parsed.host());
    const QHostAddress camera(cameraHost);
    // Once either side is a numeric address, both must be and must be equal, so a host name never
    // matches a number; no lookup is made. The strict comparison also keeps an IPv4 address
    // distinct from its IPv6-mapped form. Two names compare without regard to case.
    const bool same = !address.isNull() || !camera.isNull()
                          ? !address.isNull() && address.isEqual(camera, QHostAddress::StrictConversion)
                          : parsed.host().compare(cameraHost, Qt::CaseInsensitive) == 0;
    return same ? QString() : QStringLiteral("%1 is not the camera's address %2").arg(parsed.host(), cameraHost);
}

bool isCameraMediaUrl(const QString &url, const QString &cameraHost) { return cameraMediaRefusal(url, cameraHost).isEmpty(); }

bool isCameraMediaRedirect(const QUrl &from, const QUrl &to)
{
    // Moving from http to https is allowed, but not the reverse.
    const bool downgrade = from.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
                           to.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0;
    // The new host is held against the one redirecting, so port and path may change.
    return !downgrade && isCameraMediaUrl(to.toString(QUrl::FullyEncoded), from.host());
}

QString refusedRedirectText(const QUrl &from, const QUrl &to)
{
    // Only scheme and host are shown, which leaves user info, path and query out of the message.
    const auto place = [](const QUrl &url) { return url.scheme() + QStringLiteral("://") + url.host(); };
    return QStringLiteral("the camera at %1 sent the recording on to %2, which is not followed: a camera's "
                          "recordings are fetched only from the camera itself")
        .arg(place(from), place(to));
}

QString unfollowedThumbnailRedirectText(const QUrl &from, const QUrl &to)
{
    // A redirect to another host or down to http gets the general refusal; the text below is for
    // one that a recording could follow but a thumbnail does not.
    if (!isCameraMediaRedirect(from, to))
        return refusedRedirectText(from, to);
    return QStringLiteral("the camera at %1 sent the recording on to %2, which is not followed: a thumbnail is read "
                          "only from the address the camera listed")
        .arg(from.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment),
             to.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment));
}

} // namespace pravelo::screen
