/*
 * Connects Facebook sign-in and live videos to the platforms manager. Sign-in is a chain of
 * replies: the code from the browser becomes a short-lived token, then if possible a long-lived
 * one, then the profile is read and the account stored. A stream address takes two steps, creating
 * an unpublished live video and then publishing it. The creations of this run are recorded in
 * unanswered_ and made_, and their endings in ending_ and ended_; the sweep uses these four to end
 * only videos that this run made.
 */
#include "live/FacebookRoad.h"

#include "live/JsonFields.h"
#include "live/LivePlatformsManager.h"
#include "live/PlatformHttpClient.h"
#include "live/PushAddress.h"
#include "live/RoadSupport.h"
#include "platform/Log.h"
#include "uikit/L10n.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QUuid>
#include <QVariantList>

#include <algorithm>

namespace pravelo::live {

namespace {

const QString kType = QString::fromLatin1(LivePlatformChoseInfo::kFacebook);

// The platform's published origins; a deployment may point each elsewhere in its config file.
const QUrl kPublishedLogin(QStringLiteral("https://www.facebook.com"));
const QUrl kPublishedGraph(QStringLiteral("https://graph.facebook.com"));
const QUrl kPublishedSite(QStringLiteral("https://www.facebook.com"));

// A Graph error object's code, for the log (its message may quote what was sent).
QString errorCode(const QJsonObject &object)
{
    const QJsonObject error = object.value(QLatin1String("error")).toObject();
    // A reply without an error object gives "none"; an error whose code is not a number gives "0".
    return error.isEmpty() ? QStringLiteral("none") : QString::number(error.value(QLatin1String("code")).toInt());
}

} // namespace

FacebookRoad::FacebookRoad(LivePlatformsManager &manager, OAuthSignIn *signIn, PlatformHttpClient &http,
                           QObject *parent)
    : QObject(parent), manager_(manager), signIn_(signIn), http_(http)
{
}

// Hands the manager the entry points of this road. The handlers capture `this`, so the road must
// exist for as long as the manager may call them. Ending and sweeping are started without a
// completion from here, so their failures show only in the log.
void FacebookRoad::install()
{
    road::install(manager_, kType, [this](std::function<void()> success) { facebookLogin(std::move(success)); },
                  [this](const LivePlatformChoseInfoPtr &account, std::function<void(FetchOutcome)> completion) {
                      getFacebookStreamURL(account, std::move(completion));
                  });
    manager_.setLiveEnd(kType, [this](const LivePlatformChoseInfoPtr &account, const QString &liveId) {
        endLiveVideo(account, liveId);
    });
    manager_.setLiveSweep(kType, [this](const LivePlatformChoseInfoPtr &account) { sweepLiveVideos(account); });
    manager_.setFacebookViewNumber([this](const LivePlatformChoseInfoPtr &account, std::function<void(qint64)> done) {
        getFacebookViewNumber(account, std::move(done));
    });
}

QUrl FacebookRoad::graphOrigin(const LivePlatformConfig &config)
{
    return QUrl(road::originOf(config.host(kType, QStringLiteral("graph"), kPublishedGraph)));
}

// The path is joined as text before it is parsed, so it may bring its own query:
// "me?fields=id,name" ends up as the path part "me" with the query "fields=id,name".
QUrl FacebookRoad::graph(const QString &path) const
{
    const QString base = graphOrigin(manager_.config()).toString();
    return QUrl(base + QLatin1Char('/') + QLatin1String(kGraphVersion) + QLatin1Char('/') + path);
}

// Unlike the other hosts, the portal has no published default. An empty result means it is not
// configured, which facebookLogin tests before it starts.
QUrl FacebookRoad::redirectAddress() const
{
    const QUrl portal = manager_.config().host(kType, QStringLiteral("portal"), QUrl());
    if (portal.isEmpty())
        return {};
    return QUrl(road::originOf(portal) + QLatin1String(kCallbackPath));
}

QString FacebookRoad::siteRoot() const
{
    return road::originOf(manager_.config().host(kType, QStringLiteral("site"), kPublishedSite));
}

QUrl FacebookRoad::loginAddress(const QString &state) const
{
    const QString base = road::originOf(manager_.config().host(kType, QStringLiteral("login"), kPublishedLogin));
    const std::pair<const char *, QString> items[] = {
        {"client_id", manager_.config().platform(kType).clientId},
        {"redirect_uri", redirectAddress().toString(QUrl::FullyEncoded)},
        {"state", state},
        {"scope", QString::fromLatin1(kScopes)},
        {"default_audience", QStringLiteral("everyone")},
    };
    QByteArray query;
    // Each value is percent-encoded by hand, so the "://" of the redirect address becomes
    // "%3A%2F%2F" and cannot be taken for part of the login address. StrictMode below then takes
    // the encoded query as it stands.
    for (const auto &[name, value] : items)
        query += (query.isEmpty() ? "" : "&") + QByteArray(name) + '=' + QUrl::toPercentEncoding(value);
    QUrl url(base + QStringLiteral("/") + QLatin1String(kGraphVersion) + QStringLiteral("/dialog/oauth"));
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return url;
}

void FacebookRoad::loginFailed(const char *why)
{
    road::loginFailed(manager_, kType, QString::fromLatin1(why));
}

void FacebookRoad::facebookLogin(std::function<void()> success)
{
    const PlatformSettings settings = manager_.config().platform(kType);
    // Both token exchanges need the client secret and the redirect address needs the portal, so a
    // sign-in lacking either could not finish and is stopped before the login page opens. Settings
    // that cannot sign in at all pass this test and go on to road::signIn.
    if (settings.canSignIn() && (settings.clientSecret.isEmpty() || redirectAddress().isEmpty())) {
        PV_LOG_ERROR("login of Facebook: the client secret or the portal host is not configured");
        if (manager_.dialogs())
            manager_.dialogs()->showToastFail(uikit::localized("liveLoginNotConfigured"));
        return;
    }
    SignInRequest request;
    request.type = kType;
    // One fresh random state goes both into the request and into the login address, so it must be
    // made before loginAddress is called. It ties the redirect that comes back to this very
    // sign-in.
    request.expectedState = randomOAuthState();
    request.expectedCallback = redirectAddress();
    request.authorizeUrl = loginAddress(request.expectedState);
    road::signIn(manager_, signIn_, request, [this, success = std::move(success)](const RedirectMatch &match, const QUrl &) {
        getFacebookAccessToken(match.code, success);
    });
}

void FacebookRoad::getFacebookAccessToken(const QString &code, std::function<void()> success)
{
    const PlatformSettings settings = manager_.config().platform(kType);
    // OAuth wants the same redirect_uri here as in the login address, so both places build it with
    // the same call and the same encoding.
    const QVariantMap query{{QStringLiteral("client_id"), settings.clientId},
                            {QStringLiteral("redirect_uri"), redirectAddress().toString(QUrl::FullyEncoded)},
                            {QStringLiteral("client_secret"), settings.clientSecret},
                            {QStringLiteral("code"), code}};
    http_.request("GET", graph(QStringLiteral("oauth/access_token")), query, {}, 0,
                  [this, success = std::move(success)](const PlatformReply &reply) {
                      if (!reply.answered()) {
                          PV_LOG_ERROR("getFacebookAccessToken error: {}", reply.transferError.toStdString());
                          loginFailed("the token exchange failed");
                          return;
                      }
                      const auto object = reply.object();
                      if (!object) {
                          PV_LOG_ERROR("getFacebookAccessToken Failed to extract id or access_token from JSON");
                          loginFailed("the token reply is not JSON");
                          return;
                      }
                      const auto token = json::text(*object, "access_token");
                      if (token && !token->isEmpty())
                          exchangeForLongLived(*token, success);
                      // The log gets the result of road::memberNames and not the object itself,
                      // which holds the token.
                      PV_LOG_INFO("getFacebookAccessToken Success with response JSON: {}", road::memberNames(*object));
                      if (!token || token->isEmpty())
                          loginFailed("the token reply holds no access_token");
                  });
}

void FacebookRoad::exchangeForLongLived(const QString &shortToken, std::function<void()> success)
{
    // The code gives a token for an hour; the long-lived one lasts about 60 days, and the page
    // tokens read with it do not expire.
    const PlatformSettings settings = manager_.config().platform(kType);
    const QVariantMap query{{QStringLiteral("grant_type"), QStringLiteral("fb_exchange_token")},
                            {QStringLiteral("client_id"), settings.clientId},
                            {QStringLiteral("client_secret"), settings.clientSecret},
                            {QStringLiteral("fb_exchange_token"), shortToken}};
    http_.request("GET", graph(QStringLiteral("oauth/access_token")), query, {}, 0,
                  [this, shortToken, success = std::move(success)](const PlatformReply &reply) {
                      const auto object = reply.object();
                      const auto longToken = object ? json::text(*object, "access_token") : std::nullopt;
                      // Starting from the short-lived token keeps the sign-in going when the
                      // exchange is unanswered, is not JSON or holds no token. This step therefore
                      // has no loginFailed; the account merely gets a token that ends sooner.
                      QString token = shortToken;
                      if (longToken && !longToken->isEmpty())
                          token = *longToken;
                      else
                          PV_LOG_ERROR("exchangeForLongLived: kept the short-lived token (HTTP {}, error code {})",
                                       reply.status, object ? errorCode(*object).toStdString() : std::string("not JSON"));
                      // The token goes into a new record and into the manager's liveInfoFacebook.
                      // getFacebookInfo adds the name and id to both and then passes the pair to
                      // updataAccounts.
                      auto record = LivePlatformChoseInfo::make();
                      record->token = token;
                      manager_.liveInfoFacebook->token = token;
                      getFacebookInfo(record, success);
                  });
}

void FacebookRoad::post(const QUrl &url, const QVariantMap &fields, std::function<void(const PlatformReply &)> done)
{
    http_.request("POST", url, fields, {}, 0, std::move(done));
}

void FacebookRoad::getFacebookInfo(const LivePlatformChoseInfoPtr &record, std::function<void()> success)
{
    post(graph(QStringLiteral("me?fields=id,name")), {{QStringLiteral("access_token"), record->token.value_or(QString())}},
         [this, record, success = std::move(success)](const PlatformReply &reply) {
             if (!reply.answered()) {
                 PV_LOG_ERROR("getFacebookInfo error: {}", reply.transferError.toStdString());
                 loginFailed("the profile could not be read");
                 return;
             }
             const auto object = reply.object();
             if (!object || object->isEmpty()) {
                 PV_LOG_ERROR("getFacebookInfo Failed to extract id or access_token from JSON");
                 loginFailed("the profile reply is not JSON");
                 return;
             }
             const auto name = json::text(*object, "name");
             const auto id = json::text(*object, "id");
             // The id is required because it later names the node under which getFacebookStreamURL
             // creates live videos and which the sweep lists.
             const bool usable = name && !name->isEmpty() && id && !id->isEmpty();
             if (usable) {
                 record->name = *name;
                 record->userId = *id;
                 manager_.liveInfoFacebook->name = *name;
                 manager_.liveInfoFacebook->userId = *id;
             }
             PV_LOG_INFO("getFacebookInfo Success with response JSON: {}", road::memberNames(*object));
             if (!usable) {
                 loginFailed("the profile has no id or name");
                 return;
             }
             // The success callback comes after this call, so whoever waits for it can count on
             // the account being stored.
             if (!manager_.updataAccounts(manager_.liveInfoFacebook, record)) {
                 loginFailed("the account could not be stored");
                 return;
             }
             if (success)
                 success();
         });
}

QVariantMap FacebookRoad::liveVideoFields(const LivePlatformChoseInfo &account)
{
    QVariantMap fields{{QStringLiteral("title"), account.content}};
    // Type 0 sends a privacy value. Type 1, which FacebookPagesRequest gives to pages, sends an
    // audience by lowest age and countries instead. Any other type sends the title alone.
    if (account.accountType == 0) {
        fields.insert(QStringLiteral("privacy"), QVariantMap{{QStringLiteral("value"), account.privacy}});
    } else if (account.accountType == 1) {
        QVariantList countries;
        // Entries without a key are left out, and when none remains the list is sent empty. Chosen
        // countries with the keys "FR" and "JP" give the list FR, JP in choosing order.
        for (const FacebookCountryInfo &country : account.country)
            if (country.key && !country.key->isEmpty())
                countries.append(*country.key);
        fields.insert(QStringLiteral("targeting"),
                      QVariantMap{{QStringLiteral("age_min"), account.age},
                                  {QStringLiteral("geo_locations"), QVariantMap{{QStringLiteral("countries"), countries}}}});
    }
    return fields;
}

// First of two steps: creates the live video, finds its push address in the reply and leaves the
// rest to publishLiveVideo. A failure in this step is reported from here; otherwise the second
// step reports, so the completion runs once.
void FacebookRoad::getFacebookStreamURL(const LivePlatformChoseInfoPtr &account, std::function<void(FetchOutcome)> completion)
{
    QVariantMap fields = liveVideoFields(*account);
    fields.insert(QStringLiteral("access_token"), account->token.value_or(QString()));
    // Made unpublished under a mark only this creation knows: should its answer be lost, the video
    // the platform made is told apart from any other on the page by the mark alone.
    const Unanswered sent{account->userId.value_or(QString()), QUuid::createUuid().toString(QUuid::Id128)};
    // The mark is 32 hexadecimal digits without braces or dashes. madeByThisRun looks for it in
    // the descriptions of the listed videos.
    fields.insert(QStringLiteral("description"), sent.mark);
    post(graph(sent.node + QStringLiteral("/live_videos")), fields,
         [this, account, sent, completion = std::move(completion)](const PlatformReply &reply) mutable {
             const auto report = [&](FetchOutcome outcome) {
                 if (completion)
                     completion(std::move(outcome));
             };
             if (!reply.answered()) {
                 PV_LOG_ERROR("getFacebookStreamURL error: {}", reply.transferError.toStdString());
                 // The request may have reached the platform: the video it made is found by the sweep.
                 unanswered_.push_back(sent);
                 return report(FetchOutcome::fromReply(reply));
             }
             const auto object = reply.object();
             const auto id = object ? json::text(*object, "id") : std::nullopt;
             // Recorded before the address is checked, so a video with no usable address, or one
             // whose publishing fails later, is still known to the sweep.
             if (id && !id->isEmpty())
                 made_.insert(*id, sent.node);
             // The secure address is preferred; "stream_url" is read only when the first is absent
             // or cannot be pushed to.
             auto url = object ? json::text(*object, "secure_stream_url") : std::nullopt;
             if (!url || !isPushableAddress(*url))
                 url = object ? json::text(*object, "stream_url") : std::nullopt;
             if (!id || id->isEmpty() || !url || !isPushableAddress(*url)) {
                 // An error object (a revoked token among others) is a failure: the old address
                 // belongs to an earlier live video and must not be pushed.
                 PV_LOG_ERROR("getFacebookStreamURL: no live video for {} (HTTP {}, error code {})",
                              account->displayName().toStdString(), reply.status,
                              object ? errorCode(*object).toStdString() : std::string("not JSON"));
                 FetchOutcome outcome = FetchOutcome::fromReply(reply);
                 if (id && !id->isEmpty())
                     outcome.createdLiveId = *id; // created, but useless: it is ended again
                 return report(outcome);
             }
             // Gives the completion away, which is why the handler is mutable and why `report`
             // must not be used after this point.
             publishLiveVideo(account, *id, *url, std::move(completion));
         });
}

// Second step: turns the unpublished video into a live one. The account's url and liveId change
// only after the platform has confirmed this, so a failure leaves the values they had before.
void FacebookRoad::publishLiveVideo(const LivePlatformChoseInfoPtr &account, const QString &liveId, const QString &url,
                                    std::function<void(FetchOutcome)> completion)
{
    // LIVE_NOW: unpublished, nobody would see the stream. The mark goes; the user wrote no description.
    post(graph(liveId), {{QStringLiteral("access_token"), account->token.value_or(QString())},
                         {QStringLiteral("status"), QStringLiteral("LIVE_NOW")},
                         {QStringLiteral("description"), QString()}},
         [this, account, liveId, url, completion = std::move(completion)](const PlatformReply &reply) {
             const auto object = reply.object();
             // Dividing by 100 accepts the statuses 200 to 299. Even then, a body that is not a
             // JSON object or that holds an "error" member counts as a failure.
             if (!reply.answered() || reply.status / 100 != 2 || !object || object->contains(QLatin1String("error"))) {
                 PV_LOG_ERROR("getFacebookStreamURL: live video {} of {} was not published (HTTP {}, error code {})",
                              liveId.toStdString(), account->displayName().toStdString(), reply.status,
                              object ? errorCode(*object).toStdString() : reply.transferError.toStdString());
                 FetchOutcome outcome = FetchOutcome::fromReply(reply);
                 // The outcome is made from the reply and can read as ok for a 200 whose body
                 // holds an error, so it is replaced by a failed one before the caller sees it.
                 if (outcome.ok())
                     outcome = FetchOutcome(false);
                 outcome.createdLiveId = liveId; // it is ended again
                 if (completion)
                     completion(std::move(outcome));
                 return;
             }
             account->url = url;
             account->liveId = liveId;
             // The push address contains the key for the stream, so the log gets it through
             // redactedAddress.
             PV_LOG_ERROR("getFacebookStreamURL: {}", redactedAddress(url).toStdString());
             // Reads account->liveId, so it must come after the assignment above. Nobody waits for
             // it: the outcome is reported at once, and viewAddress is filled when that reply
             // arrives.
             getFacebookViewAddress(account);
             FetchOutcome created(true);
             created.createdLiveId = liveId;
             if (completion)
                 completion(std::move(created));
         });
}

// Asks the platform to end one video and keeps track of how far that is. The id is in ending_
// until the reply and in ended_ after a success. After a failure it is in neither, so for a video
// recorded in made_ the next sweep tries again.
void FacebookRoad::endLiveVideo(const LivePlatformChoseInfoPtr &account, const QString &liveId,
                                std::function<void(bool)> completion)
{
    // Entered before the request goes out, so a sweep that runs before the reply does not end the
    // same video a second time.
    ending_.insert(liveId);
    post(graph(liveId), {{QStringLiteral("access_token"), account->token.value_or(QString())},
                         {QStringLiteral("end_live_video"), true}},
         [this, liveId, completion = std::move(completion)](const PlatformReply &reply) {
             const auto object = reply.object();
             const bool ok = reply.answered() && reply.status / 100 == 2 && object &&
                             !object->contains(QLatin1String("error"));
             ending_.remove(liveId);
             if (ok)
                 ended_.insert(liveId);
             if (!ok)
                 PV_LOG_ERROR("endLiveVideo: live video {} was not ended (HTTP {}, error code {})",
                              liveId.toStdString(), reply.status,
                              object ? errorCode(*object).toStdString() : reply.transferError.toStdString());
             if (completion)
                 completion(ok);
         });
}

namespace {

// The unpublished states count too, because getFacebookStreamURL creates its videos that way and a
// lost answer leaves them so. The comparison is exact, and an empty or unknown status means the
// sweep leaves the video alone.
bool stillOnAir(const QString &status)
{
    for (const char *live : {"LIVE", "LIVE_NOW", "UNPUBLISHED", "SCHEDULED_UNPUBLISHED", "SCHEDULED_LIVE"})
        if (status == QLatin1String(live))
            return true;
    return false;
}

} // namespace

// Tells whether a listed video was made by this run and still has to be ended. It also changes the
// records: a video recognised by its mark moves from unanswered_ to made_, so it is no neutral
// test that can be called at will.
bool FacebookRoad::madeByThisRun(const QString &node, const QJsonObject &video)
{
    const QString id = json::text(video, "id").value_or(QString());
    if (id.isEmpty())
        return false;
    // A known id needs no mark. It gives false once the video has ended or while its end request
    // is under way.
    if (made_.contains(id))
        return !ended_.contains(id) && !ending_.contains(id);
    const QString description = json::text(video, "description").value_or(QString());
    // Node and mark must both match. An empty description, which is what publishing leaves behind,
    // matches no creation.
    const auto own = std::find_if(unanswered_.begin(), unanswered_.end(), [&](const Unanswered &sent) {
        return sent.node == node && !description.isEmpty() && sent.mark == description;
    });
    if (own == unanswered_.end())
        return false;
    unanswered_.erase(own); // one creation makes one video
    // From here on the id alone identifies the video, so a later sweep still finds it if this end
    // request fails.
    made_.insert(id, node);
    return true;
}

// Ends the videos that this run made on the account's node and that are still on air. `done` gets
// the number of end requests sent, not of videos that really ended.
void FacebookRoad::sweepLiveVideos(const LivePlatformChoseInfoPtr &account, std::function<void(int)> done)
{
    const QString node = account->userId.value_or(QString());
    // Without a recorded creation on this node no request is sent and the answer is 0.
    // endLiveVideo leaves ids in made_, so a node with an ended video is still listed, and
    // madeByThisRun then sorts that video out.
    const bool anyOwn = std::any_of(unanswered_.begin(), unanswered_.end(), [&](const Unanswered &u) { return u.node == node; }) ||
                        std::any_of(made_.begin(), made_.end(), [&](const QString &n) { return n == node; });
    if (node.isEmpty() || !anyOwn) {
        if (done)
            done(0);
        return;
    }
    // The status is asked for stillOnAir and the description for the mark. One reply of up to 50
    // videos is looked at.
    const QVariantMap query{{QStringLiteral("fields"), QStringLiteral("id,status,description")},
                            {QStringLiteral("limit"), 50}};
    const PlatformHttpClient::Headers headers{
        {"Authorization", "Bearer " + account->token.value_or(QString()).toUtf8()}};
    http_.request("GET", graph(node + QStringLiteral("/live_videos")), query, headers, 0,
                  [this, account, node, done = std::move(done)](const PlatformReply &reply) {
                      const auto object = reply.object();
                      // A reply without a "data" list gives an empty array, so after a failed
                      // listing the loop does nothing and `done` still gets 0.
                      const QJsonArray list = object ? object->value(QLatin1String("data")).toArray() : QJsonArray();
                      if (!reply.answered() || !object || object->contains(QLatin1String("error")))
                          PV_LOG_ERROR("sweepLiveVideos: the live videos of {} could not be listed (HTTP {}, error code {})",
                                       account->displayName().toStdString(), reply.status,
                                       object ? errorCode(*object).toStdString() : reply.transferError.toStdString());
                      int asked = 0;
                      for (const QJsonValue &entry : list) {
                          const QJsonObject video = entry.toObject();
                          // The status must be tested first: madeByThisRun uses up an unanswered
                          // mark, which a video that is already over must not do.
                          if (!stillOnAir(json::text(video, "status").value_or(QString())) ||
                              !madeByThisRun(node, video))
                              continue;
                          const QString id = json::text(video, "id").value_or(QString());
                          PV_LOG_ERROR("sweepLiveVideos: live video {} of {} is still live; ended", id.toStdString(),
                                       account->displayName().toStdString());
                          // Not waited for. The id enters ending_ during this call, so the same
                          // video appearing twice in the list is asked only once.
                          endLiveVideo(account, id);
                          ++asked;
                      }
                      if (done)
                          done(asked);
                  });
}

void FacebookRoad::getFacebookViewNumber(const LivePlatformChoseInfoPtr &account, std::function<void(qint64)> completion)
{
    const QString liveId = account->liveId.value_or(QString());
    // The wanted field stands in the address and the token among the posted fields. A live id of
    // 123 gives the path "123/" with the query "fields=live_views".
    post(graph(liveId + QStringLiteral("/?fields=live_views")),
         {{QStringLiteral("access_token"), account->token.value_or(QString())}, {QStringLiteral("live_video_id"), liveId}},
         [account, completion = std::move(completion)](const PlatformReply &reply) {
             // Without an answer the completion gets 0, while account->audienceNum keeps its last
             // value.
             if (!reply.answered()) {
                 PV_LOG_ERROR("getFacbookViewNumber error: {}", reply.transferError.toStdString());
                 if (completion)
                     completion(0);
                 return;
             }
             const auto object = reply.object();
             const auto views = object ? json::integer(*object, "live_views") : std::nullopt;
             if (!views)
                 return;
             // Stored before the completion runs, so a callback that reads the account sees the
             // same number it is given.
             account->audienceNum = *views;
             PV_LOG_ERROR("getFacbookViewNumber: {}", *views);
             if (completion)
                 completion(*views);
         });
}

// Reads where viewers can watch the video named by account->liveId. The account gets the full
// address, while the completion gets the permalink as the platform sent it, or an empty text when
// there was no answer.
void FacebookRoad::getFacebookViewAddress(const LivePlatformChoseInfoPtr &account,
                                          std::function<void(const QString &)> completion)
{
    const QString liveId = account->liveId.value_or(QString());
    post(graph(liveId + QStringLiteral("/?fields=permalink_url")),
         {{QStringLiteral("access_token"), account->token.value_or(QString())}, {QStringLiteral("live_video_id"), liveId}},
         [this, account, completion = std::move(completion)](const PlatformReply &reply) {
             if (!reply.answered()) {
                 PV_LOG_ERROR("getFacebookViewAddress error: {}", reply.transferError.toStdString());
                 if (completion)
                     completion(QString());
                 return;
             }
             const auto object = reply.object();
             const auto permalink = object ? json::text(*object, "permalink_url") : std::nullopt;
             if (!permalink)
                 return;
             account->viewAddress = siteRoot() + *permalink;
             PV_LOG_ERROR("getFacebookViewAddress: {}", account->viewAddress->toStdString());
             if (completion)
                 completion(*permalink);
         });
}

} // namespace pravelo::live
