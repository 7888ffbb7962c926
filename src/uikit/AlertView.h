#pragma once
// The modal dialog of the whole interface: a title and either a message or the caller's own
// content, under one of three title bars and over one of three button rows, reporting the user's
// choice through four optional handlers. A plain dialog lies in the current window over a dimming
// mask; the other title bars open it in a frameless child window of its own, centred on the main
// window, moved inside the screen that shows the main window where it would cross an edge, and
// movable by dragging its background. Escape does what the dialog's way out does: the close
// button, the back button, cancel, or the only button, with the same handlers (and so the same
// confirmation). Main thread only.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

#include "uikit/RectButton.h"

class QLabel;
class QScrollArea;

namespace pravelo::uikit {

class CustomButton;

enum class AlertViewTitleType : quint8 {
    nomal,            // no title bar: the title is a centred bold line; the dialog lies in the window
    backButtonTitle,  // a bar with a back button; own child window
    closeButtonTitle, // a bar with the title on the left and a close button; own child window
};

enum class AlertViewButtonType : quint8 {
    nomal,          // cancel and confirm
    noButton,       // no button row
    noCancleButton, // confirm alone across the row
};

class AlertView : public QWidget {
    Q_OBJECT
public:
    explicit AlertView(QWidget *parent = nullptr);
    ~AlertView() override;

    // Shows the dialog. A content view replaces the message and its width wins over `alertWidth`
    // (0 or less keeps the current width). Without an application window nothing is shown.
    void show(const QString &title, const QString &message, QWidget *contentView, AlertViewTitleType titleType,
              AlertViewButtonType buttonType, double alertWidth = 0);
    // The same with a screen as content and its own width, on the next loop turn; the dialog keeps
    // the screen as `controller`.
    void showController(const QString &title, const QString &message, QWidget *viewController,
                        AlertViewTitleType titleType, AlertViewButtonType buttonType);
    // Closes the dialog on the next loop turn; later calls do nothing.
    void dismiss();
    // Closes, on the next loop turn, the dialog that holds `view` somewhere above it; nothing when
    // there is none. The view itself is never taken for the dialog.
    static void dismissAlert(QWidget *view);
    // What Escape does, for the newest dialog shown: the dialog's way out, as a click on it.
    void escape();

    AlertViewTitleType titleType = AlertViewTitleType::nomal;
    AlertViewButtonType buttonType = AlertViewButtonType::nomal;
    std::function<void()> completionHandler;
    std::function<void()> closeHandler;
    std::function<void()> backHandler;
    // Runs instead of closing when set; it closes the dialog when it wants.
    std::function<void()> cancelHandler;
    double alertWidth = 268;
    bool autoRemove = true;
    QPointer<QWidget> controller;

    QWidget *contentView() const { return contentView_; }
    QWidget *backWindow() const { return backWindow_; }
    QWidget *backView() const { return backView_; }
    QWidget *titleBack() const { return titleBack_; }
    RectButton *backArrowButton() const { return backArrowButton_; }
    CustomButton *closeBtn() const { return closeBtn_; }
    QLabel *titleLabel() const { return titleLabel_; }
    QLabel *messageLabel() const { return messageLabel_; }
    // The message's frame: it scrolls when the message is taller than the dialog allows.
    QScrollArea *messageScroll() const { return messageScroll_; }
    QWidget *buttonBackView() const { return buttonBackView_; }
    CustomButton *confirmBtn() const { return confirmBtn_; }
    CustomButton *cancleBtn() const { return cancleBtn_; }
    BaseButton *maskView() const { return maskView_.data(); }
    bool isDismissed() const { return dismissed_; }

    static constexpr const char *bodyColor = "#0A171F";
    static constexpr const char *titleBarColor = "#083548";
    static constexpr const char *confirmColor = "#3BABF5";
    static constexpr int titleBarHeight = 40;
    static constexpr int buttonHeight = 36;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void setupSubviews();
    void showInChildWindow();
    void bindButtons();
    // Places every part for the current types, texts and width.
    void layoutDialog();
    int titleHeight() const;
    int contentHeight() const;
    // What a dialog in its own window adds to its content's height: the title bar and the buttons.
    int windowChromeHeight() const;
    // Shrinks a button title that would not fit its button on one line (a longer text, or a
    // language with longer words), down to a smallest size; the button keeps its width.
    void fitButtonTitles();
    void dismissNow();
    void confirmClicked();
    void cancelClicked();
    void closeClicked();
    void backClicked();
    // The area the dialog's own window keeps inside: the free area of the main window's screen.
    static QRect screenArea();

    QWidget *backView_;
    QWidget *titleBack_;
    RectButton *backArrowButton_;
    CustomButton *closeBtn_;
    QLabel *titleLabel_;
    QLabel *messageLabel_;
    QScrollArea *messageScroll_ = nullptr; // holds messageLabel_
    QWidget *buttonBackView_;
    CustomButton *confirmBtn_;
    CustomButton *cancleBtn_;
    QPointer<BaseButton> maskView_; // lives in the dimmed view, which may go first
    QPointer<QWidget> contentView_;
    QPointer<QWidget> host_;       // the content view the dialog and its mask lie in
    QPointer<QWidget> backWindow_; // the child window, when one was opened
    bool dismissed_ = false;
    bool shown_ = false;
    QPoint dragStart_;
};

} // namespace pravelo::uikit
