#include "media/push/LipSyncTrim.h"

#include <algorithm>

namespace pravelo::media {

void LipSyncTrim::reset()
{
    watching_ = false;
    windowStartSeconds_ = 0.0;
    leastLeadSeconds_ = 0.0;
}

double LipSyncTrim::observe(double leadSeconds, double nowSeconds)
{
    if (!watching_) {
        watching_ = true;
        windowStartSeconds_ = nowSeconds;
        leastLeadSeconds_ = leadSeconds;
        return 0.0;
    }
    leastLeadSeconds_ = std::min(leastLeadSeconds_, leadSeconds);
    if (nowSeconds - windowStartSeconds_ < kWindowSeconds)
        return 0.0;
    const double standing = leastLeadSeconds_;
    // The next window starts from what this observation sees, less what is let go now.
    const double trim = standing > kMaxLateSeconds ? standing : 0.0;
    windowStartSeconds_ = nowSeconds;
    leastLeadSeconds_ = leadSeconds - trim;
    return trim;
}

} // namespace pravelo::media
