#pragma once
// What the studio stops when the user quits, before the process ends. The connected cameras and
// the output hub are never destroyed, but their media threads hand every picture and sound frame
// on to the overlay compositor and to the global manager's jobs, function-local statics that are
// destroyed as the process exits. So, once the event loop has ended and while the window can
// still show the jobs' state, in this order: the live push stops and the local recording
// finishes its file; the cameras' pictures and sound stop coming in; the hub stops for good (its
// media thread and playback end, and nothing reaches it any more). Afterwards none of their
// threads hands anything on.
//
// Main thread; once, at quit. The cameras' card recordings are theirs and go on.

#include "devices/QVDeviceEntity.h"

#include <memory>
#include <vector>


namespace pravelo::output {
class QVGlobalManger;
class MediaOutputService;
}

namespace pravelo::shell {

struct StudioShutdownParts {
    output::QVGlobalManger &jobs;
    std::vector<std::shared_ptr<devices::QVDeviceEntity>> cameras; // listed and connecting
    output::MediaOutputService *hub = nullptr;                      // none when it was never made
};

void shutDownStudio(const StudioShutdownParts &parts);

} // namespace pravelo::shell
