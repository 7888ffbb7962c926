/*
 * Defines the overlay contexts' virtual destructors out of line, all with default behaviour.
 */
#include "media/compose/QVOverlayContext.h"

namespace pravelo::media {

QVBaseOverlayContext::~QVBaseOverlayContext() = default;
QVImageOverlayContext::~QVImageOverlayContext() = default;
QVVideoOverlayContext::~QVVideoOverlayContext() = default;

} // namespace pravelo::media
