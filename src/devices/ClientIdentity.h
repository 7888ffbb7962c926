#pragma once
// The client identity (certificate and private key, a PKCS#12 archive) that the studio offers to
// cameras during the TLS handshake, and where it comes from:
//   1. the file named by the environment variable PRAVELO_CLIENT_IDENTITY,
//   2. else the file named by the user-defaults key "ClientIdentityPath",
//   3. else the archive shipped beside the program (platform/ResourceLocator.h).
// Its passphrase is the user-defaults value "ClientIdentityPassphrase", "harbor" when unset. The
// passphrase is never logged.

#include "platform/ResourceLocator.h"
#include "platform/UserDefaults.h"

#include <QSslCertificate>
#include <QSslKey>
#include <QString>

#include <optional>

namespace pravelo::devices {

class ClientIdentity {
public:
    static constexpr const char *kPathEnv = pravelo::platform::ResourceLocator::kClientIdentityEnv;
    static constexpr const char *kPathKey = "ClientIdentityPath";
    static constexpr const char *kPassphraseKey = "ClientIdentityPassphrase";
    static constexpr const char *kDefaultPassphrase = "harbor";

    QSslKey key;
    QSslCertificate certificate;

    // Where the archive is looked for.
    static QString path(const pravelo::platform::UserDefaults &defaults);
    // The archive's first identity, or nullopt (logged) when it is missing or does not import.
    static std::optional<ClientIdentity> load(const pravelo::platform::UserDefaults &defaults);
};

} // namespace pravelo::devices
