#pragma once
// How a platform road gets the user's consent: a sign-in form is started with the platform's
// authorisation address, the callback address the platform redirects to and the state of this
// attempt; it hands back the one redirect that matched (its code and state already checked by
// matchRedirect) or the reason the sign-in ended without one. The embedded web view lives in
// live/webview (only that target links the web engine); tests plug in a form of their own.
//
// Threads: GUI thread only.

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace pravelo::live {

struct SignInRequest {
    QString type;           // the platform record's type, for the window title
    QUrl authorizeUrl;      // the page the form opens
    QUrl expectedCallback;  // scheme, host, port and path of the redirect that ends the sign-in
    QString expectedState;  // the state this attempt sent
};

struct SignInResult {
    std::optional<QUrl> redirect; // the matched redirect, with exactly one code and the right state
    QString reason;               // why it ended without one; empty when the user closed the form
    bool cancelled() const { return !redirect && reason.isEmpty(); }
};

class OAuthSignIn {
public:
    using Done = std::function<void(const SignInResult &)>;
    virtual ~OAuthSignIn() = default;
    // Starts one sign-in; `done` is called at most once, on the GUI thread.
    virtual void start(const SignInRequest &request, Done done) = 0;
};

// What one navigation of a sign-in form means.
struct RedirectMatch {
    enum class Kind {
        Other,   // not the callback: an ordinary navigation
        Code,    // the callback with the right state and exactly one non-empty code
        Refused, // the callback, but with a wrong or missing state, no or several codes, or an error
    };
    Kind kind = Kind::Other;
    QString code;   // for Code
    QString reason; // for Refused, for the log (never holds the code or the state)
};

// Compares the parsed scheme, host, port and path of `url` with `expectedCallback` (equality, not
// a substring); for the callback, checks the state and the code items of its query.
RedirectMatch matchRedirect(const QUrl &url, const QUrl &expectedCallback, const QString &expectedState);

// A fresh state for one attempt: 128 random bits as 32 lower-case hexadecimal digits.
QString randomOAuthState();

} // namespace pravelo::live
