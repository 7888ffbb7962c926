#include "media/stream/QVStreamUtils.h"

namespace pravelo::media {

QVResolutionModel QVStreamUtils::videoQualityResolution(int64_t quality)
{
    static constexpr QVResolutionModel kSizes[] = {{1280, 720}, {864, 486}, {640, 360}};
    // quality - 1 as an unsigned index: 0 and negative values fall outside the table too.
    const auto index = static_cast<uint64_t>(quality - 1);
    return index < 3 ? kSizes[index] : QVResolutionModel{1920, 1080};
}

int QVStreamUtils::videoFps(int64_t value) { return value == 1 ? 25 : 30; }

} // namespace pravelo::media
