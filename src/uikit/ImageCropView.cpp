#include "uikit/ImageCropView.h"

#include "uikit/AlertView.h"
#include "uikit/AppImage.h"
#include "uikit/CustomButton.h"
#include "uikit/L10n.h"
#include "uikit/ResizeImageView.h"

#include <QFontMetricsF>
#include <QPointer>
#include <QtMath>

#include <algorithm>
#include <QTransform>

namespace pravelo::uikit {

namespace {

// Below the black square: close enough that the row shows whole in a dialog over the smallest
// main window, whose content is cut about 590 points down.
constexpr int kButtonGap = 16;
constexpr int kSquareMargin = 20;
constexpr int kIconSide = 40;      // an icon button at least
constexpr int kIconGap = 60;       // between the two icon buttons when their titles fit them
constexpr int kIconTitleGap = 16;  // between the two titles when they are wider
constexpr int kIconTitleSize = 12;

CustomButton *makeButton(QWidget *parent, const LocalizedString &title)
{
    auto *button = new CustomButton(QRect(), QString(), Qt::white, Qt::white, QPixmap(), QPixmap(), parent);
    button->setTitle(title.text());
    return button;
}

CustomButton *makeIconButton(QWidget *parent, const LocalizedString &title, const char *image)
{
    CustomButton *button = makeButton(parent, title);
    // A small title under the icon: the longest (Japanese) still leaves room for the other button.
    // Set on the button, whose font its title takes again at every font change.
    QFont font = button->font();
    font.setPixelSize(kIconTitleSize);
    button->setFont(font);
    button->defaultImage = appImage(QLatin1String(image));
    button->defaultTitleColor = QColor(QStringLiteral("#DBDCDC"));
    button->setImagePosition(CustomButton::ImagePosition::above);
    button->refreshAppearance();
    return button;
}

// An icon button wide enough for its title on one line and tall enough for the icon over it and
// the title's lines (a CJK title's font reaches lower than the interface font).
QSize iconButtonSize(CustomButton &button)
{
    const QFontMetricsF metrics(button.font());
    const QRectF title = metrics.boundingRect(QRectF(0, 0, 1e6, 1e6), Qt::AlignLeft, button.title());
    const QSizeF icon = button.defaultImage.deviceIndependentSize();
    constexpr int kGap = 5, kSlack = 4;
    return QSize(std::max(kIconSide, qCeil(title.width()) + kSlack),
                 std::max(kIconSide, qCeil(icon.height() + kGap + title.height()) + kSlack));
}

CustomButton *makeWideButton(QWidget *parent, const LocalizedString &title)
{
    CustomButton *button = makeButton(parent, title);
    QFont font = button->titleLable()->font();
    font.setPixelSize(16);
    button->titleLable()->setFont(font);
    button->setAlignment(Qt::AlignCenter);
    button->cornerRadius = 18;
    return button;
}

} // namespace

ImageCropView::ImageCropView(QWidget *parent)
    : BaseView(QRect(0, 0, kWidth, kHeight), parent),
      imageBackView_(new QWidget(this)),
      imageView_(new ResizeImageView(imageBackView_)),
      rotateBtn_(makeIconButton(this, L10n::matCropRotate, "material_image_rotate")),
      resetBtn_(makeIconButton(this, L10n::matCropReset, "material_image_reset")),
      confirmBtn_(makeWideButton(this, L10n::baseConfirm)),
      cancleBtn_(makeWideButton(this, L10n::baseCancel))
{
    setupUI();
    bindActions();
}

void ImageCropView::setupUI()
{
    // The black square touches the dialog's top; the buttons sit in one row below it.
    const int side = width() - 2 * kSquareMargin;
    imageBackView_->setGeometry(kSquareMargin, 0, side, side);
    imageBackView_->setAttribute(Qt::WA_StyledBackground);
    imageBackView_->setStyleSheet(QStringLiteral("background-color: black; border-radius: 8px;"));

    // The icon buttons grow to hold their titles whole (a title cut off or wrapped out of its
    // button is lost); the other buttons are centred on them.
    const int rowTop = side + kButtonGap;
    rotateBtn_->setGeometry(QRect(QPoint(kSquareMargin, rowTop), iconButtonSize(*rotateBtn_)));
    const int resetLeft =
        std::max(kSquareMargin + kIconSide + kIconGap, rotateBtn_->geometry().right() + 1 + kIconTitleGap);
    resetBtn_->setGeometry(QRect(QPoint(resetLeft, rowTop), iconButtonSize(*resetBtn_)));
    resetBtn_->move(resetLeft, rotateBtn_->geometry().center().y() - resetBtn_->height() / 2);
    const int buttonTop = rotateBtn_->geometry().center().y() - 20;
    confirmBtn_->setGeometry(kSquareMargin + side - 160, buttonTop, 160, 40);
    cancleBtn_->setGeometry(confirmBtn_->x() - 15 - 160, buttonTop, 160, 40);

    confirmBtn_->defaultBackColor = QColor(QStringLiteral("#3BABF5"));
    cancleBtn_->defaultBorderColor = Qt::white;
    confirmBtn_->refreshAppearance();
    cancleBtn_->refreshAppearance();
}

void ImageCropView::bindActions()
{
    connect(rotateBtn_, &QAbstractButton::clicked, this, &ImageCropView::rotate);
    connect(resetBtn_, &QAbstractButton::clicked, this, [this] {
        image = originImage;
        showImage();
    });
    connect(confirmBtn_, &QAbstractButton::clicked, this, [this] {
        if (cropHandler)
            cropHandler(imageView_->cropImage());
        AlertView::dismissAlert(this);
    });
    connect(cancleBtn_, &QAbstractButton::clicked, this, [this] { AlertView::dismissAlert(this); });
}

void ImageCropView::rotate()
{
    const QImage shown = imageView_->image();
    if (shown.isNull())
        return;
    // Negative angles turn counter-clockwise on screen.
    image = shown.transformed(QTransform().rotate(-90), Qt::SmoothTransformation);
    showImage();
}

void ImageCropView::showImage()
{
    imageView_->setImage(image);
    if (image.isNull())
        return;
    const double w = image.width();
    const double h = image.height();
    const double bw = imageBackView_->width();
    const double bh = imageBackView_->height();
    const QSizeF shown = h < w ? QSizeF(bw, h / w * bh) : QSizeF(w / h * bw, bh);
    imageView_->setFrame(QRectF(QPointF(bw / 2 - shown.width() / 2, bh / 2 - shown.height() / 2), shown));
    imageView_->setCropScale(16.0 / 9.0);
}

} // namespace pravelo::uikit
