#pragma once
// The live-platform manager's dialogs on screen: toasts through ViewUtility, alerts as a modal
// message box over the last window until the interface's own alert dialog takes this place.

#include "live/LiveDialogs.h"

namespace pravelo::live {

class WidgetLiveDialogs : public LiveDialogs {
public:
    void showAlert(const AlertRequest &request) override;
    void showToastFail(const QString &message) override;

    // Sets up the shared manager with these dialogs and registers it for the global manager.
    static void installShared();
};

} // namespace pravelo::live
