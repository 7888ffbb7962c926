/*
 * Shows one recording as a grid cell and starts its choosing, playing or downloading. configure()
 * binds a record and fills the child widgets from it; the button handlers then work on that bound
 * record. The selection lives in three places, the choose button, the record and the colours, and
 * configure() and choose() bring them into step. The play button leads to a prompt whose two
 * answers call playOnline() and download(), and the prompt may outlive the cell.
 */
#include "screen/SdCardDeviceRecordItem.h"

#include "screen/CameraFileInput.h"
#include "screen/SdCardDownloadManager.h"
#include "screen/SdCardRecordDownloadView.h"
#include "screen/SdCardRecordPlayView.h"

#include "uikit/AlertView.h"
#include "uikit/AppImage.h"
#include "uikit/CustomButton.h"
#include "uikit/L10n.h"
#include "uikit/ViewExtensions.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>

namespace pravelo::screen {

namespace {

constexpr const char *kCellBackground = "#113D4F";
constexpr const char *kChosenColor = "#2D9BFF";
constexpr const char *kStripColor = "#375184";
constexpr int kItemSide = 8;
constexpr int kTop = 4;
constexpr int kStripHeight = 18;
constexpr int kPlaySide = 22;
constexpr int kChooseSide = 16;
constexpr int kStripPadding = 4;

QLabel *smallWhiteLabel(QWidget *parent)
{
    QLabel *label = uikit::whiteLabel(parent);
    QFont font = label->font();
    font.setPixelSize(10);
    label->setFont(font);
    return label;
}

// The button starts with an empty rectangle; setupUI() places it. Without a selectedImage it gets
// a null pixmap for the selected state, as the play button does.
uikit::CustomButton *imageButton(const char *image, const char *selectedImage, QWidget *parent)
{
    auto *button = new uikit::CustomButton(QRect(), QString(), Qt::white, Qt::white, uikit::appImage(image),
                                           selectedImage ? uikit::appImage(selectedImage) : QPixmap(), parent);
    button->setAlignment(Qt::AlignHCenter);
    return button;
}

// The cell's border, drawn over the thumbnail as a layer's border lies over its content.
class CellBorder : public QWidget {
public:
    explicit CellBorder(QWidget *cell) : QWidget(cell)
    {
        // The border covers the whole cell, buttons included; without this attribute it would take
        // the mouse presses meant for them.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(cell->rect());
    }
    QColor colour = Qt::transparent;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        uikit::paintRoundedBox(painter, QRectF(rect()), Qt::NoBrush, colour, 8);
    }
};

} // namespace

SdCardDeviceRecordItem::SdCardDeviceRecordItem(SdCardDownloadManager &downloads, SdCardThumbnailQueue &thumbnails,
                                               QWidget *parent)
    : QWidget(parent), downloads_(downloads), thumbnails_(thumbnails), imgView_(new QLabel(this)),
      timeLabel_(smallWhiteLabel(this)),
      choseBtn_(imageButton("setting_single_chose", "setting_single_chose_sel", this)),
      playBtn_(imageButton("record_play", nullptr, this)), titleLable_(smallWhiteLabel(this))
{
    setupUI();
    bindActions();
}

QString SdCardDeviceRecordItem::timeText(std::optional<std::uint64_t> seconds)
{
    if (!seconds)
        return {};
    const std::uint64_t d = *seconds;
    // For 3725 seconds this gives 3725 / 3600 = 1, 125 / 60 = 2 and 3725 % 60 = 5, so "01:02:05";
    // 360000 seconds give "100:00:00".
    return QString::asprintf("%02llu:%02llu:%02llu", static_cast<unsigned long long>(d / 3600),
                             static_cast<unsigned long long>(d % 3600 / 60), static_cast<unsigned long long>(d % 60));
}

void SdCardDeviceRecordItem::setupUI()
{
    setFixedSize(kWidth, kHeight);
    imgView_->setScaledContents(true);
    imgView_->setGeometry(0, 0, kWidth, kHeight);
    timeLabel_->setGeometry(kItemSide, kTop, kWidth / 2, timeLabel_->fontMetrics().height());
    choseBtn_->setGeometry(kWidth - kItemSide - kChooseSide, kTop, kChooseSide, kChooseSide);
    playBtn_->setGeometry((kWidth - kPlaySide) / 2, (kHeight - kPlaySide) / 2, kPlaySide, kPlaySide);
    titleLable_->setGeometry(0, kHeight - kStripHeight, kWidth, kStripHeight);
    titleLable_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    titleLable_->setContentsMargins(kStripPadding, 0, kStripPadding, 0);
    // Makes the label fill itself with its palette's Window colour, which is how
    // refreshSelection() colours the strip.
    titleLable_->setAutoFillBackground(true);
    // Made last, so it stacks above its siblings, and after setFixedSize(), because it copies the
    // cell's rectangle once, when it is constructed.
    border_ = new CellBorder(this);
}

void SdCardDeviceRecordItem::bindActions()
{
    // The list counts the chosen records on chooseTapped, which follows the record's change.
    connect(choseBtn_, &uikit::CustomButton::clicked, this, &SdCardDeviceRecordItem::choose);
    connect(playBtn_, &uikit::CustomButton::clicked, this, &SdCardDeviceRecordItem::showPlayPrompt);
}

// Binding null unbinds the cell: choose(), the play prompt, playOnline() and download() then do
// nothing.
void SdCardDeviceRecordItem::configure(const SdCardRecordModel::Ptr &model)
{
    model_ = model;
    if (!model_)
        return;
    choseBtn_->isSelected = model_->isSelected;
    choseBtn_->refreshAppearance();
    refreshSelection();
    // The image the record holds now replaces the former record's picture before the thumbnail is
    // asked for, so a rebound cell does not go on showing another recording.
    imgView_->setPixmap(QPixmap::fromImage(model_->image()));
    model_->loadThumbnail(imgView_, thumbnails_);
    timeLabel_->setText(timeText(model_->duration));
    const QString fileName = model_->fileName.value_or(QString());
    title_ = lastPathPart(fileName);
    showTitle();
    choseBtn_->setVisible(!fileName.isEmpty());
    playBtn_->setVisible(!fileName.isEmpty() && model_->cameraMediaUrl());
}

// Sets only the strip and the border; the choose button's own look is set by configure() and
// choose(). The cast holds because setupUI() makes border_ a CellBorder.
void SdCardDeviceRecordItem::refreshSelection()
{
    const bool chosen = model_ && model_->isSelected;
    QPalette palette = titleLable_->palette();
    palette.setColor(QPalette::Window, QColor(chosen ? kChosenColor : kStripColor));
    titleLable_->setPalette(palette);
    auto *border = static_cast<CellBorder *>(border_);
    border->colour = chosen ? QColor(kChosenColor) : QColor(Qt::transparent);
    border->update();
}

void SdCardDeviceRecordItem::showTitle()
{
    // With the strip 158 wide and 4 of padding on each side, 150 pixels remain for the text. The
    // cut starts from title_, not from the label's text, so repeated calls never shorten an
    // already shortened name.
    const int room = titleLable_->width() - 2 * kStripPadding;
    titleLable_->setText(titleLable_->fontMetrics().elidedText(title_, Qt::ElideMiddle, room));
}

void SdCardDeviceRecordItem::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    showTitle();
}

void SdCardDeviceRecordItem::choose()
{
    if (!model_)
        return;
    // The button flips first and the record copies it, so the two agree after a press. The signal
    // comes last, when the record and the colours already show the new state.
    choseBtn_->isSelected = !choseBtn_->isSelected;
    choseBtn_->refreshAppearance();
    model_->isSelected = choseBtn_->isSelected;
    refreshSelection();
    emit chooseTapped(this);
}

void SdCardDeviceRecordItem::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    uikit::paintRoundedBox(painter, QRectF(rect()), QColor(kCellBackground), Qt::transparent, 8);
}

uikit::AlertView *SdCardDeviceRecordItem::showPlayPrompt()
{
    // isHidden() tells whether configure() hid the button itself; isVisible() would also be false
    // while a parent is not on screen.
    if (!model_ || playBtn_->isHidden())
        return nullptr;
    auto *prompt = new uikit::AlertView();
    // The prompt has no parent and can outlast the cell, so both handlers check this guarded
    // pointer before they use it.
    QPointer<SdCardDeviceRecordItem> self(this);
    // The dialog's cancel button stands for playing online here and its confirm button for
    // downloading, hence the new titles below.
    prompt->cancelHandler = [prompt, self] {
        prompt->dismiss();
        if (self)
            self->playOnline();
    };
    prompt->completionHandler = [self] {
        if (self)
            self->download();
    };
    prompt->show(uikit::L10n::baseTip.text(), uikit::L10n::camSdOnlinePlayInfo.text(), nullptr,
                 uikit::AlertViewTitleType::closeButtonTitle, uikit::AlertViewButtonType::nomal);
    prompt->cancleBtn()->setTitle(uikit::L10n::camSdPlayContinue.text());
    prompt->confirmBtn()->setTitle(uikit::L10n::baseDownload.text());
    return prompt;
}

uikit::AlertView *SdCardDeviceRecordItem::playOnline()
{
    if (!model_ || !model_->fileName || !model_->mp4Url)
        return nullptr;
    auto *player = new SdCardRecordPlayView();
    if (!player->load(*model_->mp4Url, model_->cameraHost)) {
        // No dialog has been given the player yet, so it must be deleted here.
        delete player;
        return nullptr;
    }
    auto *dialog = new uikit::AlertView();
    dialog->show(*model_->fileName, QString(), player, uikit::AlertViewTitleType::closeButtonTitle,
                 uikit::AlertViewButtonType::noButton);
    return dialog;
}

uikit::AlertView *SdCardDeviceRecordItem::download()
{
    if (!model_)
        return nullptr;
    // The list opens whatever startDownload() decides, also when it refuses the record or already
    // has it.
    downloads_.startDownload(model_);
    return SdCardRecordDownloadView::showDownloadList(downloads_);
}

} // namespace pravelo::screen
