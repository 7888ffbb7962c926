/*
 * Edits a slideshow by keeping three lists in step: dataArray_, the rows of tableView_ and the
 * material's tempImageURLs. A row's index is also its index in dataArray_, so code that adds,
 * removes or moves a picture changes both in one call and ends in refreshCount, which copies
 * dataArray_ to the material. The buttons, the slider and the row views call back into the editor,
 * which reaches the material through slideshow(). The constructor creates the widgets, then titles
 * and places them; viewDidLoad later fills them from the material.
 */
#include "assist/SlideshowViewController.h"

#include "assist/AssistControls.h"
#include "assist/MaterialContentViews.h"
#include "assist/SlideshowFileFilter.h"
#include "output/material/QVStreamMaterialSlideshow.h"
#include "platform/Log.h"
#include "uikit/AppImage.h"
#include "uikit/L10n.h"
#include "uikit/Localization.h"
#include "uikit/MacroColor.h"
#include "uikit/PopoverView.h"
#include "uikit/RectButton.h"
#include "uikit/RectSlider.h"
#include "uikit/RectTextField.h"

#include <QButtonGroup>
#include <QFileDialog>
#include <QFontMetricsF>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QPainterPath>

#include <cmath>

namespace pravelo::assist {

namespace {
constexpr int kSide = 32;
constexpr int kContentWidth = MaterialDetailViewController::kWidth - 2 * kSide;
// The x where right-aligned controls end; positions in the option rows are worked out leftwards
// from here.
constexpr int kRight = MaterialDetailViewController::kWidth - kSide;
constexpr int kOptionHeight = 30;
constexpr int kDropCornerRadius = 8;
constexpr int kOptionGap = 32;
constexpr int kMoveMenuWidth = 120;
// A menu row's title starts 34 in (its image 10 in and 20 wide, then 4) and ends 10 before the edge.
constexpr int kMoveMenuTitleInset = 44;
const QColor kLineColor(49, 68, 106);
const QColor kSubtitleColor(160, 160, 160);
const QColor kTitleColor(219, 220, 220);
const QColor kSelectedTitleColor(59, 171, 245);
// Used by the drop area; the open dialog has its own name filter for the same four endings, so a
// new format has to be added in both places.
const QStringList kExtensions{"png", "jpg", "jpeg", "bmp"};

uikit::RectTextField *subtitle(QWidget *page, int top)
{
    return plainLabel(QRect(kSide, top, 300, 17), page, 14, kSubtitleColor);
}

const QColor kOptionColor = uikit::colorFromHexString("#949597");
const QColor kChosenOptionColor = uikit::colorFromHexString("#2D9BFF");
// Given to the button as its padding and added again in placeOption's width, so both uses must
// stay the same value.
constexpr double kOptionTitlePadding = 5;
constexpr int kOptionExtraWidth = 10;

// One choice of the order and mode rows: the radio image left of a grey title; while on, the
// chosen image and a blue title. The pair's group keeps exactly one of them on.
uikit::RectButton *optionButton(QWidget *page, QButtonGroup *pair)
{
    auto *button = new uikit::RectButton(QRect(), page);
    QFont font = button->font();
    font.setPixelSize(14);
    button->setFont(font);
    button->setHorizontalTitlePadding(kOptionTitlePadding);
    const QPixmap off = uikit::appImage(QStringLiteral("setting_single_chose"));
    const QPixmap on = uikit::appImage(QStringLiteral("setting_single_chose_sel"));
    button->setIconSize(off.deviceIndependentSize().toSize());
    // The pixmaps and the button pointer are captured by value because the connection below keeps
    // this lambda long after the function has returned.
    const auto look = [button, off, on](bool chosen) {
        button->setIcon(QIcon(chosen ? on : off));
        QPalette colours = button->palette();
        colours.setColor(QPalette::ButtonText, chosen ? kChosenOptionColor : kOptionColor);
        button->setPalette(colours);
        button->update();
    };
    // The signal toggled comes only on a change, so the off look has to be applied once by hand.
    look(false);
    QObject::connect(button, &uikit::RectButton::toggled, button, look);
    pair->addButton(button);
    return button;
}

// An option centred on `title`, its right edge at `right`: as wide as its image and title and 10,
// and the room the button puts between image and title and shifts the title by, so that the
// title's end is not cut.
void placeOption(uikit::RectButton *button, const QWidget *title, int right)
{
    // Measured from the current text and font, so the text must be set before an option is placed.
    const double titleWidth = QFontMetricsF(button->font()).size(Qt::TextSingleLine, button->text()).width();
    const int width = static_cast<int>(std::ceil(titleWidth + button->iconSize().width() +
                                                 uikit::RectButtonCell::imageTitleGap + kOptionTitlePadding)) +
                      kOptionExtraWidth;
    // QRect's centre rounds down, hence the 1: a title at y 290, 17 high, has its centre at 298,
    // and the button gets y 298 - 15 + 1 = 284, whose 30 rows are centred on 298 as well.
    button->setGeometry(right - width, title->geometry().center().y() - kOptionHeight / 2 + 1, width, kOptionHeight);
}

// The move menu is 120 wide, wider only where a title would be cut in the font at hand.
int moveMenuWidth(const QStringList &titles)
{
    // A throwaway menu item, made only to learn the font its title is drawn in.
    const uikit::PopoverCollectionItem probe;
    const QFontMetrics metrics(probe.titleLabel()->font());
    int widest = 0;
    for (const QString &title : titles)
        widest = std::max(widest, metrics.horizontalAdvance(title));
    // With an inset of 44, titles up to 76 wide keep the menu at 120; one of 90 makes it 134.
    return std::max(kMoveMenuWidth, widest + kMoveMenuTitleInset);
}

QString durationText(int seconds) { return QString::number(seconds) + QStringLiteral("s"); }
} // namespace

SlideshowViewController::SlideshowViewController(QWidget *parent)
    : MaterialDetailViewController(output::QVStreamMaterialOverlay::kSlideshow, parent)
{
    setObjectName(QStringLiteral("slideshowEditor"));
    // Must come before retitle, which writes to the widgets made here. After that, each language
    // change runs retitle alone, so the widgets and their state are kept.
    buildPage();
    retitle();
    connect(&uikit::Localization::shared(), &uikit::Localization::languageChanged, this,
            &SlideshowViewController::retitle);
}

// Creates the widgets with their fixed geometry and connects them. The plus button and the four
// options stay without text or final place until retitle, as their widths depend on the language.
void SlideshowViewController::buildPage()
{
    countLabel_ = plainLabel(QRect(kSide, 30, kContentWidth, 19), this, 16, Qt::white);
    editView_ = new QWidget(this);
    // Centred on the count label: for a label at y 30, 19 high, the centre is 39, so the 25 high
    // strip starts at 27. It is 80 wide and ends at the right margin, with the two buttons in its
    // last 50.
    editView_->setGeometry(kRight - 80, countLabel_->geometry().center().y() - 12, 80, 25);
    clearButton_ = imageButton(QRect(55, 0, 25, 25), editView_, QStringLiteral("material_file_delete"));
    addButton_ = imageButton(QRect(25, 0, 25, 25), editView_, QStringLiteral("material_file_add"));
    lineView(QRect(kSide, 67, kContentWidth, 1), this, kLineColor);

    dropView_ = new SlideDragDropView(this);
    dropView_->setGeometry(kSide, 84, kContentWidth, 160);
    dropView_->acceptedFileExtensions = kExtensions;
    // The editor is the drop area's delegate, so dropped files arrive in reloadURL and meet the
    // same limit as files from the dialog.
    dropView_->delegate = this;
    plusButton_ = new uikit::RectButton(QRect(), dropView_);
    plusButton_->setFlat(true);
    plusButton_->setFocusPolicy(Qt::NoFocus);
    QFont plusFont = plusButton_->font();
    plusFont.setPixelSize(12);
    plusButton_->setFont(plusFont);
    QPalette plusColours = plusButton_->palette();
    plusColours.setColor(QPalette::ButtonText, uikit::colorFromHexString("#3BABF5"));
    plusButton_->setPalette(plusColours);
    plusButton_->layerBorderColor = uikit::colorFromHexString("#3BABF5");
    plusButton_->layerBorderWidth = 1;
    plusButton_->layerCornerRadius = 12;

    hintLabel_ = plainLabel(QRect(kSide, 252, kContentWidth, 16), this, 12, QColor(115, 115, 115));
    orderTitle_ = subtitle(this, 290);
    // A QButtonGroup is exclusive by default, so checking one button of a pair unchecks the other.
    // Order and mode need a group each, or the four options would exclude one another.
    auto *orderPair = new QButtonGroup(this);
    randomButton_ = optionButton(this, orderPair);
    sequenceButton_ = optionButton(this, orderPair);
    lineView(QRect(kSide, 326, kContentWidth, 1), this, kLineColor);
    modeTitle_ = subtitle(this, 349);
    auto *modePair = new QButtonGroup(this);
    manualButton_ = optionButton(this, modePair);
    autoButton_ = optionButton(this, modePair);
    lineView(QRect(kSide, 385, kContentWidth, 1), this, kLineColor);
    timeTitle_ = subtitle(this, 408);
    durationLabel_ = plainLabel(QRect(kRight - 100, timeTitle_->geometry().center().y() - 8 + 1, 100, 16), this, 12,
                                kTitleColor, Qt::AlignRight | Qt::AlignVCenter);
    durationSlider_ = new uikit::RectSlider(QRect(kSide, 430, kContentWidth, 30), this);
    durationSlider_->setGeometry(kSide, 430, kContentWidth, 30);
    durationSlider_->setOrientation(Qt::Horizontal);
    // A slider starts at 0, so setting this range moves it to 1 and emits valueChanged. The signal
    // is connected further down, after this jump, so the jump does not reach setDuration.
    durationSlider_->setRange(1, 60);
    durationSlider_->setSingleStep(1);
    durationSlider_->setPageStep(1);
    // Set by hand, since nothing has been connected yet that would write the label.
    durationLabel_->setText(durationText(kNewIntervalSeconds));

    // The list covers the drop area (and its "+" button) while it has entries.
    tableView_ = new QListWidget(dropView_);
    // Inside the area's 1-point frame and rounded with it, so the frame stays drawn round the list.
    tableView_->setGeometry(dropView_->rect().adjusted(1, 1, -1, -1));
    QPainterPath rounded;
    // The list is inset by 1, so its radius is 8 - 1 = 7, which keeps its corners concentric with
    // the frame's.
    rounded.addRoundedRect(QRectF(tableView_->rect()), kDropCornerRadius - 1, kDropCornerRadius - 1);
    // A widget's mask clips its children too, so the row views are cut at the corners along with
    // the list.
    tableView_->setMask(QRegion(rounded.toFillPolygon().toPolygon()));
    tableView_->setFrameShape(QFrame::NoFrame);
    tableView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tableView_->setSelectionMode(QAbstractItemView::SingleSelection);
    // The list's own selection background is made transparent; updateRowSelection marks the
    // selected row through its title colour instead.
    tableView_->setStyleSheet(QStringLiteral("QListWidget { background: #0D2534; }"
                                             "QListWidget::item:selected { background: transparent; }"));
    tableView_->setFocusPolicy(Qt::NoFocus);

    const QPointer<SlideshowViewController> self(this);
    // Turns a member function without arguments into a callback that does nothing once the editor
    // is gone. The data() call is needed because QPointer has no ->* operator.
    const auto weakly = [self](void (SlideshowViewController::*action)()) {
        return [self, action] {
            if (self)
                (self.data()->*action)();
        };
    };
    connect(addButton_, &uikit::RectButton::clicked, this, weakly(&SlideshowViewController::openImagePanel));
    connect(plusButton_, &uikit::RectButton::clicked, this, weakly(&SlideshowViewController::openImagePanel));
    connect(clearButton_, &uikit::RectButton::clicked, this, weakly(&SlideshowViewController::clearImages));
    // These four listen to clicked, which setChecked does not emit, so showing a material's
    // settings does not write them back.
    connect(randomButton_, &uikit::RectButton::clicked, this, [this] { selectPlayOrder(false); });
    connect(sequenceButton_, &uikit::RectButton::clicked, this, [this] { selectPlayOrder(true); });
    connect(manualButton_, &uikit::RectButton::clicked, this, [this] { selectPlayMode(false); });
    connect(autoButton_, &uikit::RectButton::clicked, this, [this] { selectPlayMode(true); });
    connect(durationSlider_, &QSlider::valueChanged, this, &SlideshowViewController::setDuration);
    // The slot ignores the row in the signal and asks the list for its current row.
    connect(tableView_, &QListWidget::currentRowChanged, this, &SlideshowViewController::updateRowSelection);
    showListLook(false);
}

// Sets every text in the current language and then places what depends on text width. It keeps the
// list and the settings, so it can run at any time after buildPage.
void SlideshowViewController::retitle()
{
    countLabel_->setText(countText(static_cast<int>(dataArray_.size())));
    plusButton_->setText(QStringLiteral("+") + uikit::localized("commonAddPicture"));
    // The title's width plus 32, which leaves 16 on each side; the button is then centred in the
    // drop area.
    const int plusWidth = QFontMetrics(plusButton_->font()).horizontalAdvance(plusButton_->text()) + 32;
    plusButton_->setGeometry((dropView_->width() - plusWidth) / 2, (dropView_->height() - 25) / 2, plusWidth, 25);
    // Where the translated hint says 1M, it shows 8M, in line with the file filter's limit of
    // 8,388,608 bytes. A translation without that exact text is shown unchanged.
    hintLabel_->setText(uikit::localized("matSlidershowImagesTip").replace(QStringLiteral("1M"), QStringLiteral("8M")));
    orderTitle_->setText(uikit::localized("matSlidershowPlaySet"));
    modeTitle_->setText(uikit::localized("matSlidershowPlayMode"));
    timeTitle_->setText(uikit::localized("matSlidershowCarouselTime"));
    randomButton_->setText(uikit::localized("matSlidershowPlaySetRandom"));
    sequenceButton_->setText(uikit::localized("matSlidershowPlaySetSeq"));
    manualButton_->setText(uikit::localized("matSlidershowPlayModeManu"));
    autoButton_->setText(uikit::localized("matSlidershowPlayModeAuto"));
    // The random button goes first: its left edge decides where both left-hand options end, 32
    // away from it.
    placeOption(randomButton_, orderTitle_, kRight);
    placeOption(sequenceButton_, orderTitle_, randomButton_->x() - kOptionGap);
    placeOption(manualButton_, modeTitle_, kRight);
    // Lined up under the order row's left button, as the two rows read as one grid.
    placeOption(autoButton_, modeTitle_, randomButton_->x() - kOptionGap);
}

QString SlideshowViewController::countText(int count)
{
    // For 3 entries the title is followed by (3/60). The numbers are filled in before the joining,
    // so a percent sign in a translation is left alone.
    return uikit::localized("matSlidershowImags") + QStringLiteral("(%1/%2)").arg(count).arg(kMaxImages);
}

// Null while there is no material or when it is of another kind; callers check for that before
// they write.
output::QVStreamMaterialSlideshow *SlideshowViewController::slideshow() const
{
    return dynamic_cast<output::QVStreamMaterialSlideshow *>(material.get());
}

void SlideshowViewController::viewDidLoad()
{
    // The defaults go only into a material made here, before showMaterial reads them. One that was
    // handed in keeps its own settings.
    if (!material) {
        ensureMaterial();
        if (output::QVStreamMaterialSlideshow *show = slideshow()) {
            show->isAuto = true;
            show->isSequence = true;
            show->imageIntervalSeconds = kNewIntervalSeconds;
        }
    }
    showListLook(!dataArray_.isEmpty());
    showMaterial(material);
}

// Copies the material's settings into the widgets and appends its played list, imageURLs, to the
// rows. Through refreshCount that list also becomes the starting tempImageURLs. Anything but a
// slideshow is ignored.
void SlideshowViewController::showMaterial(const MaterialPtr &given)
{
    auto *show = dynamic_cast<output::QVStreamMaterialSlideshow *>(given.get());
    if (!show)
        return;
    (show->isSequence ? sequenceButton_ : randomButton_)->setChecked(true);
    (show->isAuto ? autoButton_ : manualButton_)->setChecked(true);
    // The slider shows what it can; the material keeps its value until the user moves it.
    const int seconds = show->imageIntervalSeconds;
    {
        // The slider clamps to 1 to 60 and would report the clamped value to setDuration. For a
        // stored 90 the handle stands at 60 and the label reads 90s, while the material keeps 90
        // because the signal is blocked.
        const QSignalBlocker quiet(durationSlider_);
        durationSlider_->setValue(seconds);
    }
    durationLabel_->setText(durationText(seconds));
    reloadURL(show->imageURLs);
}

// Switches between the empty and the filled look. The list is created after the plus button in the
// same parent, so while visible it lies on top of that button; the add and clear buttons then take
// over.
void SlideshowViewController::showListLook(bool withEntries)
{
    tableView_->setVisible(withEntries);
    editView_->setVisible(withEntries);
}

void SlideshowViewController::reloadURL(const QList<QUrl> &urls)
{
    // Checked before anything is added, so there is no partial result: with 58 entries, 2 more
    // make 60 and are taken, while 3 more make 61 and none is.
    if (urls.size() + dataArray_.size() > kMaxImages)
        return;
    for (const QUrl &url : urls) {
        PV_LOG_DEBUG("url is {}", url.toString().toStdString());
        dataArray_.append(url);
        // The URL is already appended, so size - 1 is its index and the new row gets the same
        // number.
        insertRow(static_cast<int>(dataArray_.size()) - 1, url);
    }
    showListLook(!dataArray_.isEmpty());
    refreshCount();
}

// Adds only the row; the caller has already put the URL at the same index of dataArray_ and calls
// refreshCount afterwards.
void SlideshowViewController::insertRow(int row, const QUrl &url, const QImage &shownThumbnail)
{
    auto *item = new QListWidgetItem();
    // The item has no text and a row does not take its height from the widget set on it, so the
    // size is given here.
    item->setSizeHint(QSize(tableView_->viewport()->width(), kRowHeight));
    tableView_->insertItem(row, item);
    auto *cell = new SliderFileCellView();
    cell->delegate = this;
    cell->configure(url);
    // A moved row keeps showing its picture while the new row decodes it again.
    if (!shownThumbnail.isNull())
        cell->thumbnailView()->setImage(shownThumbnail);
    // Works only for an item that is already in the list, hence the insertion above. The list
    // takes ownership of the cell.
    tableView_->setItemWidget(item, cell);
}

SliderFileCellView *SlideshowViewController::cellAt(int row) const
{
    QListWidgetItem *item = tableView_->item(row);
    return item ? qobject_cast<SliderFileCellView *>(tableView_->itemWidget(item)) : nullptr;
}

// Searches by pointer, because a row's number changes whenever a row above it is added, removed or
// moved. Gives -1 when the view is not in the list.
int SlideshowViewController::rowForView(const SliderFileCellView *cell) const
{
    for (int row = 0; row < tableView_->count(); ++row)
        if (cellAt(row) == cell)
            return row;
    return -1;
}

void SlideshowViewController::refreshCount()
{
    output::QVStreamMaterialSlideshow *show = slideshow();
    if (!show)
        return;
    // Hands over the whole list each time, so the material does not depend on which single change
    // came before.
    show->tempImageURLs = dataArray_;
    countLabel_->setText(countText(static_cast<int>(dataArray_.size())));
}

void SlideshowViewController::openImagePanel()
{
    // The pointer clears itself when the dialog is deleted on closing, so this refuses a second
    // dialog only while the first exists.
    if (imagePanel_)
        return;
    auto *panel = new QFileDialog(this);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    // A proxy model has no effect on a native dialog, so the size filter needs Qt's own. The
    // option is set before the other properties, as Qt requires.
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setFileMode(QFileDialog::ExistingFiles);
    panel->setNameFilter(QStringLiteral("PNG, JPEG, BMP (*.png *.PNG *.jpg *.JPG *.jpeg *.JPEG *.bmp *.BMP)"));
    panel->setProxyModel(new SlideshowFileFilter(panel));
    imagePanel_ = panel;
    const QPointer<SlideshowViewController> self(this);
    connect(panel, &QFileDialog::accepted, this, [self, panel] {
        if (!self)
            return;
        // A name typed into the dialog bypasses its greyed-out entries: the same test again.
        QList<QUrl> chosen;
        for (const QUrl &url : panel->selectedUrls())
            if (SlideshowFileFilter::shouldEnable(QFileInfo(url.toLocalFile())))
                chosen.append(url);
        self->reloadURL(chosen);
    });
    // Returns at once, without waiting for a choice; the files arrive later through the accepted
    // handler.
    panel->open();
}

void SlideshowViewController::clearImages()
{
    tableView_->setEnabled(false);
    // Clearing the rows can report a current row of -1, which updateRowSelection ignores.
    dataArray_.clear();
    tableView_->clear();
    tableView_->setEnabled(true);
    refreshCount();
}

void SlideshowViewController::sliderFileCellViewDelete(SliderFileCellView *cell)
{
    tableView_->setEnabled(false);
    const int row = rowForView(cell);
    if (row >= 0) {
        // Removed by index and not by URL, so when a file is listed twice the clicked entry goes
        // and its twin stays.
        dataArray_.removeAt(row);
        // takeItem gives up the list's ownership, so the item has to be deleted here.
        delete tableView_->takeItem(row); // the row view goes with its item, later
    }
    tableView_->setEnabled(true);
    refreshCount();
}

void SlideshowViewController::sliderFileCellViewMore(SliderFileCellView *cell)
{
    if (!cell)
        return;
    uikit::RectButton *anchor = cell->buttonWithTag(SliderFileCellView::moreTag);
    if (!anchor)
        return;
    // Found once, when the menu opens, and kept for the choice. If the view is not in the list
    // this is -1, which moveImage turns down.
    const int row = rowForView(cell);
    // The order must match MoveItem, since the index of the chosen title is passed to moveImage as
    // the item.
    const QStringList titles{uikit::localized("matSlidershowMoveTop"), uikit::localized("matSlidershowMoveUp"),
                             uikit::localized("matSlidershowMoveDowm"), uikit::localized("matSlidershowMoveBottom")};
    auto *menu = new uikit::PopoverView();
    moveMenu_ = menu;
    menu->opensUpwards = true;
    const QPointer<SlideshowViewController> self(this);
    menu->show(anchor, titles, {"material_file_up", "material_file_up", "material_file_down", "material_file_down"},
               false, moveMenuWidth(titles), [self, row](int item) {
                   if (self)
                       self->moveImage(item, row);
               });
}

// Works out the target index first and changes something only if there is one; -1 stands for no
// move, as with up on the first row or down on the last.
void SlideshowViewController::moveImage(int item, int row)
{
    const int n = static_cast<int>(dataArray_.size());
    if (row < 0 || row >= n)
        return;
    int target = -1;
    switch (item) {
    case moveTop:
        target = row >= 1 ? 0 : -1;
        break;
    case moveUp:
        target = row >= 1 ? row - 1 : -1;
        break;
    case moveDown:
        target = row < n - 1 ? row + 1 : -1;
        break;
    case moveBottom:
        target = row < n - 1 ? n - 1 : -1;
        break;
    default:
        break;
    }
    if (target < 0)
        return;
    tableView_->setEnabled(false);
    const QUrl url = dataArray_.takeAt(row);
    // The target counts in the list without the moved entry. With A, B, C, D, moving row 1 down
    // gives target 2: taking B leaves A, C, D, and inserting at 2 gives A, C, B, D. To the bottom
    // the target is 3, the end of the shortened list.
    dataArray_.insert(target, url);
    // Read before the row is taken out, because its view goes with the item and the new row gets a
    // new view.
    const QImage thumbnail = cellAt(row) ? cellAt(row)->thumbnailView()->image() : QImage();
    delete tableView_->takeItem(row);
    insertRow(target, url, thumbnail);
    tableView_->setEnabled(true);
    refreshCount();
}

// Repaints every row's title, so the row selected before loses its colour as the new one gains it.
// With no current row the colours stay as they are.
void SlideshowViewController::updateRowSelection()
{
    const int selected = tableView_->currentRow();
    if (selected < 0)
        return;
    for (int row = 0; row < tableView_->count(); ++row) {
        SliderFileCellView *cell = cellAt(row);
        if (!cell)
            break;
        cell->selected = row == selected;
        QPalette colours = cell->titleLabel()->palette();
        colours.setColor(QPalette::Text, cell->selected ? kSelectedTitleColor : kTitleColor);
        cell->titleLabel()->setPalette(colours);
    }
}

// Serves clicks and direct calls alike. After a click the button is already checked and setChecked
// changes nothing; after a direct call it moves the choice without emitting clicked, so this does
// not call itself.
void SlideshowViewController::selectPlayOrder(bool isSequence)
{
    (isSequence ? sequenceButton_ : randomButton_)->setChecked(true);
    if (output::QVStreamMaterialSlideshow *show = slideshow())
        show->isSequence = isSequence;
}

void SlideshowViewController::selectPlayMode(bool isAuto)
{
    (isAuto ? autoButton_ : manualButton_)->setChecked(true);
    if (output::QVStreamMaterialSlideshow *show = slideshow())
        show->isAuto = isAuto;
}

// Runs for each step of the slider, so the label and the material follow while the handle is being
// dragged.
void SlideshowViewController::setDuration(int seconds)
{
    durationLabel_->setText(durationText(seconds));
    if (output::QVStreamMaterialSlideshow *show = slideshow())
        show->imageIntervalSeconds = seconds;
}

} // namespace pravelo::assist
