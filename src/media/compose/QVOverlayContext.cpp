#include "media/compose/QVOverlayContext.h"

QVBaseOverlayContext::~QVBaseOverlayContext() = default;
QVImageOverlayContext::~QVImageOverlayContext() = default;
QVVideoOverlayContext::~QVVideoOverlayContext() = default;
