#pragma once
// How a platform road gets the user's consent: a sign-in form is started with the platform's
// authorisation address, the callback address the platform redirects to and the state of this
// attempt; it hands back the one redirect that matched (its code and state already checked by
// matchRedirect) or the reason the sign-in ended without one. The embedded web view's engine lives
// in a module of its own (live/SignInBrowser.h); tests plug in a form of their own.
//
// Threads: GUI thread only.

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace pravelo::live {

// What the platform hands back in its redirect: an authorisation code in the query, or an access
// token in the fragment (the implicit flow).
enum class OAuthGrant { Code, Token };

struct SignInRequest {
    QString type;           // the platform record's type, for the window title
    QUrl authorizeUrl;      // the page the form opens
    QUrl expectedCallback;  // scheme, host, port and path of the redirect that ends the sign-in
    QString expectedState;  // the state this attempt sent
    OAuthGrant grant = OAuthGrant::Code;
    // For a form that listens on a loopback port of its own choosing (port 0 in expectedCallback):
    // builds the authorisation address for the callback actually bound. authorizeUrl is unused then.
    std::function<QUrl(const QUrl &callback)> authorizeFor;
};

struct SignInResult {
    std::optional<QUrl> redirect; // the matched redirect, with exactly one code and the right state
    QString reason;               // why it ended without one; empty when the user closed the form
    // The message the user is shown when it ended with a reason (a translation key).
    const char *messageKey = "liveLoginFailed";
    // Told in an alert rather than a toast: trying again will not help until the user acts.
    bool alert = false;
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
        Code,    // the callback with the right state and exactly one non-empty code (or token)
        Refused, // the callback, but with a wrong or missing state, no or several codes, or an error
    };
    Kind kind = Kind::Other;
    bool stateMatched = false; // the callback carried this attempt's state (an error or not)
    QString code;   // for Code: the code, or the access token of the implicit flow
    QString reason; // for Refused, for the log (never holds the code or the state)
};

// Compares the parsed scheme, host, port and path of `url` with `expectedCallback` (equality, not
// a substring); for the callback, checks the state and the code items of its query. For the token
// grant the items are those of the fragment, read as a query, and the one wanted is access_token;
// an error may come in the query or the fragment.
RedirectMatch matchRedirect(const QUrl &url, const QUrl &expectedCallback, const QString &expectedState,
                            OAuthGrant grant = OAuthGrant::Code);

// A fresh state for one attempt: 128 random bits as 32 lower-case hexadecimal digits.
QString randomOAuthState();

// Proof of possession of the code: a fresh verifier of 64 unreserved characters, and its S256
// challenge, base64url of its SHA-256 without padding.
QString pkceVerifier();
QString pkceChallenge(const QString &verifier);

} // namespace pravelo::live
