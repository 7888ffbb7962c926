#pragma once
// The live-platform manager's dialogs on screen: toasts through ViewUtility, alerts as the
// interface's alert dialog over the application window.

#include "live/LiveDialogs.h"

class QWidget;

namespace pravelo::uikit {
class AlertView;
}

namespace pravelo::live {

class WidgetLiveDialogs : public LiveDialogs {
public:
    void showAlert(const AlertRequest &request) override;
    void showToastFail(const QString &message) override;
    void showToastSuccess(const QString &message) override;

    // Shows the request as an alert dialog; null when there is no window to show it in.
    static uikit::AlertView *present(const AlertRequest &request);

    // The sign-in window shared by the OAuth platforms: `loginView` (the platform's sign-in page)
    // in a dialog with a close bar titled "baseLogin" and the platform type, and no buttons.
    // Closing it ends the attempt without a word; the road's redirect handler dismisses it.
    static uikit::AlertView *showLoginWindow(const QString &type, QWidget *loginView);
};

} // namespace pravelo::live
