/*
 * Swaps the pushing flag atomically and changes or copies a failure's code and text as a pair
 * under mutex_.
 */
#include "media/push/QVLivingInfos.h"

#include <utility>

namespace pravelo::media {

void QVLivingInfos::setPushing(bool pushing)
{
    // writeStream repeats true for every packet written; only a real change goes on.
    if (pushing_.exchange(pushing) == pushing)
        return;
    observer_.callCopy(pushing);
}

QVLivingInfos::Failure QVLivingInfos::failure() const
{
    std::lock_guard lock(mutex_);
    return failure_;
}

void QVLivingInfos::setFailure(int code, std::string text)
{
    std::lock_guard lock(mutex_);
    failure_.code = code;
    failure_.text = std::move(text);
}

} // namespace pravelo::media
