/*
 * Runs one sign-in attempt in a window: the module's factory supplies the browser for a login
 * view, and the view's completion handler closes the window before the caller gets the result.
 */
#include "live/WebViewSignIn.h"

#include "live/WidgetLiveDialogs.h"
#include "uikit/AlertView.h"

namespace pravelo::live {

void WebViewSignIn::start(const SignInRequest &request, Done done)
{
    // One sign-in window at a time: a new attempt replaces one still open.
    if (window_)
        window_->dismiss();
    if (!module_.load()) {
        SignInResult missing{std::nullopt, QStringLiteral("the sign-in page cannot open: ") + module_.error(),
                             "liveFailSignInPageMissing"};
        missing.alert = true;
        if (done)
            done(missing);
        return;
    }
    auto *view = new LiveAccountLoginView(module_.factory());
    view->setLoadTimeout(loadTimeout_);
    uikit::AlertView *window = WidgetLiveDialogs::showLoginWindow(request.type, view);
    window_ = window;
    view_ = view;
    // The handler may run after the window is gone, so it holds a pointer that turns null then.
    QPointer<uikit::AlertView> guarded(window);
    view->completionHandler = [guarded, done = std::move(done)](const SignInResult &result) {
        if (guarded)
            guarded->dismiss();
        if (done)
            done(result);
    };
    // Loading comes last, so the handler is in place for an early result.
    view->load(request);
}

} // namespace pravelo::live
