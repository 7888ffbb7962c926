#pragma once
// Receives the output picture with the overlays laid over it (the output hub), on the
// compositor's worker thread. The receiver owns each picture.

#include "media/picture/QVStreamVideoScale.h"

namespace pravelo::output {

class MaterialService;

class MaterialServiceDelegate {
public:
    virtual ~MaterialServiceDelegate() = default;
    virtual void receivedVideoFrame(MaterialService &service, media::FrameWithBufferPtr frame) = 0;
};

} // namespace pravelo::output
