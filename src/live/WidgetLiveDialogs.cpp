#include "live/WidgetLiveDialogs.h"

#include "live/LivePlatformsManager.h"
#include "uikit/L10n.h"
#include "uikit/ViewUtility.h"

#include <QMessageBox>
#include <QPushButton>

namespace pravelo::live {

void WidgetLiveDialogs::showAlert(const AlertRequest &request)
{
    // The manager calls from the GUI thread.
    {
        auto *box = new QMessageBox(uikit::ViewUtility::lastWindow());
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowTitle(request.title);
        box->setText(request.message);
        box->setTextFormat(Qt::PlainText);
        if (request.buttonType != AlertRequest::ButtonType::NoButton) {
            QPushButton *confirm = box->addButton(uikit::localized("baseConfirm"), QMessageBox::AcceptRole);
            if (request.buttonType == AlertRequest::ButtonType::Nomal)
                box->addButton(uikit::localized("baseCancel"), QMessageBox::RejectRole);
            QObject::connect(confirm, &QPushButton::clicked, box, [onConfirm = request.onConfirm] {
                if (onConfirm)
                    onConfirm();
            });
        }
        box->open();
    }
}

void WidgetLiveDialogs::showToastFail(const QString &message)
{
    uikit::ViewUtility::showToastFail(message);
}

void WidgetLiveDialogs::installShared()
{
    static WidgetLiveDialogs dialogs;
    LivePlatformsManager &manager = LivePlatformsManager::manager();
    manager.setDialogs(&dialogs);
    devices::LivePlatforms::registerInstance(&manager);
}

} // namespace pravelo::live
