/*
 * Shows a picture with a line of text under it, using a read-only, unfocusable text field as the
 * caption. The constructor, a new picture and a resize all run layoutSubviews(), which places the
 * picture first and hangs the text from its bottom edge.
 */
#include "uikit/DevicePlaceholderView.h"

#include <QLabel>

#include "uikit/AppImage.h"
#include "uikit/CustomButton.h"
#include "uikit/RectTextField.h"

namespace pravelo::uikit {

DevicePlaceholderView::DevicePlaceholderView(const QRect &frame, QWidget *parent)
    : QWidget(parent), textField_(new RectTextField({}, this)), imgView_(makeClearImageView(this))
{
    setGeometry(frame);
    QPalette palette = textField_->palette();
    palette.setColor(QPalette::Text, QColor(67, 99, 124));
    textField_->setPalette(palette);
    QFont font = textField_->font();
    font.setPixelSize(12);
    textField_->setFont(font);
    textField_->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    textField_->setReadOnly(true);
    textField_->setFocusPolicy(Qt::NoFocus);
    imgView_->setPixmap(appImage(QStringLiteral("device_placeholder")));
    layoutSubviews();
}

void DevicePlaceholderView::setText(const QString &text)
{
    text_ = text;
    textField_->setText(text);
}

void DevicePlaceholderView::setImage(const QPixmap &image)
{
    image_ = image;
    imgView_->setPixmap(image);
    layoutSubviews();
}

void DevicePlaceholderView::layoutSubviews()
{
    // Read from the label rather than image_, so the built-in picture is measured too. With a
    // height of 300 and a picture 80 tall, the centre is at 125, the picture covers 85 to 164 and
    // the text starts at 164 + 1 + 13 = 178.
    const QSize picture = imgView_->pixmap().deviceIndependentSize().toSize();
    const int centreX = width() / 2, centreY = height() / 2 - imageRise;
    imgView_->setGeometry(centreX - picture.width() / 2, centreY - picture.height() / 2, picture.width(),
                          picture.height());
    textField_->setGeometry(0, imgView_->geometry().bottom() + 1 + textGap, width(), textField_->sizeHint().height());
}

void DevicePlaceholderView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutSubviews();
}

} // namespace pravelo::uikit
