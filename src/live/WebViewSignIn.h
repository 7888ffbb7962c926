#pragma once
// The embedded sign-in form: a LiveAccountLoginView in the shared sign-in window (close bar titled
// "baseLogin" and the platform). The window closes when the sign-in ends; closing it by hand ends
// the attempt without a word. The page's browser engine comes from the sign-in module, loaded on
// the first attempt; when it cannot be loaded the attempt ends at once with an alert that says
// the sign-in page is missing.
//
// Threads: GUI thread only.

#include "live/LiveAccountLoginView.h"
#include "live/OAuthSignIn.h"
#include "live/SignInBrowserModule.h"
#include "uikit/AlertView.h"

#include <QPointer>

#include <chrono>

namespace pravelo::live {

class WebViewSignIn : public OAuthSignIn {
public:
    // The module outlives the form.
    explicit WebViewSignIn(SignInBrowserModule &module) : module_(module) {}

    void start(const SignInRequest &request, Done done) override;

    // The window of the attempt under way, if any (for tests and screenshots).
    uikit::AlertView *window() const { return window_; }
    LiveAccountLoginView *view() const { return view_; }
    void setLoadTimeout(std::chrono::milliseconds timeout) { loadTimeout_ = timeout; }

private:
    SignInBrowserModule &module_;
    QPointer<uikit::AlertView> window_;
    QPointer<LiveAccountLoginView> view_;
    std::chrono::milliseconds loadTimeout_{60000};
};

} // namespace pravelo::live
