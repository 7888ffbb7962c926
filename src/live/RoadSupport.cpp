/*
 * Carries out the steps that platform sign-ins have in common and adapts a road's address fetch to
 * the form the manager calls. A sign-in goes from the login prompt to the form, and its redirect
 * is matched against the request before the road's own continuation runs; a failure on the way
 * ends in loginFailed. Installing a road registers its login and its wrapped fetch under the same
 * type.
 */
#include "live/RoadSupport.h"

#include "platform/Log.h"
#include "uikit/L10n.h"

namespace pravelo::live::road {

std::string memberNames(const QJsonObject &object)
{
    return (QStringLiteral("{") + object.keys().join(QStringLiteral(", ")) + QStringLiteral("}")).toStdString();
}

QString originOf(const QUrl &url)
{
    return url.toString(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::StripTrailingSlash);
}

QString hostOrigin(const LivePlatformsManager &manager, const QString &type, const char *host,
                   std::initializer_list<PublishedHost> published)
{
    QUrl fallback;
    // The last entry with a matching name wins; with no match the fallback handed to the
    // configuration is an empty QUrl.
    for (const PublishedHost &entry : published)
        if (qstrcmp(entry.name, host) == 0)
            fallback = QUrl(QString::fromLatin1(entry.origin));
    return originOf(manager.config().host(type, QString::fromLatin1(host), fallback));
}

void loginFailed(LivePlatformsManager &manager, const QString &type, const QString &why, const char *messageKey,
                 bool alert)
{
    PV_LOG_ERROR("login of {} ends: {}", type.toStdString(), why.toStdString());
    if (!manager.dialogs())
        return;
    if (!alert)
        return manager.dialogs()->showToastFail(uikit::localized(messageKey));
    AlertRequest request;
    request.title = type;
    request.message = uikit::localized(messageKey);
    request.buttonType = AlertRequest::ButtonType::NoCancleButton;
    manager.dialogs()->showAlert(request);
}

void signIn(LivePlatformsManager &manager, OAuthSignIn *form, SignInRequest request,
            std::function<void(const RedirectMatch &match, const QUrl &redirect)> onMatch)
{
    const QString type = request.type;
    manager.showLoginPrompt(type, [&manager, form, request = std::move(request), onMatch = std::move(onMatch), type]() mutable {
        if (!form) {
            loginFailed(manager, type, QStringLiteral("no sign-in form is installed"));
            return;
        }
        // This runs after the caller has built its request. A road that writes the state into
        // authorizeUrl must therefore set expectedState itself, or the address and the check below
        // would disagree.
        if (request.expectedState.isEmpty())
            request.expectedState = randomOAuthState();
        form->start(request, [&manager, request, onMatch, type](const SignInResult &result) {
            if (result.cancelled())
                return;
            if (!result.redirect) {
                loginFailed(manager, type, result.reason, result.messageKey, result.alert);
                return;
            }
            // Port 0 asks the form for a free port: the redirect names the one it bound.
            QUrl expected = request.expectedCallback;
            if (expected.port() == 0)
                expected.setPort(result.redirect->port());
            const RedirectMatch match = matchRedirect(*result.redirect, expected, request.expectedState, request.grant);
            if (match.kind != RedirectMatch::Kind::Code) {
                loginFailed(manager, type, QStringLiteral("the redirect is not this attempt's callback"));
                return;
            }
            onMatch(match, *result.redirect);
        });
    });
}

LivePlatformsManager::AccountFetch accountFetch(UrlFetch fetch)
{
    return [fetch = std::move(fetch)](const LivePlatformChoseInfoPtr &account, LivePlatformsManager::FetchDone done) {
        fetch(account, [account, done = std::move(done)](const FetchOutcome &outcome) {
            LivePlatformsManager::FetchResult result;
            result.ok = outcome.ok();
            result.outcome = outcome;
            // The fetch writes account->url before it reports, so the address is read here and
            // only on success; a failed fetch passes on no address left from an earlier one.
            if (result.ok)
                result.url = account->url;
            done(result);
        });
    };
}

void install(LivePlatformsManager &manager, const QString &type, LivePlatformsManager::PlatformLogin login,
             UrlFetch fetch)
{
    manager.setPlatformLogin(type, std::move(login));
    manager.setAccountFetch(type, accountFetch(std::move(fetch)));
}

} // namespace pravelo::live::road
