#pragma once
// The YouTube road of the live-platform manager: the Google sign-in (authorisation code with PKCE
// S256, the desktop's browser returning to a loopback address on a free port), the code exchange,
// the profile merged into the YouTube record, and before every live start a token refresh followed
// by the account's live stream, whose ingestion address and stream name make the push address.
//
// The client id, the optional client secret and API key, and the hosts ("accounts": the consent
// page, "oauth2": the token endpoint, "userinfo", "youtube") come from LivePlatformConfig. Tokens
// travel in form bodies and "Authorization" headers, never in an address; the log gets member
// names and redacted addresses only.
//
// Threads: GUI thread only.

#include "live/FetchOutcome.h"
#include "live/LivePlatformChoseInfo.h"
#include "live/OAuthSignIn.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace pravelo::live {

class LivePlatformsManager;
class PlatformHttpClient;
struct PlatformReply;

class YouTubeRoad : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kScopes =
        "https://www.googleapis.com/auth/youtube+https://www.googleapis.com/auth/youtube.force-ssl+"
        "https://www.googleapis.com/auth/youtube.readonly+https://www.googleapis.com/auth/userinfo.profile";

    YouTubeRoad(LivePlatformsManager &manager, OAuthSignIn *signIn, PlatformHttpClient &http, QObject *parent = nullptr);

    // Plugs the sign-in and the address fetch into the manager.
    void install();

    // The login prompt, then the browser sign-in; `success` runs once after the account is merged.
    void youTubeLogin(std::function<void()> success);
    void getYouTubeAccessToken(const QString &code, const QString &redirectUri, const QString &verifier,
                               std::function<void()> success);
    void getYouTubeInfo(const LivePlatformChoseInfoPtr &record, std::function<void()> success);
    // A new access token, then the stream address; true only after a new url was stored.
    void refreshYouTubeAccessToken(const LivePlatformChoseInfoPtr &account, std::function<void(FetchOutcome)> completion);
    void getYouTubeStreamURL(const LivePlatformChoseInfoPtr &account, std::function<void(FetchOutcome)> completion);

    // The consent page's address for one attempt.
    QUrl loginAddress(const QUrl &redirectUri, const QString &state, const QString &challenge) const;

private:
    QString host(const char *name) const;
    void loginFailed(const char *why);
    // The reply's object, logged by member names; nothing (logged, the user told) without one.
    std::optional<QJsonObject> signInReply(const PlatformReply &reply, const char *operation);

    LivePlatformsManager &manager_;
    OAuthSignIn *signIn_;
    PlatformHttpClient &http_;
};

} // namespace pravelo::live
