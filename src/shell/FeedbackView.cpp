/*
 * Builds the form in code, keeps its description within the limit and turns its entries into one
 * upload. setupUI fills the widgets and bindActions connects them; from then on edits to the
 * description run through descriptionChanged, which also lays the form out again. commitFeedback
 * gathers the log names, checks the entries, raises the submitting flag and hands pictures, log
 * paths and text fields to the uploader. The flag falls when the answer arrives or the wait runs
 * out, and showDialog ties the confirm button to it. Callbacks that can outlive the form hold a
 * QPointer to it.
 */
#include "shell/FeedbackView.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTextCursor>

#include <algorithm>

#include "platform/AppPaths.h"
#include "platform/Log.h"
#include "shell/FeedbackAddImageView.h"
#include "shell/SettingLanternCell.h"
#include "shell/SettingViewController.h"
#include "shell/SiteLinks.h"
#include "uikit/AlertView.h"
#include "uikit/AppImage.h"
#include "uikit/CustomButton.h"
#include "uikit/L10n.h"
#include "uikit/MacroColor.h"
#include "uikit/PopoverView.h"
#include "uikit/RectButton.h"
#include "uikit/TextUtility.h"
#include "uikit/ViewUtility.h"

namespace pravelo::shell {

namespace L10n = uikit::L10n;
using uikit::colorFromHexString;
using uikit::CustomButton;
using uikit::ViewUtility;

namespace {

const char *const secondaryColor = "#949597";
const char *const inputColor = "#070E13";
const char *const inputBorderColor = "#375184";
const QColor overLimitColor(0xFF, 0x3B, 0x30); // the system's red
const QColor tipColor = QColor::fromRgbF(0.26f, 0.26f, 0.26f);
constexpr int side = 35;
// 460 - 2 * 35 = 390, which also holds a full picture row: 5 * 48 + 4 * 16 = 304.
constexpr int rowWidth = FeedbackView::formWidth - 2 * side;
constexpr int labelMax = 300;
constexpr int channelListWidth = 390;

// The framed input box of the forms (#070E13, radius 8, a 1-point #375184 border).
QWidget *inputBackground(QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("inputBackground"));
    // A plain QWidget paints a style sheet background only with this attribute set.
    box->setAttribute(Qt::WA_StyledBackground);
    // Selecting by object name keeps the frame off the input field inside the box; a rule without
    // a selector would apply to the children too.
    box->setStyleSheet(QStringLiteral("#inputBackground { background: %1; border: 1px solid %2; border-radius: 8px; }")
                           .arg(QLatin1String(inputColor), QLatin1String(inputBorderColor)));
    return box;
}

QFont systemFont(int pixelSize)
{
    QFont font;
    font.setPixelSize(pixelSize);
    return font;
}

// A label sized to its text, at most 300 x 300, at (x, y); returns its bottom.
int placeLabel(QLabel *label, int x, int y)
{
    const QSize hint = label->sizeHint();
    label->setGeometry(x, y, std::min(labelMax, hint.width()), std::min(labelMax, hint.height()));
    // QRect::bottom() is y + height - 1, so 1 is added to get the first free row: a label at y =
    // 35 that is 17 high returns 52.
    return label->geometry().bottom() + 1;
}

// The text without case and without diacritics, for comparisons that ignore both.
QString folded(const QString &text)
{
    // Decomposition splits an accented letter into its base letter and a combining mark, which the
    // loop can then drop: "É" ends up as "e".
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString kept;
    kept.reserve(decomposed.size());
    for (const QChar c : decomposed)
        if (c.category() != QChar::Mark_NonSpacing && c.category() != QChar::Mark_SpacingCombining
            && c.category() != QChar::Mark_Enclosing)
            kept.append(c);
    return kept.toCaseFolded();
}

void setTextColor(QWidget *view, const QColor &color)
{
    QPalette palette = view->palette();
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Base, Qt::transparent);
    view->setPalette(palette);
}

} // namespace

// Members are initialised in the order the class declares them, and the list depends on it:
// contentBack_, contactBack_ and channelBtn_ are the parents of widgets created after them.
// Declaring a child before its parent would pass an uninitialised pointer.
FeedbackView::FeedbackView(HttpManager &uploader, QWidget *parent)
    : BaseView(parent), uploader_(uploader),
      contentTitleL_(settingLabel(this, 14, colorFromHexString(secondaryColor))),
      contentBack_(inputBackground(this)),
      contentInputTF_(new QPlainTextEdit(contentBack_)),
      contentCountLabel_(settingLabel(this, 12, colorFromHexString(secondaryColor))),
      imageAddTitle_(settingLabel(this, 14, colorFromHexString(secondaryColor))),
      imageAddView_(new FeedbackAddImageView(this)),
      contactTitle_(settingLabel(this, 14, colorFromHexString(secondaryColor))),
      contactBack_(inputBackground(this)),
      contactInput_(new QLineEdit(contactBack_)),
      channelTitle_(settingLabel(this, 14, colorFromHexString(secondaryColor))),
      channelBtn_(new uikit::BaseButton(QRect(), this)),
      channelTitleLabel_(settingLabel(channelBtn_, 14, tipColor)),
      channelArrow_(uikit::makeClearImageView(channelBtn_)),
      logBtn_(new CustomButton(QRect(), L10n::feedbackSharedLog.text(), colorFromHexString(secondaryColor), Qt::white,
                               uikit::appImage(QStringLiteral("setting_single_chose")),
                               uikit::appImage(QStringLiteral("more_feedback_chose")), this))
{
    setFixedSize(formWidth, formHeight);
    setAttribute(Qt::WA_TranslucentBackground);
    setupUI();
    bindActions();
}

void FeedbackView::setupUI()
{
    contentTitleL_->setText(L10n::feedbackContent.text());
    contentInputTF_->setFrameShape(QFrame::NoFrame);
    contentInputTF_->setFont(systemFont(14));
    contentInputTF_->setPlaceholderText(L10n::feedbackDescription.text());
    contentInputTF_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    contentInputTF_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    contentInputTF_->viewport()->setAutoFillBackground(false);
    contentInputTF_->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; color: white; }"));
    contentCountLabel_->setText(QStringLiteral("%1/%2").arg(0).arg(maxCharacters));
    imageAddTitle_->setText(L10n::commonAddPicture.text() + QLatin1Char(':'));
    contactTitle_->setText(L10n::feedbackContract.text() + QLatin1Char(':'));
    contactInput_->setFrame(false);
    contactInput_->setFont(systemFont(14));
    contactInput_->setPlaceholderText(L10n::feedbackMailTip.text());
    contactInput_->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: white; }").arg(QLatin1String(inputColor)));
    channelTitle_->setText(L10n::saleChannelTip.text() + QLatin1Char(':'));
    channelBtn_->setObjectName(QStringLiteral("channelBtn"));
    channelBtn_->setStyleSheet(QStringLiteral("#channelBtn { background: %1; border: 1px solid %2; border-radius: 8px; }")
                                   .arg(QLatin1String(inputColor), QLatin1String(inputBorderColor)));
    channelArrow_->setPixmap(uikit::appImage(QStringLiteral("setting_btn_down")));
    // The tip stands in as the title until a channel is chosen, and commitFeedback recognises the
    // missing choice by this very text.
    setChannelTitle(L10n::selectSaleChannelTip.text() + QStringLiteral("  "), tipColor);
    logBtn_->setFont(systemFont(12));
    logBtn_->refreshAppearance();
    setTextColor(contentInputTF_, Qt::white);
    setTextColor(contactInput_, Qt::white);
    layoutForm();
}

// Works from top to bottom, each block starting from the measured bottom of the one above, so a
// taller translated label pushes the rest down. It only sets geometry, so it can be run again at
// any time once the texts are in place.
void FeedbackView::layoutForm()
{
    int y = placeLabel(contentTitleL_, side, side);
    contentBack_->setGeometry(side, y + 11, rowWidth, 180);
    // The height is 180 - 10 - 35 = 135, which leaves the lowest 35 of the box to the counter.
    contentInputTF_->setGeometry(10, 10, rowWidth - 10, 180 - 10 - 35);
    const QSize count = contentCountLabel_->sizeHint();
    // Anchored by its right edge, 16 inside the box, so that a longer count grows to the left.
    contentCountLabel_->setGeometry(contentBack_->geometry().right() + 1 - 16 - count.width(),
                                    contentBack_->geometry().bottom() + 1 - 10 - count.height(), count.width(),
                                    count.height());
    const int pictureTitleTop = contentBack_->geometry().bottom() + 1 + 16;
    const int pictureTitleBottom = placeLabel(imageAddTitle_, side, pictureTitleTop);
    imageAddView_->setGeometry(side, pictureTitleBottom + 20, rowWidth, FeedbackAddImageView::thumbnailSize);
    // The 83 covers the gap of 20, the 48 of the thumbnails and 15 of space below them.
    y = placeLabel(contactTitle_, side, pictureTitleBottom + 83);
    contactBack_->setGeometry(side, y + 13, rowWidth, 40);
    contactInput_->setGeometry(10, 10, rowWidth - 20, 20);
    y = placeLabel(channelTitle_, side, contactBack_->geometry().bottom() + 1 + 10);
    channelBtn_->setGeometry(side, y + 13, rowWidth, 40);
    logBtn_->setGeometry(side, channelBtn_->geometry().bottom() + 1 + 25, rowWidth, 40);
}

void FeedbackView::setChannelTitle(const QString &text, const QColor &color)
{
    channelTitleLabel_->setText(text);
    setLabelColor(channelTitleLabel_, color);
    // Title at the left, the arrow right after it.
    const QSize hint = channelTitleLabel_->sizeHint();
    // The size in layout units, not in image pixels, so a high-density arrow is not laid out too
    // large.
    const QSize arrow = channelArrow_->pixmap().deviceIndependentSize().toSize();
    // A long title is cut short to keep the arrow inside the button. With an arrow 12 wide the
    // title gets at most 390 - 20 - 12 - 4 = 354, and the arrow then ends at 380, 10 from the
    // right edge.
    const int titleWidth = std::min(hint.width(), rowWidth - 20 - arrow.width() - 4);
    channelTitleLabel_->setGeometry(10, (40 - hint.height()) / 2, titleWidth, hint.height());
    channelArrow_->setGeometry(10 + titleWidth + 4, (40 - arrow.height()) / 2, arrow.width(), arrow.height());
}

void FeedbackView::bindActions()
{
    connect(contentInputTF_, &QPlainTextEdit::textChanged, this, &FeedbackView::descriptionChanged);
    connect(logBtn_, &QAbstractButton::clicked, this, [this] {
        // commitFeedback reads this flag to decide whether log files are attached.
        logBtn_->isSelected = !logBtn_->isSelected;
        logBtn_->refreshAppearance();
    });
    connect(channelBtn_, &QAbstractButton::clicked, this, [this] { showChannelList(); });
}

// Cuts the text back to the limit, then refreshes the counter from what is left. A text of 499
// characters skips the cutting, one of 500 enters it but comes back unchanged, and a paste that
// makes 620 keeps the first 500. What is dropped is the end of the whole text, even when the paste
// went into the middle.
void FeedbackView::descriptionChanged()
{
    if (limiting_)
        return;
    const QString text = contentInputTF_->toPlainText();
    if (uikit::characterCount(text) > maxCharacters - 1) {
        const QString kept = uikit::prefixSubstring(text, maxCharacters);
        if (kept != text) {
            // setPlainText emits textChanged again; the flag makes that nested call return at
            // once, and the outer call does the counter for both.
            limiting_ = true;
            QTextCursor cursor = contentInputTF_->textCursor();
            // setPlainText sends the cursor to the start, so its place is put back, but no further
            // than the new end. Cursor positions and kept.size() both count UTF-16 units, unlike
            // the limit, which counts characters as the user sees them.
            const int position = std::min<int>(cursor.position(), kept.size());
            contentInputTF_->setPlainText(kept);
            cursor = contentInputTF_->textCursor();
            cursor.setPosition(position);
            contentInputTF_->setTextCursor(cursor);
            limiting_ = false;
        }
    }
    const int count = uikit::characterCount(contentInputTF_->toPlainText());
    // The warning colour already shows at exactly 500, when the form is full but nothing has been
    // cut.
    setLabelColor(contentCountLabel_, count >= maxCharacters ? overLimitColor : colorFromHexString(secondaryColor));
    contentCountLabel_->setText(QStringLiteral("%1/%2").arg(count).arg(maxCharacters));
    // The counter's width changes with its digits, as from 9/500 to 10/500, so its right alignment
    // has to be worked out again.
    layoutForm();
}

// The index counts from zero and the translation keys from one: 0 gives saleChannel_1 and 18 gives
// saleChannel_19. An index out of range leaves the current choice as it is.
void FeedbackView::chooseChannel(int index)
{
    if (index < 0 || index >= saleChannelCount)
        return;
    const QString key = QStringLiteral("saleChannel_%1").arg(index + 1);
    setChannelTitle(uikit::localized(key) + QStringLiteral("  "), Qt::white);
}

uikit::PopoverView *FeedbackView::showChannelList()
{
    QStringList titles;
    for (int i = 1; i <= saleChannelCount; ++i)
        titles << uikit::localized(QStringLiteral("saleChannel_%1").arg(i));
    auto *list = new uikit::PopoverView();
    // The choice comes later, from the user, when the form may already be gone; the list must not
    // call into it then.
    QPointer<FeedbackView> self(this);
    list->show(channelBtn_, titles, {}, false, channelListWidth, [self](int chosen) {
        if (self)
            self->chooseChannel(chosen);
    });
    return list;
}

QString FeedbackView::macModelIdentifier(const QString &modelFile)
{
    QFile file(modelFile);
    // A file that cannot be opened and one whose first line is blank both end at the fallback
    // below.
    if (file.open(QIODevice::ReadOnly)) {
        // A sysfs attribute: one short line.
        const QString model = QString::fromUtf8(file.read(256)).section(QLatin1Char('\n'), 0, 0).trimmed();
        if (!model.isEmpty())
            return model;
    }
    return QString::fromLatin1(kUnknownModel);
}

// Matches the names in the folder against the current file's base name and suffix, both escaped so
// that a dot in them stands only for a dot. For Pravelo.log it takes Pravelo.log as number 0 and
// Pravelo.2.log as number 2, but not Pravelo-old.log. A folder that does not exist gives an empty
// list.
QStringList FeedbackView::rollingLogFiles(const QString &currentFile)
{
    const QFileInfo current(currentFile);
    // The rolling logger names its files <base>.log, <base>.1.log, <base>.2.log ... newest first.
    const QRegularExpression pattern(QStringLiteral("^%1(?:\\.(\\d+))?\\.%2$")
                                         .arg(QRegularExpression::escape(current.completeBaseName()),
                                              QRegularExpression::escape(current.suffix())));
    QList<QPair<int, QString>> found;
    const QStringList names = QDir(current.absolutePath()).entryList(QDir::Files, QDir::Name);
    for (const QString &name : names) {
        const QRegularExpressionMatch match = pattern.match(name);
        if (match.hasMatch())
            found.append({match.captured(1).isEmpty() ? 0 : match.captured(1).toInt(), name});
    }
    // Sorting by the number puts 2 before 10, which the folder's order by name would not.
    std::sort(found.begin(), found.end());
    QStringList sorted;
    for (const auto &entry : found)
        sorted << entry.second;
    return sorted;
}

// Reads the widgets at the moment of the call, so the result is a snapshot: what the user types
// while the upload runs does not change what was sent.
HttpManager::Fields FeedbackView::requestFields() const
{
    return {
        {QStringLiteral("userId"), QString::fromLatin1(kUserId)},
        {QStringLiteral("title"), QStringLiteral("User Feedback")},
        {QStringLiteral("suggestions"), contentInputTF_->toPlainText()},
        {QStringLiteral("contact"), contactInput_->text()},
        {QStringLiteral("model"), macModelIdentifier()},
        // The system's own name and version: "macOS" and a version would be untrue here.
        {QStringLiteral("platform"), QStringLiteral("Linux") + QSysInfo::prettyProductName()},
        {QStringLiteral("appVersion"), QStringLiteral("v") + QCoreApplication::applicationVersion()},
        {QStringLiteral("softName"), QStringLiteral("Pravelo")},
        {QStringLiteral("channel"), channelTitle()},
    };
}

// Signals only a real change. Clearing a flag that is already clear, as a late answer does after
// the wait has run out, emits nothing.
void FeedbackView::setSubmitting(bool submitting)
{
    if (submitting_ == submitting)
        return;
    submitting_ = submitting;
    emit submittingChanged(submitting);
}

namespace {

// The form lacks an entry: the alert says what to fill in.
void tellIncomplete(const QString &whatToFill)
{
    ViewUtility::showFailure(L10n::feedbackNotComplete.text(), whatToFill);
}

void tellSubmitFailed(const QString &cause)
{
    ViewUtility::showFailure(L10n::feedbackSubmitFailed.text(), L10n::feedbackSubmitFailedTip.text(),
                             QStringLiteral("feedback: ") + cause);
}

} // namespace

// An early return leaves `done` uncalled and the submitting flag down, so the user can fill in the
// missing entry and confirm again at once. The flag goes up only when all three checks have
// passed.
void FeedbackView::commitFeedback(std::function<void()> done)
{
    if (submitting_)
        return;
    // The log files go only when sharing is chosen for this submission.
    QString currentLog = QString::fromStdString(log::currentFile());
    // Without a current log file the default name is assumed. The same path later supplies the
    // folder of the attached files, so both uses must keep to this one variable.
    if (currentLog.isEmpty())
        currentLog = platform::AppPaths::logDir() + QStringLiteral("/Pravelo.log");
    // Cleared on each attempt, so names from an earlier submission are not attached after sharing
    // has been switched off.
    logsNameArray_.clear();
    if (logBtn_->isSelected) {
        PV_LOG_ERROR("上传日志");
        logsNameArray_ = rollingLogFiles(currentLog);
    }

    if (contentInputTF_->toPlainText().isEmpty()) {
        tellIncomplete(L10n::feedbackDescription.text());
        return;
    }
    // Tested with contains because the title carries two trailing spaces that the tip lacks; an
    // equality test would let the unchosen state through.
    if (folded(channelTitle()).contains(folded(L10n::selectSaleChannelTip.text()))) {
        tellIncomplete(L10n::selectSaleChannelTip.text());
        return;
    }
    if (contactInput_->text().isEmpty()) {
        tellIncomplete(L10n::feedbackMailTip.text());
        return;
    }

    // Raised before the upload starts, so that an answer finds it set and can clear it.
    setSubmitting(true);
    QPointer<FeedbackView> self(this);
    ViewUtility::showLoadingWithTime(answerTimeoutSeconds_, [self] {
        tellSubmitFailed(QStringLiteral("no answer in time"));
        // The request goes on; a late answer is still handled. Until then the user may try again.
        if (self)
            self->setSubmitting(false);
    });
    // The list holds bare names, so the folder is put back: /a/Pravelo.log as the current file
    // turns Pravelo.1.log into /a/Pravelo.1.log.
    const QString logDir = QFileInfo(currentLog).absolutePath();
    QStringList logPaths;
    for (const QString &name : std::as_const(logsNameArray_))
        logPaths << logDir + QLatin1Char('/') + name;
    const QUrl url = serviceURL_.isValid() ? serviceURL_ : SiteLinks::feedbackURL();
    // The callback captures the guarded pointer and `done` but not `this`, and calls a static
    // method, so it can run after the form has been deleted.
    uploader_.upload(url, imageAddView_->images(), logPaths, requestFields(), {},
                     [self, done = std::move(done)](const UploadResult &result) { answered(self, result, done); });
}

void FeedbackView::answered(const QPointer<FeedbackView> &form, const UploadResult &result,
                            const std::function<void()> &done)
{
    // The form may be gone (its dialog closed) when a late answer comes; the notice still shows.
    if (form)
        form->setSubmitting(false);
    // A failure ends here without calling `done`; its cause goes to the log and into the alert.
    if (!result.ok) {
        PV_LOG_WARN("feedback upload failed: {}", result.error.toStdString());
        tellSubmitFailed(result.error);
        return;
    }
    if (done)
        done();
    // Only the first 2000 characters are logged, so a long answer does not fill the log.
    PV_LOG_INFO("feedback answered: {}", result.body.left(2000).toStdString());
    ViewUtility::showToastSuccess(L10n::feedbackSubmitSuccess.text());
}

uikit::AlertView *FeedbackView::showDialog(HttpManager &uploader)
{
    auto *form = new FeedbackView(uploader);
    QPointer<FeedbackView> held(form);
    // The dialog passes in its own `done`, which goes on unchanged to commitFeedback and so runs
    // only after a successful answer.
    uikit::AlertView *alert = SettingViewController::showFeedbackDialog(form, [held](std::function<void()> done) {
        if (held)
            held->commitFeedback(std::move(done));
    });
    QPointer<CustomButton> confirm(alert->confirmBtn());
    // With the alert as context, Qt drops the connection when either the form or the alert goes.
    // The button has its own guard because it could be deleted before the alert. When the wait
    // runs out the signal carries false, which enables the button for another try.
    connect(form, &FeedbackView::submittingChanged, alert, [confirm](bool submitting) {
        if (confirm)
            confirm->setEnabled(!submitting);
    });
    return alert;
}

} // namespace pravelo::shell
