#pragma once
// The numbers of an audio row: the meter's value for a published level, and the gain slider's
// label and the gain it applies. The slider's label reads v x 10 dB for a slider value v, and the
// row applies exactly that gain (10 v dB) to the output or the camera, so the label tells the
// truth; a gain read back shows as gain / 10 on the slider.

#include <QString>

namespace pravelo::assist {

inline constexpr double kMeterMinimum = 30;
inline constexpr double kMeterMaximum = 100;

// The meter's value for level `decibel`: the minimum for anything not finite or below it, the
// maximum for anything above it.
double meterValue(double decibel);
// "%.1f" of v x 10, then "dB".
QString gainLabel(double sliderValue);
// The gain in dB the row applies for slider value v.
double appliedGainDb(double sliderValue);
// The slider value that shows gain `gainDb`, within the slider's 0 to 1.
double sliderValueForGain(double gainDb);

} // namespace pravelo::assist
