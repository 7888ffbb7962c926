#pragma once
// The Twitch road of the live-platform manager: the sign-in (implicit flow in the desktop's
// browser, back to "http://localhost:<the registered port>", the token read from the fragment),
// the user merged into the Twitch record, and before every live start the account's stream key
// and the first ingest server, whose template gives the push address.
//
// The client id, the registered redirect port ("redirectPort") and the hosts ("id": the consent
// page, "api": Helix, "ingest": the ingest list) come from LivePlatformConfig. The token travels
// in the "Authorization" header only; the log gets member names and redacted addresses only.
//
// Threads: GUI thread only.

#include "live/FetchOutcome.h"
#include "live/LivePlatformChoseInfo.h"
#include "live/OAuthSignIn.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

namespace pravelo::live {

class LivePlatformsManager;
class PlatformHttpClient;

class TwitchRoad : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kScope = "channel:read:stream_key";

    TwitchRoad(LivePlatformsManager &manager, OAuthSignIn *signIn, PlatformHttpClient &http, QObject *parent = nullptr);

    void install();
    static void installShared(OAuthSignIn *signIn);

    void twitchLogin(std::function<void()> success);
    void getTwitchUserInfo(const LivePlatformChoseInfoPtr &record, std::function<void()> success);
    // The stream key, then the address; true only after a new url was stored.
    void getTwitchStreamKey(const LivePlatformChoseInfoPtr &account, std::function<void(FetchOutcome)> completion);
    void getTwitchStreamURL(const LivePlatformChoseInfoPtr &account, std::function<void(FetchOutcome)> completion);

    // "http://localhost:<port>", the redirect registered for the application.
    QUrl redirectAddress() const;
    QUrl loginAddress(const QString &state) const;
    // Every "{stream_key}" of the template replaced by the key.
    static QString pushAddress(const QString &urlTemplate, const QString &streamKey);

private:
    QString host(const char *name) const;
    QHash<QByteArray, QByteArray> helixHeaders(const LivePlatformChoseInfo &account) const;

    LivePlatformsManager &manager_;
    OAuthSignIn *signIn_;
    PlatformHttpClient &http_;
};

} // namespace pravelo::live
