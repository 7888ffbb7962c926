#pragma once
// The embedded browser in which the user signs in to a live platform. It opens the platform's
// authorisation page in an off-the-record profile (nothing of the session stays on disk) in a
// browser made by the sign-in module's factory (live/SignInBrowser.h), and
// judges every navigation with matchRedirect: the callback of this attempt is cancelled before
// anything contacts it and ends the sign-in with its address, a forged or failed callback ends it
// with a reason, everything else loads. A page that fails to load, or does not finish loading
// within the time-out, is replaced in the window by what went wrong (a certificate the system does
// not trust, no network answer, or no answer in time) and what to do, so the user never faces a
// blank or stuck window; closing the window then ends the attempt.
//
// Threads: GUI thread only.

#include "live/OAuthSignIn.h"
#include "live/SignInBrowser.h"
#include "uikit/BaseView.h"

#include <chrono>
#include <functional>

class QLabel;
class QTimer;

namespace pravelo::live {

class LiveAccountLoginView : public uikit::BaseView {
    Q_OBJECT
public:
    static constexpr int kWidth = 442;
    static constexpr int kHeight = 572;
    static constexpr std::chrono::milliseconds kLoadTimeout{60000};

    explicit LiveAccountLoginView(SignInBrowserFactory browserFactory, QWidget *parent = nullptr);
    ~LiveAccountLoginView() override;

    // Opens the request's authorisation page.
    void load(const SignInRequest &request);
    // Called once, from the event loop (never inside a navigation decision), when the sign-in ends.
    std::function<void(const SignInResult &)> completionHandler;

    void setLoadTimeout(std::chrono::milliseconds timeout) { loadTimeout_ = timeout; }
    // The browser's widget (the engine's view is inside it).
    QWidget *browserWidget() const { return browser_->widget(); }
    // The load error shown in place of the page; hidden while there is none.
    QLabel *errorLabel() const { return errorLabel_; }

    // The decision for one navigation: false cancels it.
    bool acceptNavigation(const QUrl &url);

private:
    void finish(SignInResult result);
    // Replaces the page by the text of `causeKey` and stops judging navigations.
    void showLoadError(const char *causeKey);

    SignInBrowser *browser_; // a child widget of this view
    QTimer *loadTimer_;
    QLabel *errorLabel_;
    bool certificateRefused_ = false; // the last load met a certificate the system does not trust
    SignInRequest request_;
    std::chrono::milliseconds loadTimeout_ = kLoadTimeout;
    bool ended_ = false;
};

} // namespace pravelo::live
