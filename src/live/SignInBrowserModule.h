#pragma once
// The module that holds the sign-in page's browser engine, loaded the first time a sign-in page
// opens (never at start: the engine's libraries are the largest the studio has). The module sits
// beside the program, <program's folder>/../lib/pravelo/modules/pravelo-sign-in-browser.so, in an install
// as in the build tree. Once loaded it stays for the life of the process (its widgets may live
// until the end); a module that is missing or does not load is told by error() and tried again
// on the next sign-in.
//
// Threads: GUI thread only.

#include "live/SignInBrowser.h"

#include <QString>

namespace pravelo::live {

class SignInBrowserModule {
public:
    static constexpr const char *kFileName = "pravelo-sign-in-browser.so";

    explicit SignInBrowserModule(QString path);
    // The module beside the program.
    static SignInBrowserModule besideProgram();

    // Loads the module unless it is loaded already; false (and error()) when it cannot be.
    bool load();
    // The module's factory; null until load() succeeded.
    SignInBrowserFactory factory() const { return factory_; }
    // Why the last load failed, for the log.
    const QString &error() const { return error_; }
    const QString &path() const { return path_; }

private:
    QString path_;
    SignInBrowserFactory factory_ = nullptr;
    QString error_;
};

} // namespace pravelo::live
