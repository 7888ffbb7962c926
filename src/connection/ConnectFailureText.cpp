#include "connection/ConnectFailureText.h"

#include "devices/QVTcpClient.h"
#include "uikit/L10n.h"

namespace pravelo::connection {

using devices::QVTcpError;
using namespace pravelo::uikit;

QString connectFailureText(const QVTcpError &error)
{
    switch (error.kind) {
    case QVTcpError::Kind::NoClientIdentity:
        return L10n::connectFailedIdentity.text();
    case QVTcpError::Kind::Tls:
        return QString(L10n::connectFailedTls.text()).replace(QStringLiteral("%1"), error.description);
    case QVTcpError::Kind::CertificateMismatch:
        return L10n::connectFailedCertificate.text();
    case QVTcpError::Kind::Socket:
    case QVTcpError::Kind::Timeout:
    case QVTcpError::Kind::FrameTooLong:
        break;
    }
    return QString(L10n::connectFailedNetwork.text()).replace(QStringLiteral("%1"), error.description);
}

bool connectFailureIsNetwork(const QVTcpError &error)
{
    return error.kind == QVTcpError::Kind::Socket || error.kind == QVTcpError::Kind::Timeout;
}

} // namespace pravelo::connection
