#include "connection/ConnectFailureText.h"

#include "devices/QVTcpClient.h"
#include "uikit/L10n.h"

namespace pravelo::connection {

using devices::QVTcpError;
using namespace pravelo::uikit;

namespace {

QString filled(const LocalizedString &text, const QString &value)
{
    return QString(text.text()).replace(QStringLiteral("%1"), value);
}

} // namespace

QString connectFailureText(const QVTcpError &error, FailurePlace place)
{
    QString cause;
    bool retry = true; // whether trying again, once the cause is dealt with, can help
    switch (error.kind) {
    case QVTcpError::Kind::NoClientIdentity:
        cause = L10n::connectFailedIdentity.text();
        retry = false;
        break;
    case QVTcpError::Kind::Tls:
        cause = filled(L10n::connectFailedTls, error.description);
        retry = false;
        break;
    case QVTcpError::Kind::CertificateMismatch:
        cause = L10n::connectFailedCertificate.text();
        retry = false;
        break;
    case QVTcpError::Kind::NothingListening: cause = filled(L10n::connectCauseNotListening, error.description); break;
    case QVTcpError::Kind::Timeout: cause = filled(L10n::connectCauseTimeout, error.description); break;
    case QVTcpError::Kind::ClosedByCamera: cause = filled(L10n::connectCauseClosed, error.description); break;
    case QVTcpError::Kind::Busy: cause = L10n::connectCauseBusy.text(); break;
    case QVTcpError::Kind::PasswordRefused: cause = L10n::connectCausePassword.text(); break;
    case QVTcpError::Kind::Socket:
    case QVTcpError::Kind::FrameTooLong: cause = filled(L10n::connectFailedNetwork, error.description); break;
    }
    if (!retry)
        return cause;
    // The camera list's dialog offers the search on its button; the search list has the row. A
    // listed camera is asked for its password only once it is connected afresh from the search.
    QString way;
    if (place == FailurePlace::SearchList)
        way = filled(L10n::connectRetryHere, L10n::baseConnect.text());
    else if (error.kind == QVTcpError::Kind::PasswordRefused)
        way = filled(L10n::connectRetryRemoveFirst, L10n::connectSetupWifi.text());
    else
        way = filled(L10n::connectRetryFromSearch, L10n::connectSetupWifi.text());
    // Sentences of languages without spaces meet directly.
    return cause.endsWith(QChar(0x3002)) ? cause + way : cause + QLatin1Char(' ') + way;
}

} // namespace pravelo::connection
