#pragma once
// The four integers a UVC control read gives a settings page; all 0 when made.

#include <cstdint>

namespace pravelo::devices {

class QVUvcValue {
public:
    std::int32_t maxValue = 0;
    std::int32_t minValue = 0;
    std::int32_t defValue = 0;
    std::int32_t curValue = 0;
};

} // namespace pravelo::devices
