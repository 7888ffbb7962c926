#pragma once
// Builds the material class of a stored type number: 0 small graphic, 1 text, 2 full-frame
// graphic, 3 slideshow, 4 picture-in-picture; any other number a plain material of that type
// (read as unsigned, so -1 is the largest number), which the compositor ignores.

#include "output/material/QVStreamMaterialOverlay.h"

#include <cstdint>
#include <memory>

namespace pravelo::output {

class QVStreamMaterialFactory {
public:
    static std::shared_ptr<QVStreamMaterialOverlay> createMaterialModel(int64_t type);
};

} // namespace pravelo::output
