#pragma once
// Opens the way to the encrypted database at start-up: the passphrase comes from the secret
// store and the file lives in the data folder. Runs before any data-access object is built.

#include <QString>

namespace pravelo {
class SecretStore;
}

class StorageSetup {
public:
    enum class Outcome {
        Ready,            // the database will open with its stored passphrase
        NewPassphrase,    // no database yet: a fresh passphrase was made for it
        PassphraseLost,   // a database exists but its passphrase is gone: it stays unreadable and untouched
        NoPassphrase,     // the secret store gave nothing: every database operation will fail and be logged
    };

    // Configures the database manager for `dataDir` with the store's passphrase.
    static Outcome configure(pravelo::SecretStore &secrets, const QString &dataDir);
};
