#include "shell/RunningJobs.h"

namespace pravelo::shell {

RunningJobs &RunningJobs::shared()
{
    static RunningJobs jobs;
    return jobs;
}

} // namespace pravelo::shell
