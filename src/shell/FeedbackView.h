#pragma once
// The feedback form: a description of at most 500 characters (as the user sees them) with its
// counter, up to five pictures, a contact, the sale channel the camera came through, and the
// choice to share the studio's log files. Submitting checks the entries in order (description,
// channel, contact), sends one upload through HttpManager and waits for the answer under the
// loading indicator; while a submission runs it is not sent again. A missing entry and a failed
// submission are alerts that stay until read (what is missing or what went wrong, and what to do);
// only the success is a passing toast. Main thread only.

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <functional>

#include "shell/HttpManager.h"
#include "uikit/BaseView.h"

namespace pravelo::uikit {
class BaseButton;
class CustomButton;
class PopoverView;
class AlertView;
} // namespace pravelo::uikit

namespace pravelo::shell {

class FeedbackAddImageView;

class FeedbackView : public uikit::BaseView {
    Q_OBJECT
public:
    static constexpr int formWidth = 460;
    static constexpr int formHeight = 630;
    static constexpr int maxCharacters = 500;
    static constexpr int saleChannelCount = 19;
    static constexpr const char *kUserId = "5b2e8d1f06c9a7e3b4f1820d6c3a9e75";
    static constexpr const char *kModelFile = "/sys/class/dmi/id/product_name";
    static constexpr const char *kUnknownModel = "Unknown Mac Model";

    // The form always measures 460 x 630. It sends through `uploader`, which outlives it (a late
    // answer is still handled after the form has gone).
    explicit FeedbackView(HttpManager &uploader, QWidget *parent = nullptr);

    // Opens the feedback dialog around a new form (the application menu's entry): its confirm
    // button submits and is off while a submission runs. Returns the dialog.
    static uikit::AlertView *showDialog(HttpManager &uploader);

    // Checks the entries and, when they pass, sends them; `done` runs once after a successful
    // answer, before the success notice.
    void commitFeedback(std::function<void()> done);
    bool isSubmitting() const { return submitting_; }

    // Where the submission goes (the stored feedback address unless set) and how long the
    // loading indicator waits for the answer (30 s unless set).
    void setServiceURL(const QUrl &url) { serviceURL_ = url; }
    void setAnswerTimeoutSeconds(double seconds) { answerTimeoutSeconds_ = seconds; }

    // The computer's model: the first line of `modelFile`, else "Unknown Mac Model".
    static QString macModelIdentifier(const QString &modelFile = QString::fromLatin1(kModelFile));
    // The files of the rolling log beside `currentFile` (the file being written), newest first.
    static QStringList rollingLogFiles(const QString &currentFile);
    // The nine text fields of a submission, in order.
    HttpManager::Fields requestFields() const;
    // The chosen channel's title, or the "choose" tip while none is chosen; two spaces follow.
    QString channelTitle() const { return channelTitleLabel_->text(); }
    // The names of the log files the last submission attached.
    const QStringList &logsNameArray() const { return logsNameArray_; }

    QLabel *contentTitleL() const { return contentTitleL_; }
    QWidget *contentBack() const { return contentBack_; }
    QPlainTextEdit *contentInputTF() const { return contentInputTF_; }
    QLabel *contentCountLabel() const { return contentCountLabel_; }
    QLabel *imageAddTitle() const { return imageAddTitle_; }
    FeedbackAddImageView *imageAddView() const { return imageAddView_; }
    QLabel *contactTitle() const { return contactTitle_; }
    QWidget *contactBack() const { return contactBack_; }
    QLineEdit *contactInput() const { return contactInput_; }
    QLabel *channelTitleL() const { return channelTitle_; }
    uikit::BaseButton *channelBtn() const { return channelBtn_; }
    uikit::CustomButton *logBtn() const { return logBtn_; }

    // Chooses sale channel `index` (0 to 18) as the channel list does.
    void chooseChannel(int index);
    // The channel list under the channel button; a choice sets the channel. Returns the list.
    uikit::PopoverView *showChannelList();

signals:
    // A submission started (true) or ended: answered, or the indicator's wait ran out (false).
    void submittingChanged(bool submitting);

private:
    void setupUI();
    void bindActions();
    void layoutForm();
    void descriptionChanged();
    void setChannelTitle(const QString &text, const QColor &color);
    void setSubmitting(bool submitting);
    static void answered(const QPointer<FeedbackView> &form, const UploadResult &result,
                         const std::function<void()> &done);

    HttpManager &uploader_;
    QLabel *contentTitleL_;
    QWidget *contentBack_;
    QPlainTextEdit *contentInputTF_;
    QLabel *contentCountLabel_;
    QLabel *imageAddTitle_;
    FeedbackAddImageView *imageAddView_;
    QLabel *contactTitle_;
    QWidget *contactBack_;
    QLineEdit *contactInput_;
    QLabel *channelTitle_;
    uikit::BaseButton *channelBtn_;
    QLabel *channelTitleLabel_;
    QLabel *channelArrow_;
    uikit::CustomButton *logBtn_;
    QStringList logsNameArray_;

    bool submitting_ = false;
    bool limiting_ = false;
    QUrl serviceURL_;
    double answerTimeoutSeconds_ = 30;
};

} // namespace pravelo::shell
