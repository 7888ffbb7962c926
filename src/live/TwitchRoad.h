#pragma once
// The Twitch road of the live-platform manager: the sign-in in the desktop's browser, back to
// "http://localhost:<the registered port>", the user merged into the Twitch record, and before
// every live start the account's stream key and the first ingest server, whose template gives the
// push address.
//
// With a client secret in the config the sign-in is the authorization-code flow: the code from the
// redirect's query is exchanged at the token endpoint for an access token and a refresh token, and
// every start first renews the access token with the refresh token (storing the new pair); a
// refused renewal asks for a new sign-in of that account. Without a secret it is the implicit flow
// (the token from the fragment, no refresh token), and a start uses the stored token as it is.
//
// The client id and secret, the registered redirect port ("redirectPort") and the hosts ("id": the
// consent page and the token endpoint, "api": Helix, "ingest": the ingest list) come from
// LivePlatformConfig. Tokens and the secret travel in headers and form bodies only; the log gets
// member names and redacted addresses only.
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
#include <QVariantMap>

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

    void twitchLogin(std::function<void()> success);
    void getTwitchUserInfo(const LivePlatformChoseInfoPtr &record, std::function<void()> success);
    // The authorization code exchanged for the account's tokens, then the user.
    void getTwitchAccessToken(const QString &code, std::function<void()> success);
    // The access token renewed with the refresh token, then the stream key (a start's fetch).
    void refreshTwitchAccessToken(const LivePlatformChoseInfoPtr &account, std::function<void(FetchOutcome)> completion);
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
    // Whether the sign-in is the authorization-code flow (a client secret is configured).
    bool codeFlow() const;
    // The token endpoint's form: the client's id and secret and `fields`.
    QVariantMap tokenForm(QVariantMap fields) const;

    LivePlatformsManager &manager_;
    OAuthSignIn *signIn_;
    PlatformHttpClient &http_;
};

} // namespace pravelo::live
