#pragma once
// The connected-device service as the global manager's jobs see it: its snapshot turned into job
// cameras (network cameras with their control session; USB cameras without one).

#include "output/jobs/JobCameras.h"

namespace pravelo::devices {
class QVConnectedService;
} // namespace pravelo::devices

namespace pravelo::output {

class ConnectedJobCameras : public JobCameras {
public:
    explicit ConnectedJobCameras(devices::QVConnectedService &service) : service_(service) {}

    std::vector<JobCamera> connectedCameras() const override;
    bool hasCurrentDevice() const override;

private:
    devices::QVConnectedService &service_;
};

} // namespace pravelo::output
