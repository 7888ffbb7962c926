#pragma once
// The sign-in form of the platforms that want the desktop's own browser: the authorisation page is
// opened through a launcher (QDesktopServices in the studio; the tests play the browser), and the
// redirect comes back to a LoopbackListener bound for this attempt. Meanwhile the sign-in window
// ("baseLogin" and the platform, 442 x 572) shows a waiting panel that can open the browser again.
//
// The listener answers its callback path only. A request there with this attempt's state ends the
// sign-in (a code or token, or the platform's error); one without it is another local program's
// and is ignored. For the implicit flow the token arrives in the fragment, which browsers never
// send: the callback page relays it to "<path>token?<fragment>". Closing the window, or five
// minutes without an answer, ends the attempt; the listener closes whenever the attempt ends.
//
// Threads: GUI thread only.

#include "live/LoopbackListener.h"
#include "live/OAuthSignIn.h"
#include "uikit/AlertView.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>

namespace pravelo::live {

class SystemBrowserSignIn : public QObject, public OAuthSignIn {
    Q_OBJECT
public:
    static constexpr std::chrono::minutes kGiveUp{5};
    // Opens the address in the user's browser; false when none could be started.
    using Launcher = std::function<bool(const QUrl &)>;

    explicit SystemBrowserSignIn(Launcher launcher, QObject *parent = nullptr);
    ~SystemBrowserSignIn() override;

    void start(const SignInRequest &request, Done done) override;

    // Ends the attempt under way as if the user had closed the window.
    void cancel();
    void setGiveUpTime(std::chrono::milliseconds time) { giveUp_ = time; }
    // Off: no window (a test without a screen); the attempt still ends on give-up or cancel.
    void setShowsWindow(bool shows) { showsWindow_ = shows; }

    const LoopbackListener &listener() const { return listener_; }
    uikit::AlertView *window() const { return window_; }
    // The address the browser was sent to in the attempt under way.
    QUrl authorizeUrl() const { return authorizeUrl_; }

private:
    ListenerAnswer answer(const QUrl &requested);
    void finish(SignInResult result);
    void openBrowser();

    Launcher launcher_;
    LoopbackListener listener_;
    QTimer giveUpTimer_;
    std::chrono::milliseconds giveUp_ = kGiveUp;
    bool showsWindow_ = true;
    QPointer<uikit::AlertView> window_;
    SignInRequest request_;
    QUrl authorizeUrl_;
    Done done_;
};

} // namespace pravelo::live
