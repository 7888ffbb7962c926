#include "shell/RunningJobs.h"

#include "devices/QVGlobalManger.h"

namespace pravelo::shell {

RunningJobs &RunningJobs::shared()
{
    static RunningJobs jobs{[] { return devices::QVGlobalManger::shared().recording(); },
                            [] { return devices::QVGlobalManger::shared().living(); }};
    return jobs;
}

} // namespace pravelo::shell
