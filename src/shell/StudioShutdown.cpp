#include "shell/StudioShutdown.h"

#include "output/jobs/QVGlobalManger.h"
#include "output/hub/MediaOutputService.h"
#include "platform/Log.h"

namespace pravelo::shell {

void shutDownStudio(const StudioShutdownParts &parts)
{
    PV_LOG_INFO("Stopping the live push, the recording, {} camera(s) and the output hub", parts.cameras.size());
    // The frames still flowing end up in the files: the jobs go before their sources.
    parts.jobs.stopLiving();
    parts.jobs.stopLocalRecording();
    for (const auto &camera : parts.cameras) {
        if (!camera)
            continue;
        camera->streamStop();
        camera->flushQueue(); // the receiver has stopped once the camera's worker has got this far
    }
    if (parts.hub)
        parts.hub->shutDown();
}

} // namespace pravelo::shell
