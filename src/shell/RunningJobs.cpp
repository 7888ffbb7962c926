/*
 * Answers both job questions from the shared output manager, asking it anew on each call.
 */
#include "shell/RunningJobs.h"

#include "output/jobs/QVGlobalManger.h"

namespace pravelo::shell {

RunningJobs &RunningJobs::shared()
{
    static RunningJobs jobs{[] { return output::QVGlobalManger::shared().recording(); },
                            [] { return output::QVGlobalManger::shared().living(); }};
    return jobs;
}

} // namespace pravelo::shell
