#pragma once
// The Twitch endpoints on a PlatformSim: the consent page (a 302 to the loopback redirect with the
// token in the fragment for response_type=token, or a code in the query for response_type=code; or
// a forged or refused variant), the token endpoint (POST /oauth2/token: a code exchanged once, with
// the client secret and the same redirect_uri, for an access and a refresh token; a refresh token
// for a new access token, or 400 "Invalid refresh token"), the user and the stream key (both
// checking "Authorization: Bearer" and "Client-Id"), and the ingest list (templates on the test's
// nginx).

#include "platform-sim/PlatformSim.h"

#include <QSet>
#include <QString>
#include <QStringList>

namespace pravelo::platformsim {

class TwitchSim {
public:
    enum class Consent { Token, WrongState, Denied };

    explicit TwitchSim(PlatformSim &sim);

    QString clientId = QStringLiteral("wz3q8m1vje6tb0yu5nk7cx2hp9rfd4");
    QString clientSecret = QStringLiteral("s3c7r9e2t4w6x8y0z1a3b5c7d9e1f3");
    QString redirectUri; // "http://localhost:<port>", as registered
    QString userId = QStringLiteral("141981764");
    QString displayName = QStringLiteral("Lin Example");

    Consent consent = Consent::Token;
    bool tokenWithSeparators = false; // the token holds "=" and "&"
    bool noStreamKey = false;
    bool noTemplate = false;
    QString rtmpBase; // "rtmp://127.0.0.1:<port>/live": the first server's template is rtmpBase/{stream_key}

    // Every access token handed out so far stops working (Helix answers 401), as when they expire.
    void expireAccessTokens() { tokens_.clear(); }
    // Every refresh token is refused from now on, as when the user disconnected the application.
    void revokeRefreshTokens() { refreshTokens_.clear(); }

    const QStringList &streamKeys() const { return streamKeys_; }
    // Every access token (in the order handed out), refresh token and stream key.
    QStringList secretsHandedOut() const { return tokenList_ + refreshList_ + streamKeys_; }

private:
    SimResponse consentPage(const SimRequest &request);
    SimResponse tokenEndpoint(const SimRequest &request);
    // A new access token, counted among those handed out.
    QString newToken();
    bool authorized(const SimRequest &request) const;

    QSet<QString> tokens_;
    QSet<QString> codes_;         // handed out, not exchanged yet
    QSet<QString> refreshTokens_; // honoured
    QStringList tokenList_;
    QStringList refreshList_;
    QStringList streamKeys_;
    int serial_ = 0;
};

} // namespace pravelo::platformsim
