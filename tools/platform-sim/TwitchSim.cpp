#include "platform-sim/TwitchSim.h"

#include <QJsonArray>
#include <QUrl>

namespace pravelo::platformsim {

namespace {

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

QString encoded(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

} // namespace

TwitchSim::TwitchSim(PlatformSim &sim)
{
    sim.setRoute("GET", QStringLiteral("/oauth2/authorize"), [this](const SimRequest &r) { return consentPage(r); });
    sim.setRoute("GET", QStringLiteral("/helix/users"), [this](const SimRequest &r) {
        if (!authorized(r) || !r.query.isEmpty())
            return helixError(401, "Invalid OAuth token");
        return SimResponse::json({{"data", QJsonArray{QJsonObject{
                                               {"id", userId}, {"login", displayName.toLower()}, {"display_name", displayName}}}}});
    });
    sim.setRoute("GET", QStringLiteral("/helix/streams/key"), [this](const SimRequest &r) {
        if (!authorized(r))
            return helixError(401, "Invalid OAuth token");
        if (value(QUrlQuery(r.query), "broadcaster_id") != userId)
            return helixError(400, "The ID in broadcaster_id must match the user ID in the access token");
        if (noStreamKey)
            return SimResponse::json({{"data", QJsonArray()}});
        const QString key = QStringLiteral("live_%1_tw%2Zk9").arg(userId).arg(++serial_);
        streamKeys_.append(key);
        return SimResponse::json({{"data", QJsonArray{QJsonObject{{"stream_key", key}}}}});
    });
    sim.setRoute("GET", QStringLiteral("/ingests"), [this](const SimRequest &) {
        QJsonObject first{{"_id", 24}, {"name", "Peer: Loopback"}, {"default", false}};
        if (!noTemplate)
            first.insert("url_template", rtmpBase + QStringLiteral("/{stream_key}"));
        const QJsonObject second{{"_id", 25}, {"name", "Peer: Unused"}, {"url_template", "rtmp://127.0.0.1:1/app/{stream_key}"}};
        return SimResponse::json({{"ingests", QJsonArray{first, second}}});
    });
}

bool TwitchSim::authorized(const SimRequest &request) const
{
    return tokens_.contains(bearerOf(request)) && request.headers.value("client-id") == clientId.toUtf8();
}

SimResponse TwitchSim::consentPage(const SimRequest &request)
{
    const QUrlQuery query(request.query);
    if (value(query, "response_type") != QLatin1String("token") || value(query, "client_id") != clientId ||
        value(query, "redirect_uri") != redirectUri || value(query, "scope") != QLatin1String("channel:read:stream_key"))
        return helixError(400, "Parameter redirect_uri does not match registered URI");
    const QString state = value(query, "state");
    if (consent == Consent::Denied)
        return SimResponse::redirect((redirectUri + QStringLiteral("/?error=access_denied&error_description=") +
                                      encoded(QStringLiteral("The user denied you access")) + QStringLiteral("&state=") +
                                      encoded(state))
                                         .toUtf8());
    const QString token = tokenWithSeparators ? QStringLiteral("tw%1a=b&c==").arg(++serial_)
                                              : QStringLiteral("tw%1u9xq4m7").arg(++serial_);
    tokens_.insert(token);
    tokenList_.append(token);
    const QString sentState = consent == Consent::WrongState ? state + QStringLiteral("0") : state;
    return SimResponse::redirect((redirectUri + QStringLiteral("/#access_token=") + encoded(token) +
                                  QStringLiteral("&scope=channel%3Aread%3Astream_key&state=") + encoded(sentState) +
                                  QStringLiteral("&token_type=bearer"))
                                     .toUtf8());
}

} // namespace pravelo::platformsim
