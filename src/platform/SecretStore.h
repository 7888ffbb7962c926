#pragma once
// Secrets of the studio (the database passphrase, camera access passwords, platform tokens),
// kept in the desktop keyring through QtKeychain (Secret Service, service "Pravelo").
//
// When the keyring does not answer (no session bus, no Secret Service, a keyring error, or no
// answer within the timeout) the process stops asking it until it is started again, logs one
// warning, and keeps secrets in a private file in the data folder instead (SecretFile: mode
// 0600, replaced atomically). Entries in the file are not moved back to the keyring later.
//
// Where a secret is looked for:
// - Reads look in the file first, then in the keyring. The file only ever holds what was
//   written while the keyring was away, so its copy is the newer one.
// - Writes go to the keyring and then drop the key's copy from the file, so an older file copy
//   never hides the new value; while the keyring is away they go to the file.
// - Removal drops the key from both.
// - While the keyring is away, a key that is not in the file reads as Unavailable, not NotFound:
//   it may still be in the keyring.
//
// Threads: use a store on the thread that made it; that thread needs a Qt event loop (the main
// thread). Without a QCoreApplication the keyring cannot be asked and counts as away. Callbacks run on that thread from its event loop,
// never inside the call that started the operation, and never after the store is destroyed.
// The synchronous forms spin a local event loop until the answer or the timeout (start-up).
//
// Values are never logged: only keys and failures.

#include <QObject>
#include <QString>

#include <chrono>
#include <cstddef>
#include <functional>

namespace QKeychain {
class Job;
}

namespace pravelo::platform {

enum class SecretStatus {
    Ok,          // done; a read's value is in SecretResult::value
    NotFound,    // every place that may hold the key answered, and none has it
    Unavailable, // the keyring does not answer and the file does not have the key: it may be in the keyring
    Failed,      // the file is unreadable or could not be written (logged)
};

struct SecretResult {
    SecretStatus status = SecretStatus::Failed;
    QString value; // only when a read is Ok
};

struct PassphraseResult {
    SecretStatus status = SecretStatus::Failed; // Ok, Unavailable or Failed
    QString passphrase;                         // 64 hex digits when Ok
    bool created = false;                       // made by this call: no database encrypted with it exists yet
};

class SecretStore {
public:
    static constexpr const char *kService = "Pravelo";
    static constexpr const char *kDatabasePassphraseKey = "database_passphrase";
    static constexpr std::size_t kPassphraseBytes = 32; // from getrandom(2), hex-encoded: 64 characters
    // Long enough for a user to answer the keyring's unlock prompt; a keyring that never
    // answers costs this once per process.
    static constexpr std::chrono::milliseconds kDefaultKeyringTimeout{10000};

    explicit SecretStore(std::chrono::milliseconds keyringTimeout = kDefaultKeyringTimeout);
    ~SecretStore();
    SecretStore(const SecretStore &) = delete;
    SecretStore &operator=(const SecretStore &) = delete;

    using ReadHandler = std::function<void(const SecretResult &)>;
    using DoneHandler = std::function<void(SecretStatus)>;

    // Ok with the value, NotFound, Unavailable or Failed.
    void read(const QString &key, ReadHandler done);
    // Ok or Failed: a value the keyring does not take goes to the file.
    void write(const QString &key, const QString &value, DoneHandler done);
    // Ok (also when the key was nowhere), Unavailable (removed from the file only: the keyring
    // does not answer) or Failed.
    void remove(const QString &key, DoneHandler done);

    SecretResult readSync(const QString &key);
    SecretStatus writeSync(const QString &key, const QString &value);
    SecretStatus removeSync(const QString &key);

    // What databasePassphrase() does when the keyring does not answer and the file has no passphrase.
    enum class WhenKeyringAway {
        Wait,   // report Unavailable and create nothing: the keyring may hold the passphrase of an
                // existing database, and a new one would never open it
        Create, // the caller knows no database file exists: create a passphrase and keep it in the file
    };

    // The database passphrase, synchronously (start-up). Read back when it is in the file or the
    // keyring; created from 32 random bytes and stored when every place answered that it has none
    // (or when the keyring is away and the caller says Create). A passphrase is returned only once
    // it is stored. When the keyring answers that it has none although a database file exists (the
    // keyring was reset), a new passphrase is still created: `created` tells the caller.
    PassphraseResult databasePassphrase(WhenKeyringAway whenAway = WhenKeyringAway::Wait);

    // True once the keyring failed to answer in this process: from then on only the file is used.
    static bool keyringAway();

    // Where secrets go while the keyring is away.
    const QString &fallbackFile() const { return fallbackFile_; }

private:
    struct KeyringAnswer;
    using KeyringHandler = std::function<void(const KeyringAnswer &)>;

    bool keyringUsable();
    void askKeyring(QKeychain::Job *job, const QString &key, KeyringHandler done);
    void readNow(const QString &key, ReadHandler done);
    void writeNow(const QString &key, const QString &value, DoneHandler done);
    void removeNow(const QString &key, DoneHandler done);
    template <typename Result, typename Start> Result waitFor(Start start);

    const std::chrono::milliseconds keyringTimeout_;
    const QString fallbackFile_;
    // Parent of the timers and receiver of the keyring jobs' signals: destroying it drops every
    // pending callback. Lives on the store's thread.
    QObject context_;
};

} // namespace pravelo::platform
