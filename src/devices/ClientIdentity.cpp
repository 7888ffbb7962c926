/*
 * Finds the PKCS#12 archive that holds the studio's certificate and key, and imports it. load()
 * asks path() for the file, opens it and decodes it with the configured passphrase; a failure at
 * either step is logged and gives no identity. Nothing is cached, so each load() follows the
 * current settings.
 */
#include "devices/ClientIdentity.h"

#include "platform/Log.h"
#include "platform/ResourceLocator.h"

#include <QFile>

namespace pravelo::devices {

QString ClientIdentity::path(const pravelo::platform::UserDefaults &defaults)
{
    using pravelo::platform::ResourceLocator;
    const QByteArray env = qgetenv(kPathEnv);
    // A variable that is set but empty counts as unset, and the search goes on to the user
    // defaults.
    if (!env.isEmpty())
        return QFile::decodeName(env);
    const QString configured = defaults.stringValue(QString::fromLatin1(kPathKey));
    if (!configured.isEmpty())
        return configured;
    return QString::fromStdString(ResourceLocator::file(ResourceLocator::kClientIdentityName).string());
}

std::optional<ClientIdentity> ClientIdentity::load(const pravelo::platform::UserDefaults &defaults)
{
    const QString file = path(defaults);
    QFile archive(file);
    if (!archive.open(QIODevice::ReadOnly)) {
        PV_LOG_ERROR("ClientIdentity: cannot open the client identity {}: {}", file.toStdString(),
                     archive.errorString().toStdString());
        return std::nullopt;
    }
    const QByteArray passphrase =
        defaults.stringValue(QString::fromLatin1(kPassphraseKey), QString::fromLatin1(kDefaultPassphrase)).toUtf8();
    ClientIdentity identity;
    // Receives the archive's further certificates, which are dropped: the identity keeps only the
    // key and its own certificate.
    QList<QSslCertificate> chain;
    if (!QSslCertificate::importPkcs12(&archive, &identity.key, &identity.certificate, &chain, passphrase) ||
        identity.key.isNull() || identity.certificate.isNull()) {
        PV_LOG_ERROR("ClientIdentity: the client identity {} does not import (wrong passphrase or not PKCS#12)",
                     file.toStdString());
        return std::nullopt;
    }
    return identity;
}

} // namespace pravelo::devices
