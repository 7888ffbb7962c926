#pragma once
// The first-run welcome panel: a greeting, a short description in which the titles of the service
// agreement and of the privacy policy link to their pages, and two buttons. Declining ends the
// application through its normal quit path and stores nothing, so the panel comes back at the next
// start. Accepting runs the owner's tapBlock (which stores the acceptance and closes the panel's
// dialog) and then starts the first-run guide, also when the panel or its block is gone by then.
//
// The titles are searched in the composed description, so a translation may put them in any
// order; a title that cannot be found is shown without its link, and the buttons stay. Main
// thread only.

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>

class QTextBrowser;

namespace pravelo::uikit {
class AlertView;
class NewUserGuideManger;
class RectButton;
}

namespace pravelo::shell {

class TermsView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 342;
    static constexpr int kHeight = 293;

    // Accepting starts `guide` (when there is one).
    explicit TermsView(uikit::NewUserGuideManger *guide, const QRect &frame = QRect(0, 0, kWidth, kHeight),
                       QWidget *parent = nullptr);
    ~TermsView() override;

    // Set by the owner; run when the user accepts.
    std::function<void()> tapBlock;

    QTextBrowser *descriptionView() const { return descriptionView_; }
    uikit::RectButton *cancelButton() const { return cancelButton_; }
    uikit::RectButton *confirmButton() const { return confirmButton_; }

    // The description with its two links, as composed for the current language: the text, and the
    // first range of each title in it (start, length), or nothing when a title is missing.
    struct Description {
        QString text;
        qsizetype agreementAt = -1;
        qsizetype privacyAt = -1;
        qsizetype agreementLength = 0;
        qsizetype privacyLength = 0;
        bool complete() const { return agreementAt >= 0 && privacyAt >= 0; }
        // The text as HTML, each title found an anchor to its page.
        QString html(const QUrl &agreement, const QUrl &privacy) const;
    };
    static Description composeDescription(const QString &format, const QString &agreement, const QString &privacy);

    void decline();
    void accept();

private:
    QTextBrowser *descriptionView_ = nullptr;
    uikit::RectButton *cancelButton_ = nullptr;
    uikit::RectButton *confirmButton_ = nullptr;
    QPointer<uikit::NewUserGuideManger> guide_;
};

// What the screen container shows on the first run: the terms panel in a dialog without buttons of
// its own; accepting stores the integer 1 under "terms" and closes the dialog on the next turn of
// the event loop, and `guide` starts.
uikit::AlertView *showTermsAlert(uikit::NewUserGuideManger *guide);

} // namespace pravelo::shell
