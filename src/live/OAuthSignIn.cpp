/*
 * Judges whether a navigation is the awaited redirect and makes the random values a sign-in sends.
 * matchRedirect first compares endpoints, then reads the state and the code from the query or the
 * fragment. Nothing is kept between calls, so a caller has to hold on to the state it sent and to
 * the verifier behind its challenge.
 */
#include "live/OAuthSignIn.h"

#include <QCryptographicHash>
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

RedirectMatch matchRedirect(const QUrl &url, const QUrl &expectedCallback, const QString &expectedState,
                            OAuthGrant grant)
{
    RedirectMatch match;
    if (!url.isValid() || !expectedCallback.isValid() || !sameEndpoint(url, expectedCallback))
        return match;
    // From here the callback has been reached, so refusal is the default and only the last branch
    // lifts it.
    match.kind = RedirectMatch::Kind::Refused;
    const bool token = grant == OAuthGrant::Token;
    // The implicit flow's token comes in the fragment, its error in the query (or the fragment).
    QUrlQuery query(token && url.hasFragment() ? url.fragment(QUrl::FullyEncoded) : url.query(QUrl::FullyEncoded));
    // With "?error=denied&state=s#x" the fragment has no state, so the query is read instead.
    if (token && !query.hasQueryItem(QStringLiteral("state")) && url.hasQuery())
        query = QUrlQuery(url.query(QUrl::FullyEncoded));
    const QStringList states = query.allQueryItemValues(QStringLiteral("state"), QUrl::FullyDecoded);
    const QStringList codes =
        query.allQueryItemValues(token ? QStringLiteral("access_token") : QStringLiteral("code"), QUrl::FullyDecoded);
    // An empty expected state never matches, and a repeated state counts as a mismatch even if
    // both values are right.
    match.stateMatched = !expectedState.isEmpty() && states.size() == 1 && states.front() == expectedState;
    // Tested first, so an error is reported as such whatever its state; stateMatched still tells
    // whether it belongs to this attempt.
    if (query.hasQueryItem(QStringLiteral("error")))
        match.reason = QStringLiteral("the platform answered with an error");
    else if (!match.stateMatched)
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
    // Padding keeps every word at eight digits: 0x2a becomes "0000002a".
    for (quint32 w : words)
        state += QStringLiteral("%1").arg(w, 8, 16, QLatin1Char('0'));
    return state;
}

QString pkceVerifier()
{
    static const char kUnreserved[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";
    QString verifier;
    // The size less one leaves out the closing NUL: 66 characters, so indices 0 to 65.
    for (int i = 0; i < 64; ++i)
        verifier += QLatin1Char(kUnreserved[QRandomGenerator::system()->bounded(int(sizeof(kUnreserved) - 1))]);
    return verifier;
}

QString pkceChallenge(const QString &verifier)
{
    // The hash covers the verifier's text, and its 32 bytes become 43 characters.
    const QByteArray digest = QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

} // namespace pravelo::live
