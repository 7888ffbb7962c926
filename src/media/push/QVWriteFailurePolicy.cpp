/*
 * Sorts a failed write by its error code: a listed code ends the push at once and leaves the clock
 * alone, while another one starts or continues a run timed by the caller's own time stamps.
 */
#include "media/push/QVWriteFailurePolicy.h"

#include <algorithm>
#include <cerrno>
#include <iterator>

extern "C" {
#include <libavutil/error.h>
}

namespace pravelo::media {

bool QVWriteFailurePolicy::isFatalCode(int errorCode)
{
    switch (errorCode) {
    case AVERROR_EOF:
    case AVERROR_EXIT:
    case AVERROR_EXTERNAL:
    case AVERROR_INVALIDDATA:
        return true;
    default:
        break;
    }
    // The link or the peer is gone: nothing written after this reaches anyone.
    static constexpr int kDeadConnection[] = {EIO,       ENOMEM,       EACCES,      EPIPE,       ECONNRESET,
                                              ECONNABORTED, ECONNREFUSED, ENOTCONN, ESHUTDOWN,   ETIMEDOUT,
                                              ENETDOWN,  ENETUNREACH,  EHOSTUNREACH};
    return std::any_of(std::begin(kDeadConnection), std::end(kDeadConnection),
                       [errorCode](int e) { return errorCode == AVERROR(e); });
}

bool QVWriteFailurePolicy::onFailure(int errorCode, int64_t nowUs)
{
    if (isFatalCode(errorCode))
        return true;
    // A negative value means no run is open, so nowUs must not be negative.
    if (firstFailureUs_ < 0) {
        firstFailureUs_ = nowUs;
        return false;
    }
    // With a first failure at 1,000,000, one at 3,000,000 still returns false and one at 3,000,001
    // returns true.
    return nowUs - firstFailureUs_ > kTransientLimitUs;
}

} // namespace pravelo::media
