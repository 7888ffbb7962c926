/*
 * Hands out one shared, writable set of times, built with its defaults on first use.
 */
#include "camerasettings/SettingTimes.h"

namespace pravelo::camerasettings {

CameraSettingTimes &cameraSettingTimes()
{
    static CameraSettingTimes times;
    return times;
}

} // namespace pravelo::camerasettings
