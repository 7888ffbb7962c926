#include "media/push/QVLivingInfos.h"

#include <utility>

void QVLivingInfos::setPushing(bool pushing)
{
    if (pushing_.exchange(pushing) == pushing)
        return;
    observer_.callCopy(pushing);
}
