/*
 * Translates between pop-up list indexes and the camera's setting values; both setters store a
 * fallback for an index without a case.
 */
#include "devices/QVDeviceImageInfo.h"

namespace pravelo::devices {

void QVDeviceImageInfo::transfromIndexToExposureMetering(std::intptr_t index)
{
    switch (index) {
    case 0: exposureMetering = 2; break;
    case 2: exposureMetering = 3; break;
    default: exposureMetering = 1; break;
    }
}

void QVDeviceImageInfo::transfromIndexToFilterType(std::intptr_t index)
{
    switch (index) {
    case 1: filterType = 5; break;
    case 2: filterType = 4; break;
    case 3: filterType = 6; break;
    case 4: filterType = 2; break;
    default: filterType = 0; break;
    }
}

// Indexes 1 to 4 survive the round trip: index 3 stores 6, which gives 3 again.
std::intptr_t QVDeviceImageInfo::getFilterTypeIndex() const
{
    switch (filterType) {
    case 2: return 4;
    case 3: return 0;
    case 4: return 2;
    case 5: return 1;
    case 6: return 3;
    default: return 0;
    }
}

} // namespace pravelo::devices
