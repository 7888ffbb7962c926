#pragma once
// Receives the composed pictures of a QVStreamVideoHandler, on the compositor's worker thread.
// The receiver owns each picture. It must not hold the worker long: pictures queue behind it
// (at most 11, the oldest dropped).

#include "media/picture/QVStreamVideoScale.h"

namespace pravelo::output {

class QVStreamVideoHandler;

class QVStreamVideoHandlerDelegate {
public:
    virtual ~QVStreamVideoHandlerDelegate() = default;
    virtual void receivedVideoFrame(QVStreamVideoHandler &handler, media::FrameWithBufferPtr frame) = 0;
};

} // namespace pravelo::output
