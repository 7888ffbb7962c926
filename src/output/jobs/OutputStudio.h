#pragma once
// The part of the studio the output layer owns: the settings and the jobs over them, made in that
// order. shell/Studio.h holds one; tests of the layers below the shell build one the same way,
// over their own settings store and job options.
//
// Threads: as its two members (main thread; the getters of the settings from any thread).

#include "devices/StudioSettings.h"
#include "output/jobs/QVGlobalManger.h"

#include <QByteArray>

namespace pravelo::platform {
class UserDefaults;
}

namespace pravelo::output {

class OutputStudio {
public:
    struct Parts {
        platform::UserDefaults &store; // where the settings are kept; outlives the studio
        QByteArray presets;            // the encoder preset document (JSON)
        QVGlobalManger::JobOptions jobs;
    };

    explicit OutputStudio(Parts parts)
        : settings_(parts.store, parts.presets), jobs_(settings_, nullptr, std::move(parts.jobs))
    {
    }
    OutputStudio(const OutputStudio &) = delete;
    OutputStudio &operator=(const OutputStudio &) = delete;

    devices::StudioSettings &settings() { return settings_; }
    QVGlobalManger &jobs() { return jobs_; }

private:
    devices::StudioSettings settings_;
    QVGlobalManger jobs_;
};

} // namespace pravelo::output
