#pragma once
// A camera as the connected-device service lists it now: the pages act only on cameras still in
// the list, whoever else keeps the object alive.

#include "devices/QVConnectedService.h"

namespace pravelo::assist {

// The listed entity of `camera`; none when the service no longer (or never) listed it.
devices::EntityPtr listedCamera(const devices::QVConnectedService &service, const devices::QVDeviceEntity *camera);

} // namespace pravelo::assist
