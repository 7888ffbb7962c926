#pragma once
// A live-platform manager for the global manager's live tests: custom RTMP accounts only, a
// refresh that succeeds, fails or never completes (until the test completes it late), and counts
// of the alerts, tips and cancels it was asked for. The test hands it to its jobs. Main thread only.

#include "output/jobs/LivePlatforms.h"
#include "output/jobs/QVGlobalManger.h"

#include <QMetaObject>
#include <QObject>

#include <optional>

namespace pravelo::test {

class TestLivePlatforms : public output::LivePlatforms {
public:
    enum class Refresh { Succeed, Fail, Never };

    TestLivePlatforms() = default;
    // Handed to jobs that outlive it, for as long as it lives.
    explicit TestLivePlatforms(output::QVGlobalManger &jobs) : jobs_(&jobs) { jobs.setLivePlatforms(this); }
    ~TestLivePlatforms() override
    {
        if (jobs_)
            jobs_->setLivePlatforms(nullptr);
    }
    TestLivePlatforms(const TestLivePlatforms &) = delete;
    TestLivePlatforms &operator=(const TestLivePlatforms &) = delete;

    // A selected (or not) custom RTMP account pushing to `url`; unresolved, it got no address.
    std::shared_ptr<media::QVLivingInfos> addAccount(const std::string &url, bool selected = true, bool resolved = true)
    {
        output::LiveAccountCopy account;
        account.isSelected = selected;
        account.resolved = resolved;
        account.url = QString::fromStdString(url);
        account.livingInfo = std::make_shared<media::QVLivingInfos>();
        rtmp.push_back(account);
        return account.livingInfo;
    }

    Attempt refreshAllPlatformUrl(RefreshDone done) override
    {
        ++refreshes;
        const Attempt attempt = ++lastAttempt;
        if (mode == Refresh::Never) {
            held = std::move(done);
            return attempt;
        }
        QMetaObject::invokeMethod(&context_, [done, ok = mode == Refresh::Succeed] { done(ok); }, Qt::QueuedConnection);
        return attempt;
    }
    void cancelRefresh(Attempt attempt) override { cancelled.push_back(attempt); }
    std::vector<output::LivePlatformCopy> allPlatforms() const override
    {
        return {{"Facebook", {}}, {"YouTube", {}}, {"Twitch", {}}, {"RTMP", rtmp}};
    }
    Targets endLive(const Targets &targets) override
    {
        ended.insert(ended.end(), targets.begin(), targets.end());
        return {};
    }
    void resolveTarget(const std::shared_ptr<media::QVLivingInfos> &target, ResolveDone done) override
    {
        ++resolves;
        for (const auto &account : rtmp)
            if (account.livingInfo == target)
                return (void)QMetaObject::invokeMethod(&context_, [done, url = account.url] { done(true, url); },
                                                       Qt::QueuedConnection);
        QMetaObject::invokeMethod(&context_, [done] { done(false, {}); }, Qt::QueuedConnection);
    }
    void livingFailAlert(Retry retry) override
    {
        ++alerts;
        lastRetry = std::move(retry);
    }
    void livingWeakNet() override { ++tips; }

    // Completes a refresh that was held back, as a reply arriving late would.
    void completeLate(bool ok)
    {
        if (held)
            std::exchange(held, {})(ok);
    }

    Refresh mode = Refresh::Succeed;
    std::vector<output::LiveAccountCopy> rtmp;
    int refreshes = 0;
    int resolves = 0;
    int alerts = 0;
    int tips = 0;
    Attempt lastAttempt = 0;
    std::vector<Attempt> cancelled;
    std::vector<std::shared_ptr<media::QVLivingInfos>> ended;
    Retry lastRetry; // the last alert's retry

private:
    output::QVGlobalManger *jobs_ = nullptr;
    RefreshDone held;
    QObject context_;
};

} // namespace pravelo::test
