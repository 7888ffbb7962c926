/*
 * Holds the platform records with their accounts, gets each selected account an address to push
 * to, and tells the user which targets are off the air and why. A refresh runs under an attempt
 * number: refreshAllPlatformUrl starts the fetches, onFetched takes each reply, and finish reports
 * once none is pending. Failures collect in lastFailed_ and videos made on a platform in created_,
 * both holding accounts weakly, so that alerts can name the first and endVideos can end the
 * second. setUp has to run first, because it loads the stored records and fills
 * allPlatformRecords. One refresh can be open at a time, while resolveTarget works beside it under
 * a number of its own.
 */
#include "live/LivePlatformsManager.h"

#include "live/LivePlatformStore.h"
#include "live/PushAddress.h"
#include "platform/Log.h"
#include "uikit/L10n.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <iterator>

namespace pravelo::live {

using uikit::localized;

// The round runs over a copy, so a subscriber that leaves during it is still told this value, and
// one that joins is told by subscribe instead.
void IntRelay::accept(int value)
{
    value_ = value;
    const auto subscribers = subscribers_; // a subscriber may unsubscribe while being told
    for (const auto &[id, subscriber] : subscribers)
        subscriber(value);
}

// The new subscriber hears the current value at once, before it is entered and before this
// returns, so it must be ready to be called.
int IntRelay::subscribe(Subscriber subscriber)
{
    const int id = nextId_++;
    subscriber(value_);
    subscribers_.emplace(id, std::move(subscriber));
    return id;
}

namespace {

bool isSecureAddress(const std::string &url)
{
    return QString::fromStdString(url).startsWith(QLatin1String("rtmps:"), Qt::CaseInsensitive);
}

// The secret an account needs to go live: the refresh token of a Google account, the push
// address of a custom target, the access token elsewhere.
SecretField neededSecret(const QString &type)
{
    if (type == QLatin1String(LivePlatformChoseInfo::kYouTube))
        return SecretField::RefreshToken;
    if (type == QLatin1String(LivePlatformChoseInfo::kRtmp))
        return SecretField::Url;
    return SecretField::Token;
}

} // namespace

// The records start empty but typed, because setUp reads each type to find what is stored. The
// store and the dialogs may be null and are tested before use.
LivePlatformsManager::LivePlatformsManager(LivePlatformStore *store, LiveDialogs *dialogs, LivePlatformConfig config)
    : liveInfoFacebook(LivePlatformChoseInfo::make(QString::fromLatin1(LivePlatformChoseInfo::kFacebook))),
      liveInfoYoutube(LivePlatformChoseInfo::make(QString::fromLatin1(LivePlatformChoseInfo::kYouTube))),
      liveInfoTwitch(LivePlatformChoseInfo::make(QString::fromLatin1(LivePlatformChoseInfo::kTwitch))),
      liveInfoCustom(LivePlatformChoseInfo::make(QString::fromLatin1(LivePlatformChoseInfo::kRtmp))),
      store_(store), dialogs_(dialogs), config_(std::move(config))
{
}

LivePlatformsManager::~LivePlatformsManager() = default;

// Built afresh from the fields on each call, so it follows a replaced record. Its order is also
// the order in which failures are listed to the user.
std::vector<LivePlatformChoseInfoPtr> LivePlatformsManager::fourRecords() const
{
    return {liveInfoFacebook, liveInfoYoutube, liveInfoTwitch, liveInfoCustom};
}

void LivePlatformsManager::setUp()
{
    if (store_) {
        // Pointers to the members are walked, so the assignment replaces the record itself; a type
        // with nothing stored keeps its empty one.
        for (LivePlatformChoseInfoPtr *field : {&liveInfoFacebook, &liveInfoYoutube, &liveInfoTwitch, &liveInfoCustom})
            if (auto stored = store_->getDataFormLocalJson(*(*field)->type()))
                *field = stored;
    }
    // Taken after the loop, since a list made earlier would still hold the replaced records.
    allPlatformRecords = fourRecords();
}

void LivePlatformsManager::setAccountFetch(const QString &type, AccountFetch fetch)
{
    fetches_[type] = std::move(fetch);
}

void LivePlatformsManager::setPlatformLogin(const QString &type, PlatformLogin login)
{
    logins_[type] = std::move(login);
}

// A registered login takes over `success` and decides when to run it. Without one the prompt is
// shown and `success` is dropped.
void LivePlatformsManager::platformLogin(const QString &type, std::function<void()> success)
{
    const auto login = logins_.find(type);
    if (login != logins_.end()) {
        login->second(std::move(success));
        return;
    }
    showLoginPrompt(type, [this, type] {
        PV_LOG_ERROR("sign-in of {} is not available", type.toStdString());
        if (dialogs_)
            dialogs_->showToastFail(localized("baseActionFailed"));
    });
}

// Signs in and then retries the targets which that sign-in can bring back. The guarded pointer is
// needed because the user may finish after the manager is gone.
void LivePlatformsManager::signInAgain(const QString &type, Retry retry)
{
    platformLogin(type, [self = QPointer<LivePlatformsManager>(this), type, retry = std::move(retry)] {
        if (!self || !retry)
            return;
        // Asked now, not when the button was pressed: the targets still off for their sign-in.
        Targets signedOut;
        for (const TargetFailure &failure : self->offAirTargets())
            if (failure.type == type && failure.action() == FetchOutcome::Action::SignInAgain && failure.target)
                signedOut.push_back(failure.target);
        if (!signedOut.empty())
            retry(signedOut);
    });
}

// Without an installed source `done` is not called at all.
void LivePlatformsManager::getFacebookViewNumber(const LivePlatformChoseInfoPtr &account,
                                                 std::function<void(qint64)> done)
{
    if (viewNumber_)
        viewNumber_(account, std::move(done));
}

void LivePlatformsManager::setTotalSelectedNum(int count)
{
    totalSelectedNumRelay_.accept(count);
    emit totalSelectedNumChanged(count);
}

// Recounts from the records instead of adjusting a number, so it is right after any mix of
// selections, additions and removals.
void LivePlatformsManager::refreshSelectedNum()
{
    int count = 0;
    for (const auto &platform : allPlatformRecords)
        for (const auto &account : platform->account)
            count += account->isSelected ? 1 : 0;
    setTotalSelectedNum(count);
}

void LivePlatformsManager::setLiveEnd(const QString &type, LiveEnd end)
{
    liveEnds_[type] = std::move(end);
}

void LivePlatformsManager::setLiveSweep(const QString &type, LiveSweep sweep)
{
    sweeps_[type] = std::move(sweep);
}

// The platform is found through the record that lists the account; a type without a registered
// sweep is passed over.
void LivePlatformsManager::sweep(const LivePlatformChoseInfoPtr &account)
{
    const auto road = sweeps_.find(typeOf(*account));
    if (road != sweeps_.end())
        road->second(account);
}

// Records why an account has no address. The account's target goes along, so that a retry can name
// it later.
void LivePlatformsManager::failAccount(const QString &type, const LivePlatformChoseInfoPtr &account,
                                       const FetchOutcome &outcome)
{
    const QString name = account->displayName();
    PV_LOG_ERROR("refreshAllPlatformUrl: {} account {} stays off the air (cause {})", type.toStdString(),
                 name.toStdString(), static_cast<int>(outcome.cause));
    FetchOutcome kept = outcome;
    // Videos are tracked in created_, where the callers enter them first, so the kept failure
    // carries no id of its own.
    kept.createdLiveId.clear();
    lastFailed_.push_back({account, TargetFailure{type, name, kept, account->livingInfo}});
}

// Walks the records instead of lastFailed_, which gives platform order and leaves out accounts
// that were removed since.
QStringList LivePlatformsManager::lastFailedAccounts() const
{
    QStringList names;
    for (const auto &platform : fourRecords())
        for (const auto &account : platform->account)
            if (const TargetFailure *failure = failureOf(*account))
                names.append(failure->account);
    return names;
}

// Matches the object, not the user id; an account that no longer exists locks to null and cannot
// match. The pointer points into lastFailed_ and holds only until that list changes.
const TargetFailure *LivePlatformsManager::failureOf(const LivePlatformChoseInfo &account) const
{
    for (const Failed &failed : lastFailed_)
        if (failed.account.lock().get() == &account)
            return &failed.failure;
    return nullptr;
}

bool LivePlatformsManager::failedLastRefresh(const LivePlatformChoseInfo &account) const
{
    return failureOf(account) != nullptr;
}

// Gives an empty string for an account that no record lists any more.
QString LivePlatformsManager::typeOf(const LivePlatformChoseInfo &account) const
{
    for (const auto &platform : fourRecords())
        for (const auto &candidate : platform->account)
            if (candidate.get() == &account)
                return platform->type().value_or(QString());
    return {};
}

// Returns the number to cancel with, or 0 when refused. `done` is never run inside this call. For
// example, with a Twitch account that has a fetch, a Facebook one without and a custom one with a
// good address, pending is 1, resolved 1 and one failure is noted; a good Twitch reply makes
// resolved 2 and `done` gets true.
output::LivePlatforms::Attempt LivePlatformsManager::refreshAllPlatformUrl(RefreshDone done)
{
    if (open_) {
        PV_LOG_ERROR("refreshAllPlatformUrl refused: refresh {} is still open", open_->attempt);
        // Posted to the event loop so the caller has its 0 before `done` runs; with `this` as
        // context it is dropped if the manager goes first.
        QTimer::singleShot(0, this, [done = std::move(done)] {
            if (done)
                done(false);
        });
        return 0;
    }
    const Attempt attempt = ++nextAttempt_;
    // Opened before any fetch starts, because a fetch may answer at once and onFetched then looks
    // for it.
    open_ = OpenRefresh{attempt, std::move(done), 0, 0, {}};
    lastFailed_.clear();

    // Every selected account on its own: one that cannot be asked for is named and left out, the
    // others are asked for.
    std::vector<std::pair<LivePlatformChoseInfoPtr, AccountFetch>> toFetch;
    for (const auto &platform : fourRecords()) {
        const QString type = platform->type().value_or(QString());
        const bool custom = type == QLatin1String(LivePlatformChoseInfo::kRtmp);
        for (const auto &account : platform->account) {
            if (!account->isSelected)
                continue;
            const auto fetch = fetches_.find(type);
            // Tested first: a secret the keyring would not give is not in memory, so for a custom
            // target the address test below would run on a missing value.
            if (account->unreadableSecrets.count(neededSecret(type))) {
                failAccount(type, account,
                            custom ? FetchOutcome::Cause::BadAddress : FetchOutcome::Cause::SignInExpired);
            } else if (custom && !isPushableAddress(account->url.value_or(QString()))) {
                failAccount(type, account, FetchOutcome::Cause::BadAddress);
                if (dialogs_)
                    dialogs_->showToastFail(localized("livePushAddressRefused") + QStringLiteral(": ") +
                                            account->displayName());
            } else if (!custom && fetch == fetches_.end()) {
                failAccount(type, account, FetchOutcome::Cause::NotAvailable);
            } else if (!custom) {
                toFetch.emplace_back(account, fetch->second);
            } else {
                // A custom target brings its own address and counts as resolved without asking
                // anyone.
                ++open_->resolved;
            }
        }
    }
    // The full number is set before the first fetch starts. Counting up in the loop would let a
    // fetch that answers at once bring pending to 0 while others have yet to be asked.
    open_->pending = static_cast<int>(toFetch.size());
    for (const auto &[account, fetch] : toFetch)
        startFetch(attempt, account, fetch);
    // Covers the case with nothing to fetch. The refresh is looked up again because a fetch that
    // ran inside the loop may have led to its cancellation.
    if (open_ && open_->attempt == attempt && open_->pending == 0)
        finishLater(attempt);
    return attempt;
}

// The account is entered as waiting before the fetch is called, so that a reply given inside the
// call finds the entry to remove. It is held weakly, so an open request does not keep a removed
// account alive.
void LivePlatformsManager::startFetch(Attempt attempt, const LivePlatformChoseInfoPtr &account, const AccountFetch &fetch)
{
    std::weak_ptr<LivePlatformChoseInfo> weak = account;
    if (open_ && open_->attempt == attempt)
        open_->waiting.push_back(weak);
    fetch(account, [this, attempt, weak](const FetchResult &result) {
        if (auto acc = weak.lock())
            onFetched(attempt, acc, result);
    });
}

// Takes one reply, in time or late. Any video it made is recorded before the attempt is checked,
// because only recorded videos can be ended, and a late reply needs that just as much.
void LivePlatformsManager::onFetched(Attempt attempt, const LivePlatformChoseInfoPtr &account, const FetchResult &result)
{
    const QString type = typeOf(*account);
    const QString &liveId = result.outcome.createdLiveId;
    if (!liveId.isEmpty())
        created_.push_back({account, type, liveId, attempt});
    const FetchOutcome::Cause cause = result.outcome.cause;
    if (liveId.isEmpty() && (cause == FetchOutcome::Cause::Network || cause == FetchOutcome::Cause::Certificate))
        sweep(account); // the request may have reached the platform, which made a video without telling
    if (!open_ || open_->attempt != attempt) {
        PV_LOG_ERROR("refreshAllPlatformUrl: a reply of ended refresh {} changes nothing", attempt);
        // What it created would never carry a picture.
        endVideos([&](const CreatedVideo &video) { return video.attempt == attempt; });
        return;
    }
    --open_->pending;
    // An account that has answered leaves the waiting list; otherwise cancelRefresh would name it
    // as one that gave no answer.
    auto &waiting = open_->waiting;
    waiting.erase(std::remove_if(waiting.begin(), waiting.end(),
                                 [&](const auto &asked) { return asked.lock() == account; }),
                  waiting.end());
    // The flag alone is not enough: the reply must also hold an address that can be pushed to.
    if (!result.ok || !result.url || !isPushableAddress(*result.url)) {
        FetchOutcome outcome = result.outcome;
        if (outcome.ok()) // the road said yes without an address it may push to
            outcome = FetchOutcome(false);
        failAccount(type, account, outcome);
        // Both tests are needed: videos made for other accounts in this attempt go on, as do this
        // account's from other attempts.
        endVideos([&](const CreatedVideo &video) { return video.attempt == attempt && video.account.lock() == account; });
    } else {
        account->url = *result.url;
        ++open_->resolved;
        PV_LOG_ERROR("refreshAllPlatformUrl: account {} pushes to {}", account->displayName().toStdString(),
                     redactedAddress(*result.url).toStdString());
    }
    if (open_->pending == 0)
        finishLater(attempt);
}

// Finishing waits for the event loop, so `done` does not run inside a fetch or the start. It may
// be asked for twice in one attempt; the second time the refresh is closed or has another number,
// and nothing happens.
void LivePlatformsManager::finishLater(Attempt attempt)
{
    QTimer::singleShot(0, this, [this, attempt] {
        if (open_ && open_->attempt == attempt)
            finish();
    });
}

void LivePlatformsManager::finish()
{
    // Moved out, and the refresh closed, before the call, so `done` may start a new refresh
    // without being refused.
    RefreshDone done = std::move(open_->done);
    // One resolved account is enough. None resolved with two failed gives false, one of each gives
    // true, and no account selected gives true as nothing failed.
    const bool ok = open_->resolved > 0 || lastFailed_.empty();
    open_.reset();
    if (done)
        done(ok);
}

// Ends the attempt without calling its `done`. A number that is not the open one changes nothing,
// so cancelling late is harmless.
void LivePlatformsManager::cancelRefresh(Attempt attempt)
{
    if (open_ && open_->attempt == attempt) {
        PV_LOG_ERROR("refreshAllPlatformUrl: refresh {} cancelled", attempt);
        // The accounts still waiting for their platform are named as such in the alert.
        for (const auto &asked : open_->waiting)
            if (const auto account = asked.lock())
                failAccount(typeOf(*account), account, FetchOutcome::Cause::NoAnswer);
        // From here a reply still on its way counts as late, and onFetched ends what it created.
        open_.reset();
        // This includes videos of accounts that had already been given an address.
        endVideos([&](const CreatedVideo &video) { return video.attempt == attempt; });
    }
}

// Ends the recorded videos of the given targets and returns the targets for which an end was sent.
// An account with two recorded videos has its target in the result once.
output::LivePlatforms::Targets LivePlatformsManager::endLive(const Targets &targets)
{
    Targets ended;
    for (const auto &account : endVideos([&](const CreatedVideo &video) {
             const auto account = video.account.lock();
             return account && std::find(targets.begin(), targets.end(), account->livingInfo) != targets.end();
         }))
        if (std::find(ended.begin(), ended.end(), account->livingInfo) == ended.end())
            ended.push_back(account->livingInfo);
    // Whatever a creation that never answered made, the platform's own list shows.
    for (const auto &target : targets)
        if (const auto account = accountOf(target.get()))
            sweep(account);
    return ended;
}

// The test for null matters: without it a null target would match the first account that has no
// target yet.
LivePlatformChoseInfoPtr LivePlatformsManager::accountOf(const media::QVLivingInfos *target) const
{
    for (const auto &platform : fourRecords())
        for (const auto &account : platform->account)
            if (target && account->livingInfo.get() == target)
                return account;
    return nullptr;
}

// Gets a new address for a single target and leaves an open refresh alone. Each path that ends
// without a fetch answers through the event loop; a fetch answers `done` directly when its reply
// comes.
void LivePlatformsManager::resolveTarget(const std::shared_ptr<media::QVLivingInfos> &target, ResolveDone done)
{
    const LivePlatformChoseInfoPtr account = accountOf(target.get());
    const QString type = account ? typeOf(*account) : QString();
    const auto fetch = fetches_.find(type);
    // A number of its own lets onResolved end the video of this try without touching those of a
    // refresh.
    const Attempt attempt = ++nextAttempt_; // its own, apart from any start's refresh
    const auto answer = [this, done](bool ok, const QString &url) {
        QTimer::singleShot(0, this, [done, ok, url] {
            if (done)
                done(ok, url);
        });
    };
    // A null or unknown target ends here too, since accountOf found no account for it.
    if (!account || !account->isSelected) {
        PV_LOG_ERROR("resolveTarget: the target is not a selected account");
        return answer(false, {});
    }
    if (type == QLatin1String(LivePlatformChoseInfo::kRtmp)) {
        // A custom target's address is its own: trying it again is pushing to it again.
        const QString url = account->url.value_or(QString());
        const bool ok = isPushableAddress(url) && !account->unreadableSecrets.count(SecretField::Url);
        return answer(ok, ok ? url : QString());
    }
    if (fetch == fetches_.end())
        return answer(false, {});
    std::weak_ptr<LivePlatformChoseInfo> weak = account;
    // If the account is gone when the reply comes, the caller is still told false and is not left
    // waiting.
    fetch->second(account, [this, weak, attempt, done](const FetchResult &result) {
        if (auto acc = weak.lock())
            onResolved(acc, result, attempt, done);
        else if (done)
            done(false, {});
    });
}

// The counterpart of onFetched for a single target: no pending count, and the caller is answered
// right away.
void LivePlatformsManager::onResolved(const LivePlatformChoseInfoPtr &account, const FetchResult &result,
                                      Attempt attempt, const ResolveDone &done)
{
    const QString type = typeOf(*account);
    if (!result.outcome.createdLiveId.isEmpty())
        created_.push_back({account, type, result.outcome.createdLiveId, attempt});
    // The old failure goes first. On success allPlatforms then reports the account as usable
    // again, and on failure it is not listed twice.
    lastFailed_.erase(std::remove_if(lastFailed_.begin(), lastFailed_.end(),
                                     [&](const Failed &failed) { return failed.account.lock() == account; }),
                      lastFailed_.end());
    const bool ok = result.ok && result.url && isPushableAddress(*result.url);
    if (ok) {
        account->url = *result.url;
        PV_LOG_ERROR("resolveTarget: account {} pushes to {}", account->displayName().toStdString(),
                     redactedAddress(*result.url).toStdString());
    } else {
        FetchOutcome outcome = result.outcome;
        if (outcome.ok())
            outcome = FetchOutcome(false);
        failAccount(type, account, outcome);
        // The attempt number belongs to this one target, so the account need not be compared as in
        // onFetched.
        endVideos([&](const CreatedVideo &video) { return video.attempt == attempt; });
    }
    if (done)
        done(ok, ok ? *result.url : QString());
}

// Ends the recorded videos that `which` picks and returns their accounts, one entry per video, so
// an account can appear twice.
std::vector<LivePlatformChoseInfoPtr>
LivePlatformsManager::endVideos(const std::function<bool(const CreatedVideo &)> &which)
{
    std::vector<LivePlatformChoseInfoPtr> endedFor;
    std::vector<CreatedVideo> ending;
    // The picked videos are taken out of created_ before any end is called. No video is ended
    // twice, and an end that leads back here does not disturb the loop.
    auto keep = std::stable_partition(created_.begin(), created_.end(), [&](const CreatedVideo &v) { return !which(v); });
    std::move(keep, created_.end(), std::back_inserter(ending));
    created_.erase(keep, created_.end());
    for (const CreatedVideo &video : ending) {
        const auto account = video.account.lock();
        const auto end = liveEnds_.find(video.type);
        // Such a video has already left created_, so it is not tried again, and its account is
        // missing from the result.
        if (!account || end == liveEnds_.end()) {
            PV_LOG_ERROR("endLive: live video of a {} account cannot be ended (account or road gone)",
                         video.type.toStdString());
            continue;
        }
        PV_LOG_ERROR("endLive: ending the {} live video of {}", video.type.toStdString(),
                     account->displayName().toStdString());
        // Cleared only if it still names this video; the id of a newer one stays.
        if (account->liveId == video.liveId)
            account->liveId.reset();
        end->second(account, video.liveId);
        endedFor.push_back(account);
    }
    return endedFor;
}

// Failed accounts stay in the copy; its last value tells whether the account is free of a noted
// failure. The copies share the accounts' targets, so the state of a target is still common to
// both sides.
std::vector<output::LivePlatformCopy> LivePlatformsManager::allPlatforms() const
{
    std::vector<output::LivePlatformCopy> out;
    for (const auto &platform : allPlatformRecords) {
        output::LivePlatformCopy copy;
        copy.type = platform->type().value_or(QString());
        for (const auto &account : platform->account)
            copy.accounts.push_back({account->isSelected, account->url.value_or(QString()), account->livingInfo,
                                     !failedLastRefresh(*account)});
        out.push_back(std::move(copy));
    }
    return out;
}

// Joins two sources: accounts that got no address, and targets that had one but lost the
// connection. A noted failure wins, so an account is listed once, and it counts even if the
// account has since been deselected.
std::vector<TargetFailure> LivePlatformsManager::offAirTargets() const
{
    std::vector<TargetFailure> out;
    for (const auto &platform : fourRecords()) {
        const QString type = platform->type().value_or(QString());
        for (const auto &account : platform->account) {
            if (const TargetFailure *failure = failureOf(*account)) {
                out.push_back(*failure);
                continue;
            }
            if (!account->isSelected || !account->livingInfo)
                continue;
            const media::QVLivingInfos::Failure failure = account->livingInfo->failure();
            // Code 0 means no failure. A target that is pushing again is left out although its
            // last failure is still set.
            if (failure.code != 0 && !account->livingInfo->isPushing())
                out.push_back({type, account->displayName(), FetchOutcome::fromPushFailure(failure, isSecureAddress(account->livingInfo->url)),
                               account->livingInfo});
        }
    }
    return out;
}

// The text is a fallback for when no target has a cause of its own to show.
void LivePlatformsManager::livingFailAlert(Retry retry)
{
    showFailAlert(std::move(retry), localized("cantConnectToRtmpServerDesc"));
}

// Passes no retry, so the alert has no button for trying again. It may still offer a sign-in,
// after which nothing is retried.
void LivePlatformsManager::livingStartTimedOut(int seconds)
{
    showFailAlert({}, localized("liveStartTimedOut").arg(seconds));
}

// Shows one alert for all the targets off the air, a line each. There is one confirm action, and a
// sign-in comes before a retry: with one target needing each, the button signs in.
void LivePlatformsManager::showFailAlert(Retry retry, const QString &withoutCause)
{
    const std::vector<TargetFailure> offAir = offAirTargets();
    bool anyOnAir = false;
    for (const auto &platform : fourRecords())
        for (const auto &account : platform->account)
            anyOnAir = anyOnAir || (account->isSelected && account->livingInfo && account->livingInfo->isPushing());
    AlertRequest alert;
    // The title depends on whether any selected target is still pushing, not on how many failed.
    alert.title = localized(anyOnAir ? "liveSomeTargetsOffAir" : "pushStreamFailed");
    QStringList lines;
    for (const TargetFailure &failure : offAir)
        lines.append(failure.text());
    alert.message = lines.isEmpty() ? withoutCause : lines.join(QLatin1Char('\n'));
    alert.messageLeftAligned = true;
    // The first target whose fix is a new sign-in gets the button that starts it.
    for (const TargetFailure &failure : offAir) {
        if (failure.action() != FetchOutcome::Action::SignInAgain)
            continue;
        alert.confirmTitle = localized("liveActionSignInButton");
        alert.onConfirm = [self = QPointer<LivePlatformsManager>(this), type = failure.type, retry] {
            if (self)
                self->signInAgain(type, retry);
        };
        break;
    }
    // Otherwise, while the live stream runs, the targets whose fix is to try again get the button
    // that retries them, each on its own.
    Targets retried;
    for (const TargetFailure &failure : offAir)
        if (failure.action() == FetchOutcome::Action::Retry && failure.target)
            retried.push_back(failure.target);
    // Needs a retry from the caller, at least one target with something to retry, and no sign-in
    // button already in place.
    if (!alert.onConfirm && retry && !retried.empty()) {
        alert.confirmTitle = localized("liveActionRetryButton");
        // The targets are fixed when the alert is built, unlike signInAgain, which asks for them
        // after the sign-in.
        alert.onConfirm = [retry = std::move(retry), retried] { retry(retried); };
    }
    if (dialogs_)
        dialogs_->showAlert(alert);
}

void LivePlatformsManager::livingWeakNet()
{
    if (dialogs_)
        dialogs_->showToastFail(localized("livePoorNetwork"));
}

// The window is opened only by confirming the prompt. A platform that cannot sign in gets a toast
// in its place, and `openLoginWindow` is dropped.
void LivePlatformsManager::showLoginPrompt(const QString &type, std::function<void()> openLoginWindow)
{
    if (!config_.platform(type).canSignIn()) {
        PV_LOG_ERROR("login of {}: no application id is configured", type.toStdString());
        if (dialogs_)
            dialogs_->showToastFail(localized("liveLoginNotConfigured"));
        return;
    }
    // Any type other than the first two gets the Twitch text.
    const char *key = type == QLatin1String(LivePlatformChoseInfo::kFacebook) ? "loginRequiredFacebook"
                      : type == QLatin1String(LivePlatformChoseInfo::kYouTube) ? "loginRequiredYoutube"
                                                                               : "loginRequiredTwitch";
    AlertRequest prompt;
    prompt.title = type;
    prompt.message = localized("loginRequiredTitle") + QLatin1Char('\n') + localized(key);
    prompt.onConfirm = std::move(openLoginWindow);
    if (dialogs_)
        dialogs_->showAlert(prompt);
}

QString LivePlatformsManager::loginWindowTitle(const QString &type)
{
    return localized("baseLogin") + QLatin1Char(' ') + type;
}

// Enters a signed-in account. For a known user id only the tokens are taken over, so the existing
// object keeps its selection and its target, and the weak references to it stay good.
bool LivePlatformsManager::updataAccounts(const LivePlatformChoseInfoPtr &platformRecord,
                                          const LivePlatformChoseInfoPtr &account)
{
    bool matched = false;
    for (const auto &existing : platformRecord->account) {
        if (existing->userId == account->userId) {
            existing->token = account->token;
            existing->refreshToken = account->refreshToken;
            // The marks must go along with the new tokens; storeSecrets skips marked fields and
            // would not store them.
            existing->unreadableSecrets.erase(SecretField::Token);
            existing->unreadableSecrets.erase(SecretField::RefreshToken);
            matched = true;
        }
    }
    if (!matched)
        platformRecord->account.push_back(account);
    return saveJsonToLocal(*platformRecord);
}

// Removes the account in memory, saves, and puts everything back if the save fails. It is found by
// object, so an equal copy is not removed.
bool LivePlatformsManager::removeAccount(const LivePlatformChoseInfoPtr &platformRecord,
                                         const LivePlatformChoseInfoPtr &account)
{
    auto &accounts = platformRecord->account;
    const auto found = std::find(accounts.begin(), accounts.end(), account);
    if (found == accounts.end())
        return false;
    // Kept as an index, since the erase makes the iterator unusable.
    const auto position = found - accounts.begin();
    const LivePlatformChoseInfo before = *platformRecord; // its own fields, to put back on failure
    accounts.erase(found);
    // The platform's own sign-in fields go with the last account, or with the account whose user
    // id they carry.
    if (accounts.empty() || (account->userId && account->userId == platformRecord->userId)) {
        for (SecretField field : kSecretFields)
            platformRecord->secret(field).reset();
        platformRecord->unreadableSecrets.clear(); // what the keyring holds under it goes too
        platformRecord->userId.reset();
        platformRecord->name.clear();
    }
    if (saveJsonToLocal(*platformRecord))
        return true;
    // The shortened list is set aside so that restoring the fields does not decide the accounts.
    // With A, B, C and B removed, the list is A, C and the position 1, so B returns between them.
    auto restoredAccounts = std::move(platformRecord->account);
    *platformRecord = before;
    platformRecord->account = std::move(restoredAccounts);
    platformRecord->account.insert(platformRecord->account.begin() + position, account);
    return false;
}

// Without a store this answers false, which makes removeAccount undo its change.
bool LivePlatformsManager::saveJsonToLocal(const LivePlatformChoseInfo &platformRecord)
{
    return store_ && store_->saveJsonToLocal(platformRecord);
}

} // namespace pravelo::live
