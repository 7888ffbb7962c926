#include "shell/StorageSetup.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <optional>
#include <string>

#include "platform/Log.h"
#include "platform/SecretStore.h"
#include "storage/DatabaseManager.h"
#include "uikit/L10n.h"
#include "uikit/ViewUtility.h"

namespace pravelo::shell {

using namespace pravelo::platform;
using namespace pravelo::storage;
using namespace pravelo::uikit;

namespace {

using pravelo::storage::DamageReport;

// Any thread. The text is looked up on the main thread once the event loop runs, so that a
// report made during start-up is shown in the interface language, over the main window.
void tellUser(const DamageReport &report)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(
        app, [report] { ViewUtility::showToastFail(StorageSetup::damageNotice(report)); }, Qt::QueuedConnection);
}

} // namespace

QString StorageSetup::damageNotice(const DamageReport &report)
{
    if (report.kind == DamageReport::Kind::SetAside)
        return L10n::storageDatabaseSetAside.text().arg(QString::fromStdString(report.keptAs));
    return L10n::storageDatabaseDamaged.text().arg(QString::fromStdString(report.path));
}

StorageSetup::Outcome StorageSetup::configure(DatabaseManager &database, pravelo::platform::SecretStore &secrets,
                                              const QString &dataDir)
{
    using pravelo::platform::SecretStatus;
    using pravelo::platform::SecretStore;

    database.setDamageHandler(&tellUser);
    const bool databaseExists =
        QFileInfo::exists(dataDir + QLatin1Char('/') + QString::fromLatin1(DatabaseManager::kFileName));

    pravelo::platform::PassphraseResult passphrase = secrets.databasePassphrase(SecretStore::WhenKeyringAway::Wait);
    // With the keyring away, a new passphrase is only safe when no database was encrypted with the old one.
    if (passphrase.status == SecretStatus::Unavailable && !databaseExists)
        passphrase = secrets.databasePassphrase(SecretStore::WhenKeyringAway::Create);

    if (passphrase.status != SecretStatus::Ok) {
        PV_LOG_ERROR("No database passphrase (secret store status {}): stored materials and cameras are unavailable",
                     static_cast<int>(passphrase.status));
        database.configure(dataDir.toStdString(), [] { return std::optional<std::string>(); });
        return Outcome::NoPassphrase;
    }

    const std::string key = passphrase.passphrase.toStdString();
    database.configure(dataDir.toStdString(), [key] { return std::optional<std::string>(key); });
    if (!databaseExists)
        return passphrase.created ? Outcome::NewPassphrase : Outcome::Ready;

    // The file is read now, before anything could be written to it.
    const pravelo::storage::OpenReport opened = database.getDatabase()->open();
    if (opened.setAsideAs)
        return Outcome::SetAside;
    if (passphrase.created) {
        PV_LOG_ERROR("The database passphrase was lost from the keyring; the existing database is kept but cannot be read");
        return Outcome::PassphraseLost;
    }
    if (opened.damaged)
        return Outcome::Damaged;
    if (!opened.status.ok()) {
        PV_LOG_ERROR("The database cannot be opened: {}", opened.status.error().describe());
        return Outcome::Unavailable;
    }
    return Outcome::Ready;
}

} // namespace pravelo::shell
