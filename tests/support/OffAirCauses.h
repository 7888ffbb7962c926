#pragma once
// Six selected targets that stay off the air, one for each cause a user meets: an expired
// sign-in, no network answer, a platform's refusal in its own words, a certificate refused, an
// RTMP server that does not answer and one that refuses the key. The manager's refresh has run,
// so its alert (livingFailAlert) names all six. Main thread only.

#include "live/LivePlatformsManager.h"
#include "support/Wait.h"

#include <QCoreApplication>

#include <cerrno>
#include <map>
#include <optional>

namespace pravelo::test {

inline bool failSixCauses(live::LivePlatformsManager &manager)
{
    using live::FetchOutcome;
    using Cause = FetchOutcome::Cause;
    // One selected account per cause; each road answers with its account's cause.
    auto causes = std::make_shared<std::map<QString, FetchOutcome>>();
    const auto add = [&](const live::LivePlatformChoseInfoPtr &platform, const char *name, FetchOutcome outcome) {
        auto account = live::LivePlatformChoseInfo::make();
        account->name = QString::fromUtf8(name);
        account->userId = QString::fromUtf8(name);
        account->isSelected = true;
        platform->account.push_back(account);
        (*causes)[account->userId.value()] = std::move(outcome);
    };
    add(manager.liveInfoFacebook, "Ada Example", Cause::SignInExpired);
    add(manager.liveInfoFacebook, "Ada's Kitchen", Cause::Network);
    add(manager.liveInfoYoutube, "Studio channel",
        FetchOutcome(Cause::PlatformRefused, "The user is not enabled for live streaming."));
    add(manager.liveInfoTwitch, "ada_live", Cause::Certificate);
    for (const char *type : {"Facebook", "YouTube", "Twitch"})
        manager.setAccountFetch(type, [causes](const live::LivePlatformChoseInfoPtr &a, live::LivePlatformsManager::FetchDone d) {
            d({false, {}, causes->at(a->userId.value())});
        });
    const auto unreachable = live::LivePlatformChoseInfo::makeCustomTarget();
    unreachable->name = QStringLiteral("Studio server");
    unreachable->url = QStringLiteral("rtmp://127.0.0.1:1/live/key");
    unreachable->isSelected = true;
    const auto refused = live::LivePlatformChoseInfo::makeCustomTarget();
    refused->name = QStringLiteral("Backup server");
    refused->url = QStringLiteral("rtmp://127.0.0.1/live/old-key");
    refused->isSelected = true;
    manager.liveInfoCustom->account = {unreachable, refused};
    std::optional<bool> refreshed;
    manager.refreshAllPlatformUrl([&](bool ok) { refreshed = ok; });
    if (!waitUntil([&] {
            QCoreApplication::processEvents();
            return refreshed.has_value();
        }))
        return false;
    unreachable->livingInfo->setFailure(-ECONNREFUSED, "avio_open2: Connection refused");
    refused->livingInfo->setFailure(-EIO, "avformat_write_header: Input/output error");
    return true;
}

} // namespace pravelo::test
