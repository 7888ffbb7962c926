#pragma once
// The connected-device service as the global manager's jobs see it: its snapshot turned into job
// cameras (network cameras with their control session; USB cameras without one).

#include "devices/JobCameras.h"

namespace pravelo::devices {

class QVConnectedService;

class ConnectedJobCameras : public JobCameras {
public:
    explicit ConnectedJobCameras(QVConnectedService &service) : service_(service) {}

    std::vector<JobCamera> connectedCameras() const override;
    bool hasCurrentDevice() const override;

private:
    QVConnectedService &service_;
};

} // namespace pravelo::devices
