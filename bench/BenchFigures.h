#pragma once
// The figures the benchmarks print from several runs or samples: a quantile, and "min median max".

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace pravelo::bench {

// The value below which a share q of `values` lies (the median at 0.5); not a number when empty.
inline double quantile(std::vector<double> values, double q)
{
    if (values.empty())
        return NAN;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<size_t>(q * static_cast<double>(values.size())))];
}

// "min median max", each 7 wide with `decimals` decimals; dashes when empty.
inline std::string minMedianMax(std::vector<double> values, int decimals)
{
    if (values.empty())
        return "      -       -       -";
    std::sort(values.begin(), values.end());
    char text[64];
    std::snprintf(text, sizeof text, "%7.*f %7.*f %7.*f", decimals, values.front(), decimals,
                  values[values.size() / 2], decimals, values.back());
    return text;
}

} // namespace pravelo::bench
