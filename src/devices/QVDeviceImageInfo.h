#pragma once
// A camera's image settings as the settings pages show them. Each adjustable setting is an
// ImageFilterType with its value and range. A plain model: use it on the thread of its camera
// entity (the main thread); other threads post their changes there.

#include <QString>

#include <cstdint>

namespace pravelo::devices {

struct ImageFilterType {
    std::intptr_t value = 0;
    std::intptr_t defaultValue = 0;
    std::intptr_t maxValue = 0;
    std::intptr_t minValue = 0;
    std::intptr_t autoWhite = 0; // automatic white balance switch
};

class QVDeviceImageInfo {
public:
    std::intptr_t hdr = 0;
    std::intptr_t autoFlip = 0; // automatic rotation
    std::intptr_t hFlip = 0;
    std::intptr_t vFlip = 0;
    std::intptr_t powerFrequence = 0;
    QString powerFrequenceValue; // the same as display text
    ImageFilterType exposure;
    ImageFilterType shadow;
    ImageFilterType highLight;
    ImageFilterType contrast;
    ImageFilterType saturation;
    ImageFilterType hue;
    ImageFilterType sharpen;
    ImageFilterType backLight;
    ImageFilterType white; // white balance
    std::intptr_t exposureMetering = 0;
    std::intptr_t filterType = 0;

    // From the index of the settings pages' pop-up lists to the camera's values and back.
    // Exposure metering: index 0 -> 2, 2 -> 3, any other -> 1.
    void transfromIndexToExposureMetering(std::intptr_t index);
    // Colour filter: index 1 -> 5, 2 -> 4, 3 -> 6, 4 -> 2, any other -> 0.
    void transfromIndexToFilterType(std::intptr_t index);
    // filterType 2 -> 4, 3 -> 0, 4 -> 2, 5 -> 1, 6 -> 3, any other -> 0.
    std::intptr_t getFilterTypeIndex() const;
};

} // namespace pravelo::devices
