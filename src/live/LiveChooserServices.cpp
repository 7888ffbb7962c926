/*
 * Picks the presenter for notices, falling back to one WidgetLiveDialogs that is built on first
 * need and shared by later calls.
 */
#include "live/LiveChooserServices.h"

#include "live/LivePlatformsManager.h"
#include "live/WidgetLiveDialogs.h"

namespace pravelo::live {

LiveDialogs &LiveChooserServices::dialogs() const
{
    if (platforms && platforms->dialogs())
        return *platforms->dialogs();
    static WidgetLiveDialogs interfaceDialogs;
    return interfaceDialogs;
}

} // namespace pravelo::live
