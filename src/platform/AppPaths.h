#pragma once
// Where the studio keeps its files. Every folder can be moved by an environment variable,
// and PRAVELO_HOME moves all of them under one folder (tests use it so they never touch
// the user's home). Folders are created on first use.

#include <QString>

namespace pravelo::platform {

class AppPaths {
public:
    static constexpr const char *kHomeEnv = "PRAVELO_HOME";
    static constexpr const char *kDataEnv = "PRAVELO_DATA_DIR";
    static constexpr const char *kLogEnv = "PRAVELO_LOG_DIR";
    static constexpr const char *kMoviesEnv = "PRAVELO_MOVIES_DIR";
    static constexpr const char *kCacheEnv = "PRAVELO_CACHE_DIR";

    // The database and material images.
    static QString dataDir();
    // The rolling log files.
    static QString logDir();
    // The default recording folder.
    static QString moviesDir();
    // Data that can be made again.
    static QString cacheDir();
    // The user-defaults file when PRAVELO_HOME is set; empty otherwise (the platform store is used).
    static QString settingsFile();

private:
    static QString resolve(const char *env, const char *homeSub, const QString &platformDefault);
};

} // namespace pravelo::platform
