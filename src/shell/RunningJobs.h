#pragma once
// Whether a local recording or a live stream runs now. Settings pages and the application menu
// ask before a change that would disturb one (the recording folder, the update check). The
// recording and live jobs answer the two questions once they exist; until they are wired in,
// nothing runs and every change is allowed.

#include <functional>

namespace pravelo::shell {

struct RunningJobs {
    std::function<bool()> recording;
    std::function<bool()> living;

    bool isRecording() const { return recording && recording(); }
    bool isLiving() const { return living && living(); }

    // The process-wide answers; main thread only.
    static RunningJobs &shared();
};

} // namespace pravelo::shell
