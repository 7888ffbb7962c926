#pragma once
// The private file that keeps secrets when no desktop keyring answers: a JSON object of
// key -> value in the data folder, readable and writable by the owner only (mode 0600).
//
// Every change replaces the whole file: the new contents go to a fresh file created with
// mode 0600 beside it (never world-readable, not even for a moment, whatever the umask),
// which is flushed to disk and renamed over the old one. A crash leaves either the old or
// the new contents, never half of them.
//
// A file that exists but cannot be read or parsed is never overwritten: writing would
// throw away the secrets it may still hold (the database passphrase among them).
// Changes are serialised within the process; two processes changing the file at the same
// moment: the last one to rename wins. Values are never logged; keys and failures are.

#include <QMap>
#include <QString>

namespace pravelo::platform {

class SecretFile {
public:
    static constexpr const char *kFileName = "Pravelo.secrets";

    enum class State {
        Missing,    // no file: no secret was ever kept here, or the last one was removed
        Loaded,     // the entries are valid
        Unreadable, // the file exists but cannot be read or is not a JSON object of texts
    };

    struct Contents {
        State state = State::Missing;
        QMap<QString, QString> entries;
    };

    explicit SecretFile(QString path);

    // kFileName in AppPaths::dataDir().
    static QString defaultPath();

    const QString &path() const { return path_; }

    Contents load() const;
    // Sets or replaces one entry. False (logged) when the file is unreadable or cannot be written.
    bool put(const QString &key, const QString &value);
    // True when the key is not in the file afterwards (also when there is no file). The file is
    // deleted when its last entry goes. False (logged) when it is unreadable or cannot be written.
    bool erase(const QString &key);

private:
    bool store(const QMap<QString, QString> &entries);

    QString path_;
};

} // namespace pravelo::platform
