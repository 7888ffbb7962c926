#pragma once
// The Twitch endpoints on a PlatformSim: the consent page (a 302 to the loopback redirect with the
// token in the fragment, or a forged or refused variant), the user and the stream key (both checking
// "Authorization: Bearer" and "Client-Id"), and the ingest list (templates on the test's nginx).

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
    QString redirectUri; // "http://localhost:<port>", as registered
    QString userId = QStringLiteral("141981764");
    QString displayName = QStringLiteral("Lin Example");

    Consent consent = Consent::Token;
    bool tokenWithSeparators = false; // the token holds "=" and "&"
    bool noStreamKey = false;
    bool noTemplate = false;
    QString rtmpBase; // "rtmp://127.0.0.1:<port>/live": the first server's template is rtmpBase/{stream_key}

    const QStringList &streamKeys() const { return streamKeys_; }
    // Every token (in the order handed out) and stream key.
    QStringList secretsHandedOut() const { return tokenList_ + streamKeys_; }

private:
    SimResponse consentPage(const SimRequest &request);
    bool authorized(const SimRequest &request) const;

    QSet<QString> tokens_;
    QStringList tokenList_;
    QStringList streamKeys_;
    int serial_ = 0;
};

} // namespace pravelo::platformsim
