#pragma once
// The pages of the maker's web site that the interface opens in the browser. The site's address
// is a setting ("siteURL"), with a placeholder default until the real one is known; the paths of
// the pages are fixed and always the English ones.

#include <QString>
#include <QUrl>

namespace pravelo::platform {
class UserDefaults;
}

namespace pravelo::shell::SiteLinks {

inline constexpr const char *kSiteURLKey = "siteURL";
inline constexpr const char *kDefaultSiteURL = "https://www.tovan.example";

inline constexpr const char *kTermsPath = "/pages/pravelo-terms-en";
inline constexpr const char *kPrivacyPath = "/pages/pravelo-privacy-en";
inline constexpr const char *kHelpPath = "/pages/pravelo-help-en";

// The feedback service: its scheme, host and port are the setting "feedbackURL" (a placeholder
// default under the maker's domain), the path is fixed.
inline constexpr const char *kFeedbackURLKey = "feedbackURL";
inline constexpr const char *kDefaultFeedbackURL = "https://feedback.tovan.example";
inline constexpr const char *kFeedbackPath = "/qvuserauthdb/Tovan/webFeedbackInfo/addFeedbackInfoForPravelo";

// The origin stored under `key` when it is an https address with a host and nothing after it but
// an optional "/" (no user, query or fragment), else `defaultURL`.
QUrl storedOrigin(const platform::UserDefaults &store, const char *key, const char *defaultURL);

// The site: the stored address when it is an https address with a host and nothing after it but
// an optional "/", else the default. Only a secure web address is ever handed to the browser.
QUrl siteURL(const platform::UserDefaults &store);
QUrl siteURL();

// A page of the site by its path ("/pages/...").
QUrl page(const QUrl &site, const char *path);
QUrl page(const char *path);

// Where a feedback submission goes.
QUrl feedbackURL(const platform::UserDefaults &store);
QUrl feedbackURL();

} // namespace pravelo::shell::SiteLinks
