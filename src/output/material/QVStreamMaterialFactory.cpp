/*
 * Turns a stored type number into a new material of the matching class, which still has id 0 and
 * an empty frame for the caller to fill in.
 */
#include "output/material/QVStreamMaterialFactory.h"

#include "output/material/QVStreamMaterialFullFrameGraphics.h"
#include "output/material/QVStreamMaterialPictureInPicture.h"
#include "output/material/QVStreamMaterialSlideshow.h"
#include "output/material/QVStreamMaterialSmallGraphics.h"
#include "output/material/QVStreamMaterialTextFont.h"

namespace pravelo::output {

std::shared_ptr<QVStreamMaterialOverlay> QVStreamMaterialFactory::createMaterialModel(int64_t type)
{
    // A negative number matches no case: -1 becomes 18446744073709551615. That is neither below 4
    // nor equal to it, so the plain material answers false to both usesImageContext and
    // isPictureInPicture.
    const auto kind = static_cast<std::uint64_t>(type);
    switch (kind) {
    case QVStreamMaterialOverlay::kSmallGraphics: return std::make_shared<QVStreamMaterialSmallGraphics>(kind);
    case QVStreamMaterialOverlay::kTextFont: return std::make_shared<QVStreamMaterialTextFont>(kind);
    case QVStreamMaterialOverlay::kFullFrameGraphics: return std::make_shared<QVStreamMaterialFullFrameGraphics>(kind);
    case QVStreamMaterialOverlay::kSlideshow: return std::make_shared<QVStreamMaterialSlideshow>(kind);
    case QVStreamMaterialOverlay::kPictureInPicture: return std::make_shared<QVStreamMaterialPictureInPicture>(kind);
    default: return std::make_shared<QVStreamMaterialOverlay>(kind);
    }
}

} // namespace pravelo::output
