/*
 * Compares `camera` by address only, never reading through it, and returns the list's own shared
 * pointer, or null.
 */
#include "assist/ListedCamera.h"

namespace pravelo::assist {

devices::EntityPtr listedCamera(const devices::QVConnectedService &service, const devices::QVDeviceEntity *camera)
{
    if (!camera)
        return nullptr;
    for (const devices::EntityPtr &entity : service.connectedDevices())
        if (entity.get() == camera)
            return entity;
    return nullptr;
}

} // namespace pravelo::assist
