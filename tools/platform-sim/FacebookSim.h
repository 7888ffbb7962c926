#pragma once
// The Facebook endpoints on a PlatformSim, with their state kept per test: the login dialog (a
// page that sends the browser on to the callback, in several forged variants), the single-use
// code exchange (a short-lived token) and its exchange for a long-lived one, the profile, live
// videos (a new stream key each, on the nginx-RTMP server the test names; made LIVE_NOW, or
// UNPUBLISHED without a status until a POST with status=LIVE_NOW on the video's node publishes it;
// a POST with end_live_video=true there makes it VOD; a description given at the creation or in
// such a POST is kept), the list of a node's live videos (GET <node>/live_videos: id, status,
// title, creation time, description when it has one), a live video's viewer count and permalink,
// pictures.
//
// Tokens, codes and keys are made here and are distinctive, so a test can look for them in logs.

#include "platform-sim/PlatformSim.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QUrlQuery>

namespace pravelo::platformsim {

class FacebookSim {
public:
    static constexpr const char *kVersion = "/v18.0";

    enum class Dialog {
        Code,       // the callback with one code and the attempt's state
        WrongState, // the callback with another state
        TwoCodes,   // the callback with two codes
        Error,      // the callback with error=access_denied
        OtherHost,  // a page on another host whose query carries the callback's text
    };
    enum class TokenReply { Token, NoToken, NotJson };

    struct User {
        QString id;
        QString name;
        QString token; // filled when the user signs in
    };
    struct LiveVideo {
        QString node;  // the user or page it was created on
        QString token; // the token it was created with
        QUrlQuery form;
        QString id;
        QString streamKey;
        QString status = QStringLiteral("LIVE_NOW");
        QString description;
        QDateTime created; // UTC, whole seconds, as the list gives it
        bool foreign = false; // made by another program than the studio
    };

    // Installs the routes on `sim`; the dialog page goes to `dialogSim` when given (a plain-HTTP
    // sim the web view can open), else to `sim` too.
    FacebookSim(PlatformSim &sim, PlatformSim *dialogSim = nullptr);

    // Expected client values of the exchange.
    QString clientId = QStringLiteral("123456789012345");
    QString clientSecret = QStringLiteral("5ec2e7f0b1a94c3d8e6f7a0b1c2d3e4f");
    QString redirectUri; // the exact callback address; empty accepts none

    Dialog dialog = Dialog::Code;
    bool autoContinue = true; // false: the page waits for its link to be clicked
    TokenReply tokenReply = TokenReply::Token;
    User user{QStringLiteral("10001"), QStringLiteral("Ada Example"), {}};
    bool profileWithoutName = false;
    QString rtmpBase;     // "rtmp://127.0.0.1:<port>/live": stream_url is rtmpBase/<new key>
    QString rtmpsBase;    // when set, also secure_stream_url = rtmpsBase/<key>
    bool publishRefused = false; // a POST publishing a live video gets an error object
    QJsonValue liveViews = 7;
    QString permalink = QStringLiteral("/x/videos/1");

    // A page the user manages, with a page token of its own (valid for live videos on the page).
    QString addPage(const QString &id, const QString &name);
    // Entries of the pages list as sent, usable or not, and how many one reply holds.
    QList<QJsonObject> pageEntries;
    int pagesPerReply = 3;
    QByteArray accountsBody; // when set, every pages reply is this body

    // Revokes every token issued so far: live videos are refused with an error object.
    void revokeTokens() { revoked_ = issued_; }

    const QList<LiveVideo> &liveVideos() const { return liveVideos_; }
    // A live video another program made on the node with its token (a phone going live, or a
    // program that prepares one unpublished); returns its id.
    QString addForeignLiveVideo(const QString &node, const QString &title,
                                const QString &status = QStringLiteral("LIVE_NOW"));
    // Live videos still LIVE_NOW, never ended.
    int liveNowCount() const;
    // Live videos still LIVE_NOW or UNPUBLISHED: never ended.
    int openCount() const;
    int exchanges() const { return exchanges_; }
    // Exchanges of a short-lived user token for a long-lived one (grant_type fb_exchange_token).
    int longLivedExchanges() const { return longLivedExchanges_; }
    // The hour of every short-lived token handed out by a code exchange is over.
    void expireShortLivedTokens();
    // Every code, token and stream key handed out.
    QStringList secretsHandedOut() const;

private:
    SimResponse dialogPage(const SimRequest &request, const QString &origin);
    SimResponse exchange(const SimRequest &request);
    SimResponse longLived(const QUrlQuery &query);
    SimResponse profile(const SimRequest &request);
    SimResponse graphFallback(const SimRequest &request);
    SimResponse accounts(const QString &node, const SimRequest &request);
    SimResponse createLiveVideo(const QString &node, const SimRequest &request);
    SimResponse listLiveVideos(const QString &node, const SimRequest &request);
    // end_live_video=true ends it; status=LIVE_NOW publishes an unpublished one; a description replaces its own.
    SimResponse changeLiveVideo(const QString &id, const SimRequest &request);
    QString tokenOf(const SimRequest &request) const;

    PlatformSim &sim_;
    QString lastState_;
    QSet<QString> codes_;     // issued and not yet used
    QStringList allCodes_;
    QMap<QString, QString> issued_; // token -> node
    QMap<QString, QString> revoked_;
    QList<LiveVideo> liveVideos_;
    QSet<QString> shortLived_;
    int exchanges_ = 0;
    int longLivedExchanges_ = 0;
    int serial_ = 0;
};

} // namespace pravelo::platformsim
