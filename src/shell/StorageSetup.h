#pragma once
// Opens the way to the encrypted database at start-up: the passphrase comes from the secret
// store and the file lives in the data folder. Runs before any data-access object is built.
// It also makes the user hear of a database file found damaged or set aside, at start-up or
// later in the run, through the failure toast.

#include <QString>

namespace pravelo::platform {
class SecretStore;
} // namespace pravelo::platform
namespace pravelo::storage {
class DatabaseManager;
struct DamageReport;
} // namespace pravelo::storage

namespace pravelo::shell {

class StorageSetup {
public:
    enum class Outcome {
        Ready,            // the database opens with its stored passphrase and reads as sound
        NewPassphrase,    // no database yet: a fresh passphrase was made for it
        PassphraseLost,   // a database exists but its passphrase is gone: it cannot be read, stays where it is and is never written
        NoPassphrase,     // the secret store gave nothing: every database operation will fail and be logged
        SetAside,         // the file could hold no database (empty, blank): it was kept under a dated name and a fresh one made
        Damaged,          // the file is damaged or cannot be read: it stays unchanged and nothing is written to it this run
        Unavailable,      // the file cannot be opened now (held by another program, a folder that cannot be written): every operation fails and is logged
    };

    // Configures `database` for `dataDir` with the store's passphrase, opens an
    // existing database file to see whether it can be read, and routes damage reports to the
    // user. A toast needs a QApplication; without one the log lines are all that is said.
    static Outcome configure(pravelo::storage::DatabaseManager &database, pravelo::platform::SecretStore &secrets,
                             const QString &dataDir);

    // The localised text the user is shown for a report.
    static QString damageNotice(const pravelo::storage::DamageReport &report);
};

} // namespace pravelo::shell
