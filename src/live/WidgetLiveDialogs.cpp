/*
 * Puts the manager's messages on screen: toasts go straight to the view utility, while an alert
 * request is translated into the interface's own title and button types and shown as a dialog. The
 * sign-in window is built from the same dialog class, with a widget as its content.
 */
#include "live/WidgetLiveDialogs.h"

#include "live/LivePlatformsManager.h"
#include "uikit/AlertView.h"
#include "uikit/CustomButton.h"
#include "uikit/ViewUtility.h"

#include <QLabel>

namespace pravelo::live {

namespace {

uikit::AlertViewTitleType titleTypeOf(AlertRequest::TitleType type)
{
    // The plain type leaves the switch and shares the final return, which also answers a value
    // outside the enumeration.
    switch (type) {
    case AlertRequest::TitleType::BackButtonTitle:
        return uikit::AlertViewTitleType::backButtonTitle;
    case AlertRequest::TitleType::CloseButtonTitle:
        return uikit::AlertViewTitleType::closeButtonTitle;
    case AlertRequest::TitleType::Nomal:
        break;
    }
    return uikit::AlertViewTitleType::nomal;
}

uikit::AlertViewButtonType buttonTypeOf(AlertRequest::ButtonType type)
{
    switch (type) {
    case AlertRequest::ButtonType::NoButton:
        return uikit::AlertViewButtonType::noButton;
    case AlertRequest::ButtonType::NoCancleButton:
        return uikit::AlertViewButtonType::noCancleButton;
    case AlertRequest::ButtonType::Nomal:
        break;
    }
    return uikit::AlertViewButtonType::nomal;
}

} // namespace

uikit::AlertView *WidgetLiveDialogs::present(const AlertRequest &request)
{
    // The manager calls from the GUI thread. The dialog deletes itself when it closes.
    auto *alert = new uikit::AlertView();
    // Set before the dialog is shown, so no confirmation can arrive without its handler.
    alert->completionHandler = request.onConfirm;
    alert->show(request.title, request.message, nullptr, titleTypeOf(request.titleType),
                buttonTypeOf(request.buttonType));
    // The dialog titles its buttons when it is shown.
    if (!request.confirmTitle.isEmpty() && alert->confirmBtn())
        alert->confirmBtn()->setTitle(request.confirmTitle);
    // The label is looked up after show() and may be null, in which case the alignment is skipped.
    if (request.messageLeftAligned && alert->messageLabel())
        alert->messageLabel()->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return alert;
}

uikit::AlertView *WidgetLiveDialogs::showLoginWindow(const QString &type, QWidget *loginView)
{
    auto *alert = new uikit::AlertView();
    alert->show(LivePlatformsManager::loginWindowTitle(type), QString(), loginView,
                uikit::AlertViewTitleType::closeButtonTitle, uikit::AlertViewButtonType::noButton);
    // No completion handler is set here; the caller keeps the returned pointer to dismiss the
    // window when its sign-in ends.
    return alert;
}

void WidgetLiveDialogs::showAlert(const AlertRequest &request)
{
    present(request);
}

void WidgetLiveDialogs::showToastFail(const QString &message)
{
    uikit::ViewUtility::showToastFail(message);
}

void WidgetLiveDialogs::showToastSuccess(const QString &message)
{
    uikit::ViewUtility::showToastSuccess(message);
}

} // namespace pravelo::live
