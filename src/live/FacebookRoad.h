#pragma once
// The Facebook road of the live-platform manager: the sign-in (authorisation code through an
// OAuthSignIn form, exchanged for the user's token, that exchanged for a long-lived one, then the
// profile, merged into the Facebook record), a new live video at every live start (its push
// address, secure when offered) and its end when it does not go on air or the live stream stops,
// and the running video's viewer count and public address.
//
// A live video is made unpublished, with a mark of its own as its description (a random text that
// no other program can write), and published (status LIVE_NOW, the mark cleared) once its answer
// gave its id and push address; nobody but the page's admins ever sees the mark. The road
// remembers, for the run, every live video it made (by id) and the mark of every creation that got
// no answer (the platform may have made the video all the same). sweepLiveVideos asks the platform
// for the node's live videos and ends those still live or unpublished that are its own: a known id,
// or one whose description is the mark of an unanswered creation on that node. A video it did not
// make is never ended, whatever its title or time.
//
// The app id, client secret and hosts come from LivePlatformConfig ("Facebook": clientId,
// clientSecret; hosts "login" (the login dialog), "graph", "portal" (the callback's origin) and
// "site" (put in front of a permalink)). Tokens travel in form bodies, never in an address; the log
// gets member names, never a token, a secret or a stream key.
//
// Threads: GUI thread only.

#include "live/FetchOutcome.h"
#include "live/LivePlatformChoseInfo.h"
#include "live/OAuthSignIn.h"

#include <QObject>
#include <QString>
#include <QJsonObject>
#include <QUrl>
#include <QVariantMap>

#include <QHash>
#include <QSet>

#include <functional>
#include <vector>

namespace pravelo::live {

class LivePlatformConfig;
class LivePlatformsManager;
class PlatformHttpClient;
struct PlatformReply;

class FacebookRoad : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kGraphVersion = "v18.0";
    static constexpr const char *kCallbackPath = "/authuser/api/facebook/authorize/callback/";
    static constexpr const char *kScopes = "publish_video,openid,public_profile,pages_show_list,pages_manage_posts";

    FacebookRoad(LivePlatformsManager &manager, OAuthSignIn *signIn, PlatformHttpClient &http,
                 QObject *parent = nullptr);

    // Plugs the sign-in and the live-video fetch into the manager.
    void install();

    // The login prompt, then the sign-in form; `success` runs once after the account is merged.
    void facebookLogin(std::function<void()> success);
    void getFacebookAccessToken(const QString &code, std::function<void()> success);
    // Exchanges the sign-in's short-lived user token for a long-lived one, then reads the profile
    // with it (with the short one when the exchange fails).
    void exchangeForLongLived(const QString &shortToken, std::function<void()> success);
    void getFacebookInfo(const LivePlatformChoseInfoPtr &record, std::function<void()> success);
    // Creates a live video on the account's node; true with the account's new url and liveId.
    void getFacebookStreamURL(const LivePlatformChoseInfoPtr &account, std::function<void(FetchOutcome)> completion);
    // Ends a live video made by getFacebookStreamURL (POST end_live_video on its node), so that no
    // broadcast without a picture stays on the user's page.
    void endLiveVideo(const LivePlatformChoseInfoPtr &account, const QString &liveId,
                      std::function<void(bool)> completion = {});
    // Ends the account's live videos that this run made and that the platform still holds live or
    // unpublished; `done` gets how many it asked to end.
    void sweepLiveVideos(const LivePlatformChoseInfoPtr &account, std::function<void(int)> done = {});
    void getFacebookViewNumber(const LivePlatformChoseInfoPtr &account, std::function<void(qint64)> completion = {});
    void getFacebookViewAddress(const LivePlatformChoseInfoPtr &account,
                                std::function<void(const QString &)> completion = {});

    // The login dialog's address for one attempt, query items in the platform's order.
    QUrl loginAddress(const QString &state) const;
    QUrl redirectAddress() const;
    // The Graph API's origin in this configuration.
    static QUrl graphOrigin(const LivePlatformConfig &config);
    QString siteRoot() const;
    // The form fields of a live video for the account (without the token, the mark and the status).
    static QVariantMap liveVideoFields(const LivePlatformChoseInfo &account);

private:
    QUrl graph(const QString &path) const;
    void post(const QUrl &url, const QVariantMap &fields, std::function<void(const PlatformReply &)> done);
    void loginFailed(const char *why);

    // A creation that got no answer: the platform may have made its video, which carries the mark.
    struct Unanswered {
        QString node;
        QString mark;
    };
    bool madeByThisRun(const QString &node, const QJsonObject &video);
    // Publishes a live video made unpublished; the completion gets its push address or why not.
    void publishLiveVideo(const LivePlatformChoseInfoPtr &account, const QString &liveId, const QString &url,
                          std::function<void(FetchOutcome)> completion);

    LivePlatformsManager &manager_;
    OAuthSignIn *signIn_;
    PlatformHttpClient &http_;
    QHash<QString, QString> made_;      // live video id -> node, every one this run made
    QSet<QString> ending_;              // ids whose end request is out
    QSet<QString> ended_;               // ids the platform confirmed ended
    std::vector<Unanswered> unanswered_;
};

} // namespace pravelo::live
