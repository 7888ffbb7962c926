#include "live/LivePlatformStore.h"
#include "live/LivePlatformsManager.h"
#include "platform/SecretStore.h"
#include "platform/UserDefaults.h"
#include "support/RecordingLiveDialogs.h"
#include "support/Wait.h"
#include "uikit/L10n.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonObject>
#include <QTemporaryDir>

using namespace pravelo::live;
using pravelo::test::RecordingLiveDialogs;
using pravelo::uikit::localized;
using pravelo::platform::SecretStore;
using pravelo::platform::UserDefaults;

namespace {

struct ManagerRig {
    QTemporaryDir dir;
    UserDefaults defaults{dir.path() + "/settings.ini"};
    SecretStore secrets{std::chrono::milliseconds(200)};
    LivePlatformStore store{defaults, secrets};
    RecordingLiveDialogs dialogs;
    LivePlatformsManager manager{&store, &dialogs,
                                 LivePlatformConfig::fromJson(QJsonObject{{"YouTube", QJsonObject{{"clientId", "id"}}}})};
    // Fetches the roads were asked for, answered by the test.
    std::vector<std::pair<LivePlatformChoseInfoPtr, LivePlatformsManager::FetchDone>> asked;

    ManagerRig()
    {
        manager.setUp();
        for (const char *type : {"Facebook", "YouTube", "Twitch"})
            manager.setAccountFetch(type, [this](const LivePlatformChoseInfoPtr &a, LivePlatformsManager::FetchDone d) {
                asked.emplace_back(a, std::move(d));
            });
    }

    LivePlatformChoseInfoPtr add(const LivePlatformChoseInfoPtr &platform, const char *name, const char *url = nullptr)
    {
        auto a = LivePlatformChoseInfo::make();
        a->name = name;
        a->userId = QString(name);
        a->isSelected = true;
        if (url)
            a->url = QString(url);
        platform->account.push_back(a);
        return a;
    }

    // Runs a refresh and waits for its answer.
    std::optional<bool> refresh()
    {
        std::optional<bool> result;
        manager.refreshAllPlatformUrl([&](bool ok) { result = ok; });
        pravelo::test::waitUntil([&] {
            QCoreApplication::processEvents();
            return result.has_value() || !asked.empty();
        });
        return result;
    }
};

void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

} // namespace

TEST(LivePlatformsManager, RefreshesWithoutRequestsWhenOnlyCustomTargetsAreSelected)
{
    ManagerRig rig;
    EXPECT_EQ(rig.refresh(), std::optional<bool>(true)); // nothing selected
    rig.add(rig.manager.liveInfoCustom, "studio", "rtmp://127.0.0.1/live/a");
    rig.add(rig.manager.liveInfoCustom, "backup", "RTMPS://127.0.0.1/live/b");
    EXPECT_EQ(rig.refresh(), std::optional<bool>(true));
    EXPECT_TRUE(rig.asked.empty());
    const auto copies = rig.manager.allPlatforms();
    ASSERT_EQ(copies.size(), 4u);
    EXPECT_EQ(copies[3].type, "RTMP");
    EXPECT_EQ(copies[3].accounts.at(1).url, "RTMPS://127.0.0.1/live/b");
    EXPECT_EQ(copies[3].accounts.at(0).livingInfo, rig.manager.liveInfoCustom->account[0]->livingInfo);
}

TEST(LivePlatformsManager, EachAccountResolvesOnItsOwnAndTheFailedOnesAreNamedWithTheirCause)
{
    ManagerRig rig;
    auto fine = rig.add(rig.manager.liveInfoTwitch, "fine");
    rig.add(rig.manager.liveInfoYoutube, "locked")->unreadableSecrets.insert(SecretField::RefreshToken);
    rig.add(rig.manager.liveInfoCustom, "local file", "file:/tmp/out.flv");
    auto broken = rig.add(rig.manager.liveInfoFacebook, "broken");
    std::optional<bool> result;
    rig.manager.refreshAllPlatformUrl([&](bool ok) { result = ok; });
    // The locked account and the file target are not asked for; the others are.
    ASSERT_EQ(rig.asked.size(), 2u);
    EXPECT_EQ(rig.dialogs.toasts.size(), 1);
    rig.asked[0].second({false, {}, FetchOutcome(FetchOutcome::Cause::PlatformRefused, "Page is restricted")});
    settle();
    EXPECT_FALSE(result); // waits for the other answer
    rig.asked[1].second({true, QString("rtmp://127.0.0.1/live/new")});
    pravelo::test::waitUntil([&] {
        QCoreApplication::processEvents();
        return result.has_value();
    });
    EXPECT_EQ(result, std::optional<bool>(true));
    EXPECT_EQ(fine->url, QString("rtmp://127.0.0.1/live/new"));
    // Named in platform order, whichever answered first.
    EXPECT_EQ(rig.manager.lastFailedAccounts(), (QStringList{"broken", "locked", "local file"}));
    std::vector<bool> resolved;
    for (const auto &platform : rig.manager.allPlatforms())
        for (const auto &account : platform.accounts)
            resolved.push_back(account.resolved);
    EXPECT_EQ(resolved, (std::vector<bool>{false, false, true, false}));

    rig.manager.livingFailAlert({});
    ASSERT_EQ(rig.dialogs.alerts.size(), 1u);
    const QStringList lines = rig.dialogs.alerts[0].message.split('\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith("Facebook · broken: ") && lines[0].contains("\"Page is restricted\""));
    EXPECT_TRUE(lines[1].startsWith("YouTube · locked: ") && lines[1].contains(localized("liveActionSignInAgain")));
    EXPECT_TRUE(lines[2].startsWith("RTMP · local file: ") && lines[2].contains(localized("liveActionEditTarget")));
    // The locked account's fix is the button.
    EXPECT_EQ(rig.dialogs.alerts[0].confirmTitle, localized("liveActionSignInButton"));
    (void)broken;
}

// The alert's retry, while a live stream runs, goes to the targets whose fix is to try again; it
// resolves one account on its own: refused again, the account stays named and the live video the
// attempt made is ended at once; answered, the account gets its address, is no longer named, and
// the video it made ends with the target (endLive says whose it ended).
TEST(LivePlatformsManager, ARetryResolvesOneAccountAgainAndEndsWhatAFailedAttemptMade)
{
    using Targets = pravelo::output::LivePlatforms::Targets;
    ManagerRig rig;
    QStringList ended;
    rig.manager.setLiveEnd("Facebook", [&](const LivePlatformChoseInfoPtr &, const QString &id) { ended.append(id); });
    auto page = rig.add(rig.manager.liveInfoFacebook, "page");
    auto other = rig.add(rig.manager.liveInfoTwitch, "other");
    std::optional<bool> result;
    rig.manager.refreshAllPlatformUrl([&](bool ok) { result = ok; });
    ASSERT_EQ(rig.asked.size(), 2u);
    rig.asked[0].second({false, {}, FetchOutcome(FetchOutcome::Cause::Network)});
    rig.asked[1].second({true, QString("rtmp://127.0.0.1/live/tw")});
    ASSERT_TRUE(pravelo::test::waitUntil([&] {
        QCoreApplication::processEvents();
        return result.has_value();
    }));

    rig.manager.livingFailAlert({}); // no live stream to add to: no retry
    EXPECT_TRUE(rig.dialogs.alerts.back().confirmTitle.isEmpty());
    Targets retried;
    rig.manager.livingFailAlert([&](const Targets &targets) { retried = targets; });
    EXPECT_EQ(rig.dialogs.alerts.back().confirmTitle, localized("liveActionRetryButton"));
    ASSERT_TRUE(rig.dialogs.alerts.back().onConfirm);
    rig.dialogs.alerts.back().onConfirm();
    EXPECT_EQ(retried, Targets{page->livingInfo});

    const auto resolve = [&](LivePlatformsManager::FetchResult answer) {
        rig.asked.clear();
        std::optional<std::pair<bool, QString>> got;
        rig.manager.resolveTarget(page->livingInfo, [&](bool ok, const QString &url) { got.emplace(ok, url); });
        EXPECT_EQ(rig.asked.size(), 1u);
        if (!rig.asked.empty())
            rig.asked[0].second(answer);
        pravelo::test::waitUntil([&] {
            QCoreApplication::processEvents();
            return got.has_value();
        });
        return got.value_or(std::pair<bool, QString>{false, "no answer"});
    };
    FetchOutcome refused(FetchOutcome::Cause::PlatformRefused, "busy");
    refused.createdLiveId = "v1";
    EXPECT_EQ(resolve({false, {}, refused}), std::make_pair(false, QString()));
    EXPECT_EQ(ended, QStringList{"v1"});
    EXPECT_EQ(rig.manager.lastFailedAccounts(), QStringList{"page"});

    FetchOutcome made(true);
    made.createdLiveId = "v2";
    EXPECT_EQ(resolve({true, QString("rtmp://127.0.0.1/live/fb"), made}), std::make_pair(true, QString("rtmp://127.0.0.1/live/fb")));
    EXPECT_EQ(page->url, QString("rtmp://127.0.0.1/live/fb"));
    EXPECT_TRUE(rig.manager.lastFailedAccounts().isEmpty());
    EXPECT_EQ(ended, QStringList{"v1"});
    EXPECT_TRUE(rig.manager.endLive({other->livingInfo}).empty());
    EXPECT_EQ(rig.manager.endLive({page->livingInfo, other->livingInfo}), Targets{page->livingInfo});
    EXPECT_EQ(ended, (QStringList{"v1", "v2"}));
}

// "Sign in again" hands the running live stream, once the sign-in succeeded, the targets of that
// platform that were off the air for their sign-in, and no other: not the platform's targets off
// for another cause, not another platform's signed-out ones. A sign-in that does not succeed, or
// one pressed without a running live stream, retries nothing.
TEST(LivePlatformsManager, ASignInAgainRetriesOnlyThatPlatformsSignedOutTargets)
{
    using Targets = pravelo::output::LivePlatforms::Targets;
    ManagerRig rig;
    std::vector<std::function<void()>> signIns; // the successes of the sign-ins begun
    rig.manager.setPlatformLogin("Facebook", [&](std::function<void()> success) { signIns.push_back(success); });
    auto expired = rig.add(rig.manager.liveInfoFacebook, "expired");
    rig.add(rig.manager.liveInfoFacebook, "refused");
    rig.add(rig.manager.liveInfoFacebook, "fine");
    rig.add(rig.manager.liveInfoTwitch, "twitch expired");
    std::optional<bool> result;
    rig.manager.refreshAllPlatformUrl([&](bool ok) { result = ok; });
    ASSERT_EQ(rig.asked.size(), 4u);
    rig.asked[0].second({false, {}, FetchOutcome(FetchOutcome::Cause::SignInExpired)});
    rig.asked[1].second({false, {}, FetchOutcome(FetchOutcome::Cause::PlatformRefused, "busy")});
    rig.asked[2].second({true, QString("rtmp://127.0.0.1/live/fine")});
    rig.asked[3].second({false, {}, FetchOutcome(FetchOutcome::Cause::SignInExpired)});
    ASSERT_TRUE(pravelo::test::waitUntil([&] {
        QCoreApplication::processEvents();
        return result.has_value();
    }));

    std::vector<Targets> retried;
    rig.manager.livingFailAlert([&](const Targets &targets) { retried.push_back(targets); });
    const AlertRequest alert = rig.dialogs.alerts.back();
    EXPECT_EQ(alert.confirmTitle, localized("liveActionSignInButton"));
    ASSERT_TRUE(alert.onConfirm);
    alert.onConfirm();
    ASSERT_EQ(signIns.size(), 1u);
    EXPECT_TRUE(retried.empty()); // not before the sign-in succeeded
    signIns[0]();
    EXPECT_EQ(retried, std::vector<Targets>{Targets{expired->livingInfo}});

    // Pressed again, the sign-in left unfinished: nothing is retried.
    alert.onConfirm();
    EXPECT_EQ(retried.size(), 1u);
    // Without a running live stream the button only signs in.
    rig.manager.livingFailAlert({});
    rig.dialogs.alerts.back().onConfirm();
    ASSERT_EQ(signIns.size(), 3u);
    signIns[2]();
    EXPECT_EQ(retried.size(), 1u);
}

TEST(LivePlatformsManager, FailsOnlyWhenNoAccountResolves)
{
    ManagerRig rig;
    rig.add(rig.manager.liveInfoYoutube, "one");
    rig.add(rig.manager.liveInfoTwitch, "two");
    std::optional<bool> result;
    rig.manager.refreshAllPlatformUrl([&](bool ok) { result = ok; });
    ASSERT_EQ(rig.asked.size(), 2u);
    rig.asked[0].second({false, {}, FetchOutcome(FetchOutcome::Cause::Network)});
    rig.asked[1].second({true, QString("file:/tmp/not-pushable")}); // a yes without a usable address
    pravelo::test::waitUntil([&] {
        QCoreApplication::processEvents();
        return result.has_value();
    });
    EXPECT_EQ(result, std::optional<bool>(false));
    EXPECT_EQ(rig.manager.lastFailedAccounts(), (QStringList{"one", "two"}));
}

TEST(LivePlatformsManager, StoresNewAddressesAndEndsWhatACancelledOrLateFetchCreated)
{
    ManagerRig rig;
    std::vector<QString> ended;
    for (const char *type : {"Facebook", "YouTube"})
        rig.manager.setLiveEnd(type, [&](const LivePlatformChoseInfoPtr &, const QString &id) { ended.push_back(id); });
    auto a = rig.add(rig.manager.liveInfoFacebook, "fb");
    auto b = rig.add(rig.manager.liveInfoYoutube, "yt", "rtmp://127.0.0.1/live/stale");
    const auto created = [](const char *url, const char *liveId) {
        FetchOutcome outcome(true);
        outcome.createdLiveId = liveId;
        return LivePlatformsManager::FetchResult{true, QString(url), outcome};
    };
    std::optional<bool> result;
    rig.manager.refreshAllPlatformUrl([&](bool ok) { result = ok; });
    ASSERT_EQ(rig.asked.size(), 2u);
    // A second refresh while this one is open is refused.
    std::optional<bool> second;
    rig.manager.refreshAllPlatformUrl([&](bool ok) { second = ok; });
    EXPECT_EQ(rig.asked.size(), 2u);
    rig.asked[1].second({true, QString("rtmp://127.0.0.1/live/yt-new")});
    rig.asked[0].second(created("rtmps://127.0.0.1/live/fb-new", "v1"));
    pravelo::test::waitUntil([&] {
        QCoreApplication::processEvents();
        return result.has_value() && second.has_value();
    });
    EXPECT_EQ(result, std::optional<bool>(true));
    EXPECT_EQ(second, std::optional<bool>(false));
    EXPECT_EQ(b->url, QString("rtmp://127.0.0.1/live/yt-new"));
    EXPECT_TRUE(ended.empty());
    // The stop ends the video of the account whose target it names, and only once.
    rig.manager.endLive({b->livingInfo});
    EXPECT_TRUE(ended.empty());
    rig.manager.endLive({a->livingInfo, b->livingInfo});
    rig.manager.endLive({a->livingInfo});
    EXPECT_EQ(ended, std::vector<QString>{"v1"});

    // Cancelled by the caller's time-out after one video was made: it is ended, and so is the
    // one a late reply brings; neither address is stored.
    rig.asked.clear();
    ended.clear();
    std::optional<bool> third;
    const auto attempt = rig.manager.refreshAllPlatformUrl([&](bool ok) { third = ok; });
    ASSERT_EQ(rig.asked.size(), 2u);
    rig.asked[0].second(created("rtmps://127.0.0.1/live/fb-v2", "v2"));
    rig.manager.cancelRefresh(attempt);
    EXPECT_EQ(ended, std::vector<QString>{"v2"});
    rig.asked[1].second(created("rtmp://127.0.0.1/live/late", "v3"));
    settle();
    EXPECT_FALSE(third);
    EXPECT_EQ(ended, (std::vector<QString>{"v2", "v3"}));
    EXPECT_EQ(b->url, QString("rtmp://127.0.0.1/live/yt-new"));
}

TEST(LivePlatformsManager, MergesByUserIdAndRepublishesTheCount)
{
    ManagerRig rig;
    auto existing = rig.add(rig.manager.liveInfoYoutube, "chan");
    existing->token = QString("t-old");
    auto same = LivePlatformChoseInfo::make();
    same->userId = QString("chan");
    same->token = QString("t-new");
    same->name = "renamed";
    EXPECT_TRUE(rig.manager.updataAccounts(rig.manager.liveInfoYoutube, same));
    ASSERT_EQ(rig.manager.liveInfoYoutube->account.size(), 1u);
    EXPECT_EQ(existing->token, QString("t-new"));
    EXPECT_EQ(existing->name, "chan");
    auto other = LivePlatformChoseInfo::make();
    other->userId = QString("other");
    EXPECT_TRUE(rig.manager.updataAccounts(rig.manager.liveInfoYoutube, other));
    ASSERT_EQ(rig.manager.liveInfoYoutube->account.size(), 2u);
    EXPECT_EQ(rig.manager.liveInfoYoutube->account[1], other);

    std::vector<int> seen;
    rig.manager.totalSelectedNumRelay().subscribe([&](int n) { seen.push_back(n); });
    rig.manager.refreshSelectedNum();
    rig.manager.refreshSelectedNum();
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 1}));
}

TEST(LivePlatformsManager, LoginPromptNeedsConfiguredIds)
{
    ManagerRig rig;
    bool opened = false;
    rig.manager.showLoginPrompt("Twitch", [&] { opened = true; });
    EXPECT_EQ(rig.dialogs.toasts.size(), 1);
    rig.manager.showLoginPrompt("YouTube", [&] { opened = true; });
    ASSERT_EQ(rig.dialogs.alerts.size(), 1u);
    EXPECT_EQ(rig.dialogs.alerts[0].title, "YouTube");
    rig.dialogs.alerts[0].onConfirm();
    EXPECT_TRUE(opened);
    // Words never run together: "Log in YouTube", "Login required" above "Log in to YouTube ...".
    EXPECT_EQ(LivePlatformsManager::loginWindowTitle("YouTube"), localized("baseLogin") + " YouTube");
    EXPECT_EQ(rig.dialogs.alerts[0].message, localized("loginRequiredTitle") + "\n" + localized("loginRequiredYoutube"));
}
