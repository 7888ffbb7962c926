#pragma once
// Told whenever a material's picture, place, size or visibility changed. The material service
// forwards it to the compositor; editors may listen too.
//
// Threads: the main thread for every material's own changes; a camera's delivery thread
// ("device.entity") for each frame of a picture-in-picture material. The material holds its
// listener weakly and keeps it alive for the length of a call.

namespace pravelo::output {

class QVStreamMaterialOverlay;

class QVStreamMaterialOverlayDelegate {
public:
    virtual ~QVStreamMaterialOverlayDelegate() = default;
    virtual void materialOverlayDidUpdate(QVStreamMaterialOverlay &material) = 0;
};

} // namespace pravelo::output
