/*
 * Keeps a map of texts in one JSON file and rewrites that file as a whole at each change. put and
 * erase take the process-wide mutex, load the current entries, change them in memory and pass them
 * to store, which replaces the file or deletes it when no entry is left. The mutex is held from
 * the load to the end of the store, so that a change made by another thread in between is not
 * lost. An unreadable file stops a change before anything is written.
 */
#include "platform/SecretFile.h"

#include "platform/AppPaths.h"
#include "platform/Log.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pravelo::platform {

namespace {

// Serialises read-modify-write of the file between stores on different threads of this process.
std::mutex &fileMutex()
{
    // One mutex for all SecretFile objects, whatever their paths. It is not recursive: code that
    // holds it must use loadLocked, since calling load, put or erase would deadlock.
    static std::mutex mutex;
    return mutex;
}

std::string errnoText(int error) { return std::strerror(error); }

bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        // write may take only part of the bytes: if 60 of 100 are taken, the next round goes on at
        // byte 60. An interrupted call is simply repeated.
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += n;
    }
    return true;
}

// Makes the rename of a file in this folder survive a power cut.
void syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// Replaces `path` with `bytes`. The temporary file is made by mkostemp, which creates it
// exclusively with mode 0600; fchmod pins the mode should a strict umask have taken bits away.
bool replaceAtomically(const QString &path, const QByteArray &bytes)
{
    // Made in the folder of the target because rename is atomic only within one file system. The
    // folder must exist already.
    QByteArray temp = QFile::encodeName(path) + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        PV_LOG_ERROR("SecretFile: cannot create a file beside {}: {}", path.toStdString(), errnoText(errno));
        return false;
    }
    // The contents are flushed before the rename; otherwise a power cut could leave the new name
    // on a file whose bytes never reached the disk.
    bool ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 && writeAll(fd, bytes) && ::fsync(fd) == 0;
    // Saved at once, because the calls to close and unlink below may overwrite errno.
    int error = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && ::rename(temp.constData(), QFile::encodeName(path).constData()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(temp.constData());
        PV_LOG_ERROR("SecretFile: cannot write {}: {}", path.toStdString(), errnoText(error));
        return false;
    }
    syncFolder(QFileInfo(path).absolutePath());
    return true;
}

// All or nothing: {"a":"x","b":5} gives Unreadable and no entries, not just "a". Were "b" skipped,
// the next change would write the file back without it. An empty file is not valid JSON and counts
// as Unreadable too.
SecretFile::Contents parse(const QString &path, const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        PV_LOG_ERROR("SecretFile: {} is not a JSON object (offset {})", path.toStdString(), error.offset);
        return {SecretFile::State::Unreadable, {}};
    }
    SecretFile::Contents contents{SecretFile::State::Loaded, {}};
    const QJsonObject object = doc.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isString()) {
            PV_LOG_ERROR("SecretFile: entry \"{}\" of {} is not a text", it.key().toStdString(), path.toStdString());
            return {SecretFile::State::Unreadable, {}};
        }
        contents.entries.insert(it.key(), it.value().toString());
    }
    return contents;
}

// The caller holds fileMutex. Only a file that does not exist gives Missing; one that cannot be
// opened gives Unreadable, which keeps put and erase from replacing it.
SecretFile::Contents loadLocked(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly)) {
        PV_LOG_ERROR("SecretFile: cannot read {}: {}", path.toStdString(), file.errorString().toStdString());
        return {SecretFile::State::Unreadable, {}};
    }
    return parse(path, file.readAll());
}

// The entries before a change of `key`; nullopt (logged) when the file is unreadable and must be
// left as it is.
std::optional<QMap<QString, QString>> entriesToChange(const QString &path, const QString &key)
{
    SecretFile::Contents contents = loadLocked(path);
    if (contents.state == SecretFile::State::Unreadable) {
        PV_LOG_ERROR("SecretFile: cannot change \"{}\": {} is unreadable and is left as it is", key.toStdString(),
                     path.toStdString());
        return std::nullopt;
    }
    return std::move(contents.entries);
}

} // namespace

SecretFile::SecretFile(QString path) : path_(std::move(path)) {}

QString SecretFile::defaultPath() { return AppPaths::dataDir() + QLatin1Char('/') + QLatin1String(kFileName); }

SecretFile::Contents SecretFile::load() const
{
    std::lock_guard lock(fileMutex());
    return loadLocked(path_);
}

bool SecretFile::put(const QString &key, const QString &value)
{
    std::lock_guard lock(fileMutex());
    std::optional<QMap<QString, QString>> entries = entriesToChange(path_, key);
    if (!entries)
        return false;
    entries->insert(key, value);
    return store(*entries);
}

bool SecretFile::erase(const QString &key)
{
    std::lock_guard lock(fileMutex());
    std::optional<QMap<QString, QString>> entries = entriesToChange(path_, key);
    if (!entries)
        return false;
    // Nothing to remove, which includes a missing file, so the disk is not touched.
    if (entries->remove(key) == 0)
        return true;
    return store(*entries);
}

bool SecretFile::store(const QMap<QString, QString> &entries)
{
    if (entries.isEmpty()) {
        // A file that is already gone is what was wanted, so ENOENT is no failure.
        if (::unlink(QFile::encodeName(path_).constData()) != 0 && errno != ENOENT) {
            PV_LOG_ERROR("SecretFile: cannot delete {}: {}", path_.toStdString(), errnoText(errno));
            return false;
        }
        return true;
    }
    QJsonObject object;
    for (auto it = entries.begin(); it != entries.end(); ++it)
        object.insert(it.key(), it.value());
    return replaceAtomically(path_, QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace pravelo::platform
