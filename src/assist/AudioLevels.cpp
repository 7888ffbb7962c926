/*
 * Clamps levels to the meter's range and converts between slider values and decibels, ten to one.
 */
#include "assist/AudioLevels.h"

#include <algorithm>
#include <cmath>

namespace pravelo::assist {

double meterValue(double decibel)
{
    // std::clamp would pass a NaN straight through.
    if (!std::isfinite(decibel))
        return kMeterMinimum;
    return std::clamp(decibel, kMeterMinimum, kMeterMaximum);
}

QString gainLabel(double sliderValue) { return QString::asprintf("%.1f", sliderValue * 10) + QStringLiteral("dB"); }

double appliedGainDb(double sliderValue) { return sliderValue * 10; }

double sliderValueForGain(double gainDb)
{
    if (!std::isfinite(gainDb))
        return 0;
    // 4 dB gives 0.4, 25 dB gives 1.
    return std::clamp(gainDb / 10, 0.0, 1.0);
}

} // namespace pravelo::assist
