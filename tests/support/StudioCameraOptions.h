#pragma once
// The connected-camera service's options as the studio's start-up fills them, for tests and
// benchmarks that run the real service: no NTP port of its own, and each camera entity reading the
// studio's settings, secrets and stored defaults. Callers add what their rig needs on top.

#include "devices/QVConnectedService.h"
#include "devices/StudioSettings.h"

namespace pravelo::test {

inline devices::QVConnectedService::Options studioCameraOptions(devices::StudioSettings &settings,
                                                                 platform::SecretStore *secrets,
                                                                 platform::UserDefaults *defaults)
{
    devices::QVConnectedService::Options options;
    options.ntpPort = 0;
    devices::QVDeviceEntity::Environment &env = options.entityEnvironment;
    env.settings = &settings;
    env.tcpOptions.secrets = secrets;
    env.tcpOptions.defaults = defaults;
    env.tcpOptions.streamPreset = settings.presetLookup();
    return options;
}

} // namespace pravelo::test
