/*
 * Signs a YouTube account in and finds its push address before a live start. The sign-in runs from
 * the consent page through the code exchange to the profile, and only then is the account handed
 * to the manager. A start renews the access token, then asks for the live stream and writes its
 * address into the account record. Both chains are asynchronous: each step starts the next from
 * its reply, and a failure ends the chain, through loginFailed during a sign-in and through the
 * completion during a start.
 */
#include "live/YouTubeRoad.h"

#include "live/JsonFields.h"
#include "live/LivePlatformsManager.h"
#include "live/PlatformHttpClient.h"
#include "live/PushAddress.h"
#include "live/RoadSupport.h"
#include "platform/Log.h"

#include <QJsonArray>
#include <QJsonObject>

namespace pravelo::live {

namespace {

const QString kYouTubeType = QString::fromLatin1(LivePlatformChoseInfo::kYouTube);

QString accountNameOf(const LivePlatformChoseInfoPtr &account)
{
    return account->displayName();
}

// items[0].cdn.ingestionInfo, or an empty object.
QJsonObject ingestionInfo(const QJsonObject &reply)
{
    // A member missing on the way down yields an empty object instead of a failure, so the caller
    // has to check the fields it reads from the result.
    const QJsonArray items = reply.value(QLatin1String("items")).toArray();
    return items.isEmpty() ? QJsonObject()
                           : items.first()
                                 .toObject()
                                 .value(QLatin1String("cdn"))
                                 .toObject()
                                 .value(QLatin1String("ingestionInfo"))
                                 .toObject();
}

// A refused request's error code, for the log (Google puts a short code in "error").
std::string errorOf(const PlatformReply &reply, const std::optional<QJsonObject> &object)
{
    // The error comes as a plain string or as an object with a numeric code. Status 403 with
    // {"error": {"code": 403}} gives "HTTP 403, error 403"; a reply without the member, or without
    // JSON, gives "error none". A string is cut to 64 characters to keep the log line short.
    const QJsonValue error = object ? object->value(QLatin1String("error")) : QJsonValue();
    const QString code = error.isString() ? error.toString()
                         : error.isObject() ? QString::number(error.toObject().value(QLatin1String("code")).toInt())
                                            : QStringLiteral("none");
    return "HTTP " + std::to_string(reply.status) + ", error " + code.left(64).toStdString();
}

} // namespace

YouTubeRoad::YouTubeRoad(LivePlatformsManager &manager, OAuthSignIn *signIn, PlatformHttpClient &http, QObject *parent)
    : QObject(parent), manager_(manager), signIn_(signIn), http_(http)
{
}

void YouTubeRoad::install()
{
    // Both callbacks capture this object, so it must still exist whenever the manager runs one of
    // them.
    road::install(manager_, kYouTubeType, [this](std::function<void()> success) { youTubeLogin(std::move(success)); },
                  [this](const LivePlatformChoseInfoPtr &account, std::function<void(FetchOutcome)> completion) {
                      refreshYouTubeAccessToken(account, std::move(completion));
                  });
}

QString YouTubeRoad::host(const char *name) const
{
    // These origins end without a slash because the callers append paths that begin with one.
    return road::hostOrigin(manager_, kYouTubeType, name, {{"accounts", "https://accounts.google.com"},
                                                   {"oauth2", "https://oauth2.googleapis.com"},
                                                   {"userinfo", "https://www.googleapis.com"},
                                                   {"youtube", "https://www.googleapis.com"}});
}

QUrl YouTubeRoad::loginAddress(const QUrl &redirectUri, const QString &state, const QString &challenge) const
{
    // Encoding each value keeps a "&" or "=" inside it from starting another parameter; the ":"
    // and "/" of the redirect become %3A and %2F.
    const auto encoded = [](const QString &value) { return QString::fromLatin1(QUrl::toPercentEncoding(value)); };
    // The scopes keep their "+" separators (a space to the consent page).
    const QString query = QStringLiteral("response_type=code&client_id=") +
                          encoded(manager_.config().platform(kYouTubeType).clientId) + QStringLiteral("&scope=") +
                          QLatin1String(kScopes) + QStringLiteral("&redirect_uri=") +
                          encoded(redirectUri.toString(QUrl::FullyEncoded)) + QStringLiteral("&state=") +
                          encoded(state) + QStringLiteral("&code_challenge=") + encoded(challenge) +
                          QStringLiteral("&code_challenge_method=S256");
    QUrl url(host("accounts") + QStringLiteral("/o/oauth2/v2/auth"));
    // The query is already percent-encoded, so strict mode is used to take it as written, without
    // tolerant repairs.
    url.setQuery(query, QUrl::StrictMode);
    return url;
}

void YouTubeRoad::loginFailed(const char *why)
{
    road::loginFailed(manager_, kYouTubeType, QString::fromLatin1(why));
}

// Shared first check of the sign-in's replies. An empty result means loginFailed has already been
// called, so the caller just returns and must not report again. The HTTP status is not examined
// here: a refusal with a JSON body can pass, and the caller has to test for the members it needs.
std::optional<QJsonObject> YouTubeRoad::signInReply(const PlatformReply &reply, const char *operation)
{
    if (!reply.answered()) {
        PV_LOG_ERROR("{} error: {}", operation, reply.transferError.toStdString());
        loginFailed("a request of the sign-in failed");
        return std::nullopt;
    }
    const auto object = reply.object();
    if (!object) {
        PV_LOG_ERROR("{} Failed to extract id or access_token from JSON", operation);
        loginFailed("a reply of the sign-in is not JSON");
        return std::nullopt;
    }
    // Just the member names are logged, since the token reply's values are credentials.
    PV_LOG_INFO("{} Success with response JSON: {}", operation, road::memberNames(*object));
    return object;
}

void YouTubeRoad::youTubeLogin(std::function<void()> success)
{
    // The verifier stays in the program while the consent page receives the challenge derived from
    // it. The token request later presents the verifier, so both must come from the same attempt;
    // the lambdas below carry copies for that reason.
    const QString verifier = pkceVerifier();
    SignInRequest request;
    request.type = kYouTubeType;
    request.expectedState = randomOAuthState();
    request.expectedCallback = QUrl(QStringLiteral("http://127.0.0.1:0/")); // port 0: a free one, bound by the form
    // The consent address is built on demand because it must name the real callback, whose port is
    // unknown until the listener is bound.
    request.authorizeFor = [this, state = request.expectedState, verifier](const QUrl &callback) {
        return loginAddress(callback, state, pkceChallenge(verifier));
    };
    road::signIn(manager_, signIn_, request,
                 [this, verifier, success = std::move(success)](const RedirectMatch &match, const QUrl &redirect) {
                     const QUrl redirectUri = redirect.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment);
                     getYouTubeAccessToken(match.code, redirectUri.toString(QUrl::FullyEncoded), verifier, success);
                 });
}

void YouTubeRoad::getYouTubeAccessToken(const QString &code, const QString &redirectUri, const QString &verifier,
                                        std::function<void()> success)
{
    const PlatformSettings settings = manager_.config().platform(kYouTubeType);
    QVariantMap form{{QStringLiteral("client_id"), settings.clientId},
                     {QStringLiteral("code"), code},
                     {QStringLiteral("code_verifier"), verifier},
                     {QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
                     {QStringLiteral("redirect_uri"), redirectUri}};
    // A client without a configured secret leaves the field out instead of sending it empty; the
    // code verifier is sent either way.
    if (!settings.clientSecret.isEmpty())
        form.insert(QStringLiteral("client_secret"), settings.clientSecret);
    http_.request("POST", QUrl(host("oauth2") + QStringLiteral("/token")), form, {}, 0,
                  [this, success = std::move(success)](const PlatformReply &reply) {
                      const auto object = signInReply(reply, "getYouTubeAccessToken");
                      if (!object)
                          return;
                      const auto token = json::text(*object, "access_token");
                      const auto refresh = json::text(*object, "refresh_token");
                      // The refresh token is as necessary as the access token: each start begins
                      // by renewing with it, so an account stored without one could not go live.
                      if (!token || token->isEmpty() || !refresh || refresh->isEmpty()) {
                          PV_LOG_ERROR("getYouTubeAccessToken: refused ({})", errorOf(reply, object));
                          return loginFailed("the token reply holds no access_token or refresh_token");
                      }
                      // The tokens go into a new record that the manager does not see yet. If the
                      // profile request fails, the accounts it already holds have not been touched
                      // by this sign-in.
                      auto record = LivePlatformChoseInfo::make();
                      record->token = *token;
                      record->refreshToken = *refresh;
                      getYouTubeInfo(record, success);
                  });
}

void YouTubeRoad::getYouTubeInfo(const LivePlatformChoseInfoPtr &record, std::function<void()> success)
{
    const PlatformHttpClient::Headers headers{{"Authorization", "Bearer " + record->token.value_or(QString()).toUtf8()}};
    http_.request("GET", QUrl(host("userinfo") + QStringLiteral("/oauth2/v1/userinfo")), {}, headers, 0,
                  [this, record, success = std::move(success)](const PlatformReply &reply) {
                      const auto object = signInReply(reply, "getYouTubeInfo");
                      if (!object)
                          return;
                      const auto name = json::text(*object, "name");
                      const auto id = json::text(*object, "id");
                      // Both the id and the name must be present and non-empty before the record
                      // is offered to the manager.
                      if (!name || name->isEmpty() || !id || id->isEmpty())
                          return loginFailed("the profile has no id or name");
                      record->name = *name;
                      record->userId = *id;
                      // Success is reported only once the manager accepts the record; a false
                      // result ends the sign-in as a failure instead.
                      if (!manager_.updataAccounts(manager_.liveInfoYoutube, record))
                          return loginFailed("the account could not be stored");
                      if (success)
                          success();
                  });
}

// First half of a start's fetch. Each path ends in the completion, directly or through
// getYouTubeStreamURL, and it is called without a null check, so the caller must pass a callable
// one.
void YouTubeRoad::refreshYouTubeAccessToken(const LivePlatformChoseInfoPtr &account, std::function<void(FetchOutcome)> completion)
{
    // An unset and an empty refresh token count alike. No request is sent, and the cause tells the
    // caller that a new sign-in is needed.
    if (account->refreshToken.value_or(QString()).isEmpty()) {
        PV_LOG_ERROR("refreshYouTubeAccessToken: account {} has no refresh token; sign in again", accountNameOf(account).toStdString());
        return completion(FetchOutcome::Cause::SignInExpired);
    }
    const PlatformSettings settings = manager_.config().platform(kYouTubeType);
    // No redirect_uri: a refresh grant names none, and the sign-in's loopback port is long gone.
    QVariantMap form{{QStringLiteral("client_id"), settings.clientId},
                     {QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
                     {QStringLiteral("refresh_token"), *account->refreshToken}};
    if (!settings.clientSecret.isEmpty())
        form.insert(QStringLiteral("client_secret"), settings.clientSecret);
    http_.request("POST", QUrl(host("oauth2") + QStringLiteral("/token")), form, {}, 0,
                  [this, account, completion = std::move(completion)](const PlatformReply &reply) {
                      if (!reply.answered()) {
                          PV_LOG_ERROR("refreshYouTubeAccessToken error: {} (account {})",
                                       reply.transferError.toStdString(), accountNameOf(account).toStdString());
                          return completion(FetchOutcome::fromReply(reply));
                      }
                      const auto object = reply.object();
                      if (!object) {
                          PV_LOG_ERROR("refreshYouTubeAccessToken Failed to extract id or access_token from JSON "
                                       "(account {})", accountNameOf(account).toStdString());
                          return completion(FetchOutcome::fromReply(reply));
                      }
                      PV_LOG_INFO("refreshYouTubeAccessToken Success with response JSON: {}", road::memberNames(*object));
                      const auto token = json::text(*object, "access_token");
                      // A refusal can be valid JSON too: status 400 with {"error":
                      // "invalid_grant"} gets this far, has no access_token, and is logged as
                      // "HTTP 400, error invalid_grant".
                      if (!token || token->isEmpty()) {
                          PV_LOG_ERROR("refreshYouTubeAccessToken: account {} was refused ({}); sign in again",
                                       accountNameOf(account).toStdString(), errorOf(reply, object));
                          return completion(FetchOutcome::fromReply(reply));
                      }
                      // The shared record is updated before the next call because that call builds
                      // its Authorization header from it. The refresh token stays as it was; the
                      // reply is not searched for another.
                      account->token = *token;
                      getYouTubeStreamURL(account, completion);
                  });
}

// Second half of a start's fetch, which relies on the access token already in the record. It
// changes nothing in the account but the url, and that only on success.
void YouTubeRoad::getYouTubeStreamURL(const LivePlatformChoseInfoPtr &account, std::function<void(FetchOutcome)> completion)
{
    if (account->token.value_or(QString()).isEmpty()) {
        PV_LOG_ERROR("getYouTubeStreamURL: account {} has no token", accountNameOf(account).toStdString());
        return completion(false);
    }
    // "mine" limits the list to streams of the token's owner, and the "cdn" part is the one that
    // carries the ingestion address and stream name.
    QVariantMap query{{QStringLiteral("mine"), QStringLiteral("true")}, {QStringLiteral("part"), QStringLiteral("cdn")}};
    const QString apiKey = manager_.config().platform(kYouTubeType).apiKey;
    if (!apiKey.isEmpty())
        query.insert(QStringLiteral("key"), apiKey);
    const PlatformHttpClient::Headers headers{{"Authorization", "Bearer " + account->token->toUtf8()}};
    http_.request("GET", QUrl(host("youtube") + QStringLiteral("/youtube/v3/liveStreams")), query, headers, 0,
                  [account, completion = std::move(completion)](const PlatformReply &reply) {
                      if (!reply.answered()) {
                          PV_LOG_ERROR("getYouTubeStreamURL error: {} (account {})", reply.transferError.toStdString(),
                                       accountNameOf(account).toStdString());
                          return completion(FetchOutcome::fromReply(reply));
                      }
                      const auto object = reply.object();
                      // A reply without JSON or with an empty item list becomes an empty object
                      // here, so the single check below covers these cases as well as missing
                      // fields.
                      const QJsonObject info = object ? ingestionInfo(*object) : QJsonObject();
                      const auto address = json::text(info, "ingestionAddress");
                      const auto stream = json::text(info, "streamName");
                      const QString url = address.value_or(QString()) + QLatin1Char('/') + stream.value_or(QString());
                      // The stream name is tested separately because an empty one would still
                      // leave an address ending in "/", with no stream named in it.
                      if (!address || !stream || stream->isEmpty() || !isPushableAddress(url)) {
                          PV_LOG_ERROR("getYouTubeStreamURL: account {} has no usable live stream ({})",
                                       accountNameOf(account).toStdString(), errorOf(reply, object));
                          return completion(FetchOutcome::fromReply(reply));
                      }
                      // Stored before the completion runs, so the callback can read the new url
                      // from the account. On the failing paths above, the url from an earlier
                      // start stays in the record, and the outcome is what tells the two apart.
                      account->url = url;
                      completion(true);
                      PV_LOG_ERROR("getYouTubeStreamURL: {}", redactedAddress(url).toStdString());
                  });
}

} // namespace pravelo::live
