#pragma once
// A Facebook road wired as the studio wires it, against the platform peer: a private settings
// file and secret store, the peer's Graph endpoints (and the login dialog, on a second peer when
// the sign-in form is a real browser), a config file naming them, and dialogs that confirm the
// sign-in prompt the way a user would.

#include "live/FacebookRoad.h"
#include "live/LiveDialogs.h"
#include "uikit/L10n.h"
#include "live/LivePlatformStore.h"
#include "live/LivePlatformsManager.h"
#include "live/PlatformHttpClient.h"
#include "platform-sim/FacebookSim.h"
#include "platform/SecretStore.h"
#include "platform/UserDefaults.h"
#include "support/Wait.h"
#include "uikit/RemoteImage.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>
#include <optional>
#include <vector>

namespace pravelo::test {

// How long a step against the platform peer may take: TLS and the sanitizers on a busy machine.
inline constexpr std::chrono::milliseconds kPeerWait = kWaitLimit;

struct RecordingDialogs : live::LiveDialogs {
    std::vector<live::AlertRequest> alerts;
    QStringList toasts;
    void showAlert(const live::AlertRequest &request) override
    {
        alerts.push_back(request);
        // The user confirms what is offered (the sign-in prompt above all), but a retry waits for
        // the test to press it: pressed at once it would retry before anything changed.
        if (request.onConfirm && request.confirmTitle != uikit::localized("liveActionRetryButton"))
            QTimer::singleShot(0, [confirm = request.onConfirm] { confirm(); });
    }
    void showToastFail(const QString &message) override { toasts.append(message); }
};

// A sign-in form without a browser: it opens the authorisation page as a browser would and
// follows the page's one link, judging it as the web view does.
class ScriptedSignIn : public live::OAuthSignIn {
public:
    void start(const live::SignInRequest &request, Done done) override
    {
        requests.push_back(request);
        QNetworkReply *reply = network_.get(QNetworkRequest(request.authorizeUrl));
        QObject::connect(reply, &QNetworkReply::finished, reply, [reply, request, done] {
            reply->deleteLater();
            static const QRegularExpression link(QStringLiteral("id=\"next\" href=\"([^\"]*)\""));
            const auto found = link.match(QString::fromUtf8(reply->readAll()));
            if (!found.hasMatch())
                return done({std::nullopt, QStringLiteral("the page failed to load")});
            QString href = found.captured(1);
            href.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
            const QUrl next(href);
            const live::RedirectMatch match = live::matchRedirect(next, request.expectedCallback, request.expectedState);
            if (match.kind == live::RedirectMatch::Kind::Code)
                return done({next, QString()});
            done({std::nullopt, match.kind == live::RedirectMatch::Kind::Refused ? match.reason
                                                                           : QStringLiteral("the user stopped")});
        });
    }
    std::vector<live::SignInRequest> requests;

private:
    QNetworkAccessManager network_;
};


// The callback host does not resolve: a form that contacted it would fail, not succeed.
inline constexpr const char *kPortal = "https://portal.pravelo.invalid";
inline constexpr const char *kSite = "https://site.pravelo.invalid";

class FacebookRig {
public:
    // `graph` and `dialog` must be started; `dialog` may be the same peer as `graph`.
    FacebookRig(platformsim::PlatformSim &graph, platformsim::PlatformSim &dialog, live::OAuthSignIn *signIn)
        : defaults_(dir_.path() + "/settings.ini"), secrets_(std::chrono::milliseconds(200)),
          store_(defaults_, secrets_), sim(graph, &dialog)
    {
        sim.redirectUri = QString::fromLatin1(kPortal) + QString::fromLatin1(live::FacebookRoad::kCallbackPath);
        const QJsonObject config{
            {"Facebook", QJsonObject{{"clientId", sim.clientId},
                                     {"clientSecret", sim.clientSecret},
                                     {"hosts", QJsonObject{{"graph", graph.origin()},
                                                           {"login", dialog.origin()},
                                                           {"portal", kPortal},
                                                           {"site", kSite}}}}}};
        manager = std::make_unique<live::LivePlatformsManager>(&store_, &dialogs,
                                                               live::LivePlatformConfig::fromJson(config));
        manager->setUp();
        road = std::make_unique<live::FacebookRoad>(*manager, signIn, http);
        road->install();
    }

    // Signs in through the list's entry and waits until the road succeeds or gives up.
    bool signIn()
    {
        bool succeeded = false;
        const int toastsBefore = static_cast<int>(dialogs.toasts.size());
        manager->platformLogin(QStringLiteral("Facebook"), [&] { succeeded = true; });
        waitUntil([&] {
            QCoreApplication::processEvents();
            return succeeded || dialogs.toasts.size() > toastsBefore;
        }, kPeerWait); // a browser engine may take long to start on a busy machine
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

    // A second manager over the same settings file and secret store, as after a restart.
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
    platformsim::FacebookSim sim;
    live::PlatformHttpClient http;
    uikit::RemoteImageLoader pictures{uikit::RemoteImageCache(dir_.path() + "/pictures")};
    std::unique_ptr<live::LivePlatformsManager> manager;
    std::unique_ptr<live::FacebookRoad> road;
};

} // namespace pravelo::test
