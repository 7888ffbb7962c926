/*
 * Plays Twitch's sign-in and streaming calls from the state of one TwitchSim. A client passes
 * through the handlers in order: consent hands out a code or an access token, the token endpoint
 * turns a code or a refresh token into a new pair, and the user and stream-key handlers accept
 * only access tokens still in tokens_. The public fields are read on each request, so a test can
 * change them between requests. One counter, serial_, runs through the codes, tokens and keys,
 * which keeps each of them distinct.
 */
#include "platform-sim/TwitchSim.h"

#include <QJsonArray>
#include <QUrl>

namespace pravelo::platformsim {

namespace {

// Full decoding lets a value be compared with a plain field: a scope sent with %3A matches one
// written with colons. An absent name gives an empty string.
QString value(const QUrlQuery &query, const char *name)
{
    return query.queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded);
}

SimResponse helixError(int status, const char *message)
{
    return SimResponse::json({{"error", status == 401 ? "Unauthorized" : "Bad Request"}, {"status", status},
                              {"message", message}},
                             status);
}

// Without this, a token holding "=" and "&" would split into extra parameters in the redirect:
// a=b&c== has to travel as a%3Db%26c%3D%3D.
QString encoded(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

} // namespace

// The handlers capture this, so the object must stay at the same address for as long as the sim
// serves requests.
TwitchSim::TwitchSim(PlatformSim &sim)
{
    sim.setRoute("GET", QStringLiteral("/oauth2/authorize"), [this](const SimRequest &r) { return consentPage(r); });
    sim.setRoute("POST", QStringLiteral("/oauth2/token"), [this](const SimRequest &r) { return tokenEndpoint(r); });
    sim.setRoute("GET", QStringLiteral("/helix/users"), [this](const SimRequest &r) {
        if (!authorized(r) || !r.query.isEmpty())
            return helixError(401, "Invalid OAuth token");
        return SimResponse::json({{"data", QJsonArray{QJsonObject{
                                               {"id", userId}, {"login", displayName.toLower()}, {"display_name", displayName}}}}});
    });
    sim.setRoute("GET", QStringLiteral("/helix/streams/key"), [this](const SimRequest &r) {
        if (!authorized(r))
            return helixError(401, "Invalid OAuth token");
        // Checked after the token, so a bad token gives 401 whatever the id, and a good token with
        // another user's id gives 400.
        if (value(QUrlQuery(r.query), "broadcaster_id") != userId)
            return helixError(400, "The ID in broadcaster_id must match the user ID in the access token");
        // A missing key is a 200 with an empty list, not an error, so the client has to check the
        // list's length.
        if (noStreamKey)
            return SimResponse::json({{"data", QJsonArray()}});
        // Each successful request makes a new key; the earlier ones stay in streamKeys_.
        const QString key = QStringLiteral("live_%1_tw%2Zk9").arg(userId).arg(++serial_);
        streamKeys_.append(key);
        return SimResponse::json({{"data", QJsonArray{QJsonObject{{"stream_key", key}}}}});
    });
    sim.setRoute("GET", QStringLiteral("/ingests"), [this](const SimRequest &) {
        QJsonObject first{{"_id", 24}, {"name", "Peer: Loopback"}, {"default", false}};
        // Only the first server can lose its template. {stream_key} is sent literally, for the
        // client to replace with its key.
        if (!noTemplate)
            first.insert("url_template", rtmpBase + QStringLiteral("/{stream_key}"));
        const QJsonObject second{{"_id", 25}, {"name", "Peer: Unused"}, {"url_template", "rtmp://127.0.0.1:1/app/{stream_key}"}};
        return SimResponse::json({{"ingests", QJsonArray{first, second}}});
    });
}

bool TwitchSim::authorized(const SimRequest &request) const
{
    // A request without a bearer token yields an empty string, which tokens_ does not hold, so it
    // is refused.
    return tokens_.contains(bearerOf(request)) && request.headers.value("client-id") == clientId.toUtf8();
}

QString TwitchSim::newToken()
{
    const QString token = tokenWithSeparators ? QStringLiteral("tw%1a=b&c==").arg(++serial_)
                                              : QStringLiteral("tw%1u9xq4m7").arg(++serial_);
    tokens_.insert(token);
    tokenList_.append(token);
    return token;
}

SimResponse TwitchSim::tokenEndpoint(const SimRequest &request)
{
    const QUrlQuery form = formOf(request);
    // The client is checked before the grant, so a wrong secret does not use up a code or a
    // refresh token.
    if (value(form, "client_id") != clientId || value(form, "client_secret") != clientSecret)
        return helixError(403, "invalid client secret");
    const QString grant = value(form, "grant_type");
    if (grant == QLatin1String("authorization_code")) {
        // remove() both tests and spends the code, and it runs before the redirect comparison: a
        // known code sent with the wrong redirect_uri is gone as well.
        if (!codes_.remove(value(form, "code")) || value(form, "redirect_uri") != redirectUri)
            return helixError(400, "Invalid authorization code");
    } else if (grant == QLatin1String("refresh_token")) {
        if (!refreshTokens_.contains(value(form, "refresh_token")))
            return helixError(400, "Invalid refresh token");
        refreshTokens_.remove(value(form, "refresh_token")); // each refresh hands out a new one
    } else {
        return helixError(400, "Invalid grant type");
    }
    // The refresh token takes its number before the access token does: after a first code numbered
    // 1, the refresh token gets 2 and the access token 3.
    const QString refresh = QStringLiteral("rf%1k2=v8%/p").arg(++serial_);
    refreshTokens_.insert(refresh);
    refreshList_.append(refresh);
    // expires_in is only reported. No timer runs here, and the token works until
    // expireAccessTokens() clears the set.
    return SimResponse::json({{"access_token", newToken()},
                              {"expires_in", 14124},
                              {"refresh_token", refresh},
                              {"scope", QJsonArray{"channel:read:stream_key"}},
                              {"token_type", "bearer"}});
}

SimResponse TwitchSim::consentPage(const SimRequest &request)
{
    const QUrlQuery query(request.query);
    const QString responseType = value(query, "response_type");
    if ((responseType != QLatin1String("token") && responseType != QLatin1String("code")) || value(query, "client_id") != clientId ||
        value(query, "redirect_uri") != redirectUri || value(query, "scope") != QLatin1String("channel:read:stream_key"))
        return helixError(400, "Parameter redirect_uri does not match registered URI");
    const QString state = value(query, "state");
    // A refusal returns the caller's own state and hands out nothing, so serial_ does not move.
    if (consent == Consent::Denied)
        return SimResponse::redirect((redirectUri + QStringLiteral("/?error=access_denied&error_description=") +
                                      encoded(QStringLiteral("The user denied you access")) + QStringLiteral("&state=") +
                                      encoded(state))
                                         .toUtf8());
    // Appending a character guarantees a mismatch, even for an empty state: "abc" comes back as
    // "abc0". The code or token sent with it is still a working one, so only the client's state
    // check can reject the answer.
    const QString sentState = consent == Consent::WrongState ? state + QStringLiteral("0") : state;
    if (responseType == QLatin1String("code")) {
        const QString code = QStringLiteral("cd%1q7w2").arg(++serial_);
        codes_.insert(code);
        return SimResponse::redirect((redirectUri + QStringLiteral("/?code=") + encoded(code) +
                                      QStringLiteral("&scope=channel%3Aread%3Astream_key&state=") + encoded(sentState))
                                         .toUtf8());
    }
    const QString token = newToken();
    return SimResponse::redirect((redirectUri + QStringLiteral("/#access_token=") + encoded(token) +
                                  QStringLiteral("&scope=channel%3Aread%3Astream_key&state=") + encoded(sentState) +
                                  QStringLiteral("&token_type=bearer"))
                                     .toUtf8());
}

} // namespace pravelo::platformsim
