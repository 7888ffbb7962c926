#pragma once
// The browser engine under the embedded sign-in page, as the studio sees it. The engine
// (QtWebEngine) lives in a module of its own that SignInBrowserModule loads the first time a
// sign-in page opens, so the studio's start never loads the web engine's libraries. This header
// is all the module and the studio share: the module needs nothing of the studio but Qt.
//
// Ownership: the browser is a widget; its parent (or whoever deletes the widget) owns it.
// Threads: GUI thread only; the events are called on it, from inside the engine's own calls.

#include <QString>
#include <QUrl>

#include <functional>

class QWidget;

namespace pravelo::live {

class SignInBrowser {
public:
    struct Events {
        // Every navigation of every frame, before anything is contacted: false cancels it.
        std::function<bool(const QUrl &url)> acceptNavigation;
        std::function<void()> loadStarted;
        std::function<void(bool ok)> loadFinished;
        // A certificate the system does not trust: the engine refuses it.
        std::function<void(const QString &description)> certificateRefused;
    };

    virtual ~SignInBrowser() = default;
    virtual QWidget *widget() = 0;
    // Opens `url` in an off-the-record profile: nothing of the session reaches the disk.
    virtual void load(const QUrl &url) = 0;
    virtual void stop() = 0;
};

// What the module exports, under kSignInBrowserFactory: a new browser, a child of `parent`.
using SignInBrowserFactory = SignInBrowser *(*)(QWidget *parent, const SignInBrowser::Events &events);
// The factory's name; its number changes whenever this header does.
inline constexpr const char *kSignInBrowserFactory = "pravelo_sign_in_browser_v1";

} // namespace pravelo::live
