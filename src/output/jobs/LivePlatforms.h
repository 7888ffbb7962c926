#pragma once
// What the global manager's live start needs of the live-platform manager, which lives in a layer
// above the jobs: the studio hands the live side's manager to the jobs at start-up, and the jobs
// never include it.
//
// Threads: every call on the GUI thread; allPlatforms() returns copies, which the caller may hand
// to a background thread.

#include "media/push/QVLivingInfos.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace pravelo::output {

// One account of a platform, copied on the GUI thread. livingInfo is shared with the account: the
// stream handler reports isPushing through it. A selected account that is not resolved got no
// push address in the last refresh: it stays off the air while the others go live.
struct LiveAccountCopy {
    bool isSelected = false;
    QString url;
    std::shared_ptr<media::QVLivingInfos> livingInfo;
    bool resolved = true;
};

// A platform and its accounts, in list order.
struct LivePlatformCopy {
    QString type;
    std::vector<LiveAccountCopy> accounts;
};

class LivePlatforms {
public:
    using Attempt = std::uint64_t;
    using RefreshDone = std::function<void(bool ok)>;
    using Targets = std::vector<std::shared_ptr<media::QVLivingInfos>>;
    // Tries these targets of the running live stream again (the alert's retry).
    using Retry = std::function<void(const Targets &targets)>;
    // A target's account resolved again: its new push address, or ok false (the cause is kept for
    // the alert).
    using ResolveDone = std::function<void(bool ok, const QString &url)>;

    virtual ~LivePlatforms() = default;

    // Fetches a new push address for every selected account, each on its own. done(true) once every
    // fetch answered and at least one account has an address (the others are copied unresolved, and
    // the manager remembers why, for its alert); done(false) when none has one, or when a refresh
    // is already open. Always called later, on the GUI thread, at most once.
    virtual Attempt refreshAllPlatformUrl(RefreshDone done) = 0;
    // Gives up an open refresh (the caller's time-out): done is not called, late replies change
    // nothing, and what the refresh created on a platform is ended there.
    virtual void cancelRefresh(Attempt attempt) = 0;
    // These targets are not (or no longer) on the air: a live video a platform holds for them is
    // ended there. Called for targets left out of a start and for every target at a stop. Returns
    // the targets whose live video was ended: nothing may push to them again.
    virtual Targets endLive(const Targets &targets) = 0;
    // Resolves the account of one selected target again, on its own (the alert's retry): done gets
    // its new push address, or false, always later on the GUI thread, once. A live video it creates
    // is ended by endLive like any other.
    virtual void resolveTarget(const std::shared_ptr<media::QVLivingInfos> &target, ResolveDone done) = 0;
    // The four platforms in the order Facebook, YouTube, Twitch, RTMP.
    virtual std::vector<LivePlatformCopy> allPlatforms() const = 0;
    // The alert of a start that left targets off the air, or did not go live at all: each target
    // that did not go on air is named with its platform, its cause and what fixes it. With `retry`
    // (a live stream runs) and targets whose fix is to try again, its button retries those; a
    // button that signs in again hands `retry` that platform's signed-out targets once it succeeded.
    virtual void livingFailAlert(Retry retry) = 0;
    // The same alert for a start that did not finish within `seconds`: the targets that were still
    // waiting for their platform are named as such.
    virtual void livingStartTimedOut(int seconds) { (void)seconds; livingFailAlert({}); }
    // The weak-network toast.
    virtual void livingWeakNet() = 0;
};

} // namespace pravelo::output
