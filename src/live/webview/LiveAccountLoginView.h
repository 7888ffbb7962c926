#pragma once
// The embedded browser in which the user signs in to a live platform. It opens the platform's
// authorisation page in an off-the-record profile (nothing of the session stays on disk) and
// judges every navigation with matchRedirect: the callback of this attempt is cancelled before
// anything contacts it and ends the sign-in with its address, a forged or failed callback ends it
// with a reason, everything else loads. A page that fails to load, or does not finish loading
// within the time-out, ends the sign-in with a reason too, so the user never faces a stuck window.
//
// Threads: GUI thread only.

#include "live/OAuthSignIn.h"
#include "uikit/BaseView.h"

#include <chrono>
#include <functional>

class QTimer;
class QWebEngineProfile;
class QWebEngineView;

namespace pravelo::live {

class LiveAccountLoginView : public uikit::BaseView {
    Q_OBJECT
public:
    static constexpr int kWidth = 442;
    static constexpr int kHeight = 572;
    static constexpr std::chrono::milliseconds kLoadTimeout{60000};

    explicit LiveAccountLoginView(QWidget *parent = nullptr);
    ~LiveAccountLoginView() override;

    // Opens the request's authorisation page.
    void load(const SignInRequest &request);
    // Called once, from the event loop (never inside a navigation decision), when the sign-in ends.
    std::function<void(const SignInResult &)> completionHandler;

    void setLoadTimeout(std::chrono::milliseconds timeout) { loadTimeout_ = timeout; }
    QWebEngineView *webView() const { return webView_; }

    // The decision for one navigation: false cancels it.
    bool acceptNavigation(const QUrl &url);

private:
    void finish(SignInResult result);

    QWebEngineProfile *profile_;
    QWebEngineView *webView_;
    QTimer *loadTimer_;
    SignInRequest request_;
    std::chrono::milliseconds loadTimeout_ = kLoadTimeout;
    bool ended_ = false;
};

} // namespace pravelo::live
