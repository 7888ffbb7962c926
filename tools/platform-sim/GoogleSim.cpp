/*
 * Plays the sign-in and live-stream side of Google for a client under test, through routes on a
 * PlatformSim. The consent page stores a code with its redirect and challenge, the token endpoint
 * trades that code for an access and a refresh token, and the two data routes accept only access
 * tokens issued there. The stored codes and tokens are what ties one request to the next. The
 * public settings are read at each request, so a test can change them between two requests.
 */
#include "platform-sim/GoogleSim.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QUrl>

namespace pravelo::platformsim {

namespace {

// A '+' stays a '+', since QUrlQuery does not read it as a space; this is why kScopes can be
// compared with its plus signs. A missing item gives an empty string.
QString value(const QUrlQuery &query, const char *name)
{
    return query.queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded);
}

SimResponse oauthError(const char *error, int status = 400)
{
    return SimResponse::json({{"error", error}, {"error_description", "Refused by the platform peer"}}, status);
}

SimResponse apiError(int code, const char *message)
{
    return SimResponse::json({{"error", QJsonObject{{"code", code}, {"message", message}}}}, code);
}

// The digest has 32 bytes, so its 256 bits at 6 per character make 43 characters without padding,
// the length consentPage demands of a challenge.
QString s256(const QString &verifier)
{
    return QString::fromLatin1(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

} // namespace

GoogleSim::GoogleSim(PlatformSim &sim)
{
    sim.setRoute("GET", QStringLiteral("/o/oauth2/v2/auth"), [this](const SimRequest &r) { return consentPage(r); });
    sim.setRoute("POST", QStringLiteral("/token"), [this](const SimRequest &r) { return token(r); });
    sim.setRoute("GET", QStringLiteral("/oauth2/v1/userinfo"), [this](const SimRequest &r) { return userInfo(r); });
    sim.setRoute("GET", QStringLiteral("/youtube/v3/liveStreams"), [this](const SimRequest &r) { return liveStreams(r); });
}

QString GoogleSim::issue(const char *kind)
{
    // One counter serves all kinds and the stream names, so values never repeat: a first sign-in
    // gives gcode-1-Qx7, gaccess-2-Qx7 and grefresh-3-Qx7.
    const QString secret = QStringLiteral("g%1-%2-Qx7").arg(QString::fromLatin1(kind)).arg(++serial_);
    handedOut_.append(secret);
    return secret;
}

QStringList GoogleSim::secretsHandedOut() const
{
    QStringList out = handedOut_ + streamNames_;
    if (!clientSecret.isEmpty())
        out.append(clientSecret);
    return out;
}

SimResponse GoogleSim::consentPage(const SimRequest &request)
{
    const QUrlQuery query(request.query);
    const QString redirectUri = value(query, "redirect_uri");
    const QString challenge = value(query, "code_challenge");
    if (value(query, "client_id") != clientId || value(query, "response_type") != QLatin1String("code") ||
        value(query, "scope") != QLatin1String(kScopes) || !redirectUri.startsWith(QLatin1String("http://127.0.0.1:")))
        return oauthError("invalid_request");
    // Desktop clients must prove possession of the code with S256.
    if (challenge.size() != 43 || value(query, "code_challenge_method") != QLatin1String("S256"))
        return oauthError("invalid_request");
    const QString state = value(query, "state");
    QString code = issue("code");
    switch (consent) {
    case Consent::UsedCode:
        // Once exchanged, the earlier code is gone from codes_, so token refuses it. With no
        // earlier code the new one is sent, and it is refused too because it was not stored.
        if (!lastCode_.isEmpty())
            code = lastCode_;
        break;
    case Consent::OtherVerifier:
        // The exchange finds this code, but the client's verifier hashes to another value, so the
        // refusal comes from the verifier check and the code is spent.
        codes_.insert(code, {redirectUri, s256(QStringLiteral("another verifier"))});
        break;
    default:
        codes_.insert(code, {redirectUri, challenge});
        break;
    }
    lastCode_ = code;
    QUrlQuery back;
    if (consent == Consent::Denied) {
        back.addQueryItem(QStringLiteral("error"), QStringLiteral("access_denied"));
    } else {
        back.addQueryItem(QStringLiteral("code"), QString::fromLatin1(QUrl::toPercentEncoding(code)));
        back.addQueryItem(QStringLiteral("scope"), QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("openid"))));
    }
    // The added character makes the state differ whatever it was: ab12 comes back as ab120.
    if (consent == Consent::WrongState)
        back.addQueryItem(QStringLiteral("state"), state + QStringLiteral("0"));
    else if (consent != Consent::NoState)
        back.addQueryItem(QStringLiteral("state"), QString::fromLatin1(QUrl::toPercentEncoding(state)));
    QUrl next(redirectUri);
    next.setQuery(back.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return SimResponse::redirect(next.toEncoded());
}

SimResponse GoogleSim::token(const SimRequest &request)
{
    if (!request.headers.value("content-type").startsWith("application/x-www-form-urlencoded"))
        return oauthError("invalid_request");
    const QUrlQuery form = formOf(request);
    if (value(form, "client_id") != clientId || (!clientSecret.isEmpty() && value(form, "client_secret") != clientSecret))
        return oauthError("invalid_client", 401);
    const QString grant = value(form, "grant_type");
    if (grant == QLatin1String("refresh_token")) {
        // Counted before the check, so refused refreshes count too.
        ++refreshes_;
        if (refreshRefused || !refreshTokens_.contains(value(form, "refresh_token")))
            return oauthError("invalid_grant");
        // The reply has no refresh token and the old one stays in refreshTokens_, so it can be
        // used again. Earlier access tokens also keep working.
        const QString access = issue("access");
        accessTokens_.insert(access);
        return SimResponse::json({{"access_token", access}, {"expires_in", 3599}, {"token_type", "Bearer"}});
    }
    if (grant != QLatin1String("authorization_code"))
        return oauthError("unsupported_grant_type");
    // A code works once, for the redirect and the challenge it was issued with.
    const auto code = codes_.constFind(value(form, "code"));
    if (code == codes_.constEnd())
        return oauthError("invalid_grant");
    // Copied first, because the erase invalidates the iterator. Erasing ahead of the checks means
    // that a wrong redirect or verifier also spends the code, and a second try with the right
    // values gets invalid_grant.
    const Code issued = *code;
    codes_.erase(code);
    if (value(form, "redirect_uri") != issued.redirectUri || s256(value(form, "code_verifier")) != issued.challenge)
        return oauthError("invalid_grant");
    const QString access = issue("access");
    const QString refresh = issue("refresh");
    accessTokens_.insert(access);
    refreshTokens_.insert(refresh);
    return SimResponse::json({{"access_token", access},
                              {"refresh_token", refresh},
                              {"expires_in", 3599},
                              {"token_type", "Bearer"}});
}

SimResponse GoogleSim::userInfo(const SimRequest &request)
{
    // A missing bearer gives an empty string, which is never in the set because issue does not
    // return one. The token must come in the header: a request with any query is refused.
    if (!accessTokens_.contains(bearerOf(request)) || !request.query.isEmpty())
        return apiError(401, "Invalid Credentials");
    return SimResponse::json({{"id", userId}, {"name", userName}, {"picture", "https://example.invalid/p.png"}});
}

SimResponse GoogleSim::liveStreams(const SimRequest &request)
{
    const QUrlQuery query(request.query);
    if (!accessTokens_.contains(bearerOf(request)))
        return apiError(401, "Invalid Credentials");
    if (value(query, "mine") != QLatin1String("true") || value(query, "part") != QLatin1String("cdn") ||
        value(query, "key") != apiKey)
        return apiError(400, "Bad request");
    if (streams == Streams::NoItems)
        return SimResponse::json({{"kind", "youtube#liveStreamListResponse"}, {"items", QJsonArray()}});
    // Asking twice gives two names: if the sign-in used serials 1 to 3, the first is yt4-k3Vw-8pLq
    // with id stream-4, the next yt5-k3Vw-8pLq with stream-5. The name is recorded even when the
    // item goes out without its cdn.
    const QString name = QStringLiteral("yt%1-k3Vw-8pLq").arg(++serial_);
    streamNames_.append(name);
    QJsonObject item{{"id", QStringLiteral("stream-%1").arg(serial_)}, {"kind", "youtube#liveStream"}};
    if (streams == Streams::Stream)
        item.insert("cdn", QJsonObject{{"ingestionType", "rtmp"},
                                       {"ingestionInfo", QJsonObject{{"streamName", name},
                                                                     {"ingestionAddress", rtmpBase},
                                                                     {"backupIngestionAddress", rtmpBase}}}});
    // A second stream of the account: the road uses the first only.
    const QJsonObject other{{"id", "stream-other"},
                            {"cdn", QJsonObject{{"ingestionInfo", QJsonObject{{"streamName", "unused"},
                                                                              {"ingestionAddress", "rtmp://127.0.0.1:1/x"}}}}}};
    return SimResponse::json({{"kind", "youtube#liveStreamListResponse"}, {"items", QJsonArray{item, other}}});
}

} // namespace pravelo::platformsim
