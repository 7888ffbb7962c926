#pragma once
// The Google endpoints on a PlatformSim: the consent page (a 302 to the loopback redirect with a
// code and the state, or a forged variant), the token endpoint with both grants (form content type,
// client, exact redirect, single-use code and the PKCE S256 verifier checked), the user info, and
// the account's live stream (a new stream name on the test's nginx at every request).
//
// Tokens, codes and stream names are made here and are distinctive, so a test can look for them in
// logs.

#include "platform-sim/PlatformSim.h"

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

namespace pravelo::platformsim {

class GoogleSim {
public:
    static constexpr const char *kScopes =
        "https://www.googleapis.com/auth/youtube+https://www.googleapis.com/auth/youtube.force-ssl+"
        "https://www.googleapis.com/auth/youtube.readonly+https://www.googleapis.com/auth/userinfo.profile";

    enum class Consent {
        Code,         // the redirect with a new code and the attempt's state
        WrongState,   // another state
        NoState,      // no state at all
        Denied,       // error=access_denied with the attempt's state
        UsedCode,     // the code of an earlier sign-in, already exchanged
        OtherVerifier // a code bound to another challenge than the one sent
    };
    enum class Streams { Stream, NoItems, NoCdn };

    explicit GoogleSim(PlatformSim &sim);

    QString clientId = QStringLiteral("418226093571-k2v9c4dq7x0m1pfs8w3zr6tnyb5ehaju.apps.googleusercontent.com");
    QString clientSecret = QStringLiteral("GOCSPX-peerSecret4321"); // checked when set
    QString apiKey;       // checked when set
    QString userId = QStringLiteral("108877123456789012345");
    QString userName = QStringLiteral("Grace Example");

    Consent consent = Consent::Code;
    Streams streams = Streams::Stream;
    bool refreshRefused = false;
    QString rtmpBase; // "rtmp://127.0.0.1:<port>/live": the ingestion address

    int refreshes() const { return refreshes_; }
    const QStringList &streamNames() const { return streamNames_; }
    // Every code, token and stream name handed out (and the client secret).
    QStringList secretsHandedOut() const;

private:
    SimResponse consentPage(const SimRequest &request);
    SimResponse token(const SimRequest &request);
    SimResponse userInfo(const SimRequest &request);
    SimResponse liveStreams(const SimRequest &request);
    QString issue(const char *kind);

    struct Code {
        QString redirectUri;
        QString challenge;
    };
    QMap<QString, Code> codes_; // not yet exchanged
    QString lastCode_;
    QSet<QString> accessTokens_;
    QSet<QString> refreshTokens_;
    QStringList handedOut_;
    QStringList streamNames_;
    int refreshes_ = 0;
    int serial_ = 0;
};

} // namespace pravelo::platformsim
