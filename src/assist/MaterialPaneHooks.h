#pragma once
// What the material page asks of the output pane (the edit tab), which owns the materials' display
// views and their stored records. The page holds the pane weakly; without one the page falls back
// to the material service's reloadBlock.
//
// Threads: GUI thread only.

#include "output/material/QVStreamMaterialOverlay.h"

#include <memory>

namespace pravelo::assist {

class MaterialPaneHooks {
public:
    using MaterialPtr = std::shared_ptr<output::QVStreamMaterialOverlay>;

    virtual ~MaterialPaneHooks() = default;
    // Puts the material back as its stored records have it (the common row by uid, then its kind's
    // row; a picture-in-picture's camera by the stored name) and draws it again in its display view,
    // so the output shows the last confirmed state. Nothing for a material without records.
    virtual void restoreMaterial(const MaterialPtr &material) = 0;
};

} // namespace pravelo::assist
