/*
 * Supplies the jobs with cameras from the connection service's snapshot, skipping null entities.
 * Each entry pairs the entity with a plain pointer to its base info, which is valid only while
 * that entity lives.
 */
#include "output/jobs/ConnectedJobCameras.h"

#include "devices/QVConnectedService.h"
#include "devices/QVDeviceEntity.h"

using namespace pravelo::devices;

namespace pravelo::output {

std::vector<JobCamera> ConnectedJobCameras::connectedCameras() const
{
    std::vector<JobCamera> cameras;
    for (const EntityPtr &entity : service_.snapshot()->connectedDevices)
        if (entity)
            cameras.push_back({entity, &entity->baseInfo(), entity->tcpDevice(), entity->deviceShortName()});
    return cameras;
}

bool ConnectedJobCameras::hasCurrentDevice() const
{
    return service_.snapshot()->currentDevice != nullptr;
}

} // namespace pravelo::output
