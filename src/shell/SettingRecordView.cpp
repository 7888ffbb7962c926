/*
 * Shows the recording folder and the file length, and writes changes of either to the settings.
 * The constructor fills in the texts first, since the layout measures them, then connects the
 * buttons and places everything from top to bottom; each resize repeats the placing. The folder
 * chooser and the length menu give their results while the page may already be gone, so both hold
 * it through a QPointer and check that before they touch it.
 */
#include "shell/SettingRecordView.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QPainter>
#include <QPointer>
#include <QUrl>

#include "devices/StudioSettings.h"
#include "uikit/AppImage.h"
#include "uikit/L10n.h"
#include "uikit/MacroColor.h"
#include "uikit/PopoverView.h"
#include "uikit/TextUtility.h"
#include "uikit/ViewExtensions.h"
#include "uikit/ViewUtility.h"

namespace pravelo::shell {

namespace L10n = uikit::L10n;
using uikit::colorFromHexString;

namespace {

constexpr int sideMargin = 25;
constexpr int boxHeight = 40;
constexpr int linkMaxWidth = 200;
constexpr int captionMaxHeight = 50;
constexpr int fileTimeMenuWidth = 504;
const char *const boxBorderColor = "#375184";
const char *const linkColor = "#2D9DFF";
// The system's secondary grey, for the tip after the length caption.
const char *const tipGrey = "#8E8E93";

QFont systemFont(int pixelSize)
{
    // Starts from the application's font so that the family follows the system, and sets the size
    // in pixels to fit the fixed pixel layout of the page.
    QFont font = QApplication::font();
    font.setPixelSize(pixelSize);
    return font;
}

// A button that is only its text, in the link colour, starting at its left edge.
class LinkButton : public uikit::BaseButton {
public:
    LinkButton(const QString &title, QWidget *parent)
        : uikit::BaseButton(QRect(), parent)
    {
        setCheckable(false);
        setText(title);
        setFont(systemFont(14));
        setCursor(Qt::PointingHandCursor);
        uikit::setElidesText(this);
    }

    QSize sizeHint() const override
    {
        // Follows the title's measured width, so a translated title gets the room it needs;
        // boundedHint() then caps the result.
        return {fontMetrics().horizontalAdvance(text()) + 2, fontMetrics().height() + 8};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(colorFromHexString(linkColor));
        // A title wider than the button, which happens once the cap of 200 applies, ends in an
        // ellipsis instead of being clipped.
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, fontMetrics().elidedText(text(), Qt::ElideRight, width()));
    }
};

// Caps a link's wish at 200 x 50: a hint of 260 x 30 becomes 200 x 30.
QSize boundedHint(const QWidget *view)
{
    const QSize hint = view->sizeHint();
    return {std::min(linkMaxWidth, hint.width()), std::min(captionMaxHeight, hint.height())};
}

} // namespace

// ------------------------------------------------------------------------------------ value box

SettingBoxButton::SettingBoxButton(const QString &imageName, QWidget *parent)
    : uikit::BaseButton(QRect(), parent),
      image_(uikit::appImage(imageName))
{
    setCheckable(false);
    setFont(systemFont(14));
    setCursor(Qt::PointingHandCursor);
    uikit::setElidesText(this);
}

void SettingBoxButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    uikit::paintRoundedBox(painter, QRectF(rect()), Qt::NoBrush, colorFromHexString(boxBorderColor), 8);
    // The device-independent size is used because a high-resolution pixmap has more pixels than
    // the space it takes in the widget's coordinates.
    const QSizeF imageSize = image_.isNull() ? QSizeF() : image_.deviceIndependentSize();
    const double imageLeft = width() - 12 - imageSize.width();
    if (!image_.isNull())
        painter.drawPixmap(QPointF(imageLeft, (height() - imageSize.height()) / 2), image_);
    // The text ends 8 before the image. In a box 450 wide with an image 16 wide, the image starts
    // at 422 and the text gets 414. The lower bound of 0 keeps a very narrow box from giving a
    // negative width.
    const QRect textBox(0, 0, std::max(0, static_cast<int>(imageLeft) - 8), height());
    painter.setPen(Qt::white);
    painter.setFont(font());
    // A long folder keeps its start and its last folder in view.
    painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter,
                     fontMetrics().elidedText(text(), Qt::ElideMiddle, textBox.width()));
}

// ----------------------------------------------------------------------------------------- page

SettingRecordView::SettingRecordView(devices::StudioSettings &settings, const RunningJobs &jobs, QWidget *parent)
    : BaseSettingView(parent),
      settings_(settings),
      jobs_(jobs),
      saveTitleL_(settingLabel(this, 14)),
      localPathSelectBtn_(new SettingBoxButton(QStringLiteral("setting_record_path"), this)),
      changePathBtn_(new LinkButton(L10n::globalSetRecordChangeDir.text(), this)),
      openPathBtn_(new LinkButton(L10n::globalSetRecordOpenDir.text(), this)),
      separator_(settingSeparator(this)),
      recordTimeTitleL_(settingLabel(this, 14)),
      recordTimeSetBtn_(new SettingBoxButton(QStringLiteral("setting_btn_down"), this))
{
    saveTitleL_->setText(L10n::globalSetRecordSaveDir.text());
    showFolder();
    // The tip names the longest length on offer, so 120 has to change together with the last entry
    // of kFileTimes.
    const QString tip = L10n::globalSetRecordTimeTip.text().replace(QStringLiteral("%1"), QStringLiteral("120"));
    recordTimeTitleL_->setTextFormat(Qt::RichText);
    // The label reads this as HTML to show two colours in one line, so the translated texts are
    // escaped; a "<" in one of them would otherwise be taken for a tag.
    recordTimeTitleL_->setText(QStringLiteral("<span style=\"color:#FFFFFF\">%1</span><span style=\"color:%2\">%3</span>")
                                   .arg(L10n::globalSetRecordTime.text().toHtmlEscaped(), QString::fromLatin1(tipGrey),
                                        tip.toHtmlEscaped()));
    // Shows the stored length as it is, even when it is not one of kFileTimes. The text is painted
    // from the box's left edge, and the two spaces keep it off the border; the folder text does
    // the same.
    recordTimeSetBtn_->setText(QStringLiteral("  ") + fileTimeItem(static_cast<int>(settings_.recordFileTime())));
    setupUI();
}

QString SettingRecordView::fileTimeItem(int minutes)
{
    return QString::number(minutes) + L10n::globalSetRecordTimeUnit.text();
}

void SettingRecordView::setupUI()
{
    bindActions();
    // Needs the texts set before, because the heights and the link widths come from size hints.
    layoutParts();
}

void SettingRecordView::bindActions()
{
    connect(localPathSelectBtn_, &QAbstractButton::clicked, this, &SettingRecordView::openFolder);
    connect(openPathBtn_, &QAbstractButton::clicked, this, &SettingRecordView::openFolder);
    connect(changePathBtn_, &QAbstractButton::clicked, this, &SettingRecordView::changeFolder);
    connect(recordTimeSetBtn_, &QAbstractButton::clicked, this, &SettingRecordView::chooseFileTime);
}

void SettingRecordView::showFolder()
{
    // Reads the folder back from the settings, so the box shows what they hold and not what was
    // typed or chosen.
    localPathSelectBtn_->setText(QStringLiteral("  ") + settings_.recordPath());
}

void SettingRecordView::openFolder()
{
    // fromLocalFile() is needed because a plain path is no URL: a "#" in a folder name, for
    // example, would be read as the start of a fragment.
    QDesktopServices::openUrl(QUrl::fromLocalFile(settings_.recordPath()));
}

void SettingRecordView::changeFolder()
{
    // Only a recording blocks the change; a live stream without one does not.
    if (jobs_.isRecording()) {
        uikit::ViewUtility::showToastFail(L10n::globalRecordingTip.text() + QLatin1Char(',')
                                          + L10n::globalTryFinishTip.text());
        return;
    }
    // The chooser lives on the heap: the dialog holding this page may close while it is open.
    QPointer<QFileDialog> panel = new QFileDialog(window(), QString(), settings_.recordPath());
    // The chooser must survive its own closing, since selectedFiles() is read after exec()
    // returns; deleteLater() below removes it instead.
    panel->setAttribute(Qt::WA_DeleteOnClose, false);
    panel->setFileMode(QFileDialog::Directory);
    panel->setOption(QFileDialog::ShowDirsOnly);
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    // exec() runs its own event loop, in which this page can be destroyed, so no member may be
    // used afterwards until `page` has been checked.
    QPointer<SettingRecordView> page(this);
    const bool accepted = panel->exec() == QDialog::Accepted;
    // The chooser is a child of the dialog's window and goes with it; a null pointer here means
    // there is nothing left to read or delete.
    if (!panel)
        return;
    const QStringList chosen = panel->selectedFiles();
    panel->deleteLater();
    // Comes after deleteLater(), so the chooser is also released when the user cancels or the page
    // is gone.
    if (!page || !accepted || chosen.isEmpty())
        return;
    settings_.setRecordPath(chosen.constFirst());
    showFolder();
}

void SettingRecordView::chooseFileTime()
{
    QStringList items;
    for (int minutes : kFileTimes)
        items << fileTimeItem(minutes);
    QPointer<SettingRecordView> page(this);
    auto *menu = new uikit::PopoverView();
    // The callback keeps its own copy of the items and a guarded page pointer, so it does not
    // depend on this function's locals. The index counts in kFileTimes, from which the items were
    // made in the same order: 3 stores 60 minutes. An index outside the list changes nothing.
    menu->show(recordTimeSetBtn_, items, {}, false, fileTimeMenuWidth, [page, items](int index) {
        if (!page || index < 0 || index >= static_cast<int>(std::size(kFileTimes)))
            return;
        page->settings_.setRecordFileTime(kFileTimes[index]);
        page->recordTimeSetBtn_->setText(QStringLiteral("  ") + items.at(index));
    });
}

void SettingRecordView::resizeEvent(QResizeEvent *event)
{
    BaseSettingView::resizeEvent(event);
    layoutParts();
}

void SettingRecordView::layoutParts()
{
    // Each part is placed from the one above it, so the order of these calls matters.
    // QRect::bottom() and right() give the last pixel inside, hence each "+ 1" before a gap. With
    // a caption 18 high, its bottom is 105, the folder box starts at 114 and ends at 153, and the
    // first link starts at 166.
    const int innerWidth = width() - 2 * sideMargin;
    // The title separator lies at 62.5: the caption starts 25 below its top.
    const int top = 88;
    saveTitleL_->setGeometry(sideMargin, top, innerWidth, std::min(captionMaxHeight, saveTitleL_->sizeHint().height()));
    localPathSelectBtn_->setGeometry(sideMargin, saveTitleL_->geometry().bottom() + 1 + 8, innerWidth, boxHeight);
    const QSize change = boundedHint(changePathBtn_);
    changePathBtn_->setGeometry(sideMargin, localPathSelectBtn_->geometry().bottom() + 1 + 12, change.width(),
                                change.height());
    // Starts 40 to the right of the other link, however wide its translation is, and is centred on
    // it vertically.
    const QSize open = boundedHint(openPathBtn_);
    openPathBtn_->setGeometry(changePathBtn_->geometry().right() + 1 + 40,
                              changePathBtn_->geometry().center().y() - open.height() / 2, open.width(), open.height());
    separator_->setGeometry(sideMargin, openPathBtn_->geometry().bottom() + 1 + 15, innerWidth, 1);
    recordTimeTitleL_->setGeometry(sideMargin, separator_->geometry().bottom() + 1 + 15, innerWidth,
                                   std::min(captionMaxHeight, recordTimeTitleL_->sizeHint().height()));
    recordTimeSetBtn_->setGeometry(sideMargin, recordTimeTitleL_->geometry().bottom() + 1 + 16, innerWidth, boxHeight);
}

} // namespace pravelo::shell
