/*
 * Builds one row of the material page and keeps it in step with its material. The constructor
 * creates the widgets and wires the buttons to the delegate; configure then ties the row to a
 * material, sets the button states and starts the timer that polls the picture. Nothing is placed
 * by a layout object, so layoutCard computes each position and runs again after a resize and after
 * the live camera view is added.
 */
#include "assist/MaterialStorageCellView.h"

#include "assist/AssistControls.h"
#include "assist/CameraLiveThumbnail.h"
#include "output/material/QVStreamMaterialPictureInPicture.h"
#include "platform/Log.h"
#include "uikit/L10n.h"
#include "uikit/LayerView.h"
#include "uikit/RectButton.h"
#include "uikit/RectTextField.h"

#include <QEvent>
#include <QLabel>
#include <QPixmap>
#include <QTimer>

namespace pravelo::assist {

namespace {
constexpr int kCoverWidth = 125;
constexpr int kCoverHeight = 64;
constexpr int kStorageIconSide = 20;
constexpr std::chrono::milliseconds kCoverRefresh{250};

// A second image name makes the button a checkable one with two looks; without it the button is a
// plain push button, as edit and delete are.
uikit::RectButton *barButton(QWidget *bar, const char *off, const char *on = nullptr)
{
    auto *button = imageButton(QRect(0, 0, kStorageIconSide, kStorageIconSide), bar, QLatin1String(off),
                               on ? QLatin1String(on) : QString());
    button->setIconSize(QSize(kStorageIconSide, kStorageIconSide));
    button->setCheckable(on != nullptr);
    return button;
}
} // namespace

const char *MaterialStorageCellView::nameKey(std::uint64_t type)
{
    // The position in this table is the type number, so the order must not change: type 3 gives
    // "matSlidershowType", while type 5 fails the size test and gives an empty key.
    static const char *const keys[] = {"matGraphicType", "matTextType", "matImageType", "matSlidershowType",
                                       "matCameraType"};
    return type < std::size(keys) ? keys[type] : "";
}

MaterialStorageCellView::MaterialStorageCellView(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(kHeight);
    auto *card = new uikit::LayerView(this);
    card->setBackground(QColor(17, 61, 79));
    card->setCornerRadius(8);
    card_ = card;

    auto *coverFrame = new uikit::LayerView(card_);
    coverFrame->setCornerRadius(8);
    coverFrame->setGeometry(0, 0, kCoverWidth, kCoverHeight);
    coverImageView_ = new QLabel(coverFrame);
    coverImageView_->setGeometry(coverFrame->rect());
    coverImageView_->setScaledContents(true);

    titleTextField_ = plainLabel(QRect(), card_, 12, Qt::white);
    separator_ = lineView(QRect(), card_, QColor(49, 68, 106));
    buttonBar_ = new QWidget(card_);
    editButton_ = barButton(buttonBar_, "material_cell_edit_nor");
    deleteButton_ = barButton(buttonBar_, "material_cell_delete_nor");
    lockButton_ = barButton(buttonBar_, "material_cell_lock_on", "material_cell_lock_off");
    visibleButton_ = barButton(buttonBar_, "material_cell_visible_off", "material_cell_visible_on");
    // Set before the handlers below are connected, so building the row reports nothing to the
    // page.
    visibleButton_->setChecked(true);

    // Each click reaches the page that is there at the time; none while it is gone.
    connect(editButton_, &uikit::RectButton::clicked, this, [this] {
        if (delegate)
            delegate->cellViewDidClickEdit(this);
    });
    connect(deleteButton_, &uikit::RectButton::clicked, this, [this] {
        if (delegate)
            delegate->cellViewDidClickDelete(this);
    });
    connect(lockButton_, &uikit::RectButton::clicked, this, [this](bool on) {
        if (delegate)
            delegate->cellViewDidChangeLocked(this, on);
    });
    connect(visibleButton_, &uikit::RectButton::clicked, this, [this](bool on) {
        if (delegate)
            delegate->cellViewDidChangeVisible(this, on);
    });

    // Only prepared here; configure starts it, so a row without a material does not poll.
    coverTimer_ = new QTimer(this);
    coverTimer_->setInterval(kCoverRefresh);
    connect(coverTimer_, &QTimer::timeout, this, &MaterialStorageCellView::refreshCover);
    layoutCard();
}

MaterialStorageCellView::~MaterialStorageCellView() { PV_LOG_DEBUG("deinit MaterialStorageCellView"); }

// Meant for a single call, because each picture-in-picture creates a new live view here. With a
// null material the row keeps its built state and the timer stays stopped.
void MaterialStorageCellView::configure(const MaterialPtr &material)
{
    material_ = material;
    if (!material_)
        return;
    lockButton_->setChecked(material_->locked());
    visibleButton_->setChecked(material_->visible());
    refreshCover();
    coverTimer_->start();
    if (auto pip = std::dynamic_pointer_cast<output::QVStreamMaterialPictureInPicture>(material_)) {
        // The row keeps the camera's newest frame in the material, so the next row of this
        // material shows a picture before the camera's next frame comes.
        std::weak_ptr<output::QVStreamMaterialPictureInPicture> weak = pip;
        // The callback holds the material weakly: a camera frame that arrives after the material
        // is gone is dropped, and the view does not keep the material alive.
        videoView_ = new CameraLiveThumbnail(QRect(0, 0, kCoverWidth, kCoverHeight), card_,
                                             [weak](const std::shared_ptr<media::QVFFFrameItem> &frame) {
                                                 if (const auto held = weak.lock())
                                                     held->setLastAvFrame(frame);
                                             });
        videoView_->showCamera(pip->deviceEntity());
        videoView_->drawFrame(pip->lastAvFrame());
        // A child added to a parent that is already visible stays hidden until it is shown.
        // Created after the cover frame, it lies on top of the still picture.
        videoView_->show();
        layoutCard();
    }
    retitle();
}

void MaterialStorageCellView::retitle()
{
    if (material_)
        titleTextField_->setText(uikit::localized(QLatin1String(nameKey(material_->type()))));
}

void MaterialStorageCellView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retitle();
    QWidget::changeEvent(event);
}

QString MaterialStorageCellView::title() const { return titleTextField_->text(); }

void MaterialStorageCellView::refreshCover()
{
    // The conditional makes a temporary QImage, which the reference keeps alive to the end of the
    // method; the copy shares its pixels and keeps the same cache key.
    const QImage &image = material_ ? material_->overlayImage() : QImage();
    // The key changes when the image is replaced or altered, so an unchanged picture costs no
    // pixmap conversion. A null image has key 0 and coverKey_ starts at -1, so the first call goes
    // through even without a picture.
    if (image.cacheKey() == coverKey_)
        return;
    coverKey_ = image.cacheKey();
    cover_ = image;
    coverImageView_->setPixmap(QPixmap::fromImage(image));
}

void MaterialStorageCellView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutCard();
}

void MaterialStorageCellView::layoutCard()
{
    // The card is 80 high and starts 8 down, ending at the row's bottom edge; the clamp keeps a
    // very narrow row from giving a negative width.
    card_->setGeometry(8, 8, std::max(0, width() - 16), kHeight - 8);
    const int cardWidth = card_->width();
    const int cardHeight = card_->height();
    const QRect cover(8, (cardHeight - kCoverHeight) / 2, kCoverWidth, kCoverHeight);
    coverImageView_->parentWidget()->setGeometry(cover);
    if (videoView_)
        videoView_->setGeometry(cover);
    // QRect::right() is the last pixel inside, hence the + 1: 132 + 1 + 8.5 = 141.5, so text
    // starts at 142. In a row 324 wide the card is 308 and the text 308 - 8.5 - 141.5 = 158 wide.
    const double left = cover.right() + 1 + 8.5;
    const int textLeft = qRound(left);
    const int textWidth = std::max(0, qRound(cardWidth - 8.5 - left));
    titleTextField_->setGeometry(textLeft, cover.top(), textWidth, 14);
    // With the cover at 8 this is 31.5, rounded to 32; the buttons get the 47 pixels from 33 down
    // to the card's edge.
    const int separatorTop = qRound(cover.top() + 14 + 9.5);
    separator_->setGeometry(textLeft, separatorTop, textWidth, 1);
    buttonBar_->setGeometry(textLeft, separatorTop + 1, textWidth, std::max(0, cardHeight - separatorTop - 1));
    // Whole-number division: 158 gives four buttons of 39 and leaves 2 pixels free at the right.
    const int quarter = textWidth / 4;
    int x = 0;
    for (uikit::RectButton *button : {editButton_, deleteButton_, lockButton_, visibleButton_}) {
        button->setGeometry(x, 0, quarter, buttonBar_->height());
        x += quarter;
    }
}

} // namespace pravelo::assist
