#pragma once
// The live platforms' application ids, client secrets and hosts, from a JSON file the deployment
// supplies (never from the sources): the file named by PRAVELO_LIVE_CONFIG, else
// "live-platforms.json" in the data folder. Form:
//   { "Facebook": { "clientId": "...", "clientSecret": "...", "hosts": { "graph": "https://..." } },
//     "YouTube": { ..., "apiKey": "..." }, "Twitch": { ..., "redirectPort": 17563 } }
// A host must be https, or http on a loopback address; other hosts are dropped with a log line.
// Values are never logged.

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QUrl>

namespace pravelo::live {

struct PlatformSettings {
    QString clientId;
    QString clientSecret;
    QString apiKey;             // sent with the platform's data requests only when set
    QHash<QString, QUrl> hosts; // host name in the roads -> origin
    int redirectPort = 0;       // the loopback redirect of a browser sign-in; 0: any free port

    bool canSignIn() const { return !clientId.isEmpty(); }
};

class LivePlatformConfig {
public:
    static constexpr const char *kEnv = "PRAVELO_LIVE_CONFIG";
    static constexpr const char *kFileName = "live-platforms.json";

    // Reads the file; a missing or unreadable file gives a config without ids (logged).
    static LivePlatformConfig load();
    static LivePlatformConfig fromJson(const QJsonObject &object);

    // The platform's settings; empty ones (no ids, no hosts) for a platform the file does not name.
    PlatformSettings platform(const QString &type) const { return platforms_.value(type); }
    // The platform's origin for a host name, or `fallback` (the published origin) when not configured.
    QUrl host(const QString &type, const QString &name, const QUrl &fallback) const;

    static bool isAllowedHost(const QUrl &url);

private:
    QHash<QString, PlatformSettings> platforms_;
};

} // namespace pravelo::live
