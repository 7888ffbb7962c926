#pragma once
// Whether a local recording or a live stream runs now. Settings pages and the application menu
// ask before a change that would disturb one (the recording folder, the update check). The
// studio answers from its jobs (shell/Studio.h); tests set their own.

#include <functional>

namespace pravelo::shell {

struct RunningJobs {
    std::function<bool()> recording;
    std::function<bool()> living;

    bool isRecording() const { return recording && recording(); }
    bool isLiving() const { return living && living(); }
};

} // namespace pravelo::shell
