#pragma once
// How the live-platform manager shows things: a small seam so that the manager stays free of
// widgets and tests can see what it asked for. The application installs a presenter over the
// interface's dialogs and toasts.

#include <QString>

#include <functional>

namespace pravelo::live {

struct AlertRequest {
    enum class TitleType { Nomal = 0, BackButtonTitle, CloseButtonTitle };
    enum class ButtonType { Nomal = 0, NoButton, NoCancleButton };

    QString title;
    QString message;
    TitleType titleType = TitleType::Nomal;
    ButtonType buttonType = ButtonType::Nomal;
    bool messageLeftAligned = false;
    QString confirmTitle;            // empty: the dialog's own confirm title
    std::function<void()> onConfirm; // empty: confirm only closes
};

class LiveDialogs {
public:
    virtual ~LiveDialogs() = default;
    virtual void showAlert(const AlertRequest &request) = 0;
    virtual void showToastFail(const QString &message) = 0;
    // A short success notice; notices of this kind are optional to a presenter.
    virtual void showToastSuccess(const QString &message) { (void)message; }
};

} // namespace pravelo::live
