#pragma once
// The empty state shown where a camera picture would be when there is none: a picture with a
// short line of text under it, centred in the area the view covers.

#include <QPixmap>
#include <QString>
#include <QWidget>

class QLabel;

namespace pravelo::uikit {

class RectTextField;

class DevicePlaceholderView : public QWidget {
    Q_OBJECT
public:
    explicit DevicePlaceholderView(const QRect &frame = {}, QWidget *parent = nullptr);

    RectTextField *textField() const { return textField_; }
    QLabel *imgView() const { return imgView_; }

    QString text() const { return text_; }
    void setText(const QString &text);
    QPixmap image() const { return image_; }
    // Replaces the picture ("device_placeholder" until then); the layout follows its size.
    void setImage(const QPixmap &image);

    // The picture's centre lies this far above the view's middle; the text this far below it.
    static constexpr int imageRise = 25;
    static constexpr int textGap = 13;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutSubviews();

    RectTextField *textField_;
    QLabel *imgView_;
    QString text_;
    QPixmap image_;
};

} // namespace pravelo::uikit
