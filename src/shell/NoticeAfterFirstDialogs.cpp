/*
 * Polls on a timer until the first-run dialogs are out of the way, then shows one notice and stops
 * polling. Each tick runs firstDialogsClosed, which changes nothing and may also be called from
 * outside.
 */
#include "shell/NoticeAfterFirstDialogs.h"

#include "platform/UserDefaults.h"
#include "shell/AppDelegate.h"
#include "uikit/AlertView.h"
#include "uikit/NewUserGuideManger.h"
#include "uikit/ViewUtility.h"

namespace pravelo::shell {

bool NoticeAfterFirstDialogs::firstDialogsClosed() const
{
    // Only the presence of the key counts here, not its value.
    if (!platform::UserDefaults::standard().contains(QString::fromLatin1(AppDelegate::kTermsKey)))
        return false;
    if (!uikit::ViewUtility::subWindows().isEmpty())
        return false;
    QWidget *main = uikit::ViewUtility::mainWindow();
    if (!main || !main->isVisible())
        return false;
    // A dialog that is dismissed but still visible no longer holds the notice back.
    for (const uikit::AlertView *dialog : main->findChildren<uikit::AlertView *>())
        if (dialog->isVisible() && !dialog->isDismissed())
            return false;
    return !guide_.isShowing();
}

NoticeAfterFirstDialogs::NoticeAfterFirstDialogs(const uikit::NewUserGuideManger &guide,
                                                 std::function<QString()> message, QObject *parent)
    : QObject(parent), guide_(guide), message_(std::move(message))
{
    timer_.setInterval(kCheckIntervalMs);
    connect(&timer_, &QTimer::timeout, this, &NoticeAfterFirstDialogs::check);
    timer_.start();
}

void NoticeAfterFirstDialogs::check()
{
    if (!firstDialogsClosed())
        return;
    // Stopped before the dialog is made, so no further tick can create a second one.
    timer_.stop();
    auto *notice = new uikit::AlertView();
    notice->autoRemove = true;
    notice->show(QString(), message_(), nullptr, uikit::AlertViewTitleType::nomal,
                 uikit::AlertViewButtonType::noCancleButton);
    // Held by a QPointer, so shownNotice gives null again once the dialog is deleted.
    notice_ = notice;
}

} // namespace pravelo::shell
