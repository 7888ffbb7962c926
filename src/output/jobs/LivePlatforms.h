#pragma once
// What the global manager's live start needs of the live-platform manager, which lives in a layer
// above devices: the live side registers its manager here at start-up, and devices never
// includes it.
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
// stream handler reports isPushing through it.
struct LiveAccountCopy {
    bool isSelected = false;
    QString url;
    std::shared_ptr<media::QVLivingInfos> livingInfo;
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

    virtual ~LivePlatforms() = default;

    // Fetches a new push address for every selected account. done(true) once every one has one;
    // done(false) at once when any fetch fails (the manager remembers which, for its alert), or
    // when a refresh is already open. Always called later, on the GUI thread, at most once.
    virtual Attempt refreshAllPlatformUrl(RefreshDone done) = 0;
    // Gives up an open refresh (the caller's time-out): done is not called, late replies change nothing.
    virtual void cancelRefresh(Attempt attempt) = 0;
    // The four platforms in the order Facebook, YouTube, Twitch, RTMP.
    virtual std::vector<LivePlatformCopy> allPlatforms() const = 0;
    // The push failure alert, naming the accounts of the last failed refresh.
    virtual void livingFailAlert() = 0;
    // The weak-network toast.
    virtual void livingWeakNet() = 0;

    // The registered manager, or nullptr before the live side started.
    static LivePlatforms *instance() { return registered(); }
    static void registerInstance(LivePlatforms *platforms) { registered() = platforms; }

private:
    static LivePlatforms *&registered()
    {
        static LivePlatforms *platforms = nullptr;
        return platforms;
    }
};

} // namespace pravelo::output
