/*
 * Runs one sign-in attempt at a time through the desktop's browser and a local listener. Starting
 * an attempt binds the listener first, because the authorisation address may depend on the bound
 * callback, then arms the timer, shows the window and opens the browser. Requests from the browser
 * reach answer(), which either keeps waiting or ends the attempt. Every ending goes through
 * finish(), and a set done_ is what marks an attempt as under way.
 */
#include "live/SystemBrowserSignIn.h"

#include "live/SystemBrowserWaitingPanel.h"
#include "live/WidgetLiveDialogs.h"
#include "platform/Log.h"
#include "uikit/AlertView.h"

namespace pravelo::live {

namespace {

// The message is inserted as HTML without escaping, which lets it hold an entity such as
// "&hellip;". Pass fixed text only, never anything taken from a request.
QByteArray page(const char *message, const QByteArray &script = {})
{
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Pravelo</title>" + script +
           "</head><body style=\"font-family:sans-serif;text-align:center;margin-top:15%\"><p>" + message +
           "</p></body></html>";
}

// Browsers keep the fragment to themselves; the page sends it back as a query, without adding it
// to the history.
const QByteArray kRelayScript =
    "<script>var f=location.hash.substring(1);"
    "if(f)location.replace('token?'+f);else document.title='Pravelo';</script>";

QString pathOf(const QUrl &url)
{
    const QString path = url.path(QUrl::FullyDecoded);
    return path.isEmpty() ? QStringLiteral("/") : path;
}

} // namespace

SystemBrowserSignIn::SystemBrowserSignIn(Launcher launcher, QObject *parent)
    : QObject(parent), launcher_(std::move(launcher))
{
    giveUpTimer_.setSingleShot(true);
    connect(&giveUpTimer_, &QTimer::timeout, this, [this] {
        finish({std::nullopt, QStringLiteral("no answer came from the browser in time")});
    });
    listener_.setHandler([this](const QUrl &requested) { return answer(requested); });
}

SystemBrowserSignIn::~SystemBrowserSignIn()
{
    // A form destroyed during an attempt drops the callback without calling it.
    done_ = nullptr;
    if (window_)
        window_->deleteLater();
}

void SystemBrowserSignIn::start(const SignInRequest &request, Done done)
{
    // The replaced attempt still gets its callback, with an empty result, once control is back in
    // the event loop.
    if (done_)
        cancel(); // one attempt at a time: a new one replaces the one still waiting
    request_ = request;
    done_ = std::move(done);
    if (!listener_.listen(request.expectedCallback)) {
        PV_LOG_ERROR("sign-in of {}: cannot listen on {} port {}", request.type.toStdString(),
                     request.expectedCallback.host().toStdString(), request.expectedCallback.port(0));
        SignInResult result{std::nullopt, QStringLiteral("the loopback port is busy")};
        result.messageKey = "liveLoginPortBusy";
        finish(result);
        return;
    }
    // From here on request_ holds the address really bound, so the authorisation address and the
    // checks in answer() use the same callback.
    request_.expectedCallback = listener_.callback();
    authorizeUrl_ = request.authorizeFor ? request.authorizeFor(request_.expectedCallback) : request.authorizeUrl;
    giveUpTimer_.start(giveUp_);
    if (showsWindow_) {
        window_ = WidgetLiveDialogs::showLoginWindow(request.type, new SystemBrowserWaitingPanel([this] { openBrowser(); }));
        if (window_)
            connect(window_, &QObject::destroyed, this, [this] {
                window_.clear(); // half destroyed already: never looked at again
                cancel();
            });
    }
    openBrowser();
}

void SystemBrowserSignIn::openBrowser()
{
    // The panel's button can call this too, so a click without an attempt does nothing. A failed
    // launch is only logged: the attempt goes on waiting and the button can try again.
    if (!done_)
        return;
    if (!launcher_ || !launcher_(authorizeUrl_))
        PV_LOG_ERROR("sign-in of {}: the browser could not be opened", request_.type.toStdString());
}

void SystemBrowserSignIn::cancel()
{
    // An empty result has no redirect and no reason, so finish() logs nothing.
    finish({});
}

ListenerAnswer SystemBrowserSignIn::answer(const QUrl &requested)
{
    if (!done_)
        return {404, page("This sign-in has ended.")};
    const bool token = request_.grant == OAuthGrant::Token;
    const QString callbackPath = pathOf(request_.expectedCallback);
    QUrl redirect = requested;
    // First step of the token flow: the browser asks for "/" and keeps the fragment, so the relay
    // page is served and the attempt stays open. A request with a query skips this and is matched
    // below.
    if (token && pathOf(requested) == callbackPath && !requested.hasQuery())
        return {200, page("Signing in&hellip;", kRelayScript)};
    const QString relayPath = callbackPath + (callbackPath.endsWith(QLatin1Char('/')) ? "" : "/") + "token";
    // Second step: "/token?access_token=abc&state=s1" is turned back into the callback with
    // "#access_token=abc&state=s1". Keeping the text fully encoded leaves its percent escapes as
    // they arrived.
    if (token && pathOf(requested) == relayPath) {
        // The callback as the platform sent it: its fragment is what the page relayed.
        redirect = request_.expectedCallback;
        redirect.setPath(callbackPath);
        redirect.setFragment(requested.query(QUrl::FullyEncoded), QUrl::StrictMode);
    }
    const RedirectMatch match = matchRedirect(redirect, request_.expectedCallback, request_.expectedState, request_.grant);
    switch (match.kind) {
    case RedirectMatch::Kind::Other:
        // Unrelated requests, such as one for a page icon, do not end the attempt.
        return {404, page("Not found.")};
    case RedirectMatch::Kind::Refused:
        if (!match.stateMatched) {
            // Not this attempt's answer (another program on this computer): keep waiting.
            PV_LOG_ERROR("sign-in of {}: a request without this attempt's state was ignored", request_.type.toStdString());
            return {400, page("This is not the sign-in under way.")};
        }
        finish({std::nullopt, match.reason});
        return {200, page("The sign-in did not complete. You can close this tab and return to Pravelo.")};
    case RedirectMatch::Kind::Code:
        break;
    }
    finish({redirect, QString()});
    return {200, page("You are signed in. You can close this tab and return to Pravelo.")};
}

void SystemBrowserSignIn::finish(SignInResult result)
{
    giveUpTimer_.stop();
    listener_.close();
    // Taking the callback out of done_ first means that it runs at most once, however many endings
    // arrive.
    Done done = std::exchange(done_, nullptr);
    if (window_) {
        // Disconnecting comes before dismissing; otherwise the window's destruction would call
        // cancel() as if the user had closed it.
        window_->disconnect(this);
        window_->dismiss();
        window_ = nullptr;
    }
    if (!done)
        return;
    if (!result.reason.isEmpty())
        PV_LOG_ERROR("sign-in of {} ends: {}", request_.type.toStdString(), result.reason.toStdString());
    // Never inside the listener's answer: the road may start the next request at once.
    QTimer::singleShot(0, this, [done = std::move(done), result = std::move(result)] { done(result); });
}

} // namespace pravelo::live
