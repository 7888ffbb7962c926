#pragma once
// The keeper of the live targets: the four platform records and their accounts,
// the count of selected accounts (published on a relay that replays its value), the refresh of
// every selected account's push address before a live start, the live notices, the shared login
// prompt and the merge of a signed-in account.
//
// A refresh is one attempt, one at a time, in which every selected account resolves on its own:
// true when at least one got an address; the others are remembered with their cause (for the
// alert) and copied unresolved. The caller's time-out may cancel it; late replies change nothing.
//
// The platform roads plug in per platform type their address fetch (setAccountFetch), the end of a
// live video they made (setLiveEnd: called whenever it does not go on air, and at the stop) and a
// sweep (setLiveSweep: at every stop, and after a fetch without answer, ends the account's videos
// the road made).
//
// Threads: GUI thread only. allPlatforms() gives copies that other threads may read.

#include "output/jobs/LivePlatforms.h"
#include "live/FetchOutcome.h"
#include "live/LiveDialogs.h"
#include "live/LivePlatformChoseInfo.h"
#include "live/LivePlatformConfig.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace pravelo::live {

class LivePlatformStore;

// An integer that replays its latest value to every new subscriber and pushes every assignment,
// changed or not.
class IntRelay {
public:
    using Subscriber = std::function<void(int)>;
    explicit IntRelay(int initial = 0) : value_(initial) {}
    int value() const { return value_; }
    void accept(int value);
    int subscribe(Subscriber subscriber); // called at once with the current value
    void unsubscribe(int id) { subscribers_.erase(id); }

private:
    int value_;
    int nextId_ = 1;
    std::map<int, Subscriber> subscribers_;
};

class LivePlatformsManager : public QObject, public output::LivePlatforms {
    Q_OBJECT
public:
    struct FetchResult {
        bool ok = false;
        std::optional<QString> url; // the new push address when ok
        FetchOutcome outcome{false}; // why, when not ok; what it created on the platform either way
    };
    using FetchDone = std::function<void(const FetchResult &)>;
    using AccountFetch = std::function<void(const LivePlatformChoseInfoPtr &account, FetchDone done)>;
    // Ends a live video the platform's fetch created for the account.
    using LiveEnd = std::function<void(const LivePlatformChoseInfoPtr &account, const QString &liveId)>;

    // The four default records, nothing loaded and allPlatforms empty; setUp() reads the stored
    // ones. The studio makes one over its settings, the keyring and the config file.
    LivePlatformsManager(LivePlatformStore *store, LiveDialogs *dialogs, LivePlatformConfig config = {});
    ~LivePlatformsManager() override;

    // Replaces the default records with the stored ones and lists the four in allPlatformRecords.
    void setUp();

    void setDialogs(LiveDialogs *dialogs) { dialogs_ = dialogs; }
    LiveDialogs *dialogs() const { return dialogs_; }
    void setAccountFetch(const QString &type, AccountFetch fetch);
    void setLiveEnd(const QString &type, LiveEnd end);
    // Ends the live videos of the account that the platform still holds and that the road made.
    using LiveSweep = std::function<void(const LivePlatformChoseInfoPtr &account)>;
    void setLiveSweep(const QString &type, LiveSweep sweep);

    // A platform's sign-in, plugged in by its road; `success` runs once the account is merged.
    using PlatformLogin = std::function<void(std::function<void()> success)>;
    void setPlatformLogin(const QString &type, PlatformLogin login);
    // Starts the sign-in of the platform; without a road for it, the prompt whose confirm says
    // that the sign-in cannot start.
    void platformLogin(const QString &type, std::function<void()> success);
    // The fix of a target left off the air for its sign-in: starts the platform's sign-in and, once
    // it succeeds, hands `retry` (the running live stream's, when one runs) the platform's targets
    // that are off the air for a sign-in, so that they join the running push.
    void signInAgain(const QString &type, Retry retry);

    // The viewer count of a Facebook account's running live video, plugged in by its road: the
    // completion gets the count on success and 0 after a transfer error; without a road, nothing runs.
    using ViewNumberFetch = std::function<void(const LivePlatformChoseInfoPtr &account, std::function<void(qint64)> done)>;
    void setFacebookViewNumber(ViewNumberFetch fetch) { viewNumber_ = std::move(fetch); }
    void getFacebookViewNumber(const LivePlatformChoseInfoPtr &account, std::function<void(qint64)> done);

    int totalSelectedNum() const { return totalSelectedNumRelay_.value(); }
    void setTotalSelectedNum(int count);
    IntRelay &totalSelectedNumRelay() { return totalSelectedNumRelay_; }

    LivePlatformChoseInfoPtr liveInfoFacebook;
    LivePlatformChoseInfoPtr liveInfoYoutube;
    LivePlatformChoseInfoPtr liveInfoTwitch;
    LivePlatformChoseInfoPtr liveInfoCustom;
    // The four records in the order Facebook, YouTube, Twitch, RTMP; empty until setUp.
    std::vector<LivePlatformChoseInfoPtr> allPlatformRecords;

    void refreshSelectedNum();

    // output::LivePlatforms
    Attempt refreshAllPlatformUrl(RefreshDone done) override;
    void cancelRefresh(Attempt attempt) override;
    Targets endLive(const Targets &targets) override;
    void resolveTarget(const std::shared_ptr<media::QVLivingInfos> &target, ResolveDone done) override;
    std::vector<output::LivePlatformCopy> allPlatforms() const override;
    void livingFailAlert(Retry retry) override;
    void livingStartTimedOut(int seconds) override;
    void livingWeakNet() override;

    // The accounts that failed the last refresh, by name.
    QStringList lastFailedAccounts() const;
    // Every selected target that is not on the air after the last start, in platform then account
    // order: the last refresh's failures and the resolved targets whose push did not open, with the
    // cause of each.
    std::vector<TargetFailure> offAirTargets() const;

    // The login prompt shared by the OAuth platforms; confirm runs openLoginWindow. A platform
    // without ids in the config answers with a failure toast instead.
    void showLoginPrompt(const QString &type, std::function<void()> openLoginWindow);
    static QString loginWindowTitle(const QString &type);

    // Merges a signed-in account by user id and stores the platform record.
    bool updataAccounts(const LivePlatformChoseInfoPtr &platformRecord, const LivePlatformChoseInfoPtr &account);
    // Takes an account out of its platform's list and stores the platform: the account's secrets go
    // with it, and so does the sign-in the platform record keeps for its user (the token a Facebook
    // sign-in leaves for listing pages) when no account of the platform is left or the account was
    // that user's. False, with nothing changed, when it could not be stored.
    bool removeAccount(const LivePlatformChoseInfoPtr &platformRecord, const LivePlatformChoseInfoPtr &account);
    // Stores one platform record (the views call it after every change of a platform's accounts).
    bool saveJsonToLocal(const LivePlatformChoseInfo &platformRecord);

    const LivePlatformConfig &config() const { return config_; }

signals:
    void totalSelectedNumChanged(int count);

private:
    struct OpenRefresh {
        Attempt attempt = 0;
        RefreshDone done;
        int pending = 0;  // fetches started and not answered
        int resolved = 0; // accounts with a new address
        std::vector<std::weak_ptr<LivePlatformChoseInfo>> waiting; // asked and not answered
    };
    // A live video a fetch created, until it is ended.
    struct CreatedVideo {
        std::weak_ptr<LivePlatformChoseInfo> account;
        QString type;
        QString liveId;
        Attempt attempt = 0;
    };
    struct Failed {
        std::weak_ptr<LivePlatformChoseInfo> account;
        TargetFailure failure;
    };

    std::vector<LivePlatformChoseInfoPtr> fourRecords() const;
    void startFetch(Attempt attempt, const LivePlatformChoseInfoPtr &account, const AccountFetch &fetch);
    void onFetched(Attempt attempt, const LivePlatformChoseInfoPtr &account, const FetchResult &result);
    void failAccount(const QString &type, const LivePlatformChoseInfoPtr &account, const FetchOutcome &outcome);
    const TargetFailure *failureOf(const LivePlatformChoseInfo &account) const; // in the last refresh
    bool failedLastRefresh(const LivePlatformChoseInfo &account) const;
    QString typeOf(const LivePlatformChoseInfo &account) const;
    // Ends the created videos `which` picks; returns the accounts they were made for.
    std::vector<LivePlatformChoseInfoPtr> endVideos(const std::function<bool(const CreatedVideo &)> &which);
    LivePlatformChoseInfoPtr accountOf(const media::QVLivingInfos *target) const;
    void onResolved(const LivePlatformChoseInfoPtr &account, const FetchResult &result, Attempt attempt,
                    const ResolveDone &done);
    void sweep(const LivePlatformChoseInfoPtr &account);
    void showFailAlert(Retry retry, const QString &withoutCause);
    void finishLater(Attempt attempt);
    void finish();

    LivePlatformStore *store_;
    LiveDialogs *dialogs_;
    LivePlatformConfig config_;
    IntRelay totalSelectedNumRelay_{0};
    std::map<QString, AccountFetch> fetches_;
    std::map<QString, LiveEnd> liveEnds_;
    std::map<QString, LiveSweep> sweeps_;
    std::vector<CreatedVideo> created_; // not yet ended
    std::map<QString, PlatformLogin> logins_;
    ViewNumberFetch viewNumber_;
    std::optional<OpenRefresh> open_;
    Attempt nextAttempt_ = 0;
    std::vector<Failed> lastFailed_; // the last refresh's accounts without an address
};

} // namespace pravelo::live
