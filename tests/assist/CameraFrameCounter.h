#pragma once
// Counts one camera's pictures, on the camera's delivery thread.

#include "devices/QVDeviceEntity.h"

#include <atomic>

namespace pravelo::test {

class CameraFrameCounter : public devices::QVDeviceEntityDelegate {
public:
    void receivedVideoFrame(devices::QVDeviceEntity *, std::shared_ptr<media::QVFFFrameItem>) override { ++frames; }
    void receivedAudioFrame(devices::QVDeviceEntity *, std::shared_ptr<media::QVFFFrameItem>) override {}
    std::atomic<int> frames{0};
};

} // namespace pravelo::test
