#include "shell/StorageSetup.h"

#include <QFileInfo>

#include <optional>
#include <string>

#include "storage/DatabaseManager.h"
#include "platform/Log.h"
#include "platform/SecretStore.h"

StorageSetup::Outcome StorageSetup::configure(pravelo::SecretStore &secrets, const QString &dataDir)
{
    using pravelo::SecretStatus;
    using pravelo::SecretStore;

    const bool databaseExists =
        QFileInfo::exists(dataDir + QLatin1Char('/') + QString::fromLatin1(DatabaseManager::kFileName));

    pravelo::PassphraseResult passphrase = secrets.databasePassphrase(SecretStore::WhenKeyringAway::Wait);
    // With the keyring away, a new passphrase is only safe when no database was encrypted with the old one.
    if (passphrase.status == SecretStatus::Unavailable && !databaseExists)
        passphrase = secrets.databasePassphrase(SecretStore::WhenKeyringAway::Create);

    if (passphrase.status != SecretStatus::Ok) {
        PV_LOG_ERROR("No database passphrase (secret store status {}): stored materials and cameras are unavailable",
                     static_cast<int>(passphrase.status));
        DatabaseManager::configure(dataDir.toStdString(), [] { return std::optional<std::string>(); });
        return Outcome::NoPassphrase;
    }

    const std::string key = passphrase.passphrase.toStdString();
    DatabaseManager::configure(dataDir.toStdString(), [key] { return std::optional<std::string>(key); });
    if (passphrase.created && databaseExists) {
        PV_LOG_ERROR("The database passphrase was lost from the keyring; the existing database is kept but cannot be read");
        return Outcome::PassphraseLost;
    }
    return passphrase.created ? Outcome::NewPassphrase : Outcome::Ready;
}
