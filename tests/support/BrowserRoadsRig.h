#pragma once
// The YouTube and Twitch roads wired as the studio wires them, against the platform peer: a private
// settings file and secret store, the peer's Google and Twitch endpoints named in a config file,
// the system-browser sign-in, and a test browser in place of the desktop's: it opens the consent
// page, follows its redirect to the loopback listener and, for a token in the fragment, runs what
// the listener's page script does (a GET of "token?<fragment>").

#include "support/FacebookRig.h"
#include "live/SystemBrowserSignIn.h"
#include "live/TwitchRoad.h"
#include "live/YouTubeRoad.h"
#include "platform-sim/GoogleSim.h"
#include "platform-sim/TwitchSim.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>

namespace pravelo::test {

class TestBrowser {
public:
    struct Page {
        QUrl url;
        int status = 0;
        QByteArray body;
    };

    // The launcher handed to the sign-in: opens `url` at once, or keeps it while `hold` is set.
    live::SystemBrowserSignIn::Launcher launcher()
    {
        return [this](const QUrl &url) {
            opened.append(url);
            if (!hold)
                open(url);
            return true;
        };
    }

    // Opens the page; a redirect is followed by hand, as a browser does.
    void open(const QUrl &url)
    {
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply *reply = network_.get(request);
        QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply, url] {
            reply->deleteLater();
            const Page page{url, reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
            pages.append(page);
            const QByteArray location = reply->rawHeader("Location");
            if (page.status == 302 && !location.isEmpty())
                return open(QUrl::fromEncoded(location, QUrl::StrictMode));
            // The listener's page sends the fragment on; this browser has no script engine.
            if (url.hasFragment() && page.body.contains("location.replace('token?'+f)")) {
                QUrl relay = url.adjusted(QUrl::RemoveFragment | QUrl::RemoveQuery);
                relay.setPath(relay.path().isEmpty() ? QStringLiteral("/token") : relay.path() + QStringLiteral("token"));
                relay.setQuery(url.fragment(QUrl::FullyEncoded), QUrl::StrictMode);
                open(relay);
            }
        });
    }

    bool hold = false;
    QList<QUrl> opened;
    QList<Page> pages;

private:
    QNetworkAccessManager network_;
};

// A port on 127.0.0.1 that is free now.
inline int freeLoopbackPort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

class BrowserRoadsRig {
public:
    // `peer` must be started. The sign-in opens its pages with `launcher`, else with the test browser.
    // With `withFacebook` the peer also plays Facebook, whose road signs in through a scripted form;
    // with `twitchSecret` the config holds Twitch's client secret, so Twitch signs in with a code.
    explicit BrowserRoadsRig(platformsim::PlatformSim &peer, live::SystemBrowserSignIn::Launcher launcher = {},
                             bool withFacebook = false, bool twitchSecret = false)
        : defaults_(dir_.path() + "/settings.ini"), secrets_(std::chrono::milliseconds(200)),
          store_(defaults_, secrets_), google(peer), twitch(peer),
          signInForm(launcher ? std::move(launcher) : browser.launcher())
    {
        const int port = freeLoopbackPort();
        twitch.redirectUri = QStringLiteral("http://localhost:%1").arg(port);
        const QString origin = peer.origin();
        QJsonObject config{
            {"YouTube", QJsonObject{{"clientId", google.clientId},
                                    {"clientSecret", google.clientSecret},
                                    {"hosts", QJsonObject{{"accounts", origin},
                                                          {"oauth2", origin},
                                                          {"userinfo", origin},
                                                          {"youtube", origin}}}}},
            {"Twitch", QJsonObject{{"clientId", twitch.clientId},
                                   {"clientSecret", twitchSecret ? twitch.clientSecret : QString()},
                                   {"redirectPort", port},
                                   {"hosts", QJsonObject{{"id", origin}, {"api", origin}, {"ingest", origin}}}}}};
        if (withFacebook) {
            facebook.emplace(peer, &peer);
            facebook->redirectUri = QString::fromLatin1(kPortal) + QString::fromLatin1(live::FacebookRoad::kCallbackPath);
            config.insert("Facebook", QJsonObject{{"clientId", facebook->clientId},
                                                  {"clientSecret", facebook->clientSecret},
                                                  {"hosts", QJsonObject{{"graph", origin},
                                                                        {"login", origin},
                                                                        {"portal", kPortal},
                                                                        {"site", kSite}}}});
        }
        manager = std::make_unique<live::LivePlatformsManager>(&store_, &dialogs,
                                                               live::LivePlatformConfig::fromJson(config));
        manager->setUp();
        signInForm.setShowsWindow(false);
        youTube = std::make_unique<live::YouTubeRoad>(*manager, &signInForm, http);
        youTube->install();
        twitchRoad = std::make_unique<live::TwitchRoad>(*manager, &signInForm, http);
        twitchRoad->install();
        if (withFacebook) {
            facebookRoad = std::make_unique<live::FacebookRoad>(*manager, &facebookForm, http);
            facebookRoad->install();
        }
    }

    // Signs in through the list's entry; true when the road reported success. Waits until it did or
    // the attempt ended (a toast, or the sign-in's listener closed without an attempt under way).
    bool signIn(const QString &type)
    {
        bool succeeded = false;
        const auto toastsBefore = dialogs.toasts.size();
        manager->platformLogin(type, [&] { succeeded = true; });
        waitUntil([&] {
            QCoreApplication::processEvents();
            return succeeded || dialogs.toasts.size() > toastsBefore;
        }, kPeerWait);
        return succeeded;
    }

    std::optional<bool> refresh()
    {
        std::optional<bool> result;
        manager->refreshAllPlatformUrl([&](bool ok) { result = ok; });
        waitUntil([&] {
            QCoreApplication::processEvents();
            return result.has_value();
        }, kPeerWait);
        return result;
    }

    live::LivePlatformChoseInfoPtr only(const live::LivePlatformChoseInfoPtr &platform) const
    {
        return platform->account.size() == 1 ? platform->account.front() : nullptr;
    }

    // A second manager over the same settings file and secret store, as at the next launch.
    std::unique_ptr<live::LivePlatformsManager> reread()
    {
        auto other = std::make_unique<live::LivePlatformsManager>(&store_, nullptr);
        other->setUp();
        return other;
    }

    QString settingsPath() const { return dir_.path() + "/settings.ini"; }

private:
    QTemporaryDir dir_;
    platform::UserDefaults defaults_;
    platform::SecretStore secrets_;
    live::LivePlatformStore store_;

public:
    RecordingDialogs dialogs;
    platformsim::GoogleSim google;
    platformsim::TwitchSim twitch;
    TestBrowser browser;
    live::SystemBrowserSignIn signInForm;
    live::PlatformHttpClient http;
    std::unique_ptr<live::LivePlatformsManager> manager;
    std::unique_ptr<live::YouTubeRoad> youTube;
    std::unique_ptr<live::TwitchRoad> twitchRoad;
    std::optional<platformsim::FacebookSim> facebook;
    ScriptedSignIn facebookForm;
    std::unique_ptr<live::FacebookRoad> facebookRoad;
};

} // namespace pravelo::test
