#pragma once
// The user's output quality and frame-rate settings turned into picture sizes and frame rates.

#include <cstdint>

namespace pravelo::media {

struct QVResolutionModel {
    int width = 0;
    int height = 0;
};

class QVStreamUtils {
public:
    QVStreamUtils() = delete;

    // 1 -> 1280 x 720, 2 -> 864 x 486, 3 -> 640 x 360, anything else -> 1920 x 1080.
    static QVResolutionModel videoQualityResolution(int64_t quality);
    // 25 for 1, else 30.
    static int videoFps(int64_t value);
};

} // namespace pravelo::media
