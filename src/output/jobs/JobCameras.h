#pragma once
// How the global manager's jobs see the connected cameras: a snapshot taken on the main thread,
// each camera with its reported state and its control session. The connected-device service
// provides it; the jobs never walk the live list.

#include <QString>

#include <memory>
#include <vector>

namespace pravelo::devices {
class QVDeviceBaseInfo;
class QVTcpDevice;
} // namespace pravelo::devices

namespace pravelo::output {

struct JobCamera {
    // The camera itself: info and session live as long as it does. Reply handlers hold it weakly,
    // so a camera removed before its reply is left alone.
    std::shared_ptr<void> owner;
    devices::QVDeviceBaseInfo *info = nullptr;
    devices::QVTcpDevice *session = nullptr; // null for a USB camera: it has no card commands
    QString shortName;
};

class JobCameras {
public:
    virtual ~JobCameras() = default;
    // The connected cameras in list order (main thread).
    virtual std::vector<JobCamera> connectedCameras() const = 0;
    // Whether a camera is on air (any thread).
    virtual bool hasCurrentDevice() const = 0;
};

} // namespace pravelo::output
