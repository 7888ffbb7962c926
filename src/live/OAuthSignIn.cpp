#include "live/OAuthSignIn.h"

#include <QRandomGenerator>
#include <QUrlQuery>

namespace pravelo::live {

namespace {

bool sameEndpoint(const QUrl &a, const QUrl &b)
{
    // Ports compare with each scheme's default filled in, so https://h/ and https://h:443/ agree.
    const int defaultA = a.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0 ? 80 : 443;
    const int defaultB = b.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0 ? 80 : 443;
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port(defaultA) == b.port(defaultB) &&
           a.path(QUrl::FullyDecoded) == b.path(QUrl::FullyDecoded);
}

} // namespace

RedirectMatch matchRedirect(const QUrl &url, const QUrl &expectedCallback, const QString &expectedState)
{
    RedirectMatch match;
    if (!url.isValid() || !expectedCallback.isValid() || !sameEndpoint(url, expectedCallback))
        return match;
    match.kind = RedirectMatch::Kind::Refused;
    const QUrlQuery query(url);
    const QStringList states = query.allQueryItemValues(QStringLiteral("state"), QUrl::FullyDecoded);
    const QStringList codes = query.allQueryItemValues(QStringLiteral("code"), QUrl::FullyDecoded);
    if (query.hasQueryItem(QStringLiteral("error")))
        match.reason = QStringLiteral("the platform answered with an error");
    else if (expectedState.isEmpty() || states.size() != 1 || states.front() != expectedState)
        match.reason = QStringLiteral("the state does not match this attempt");
    else if (codes.size() != 1 || codes.front().isEmpty())
        match.reason = QStringLiteral("the redirect does not carry exactly one code");
    else {
        match.kind = RedirectMatch::Kind::Code;
        match.code = codes.front();
    }
    return match;
}

QString randomOAuthState()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    QString state;
    for (quint32 w : words)
        state += QStringLiteral("%1").arg(w, 8, 16, QLatin1Char('0'));
    return state;
}

} // namespace pravelo::live
