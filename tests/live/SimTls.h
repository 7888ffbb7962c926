#pragma once
// The platform peer over TLS with the development web certificate, trusted the way a deployment
// trusts its authority.

#include "media/push/MuxerOutput.h"
#include "platform-sim/PlatformSim.h"
#include "support/TestPaths.h"

#include <QFile>
#include <QSslConfiguration>

#include <algorithm>

namespace pravelo::test {

inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The development authority is trusted for the test's lifetime, as a deployment's CA would be: by
// Qt's connections and by the rtmps pushes.
inline void trustDevelopmentAuthority()
{
    static const bool done = [] {
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.addCaCertificates(QSslCertificate::fromData(readFile(devCertPath("ca.pem"))));
        QSslConfiguration::setDefaultConfiguration(config);
        media::MuxerOutput::setTlsTrustFile(devCertDir() + "/ca.pem");
        return true;
    }();
    (void)done;
}

// Starts `sim` over TLS with the named development certificate ("web": 127.0.0.1 and localhost).
inline bool startTls(platformsim::PlatformSim &sim, const QString &certificate = QStringLiteral("web"))
{
    trustDevelopmentAuthority();
    const QSslCertificate cert(readFile(QString::fromStdString(devCertDir()) + "/" + certificate + ".pem"));
    const QSslKey key(readFile(QString::fromStdString(devCertDir()) + "/" + certificate + ".key"), QSsl::Rsa);
    return sim.start(0, cert, key);
}

} // namespace pravelo::test

namespace pravelo::test {

// A peer already listening over TLS when constructed, for fixtures whose members need its origin.
struct TlsPlatformSim : platformsim::PlatformSim {
    TlsPlatformSim() : started(startTls(*this)) {}
    // How many requests so far had a path ending in pathEnd. A wait for a request counts them: the
    // answer may set off others (the chooser's pictures) before the wait looks again.
    int askedFor(const QString &pathEnd) const
    {
        return static_cast<int>(std::count_if(requests().begin(), requests().end(),
                                              [&](const platformsim::SimRequest &r) { return r.path.endsWith(pathEnd); }));
    }
    const bool started;
};

} // namespace pravelo::test
