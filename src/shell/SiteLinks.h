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

// The site: the stored address when it is an https address with a host and nothing after it but
// an optional "/", else the default. Only a secure web address is ever handed to the browser.
QUrl siteURL(const platform::UserDefaults &store);
QUrl siteURL();

// A page of the site by its path ("/pages/...").
QUrl page(const QUrl &site, const char *path);
QUrl page(const char *path);

} // namespace pravelo::shell::SiteLinks
