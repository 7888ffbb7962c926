#pragma once
// What the platform roads share: the sign-in through an OAuthSignIn form after the login prompt,
// the failure toast of a sign-in, the adapter of a road's address fetch to the manager, and what the
// log may show of a reply.
//
// Threads: GUI thread only.

#include "live/LivePlatformChoseInfo.h"
#include "live/LivePlatformsManager.h"
#include "live/OAuthSignIn.h"

#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <initializer_list>
#include <string>

namespace pravelo::live::road {

// "{a, b}": a reply's member names, never their values.
std::string memberNames(const QJsonObject &object);
// "https://host:port" of an address, without path, query or fragment.
QString originOf(const QUrl &url);
// A host name of a road and the platform's published origin for it.
struct PublishedHost {
    const char *name;
    const char *origin;
};
// The platform's configured origin for a host name, else the published one of `published`.
QString hostOrigin(const LivePlatformsManager &manager, const QString &type, const char *host,
                   std::initializer_list<PublishedHost> published);

// Logs why the sign-in of `type` ended and tells the user with the toast `messageKey`, or with an
// alert of it titled by the platform when `alert` is set.
void loginFailed(LivePlatformsManager &manager, const QString &type, const QString &why,
                 const char *messageKey = "liveLoginFailed", bool alert = false);

// The login prompt, then the form with `request` (its state filled in here when empty). `onMatch`
// gets the redirect, checked again against the attempt (the road takes nothing on trust); a
// cancelled form ends without a word, every other end with the failure toast.
void signIn(LivePlatformsManager &manager, OAuthSignIn *form, SignInRequest request,
            std::function<void(const RedirectMatch &match, const QUrl &redirect)> onMatch);

// The manager's fetch over a road's "fill account->url, then report" operation.
using UrlFetch = std::function<void(const LivePlatformChoseInfoPtr &account, std::function<void(FetchOutcome)> completion)>;
LivePlatformsManager::AccountFetch accountFetch(UrlFetch fetch);
// Plugs a road's sign-in and address fetch into the manager.
void install(LivePlatformsManager &manager, const QString &type, LivePlatformsManager::PlatformLogin login,
             UrlFetch fetch);

} // namespace pravelo::live::road
