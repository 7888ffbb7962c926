/*
 * Signs a Twitch account in and later finds the address to stream to, as a chain of HTTP requests
 * in which each reply starts the next. With a client secret the sign-in yields a code that is
 * exchanged for tokens; without one the redirect carries the token itself. Both ways meet at the
 * user request, which stores the account. A fetch renews the token if it can, then asks for the
 * stream key and the ingest server, and reports through its completion. The account record is
 * filled in along the way and carries the results from step to step.
 */
#include "live/TwitchRoad.h"

#include "live/JsonFields.h"
#include "live/LivePlatformsManager.h"
#include "live/PlatformHttpClient.h"
#include "live/PushAddress.h"
#include "live/RoadSupport.h"
#include "platform/Log.h"
#include "uikit/L10n.h"

#include <QJsonArray>
#include <QJsonObject>

namespace pravelo::live {

namespace {

const QString kType = QString::fromLatin1(LivePlatformChoseInfo::kTwitch);

// The first element of the reply's array member, or an empty object.
QJsonObject firstOf(const std::optional<QJsonObject> &reply, const char *member)
{
    // A missing reply, a member that is not an array or an element that is not an object all end
    // as an empty object. Callers then fail on the field they look for and need no separate check
    // of the shape.
    const QJsonArray items = reply ? reply->value(QLatin1String(member)).toArray() : QJsonArray();
    return items.isEmpty() ? QJsonObject() : items.first().toObject();
}

std::string nameOf(const LivePlatformChoseInfoPtr &account)
{
    return account->displayName().toStdString();
}

} // namespace

TwitchRoad::TwitchRoad(LivePlatformsManager &manager, OAuthSignIn *signIn, PlatformHttpClient &http, QObject *parent)
    : QObject(parent), manager_(manager), signIn_(signIn), http_(http)
{
}

// Both callbacks capture this, so the road must live as long as the manager may call them.
void TwitchRoad::install()
{
    road::install(manager_, kType, [this](std::function<void()> success) { twitchLogin(std::move(success)); },
                  [this](const LivePlatformChoseInfoPtr &account, std::function<void(FetchOutcome)> completion) {
                      // The stored refresh token picks the path. An account that has one renews
                      // its access token on each fetch before asking for the key; one without goes
                      // straight to the key with the token it has.
                      if (account->refreshToken.value_or(QString()).isEmpty())
                          getTwitchStreamKey(account, std::move(completion)); // an implicit sign-in's
                      else
                          refreshTwitchAccessToken(account, std::move(completion));
                  });
}

QString TwitchRoad::host(const char *name) const
{
    // The names listed here are the ones the requests below pass in. A name outside the list would
    // reach the configuration with no published origin behind it.
    return road::hostOrigin(manager_, kType, name, {{"id", "https://id.twitch.tv"},
                                                   {"api", "https://api.twitch.tv"},
                                                   {"ingest", "https://ingest.twitch.tv"}});
}

QUrl TwitchRoad::redirectAddress() const
{
    const int port = manager_.config().platform(kType).redirectPort;
    return port > 0 && port < 65536 ? QUrl(QStringLiteral("http://localhost:%1").arg(port)) : QUrl();
}

// The presence of a client secret decides the flow. It is read from the configuration on each call
// and asked again when the redirect arrives, so the setting has to stay the same during a sign-in.
bool TwitchRoad::codeFlow() const
{
    return !manager_.config().platform(kType).clientSecret.isEmpty();
}

// The fields come in by value, so the caller's map is untouched. An entry already named client_id
// or client_secret would be replaced.
QVariantMap TwitchRoad::tokenForm(QVariantMap fields) const
{
    const PlatformSettings settings = manager_.config().platform(kType);
    fields.insert(QStringLiteral("client_id"), settings.clientId);
    fields.insert(QStringLiteral("client_secret"), settings.clientSecret);
    return fields;
}

QUrl TwitchRoad::loginAddress(const QString &state) const
{
    // The query is assembled in encoded form and then set in strict mode, which does no repair.
    // The client id and the state are escaped because a character such as "&" would start a new
    // parameter: "a&b" has to go out as "a%26b". kScope is inserted as it is and must already be
    // encoded.
    const QString query = QStringLiteral("response_type=") + (codeFlow() ? QStringLiteral("code") : QStringLiteral("token")) +
                          QStringLiteral("&client_id=") +
                          QString::fromLatin1(QUrl::toPercentEncoding(manager_.config().platform(kType).clientId)) +
                          QStringLiteral("&redirect_uri=") + redirectAddress().toString(QUrl::FullyEncoded) +
                          QStringLiteral("&scope=") + QLatin1String(kScope) + QStringLiteral("&state=") +
                          QString::fromLatin1(QUrl::toPercentEncoding(state));
    QUrl url(host("id") + QStringLiteral("/oauth2/authorize"));
    url.setQuery(query, QUrl::StrictMode);
    return url;
}

QString TwitchRoad::pushAddress(const QString &urlTemplate, const QString &streamKey)
{
    // No "?bandwidth_test=true": it keeps the stream from viewers.
    return QString(urlTemplate).replace(QStringLiteral("{stream_key}"), streamKey);
}

QHash<QByteArray, QByteArray> TwitchRoad::helixHeaders(const LivePlatformChoseInfo &account) const
{
    // The stored token already begins with "Bearer ", so no prefix is added here. Twitch accepts a
    // token only together with the client id it was issued to.
    return {{"Authorization", account.token.value_or(QString()).toUtf8()},
            {"Client-Id", manager_.config().platform(kType).clientId.toUtf8()}};
}

void TwitchRoad::twitchLogin(std::function<void()> success)
{
    // Checked before the prompt, so that the user is not led into a sign-in that has no address to
    // come back to.
    if (manager_.config().platform(kType).canSignIn() && redirectAddress().isEmpty()) {
        PV_LOG_ERROR("login of Twitch: the redirect port is not configured");
        if (manager_.dialogs())
            manager_.dialogs()->showToastFail(uikit::localized("liveLoginNotConfigured"));
        return;
    }
    SignInRequest request;
    request.type = kType;
    // The state is made here rather than left to road::signIn, because loginAddress writes it into
    // the authorisation address a few lines below.
    request.expectedState = randomOAuthState();
    request.expectedCallback = QUrl(redirectAddress().toString() + QLatin1Char('/'));
    request.grant = codeFlow() ? OAuthGrant::Code : OAuthGrant::Token;
    request.authorizeUrl = loginAddress(request.expectedState);
    road::signIn(manager_, signIn_, request, [this, success = std::move(success)](const RedirectMatch &match, const QUrl &) {
        // In the code flow match.code is a one-time code that still has to be exchanged. In the
        // token flow the same field holds the access token.
        if (codeFlow())
            return getTwitchAccessToken(match.code, success);
        auto record = LivePlatformChoseInfo::make();
        // The prefix is stored with the token, as helixHeaders expects. The record has no refresh
        // token, which later sends its fetches past the renewal.
        record->token = QStringLiteral("Bearer ") + match.code.trimmed();
        getTwitchUserInfo(record, success);
    });
}

void TwitchRoad::getTwitchAccessToken(const QString &code, std::function<void()> success)
{
    // The redirect_uri takes no part in routing this request; Twitch compares it with the one from
    // the authorisation step and refuses the code if they differ.
    const QVariantMap form = tokenForm({{QStringLiteral("code"), code},
                                        {QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
                                        {QStringLiteral("redirect_uri"), redirectAddress().toString(QUrl::FullyEncoded)}});
    http_.request("POST", QUrl(host("id") + QStringLiteral("/oauth2/token")), form, {}, 0,
                  [this, success = std::move(success)](const PlatformReply &reply) {
                      const auto object = reply.object();
                      const auto token = object ? json::text(*object, "access_token") : std::nullopt;
                      const auto refresh = object ? json::text(*object, "refresh_token") : std::nullopt;
                      // The status needs no test of its own, since an error body has no tokens and
                      // fails here. An access token without a refresh token is refused too: the
                      // account would otherwise be stored like one from the token flow and never
                      // be renewed.
                      if (!reply.answered() || !token || token->isEmpty() || !refresh || refresh->isEmpty()) {
                          PV_LOG_ERROR("getTwitchAccessToken: no tokens (HTTP {}, {}, members {})", reply.status,
                                       reply.transferError.toStdString(),
                                       object ? road::memberNames(*object) : std::string("none"));
                          return road::loginFailed(manager_, kType, QStringLiteral("the code was not exchanged"));
                      }
                      PV_LOG_INFO("getTwitchAccessToken Success with response JSON: {}", road::memberNames(*object));
                      // The record stays outside the manager until the user request has given it
                      // an id, so a sign-in that fails before then leaves the stored accounts
                      // alone.
                      auto record = LivePlatformChoseInfo::make();
                      record->token = QStringLiteral("Bearer ") + *token;
                      record->refreshToken = *refresh;
                      getTwitchUserInfo(record, success);
                  });
}

void TwitchRoad::refreshTwitchAccessToken(const LivePlatformChoseInfoPtr &account,
                                          std::function<void(FetchOutcome)> completion)
{
    // This happens when an account was signed in with a secret that has since gone from the
    // configuration: it has a refresh token, but the request could not be authenticated.
    if (!codeFlow()) {
        // Without the secret nothing can be renewed: the stored token serves while it lasts.
        PV_LOG_ERROR("refreshTwitchAccessToken: no client secret is configured; account {} uses its token",
                     nameOf(account));
        return getTwitchStreamKey(account, std::move(completion));
    }
    // The refresh token is dereferenced without a test. The fetch set up in install() comes here
    // only when it is present and not empty; a new caller must check the same.
    const QVariantMap form = tokenForm({{QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
                                        {QStringLiteral("refresh_token"), *account->refreshToken}});
    http_.request("POST", QUrl(host("id") + QStringLiteral("/oauth2/token")), form, {}, 0,
                  [this, account, completion = std::move(completion)](const PlatformReply &reply) {
                      if (!reply.answered()) {
                          PV_LOG_ERROR("refreshTwitchAccessToken error: {} (account {})",
                                       reply.transferError.toStdString(), nameOf(account));
                          return completion(FetchOutcome::fromReply(reply));
                      }
                      const auto object = reply.object();
                      const auto token = object ? json::text(*object, "access_token") : std::nullopt;
                      // This has to come before the token test. A 503 carries no token either, and
                      // would otherwise be reported as an expired sign-in and send the user to log
                      // in again for nothing.
                      if (reply.status >= 500)
                          return completion(FetchOutcome::fromReply(reply)); // the platform's trouble, not the sign-in's
                      if (!token || token->isEmpty()) {
                          // Twitch answers a refresh token it no longer honours with 400 "Invalid refresh token".
                          PV_LOG_ERROR("refreshTwitchAccessToken: account {} was refused (HTTP {}); sign in again",
                                       nameOf(account), reply.status);
                          return completion(FetchOutcome::Cause::SignInExpired);
                      }
                      PV_LOG_INFO("refreshTwitchAccessToken Success with response JSON: {}", road::memberNames(*object));
                      account->token = QStringLiteral("Bearer ") + *token;
                      // A reply without a new refresh token keeps the old one, which is still
                      // needed for the next renewal.
                      if (const auto refresh = json::text(*object, "refresh_token"); refresh && !refresh->isEmpty())
                          account->refreshToken = *refresh; // it may change with every renewal
                      // The tokens are saved before the key is requested, because the previous
                      // refresh token may no longer work and a later failure must not lose the new
                      // one. What is written is the manager's Twitch record, so the account has to
                      // belong to it. A failed save is logged and the fetch goes on with the
                      // tokens in memory.
                      if (!manager_.saveJsonToLocal(*manager_.liveInfoTwitch))
                          PV_LOG_ERROR("refreshTwitchAccessToken: the renewed tokens of account {} were not stored",
                                       nameOf(account));
                      getTwitchStreamKey(account, completion);
                  });
}

void TwitchRoad::getTwitchUserInfo(const LivePlatformChoseInfoPtr &record, std::function<void()> success)
{
    http_.request("GET", QUrl(host("api") + QStringLiteral("/helix/users")), {}, helixHeaders(*record), 0,
                  [this, record, success = std::move(success)](const PlatformReply &reply) {
                      if (!reply.answered()) {
                          PV_LOG_ERROR("getTwitchUserInfo error: {}", reply.transferError.toStdString());
                          return road::loginFailed(manager_, kType, QStringLiteral("the user could not be read"));
                      }
                      const auto object = reply.object();
                      const QJsonObject user = firstOf(object, "data");
                      const auto id = json::text(user, "id");
                      const auto name = json::text(user, "display_name");
                      // The id must have content because the stream key request is made with it.
                      // The display name only has to be present and may be empty.
                      if (!id || id->isEmpty() || !name) {
                          PV_LOG_ERROR("getTwitchUserInfo Failed to extract id or display_name from JSON");
                          return road::loginFailed(manager_, kType, QStringLiteral("the user reply has no id"));
                      }
                      record->userId = *id;
                      record->name = *name;
                      // The caller hears of success only after the account has been stored; a
                      // failed store ends the sign-in like any other failure.
                      if (!manager_.updataAccounts(manager_.liveInfoTwitch, record))
                          return road::loginFailed(manager_, kType, QStringLiteral("the account could not be stored"));
                      if (success)
                          success();
                      PV_LOG_INFO("getTwitchUserInfo Success with response JSON: {}", road::memberNames(user));
                  });
}

void TwitchRoad::getTwitchStreamKey(const LivePlatformChoseInfoPtr &account, std::function<void(FetchOutcome)> completion)
{
    // Both values are dereferenced or sent below, so an incomplete account ends here without a
    // request. In this case the completion runs before the function returns.
    if (account->token.value_or(QString()).isEmpty() || account->userId.value_or(QString()).isEmpty()) {
        PV_LOG_ERROR("getTwitchStreamKey: account {} has no token or user id; sign in again", nameOf(account));
        return completion(FetchOutcome::Cause::SignInExpired);
    }
    http_.request("GET", QUrl(host("api") + QStringLiteral("/helix/streams/key")),
                  {{QStringLiteral("broadcaster_id"), *account->userId}}, helixHeaders(*account), 0,
                  [this, account, completion = std::move(completion)](const PlatformReply &reply) {
                      if (!reply.answered()) {
                          PV_LOG_ERROR("getTwitchStreamKey error: {} (account {})", reply.transferError.toStdString(),
                                       nameOf(account));
                          return completion(FetchOutcome::fromReply(reply));
                      }
                      const auto key = json::text(firstOf(reply.object(), "data"), "stream_key");
                      // An answered request can still carry an error body, for example when the
                      // token is refused, so the key itself is what decides.
                      if (!key || key->isEmpty()) {
                          PV_LOG_ERROR("getTwitchStreamKey: no stream key for account {} (HTTP {})", nameOf(account),
                                       reply.status);
                          return completion(FetchOutcome::fromReply(reply));
                      }
                      // The key is kept in the account even if the next step fails, while the url
                      // changes only at the very end.
                      account->streamKey = *key;
                      getTwitchStreamURL(account, completion);
                  });
}

void TwitchRoad::getTwitchStreamURL(const LivePlatformChoseInfoPtr &account, std::function<void(FetchOutcome)> completion)
{
    // The reply handler dereferences the key, so this test has to stand before the request.
    if (account->streamKey.value_or(QString()).isEmpty()) {
        PV_LOG_ERROR("getTwitchStreamURL: account {} has no stream key", nameOf(account));
        return completion(false);
    }
    // The ingest list is requested without the account's headers. The handler does not capture
    // this, as pushAddress is static and the rest it needs is in the account.
    http_.request("GET", QUrl(host("ingest") + QStringLiteral("/ingests")), {}, {}, 0,
                  [account, completion = std::move(completion)](const PlatformReply &reply) {
                      if (!reply.answered()) {
                          PV_LOG_ERROR("getTwitchStreamURL error: {} (account {})", reply.transferError.toStdString(),
                                       nameOf(account));
                          return completion(FetchOutcome::fromReply(reply));
                      }
                      // The first server in the list is used and the others are not tried.
                      const auto urlTemplate = json::text(firstOf(reply.object(), "ingests"), "url_template");
                      const QString url = pushAddress(urlTemplate.value_or(QString()), *account->streamKey);
                      if (!urlTemplate || !urlTemplate->contains(QLatin1String("{stream_key}")) || !isPushableAddress(url)) {
                          PV_LOG_ERROR("getTwitchStreamURL: no usable ingest server for account {} (HTTP {})",
                                       nameOf(account), reply.status);
                          return completion(FetchOutcome::fromReply(reply));
                      }
                      // The url must be set before the completion runs, since road::accountFetch
                      // reads it from the account as soon as success is reported. A failed fetch
                      // leaves the earlier value in place.
                      account->url = url;
                      PV_LOG_ERROR("getTwitchStreamURL urlString: {}", redactedAddress(url).toStdString());
                      completion(true);
                  });
}

} // namespace pravelo::live
