#pragma once
// The standard button of the interface: an image and a title shown by two child views that the
// button places itself, with a selected look and a dimmed disabled look. Colours, images and the
// selection are plain values: the look follows them only after refreshAppearance(), which always
// runs on the next turn of the event loop so that several changes show together.

#include <QAbstractButton>
#include <QColor>
#include <QPixmap>

#include <functional>
#include <optional>

class QLabel;

namespace pravelo::uikit {

// A label that shows a picture over a clear background.
QLabel *makeClearImageView(QWidget *parent = nullptr);

class CustomButton : public QAbstractButton {
    Q_OBJECT
public:
    // Where the image sits beside the title; the last three leave the child views where they are.
    enum class ImagePosition { left, right, above, imageOnly, overlaps, noImage };
    // A clock in milliseconds, for the click filter.
    using Clock = std::function<qint64()>;

    CustomButton(const QRect &frame, const QString &title, const QColor &titleColor, const QColor &selectedTitleColor,
                 const QPixmap &image, const QPixmap &selectedImage, QWidget *parent = nullptr);

    QLabel *imageView() const { return imageView_; }
    QLabel *titleLable() const { return titleLable_; }

    bool isSelected = false;
    QColor defaultBackColor = Qt::transparent;
    QColor selectedBackColor = Qt::transparent;
    QColor defaultTitleColor;
    QColor selectedTitleColor;
    QPixmap defaultImage;
    QPixmap selectedImage;
    QColor defaultBorderColor = Qt::transparent;
    QColor selectedBorderColor = Qt::transparent;
    // The layer's corner radius and border width, for callers that round or frame the button.
    double cornerRadius = 0;
    double borderWidth = 1;

    // The title, font and enabled state refresh the look by themselves (font and enabled through
    // the widget's change events).
    QString title() const { return text(); }
    void setTitle(const QString &title);

    ImagePosition imagePosition() const { return imagePosition_; }
    void setImagePosition(ImagePosition position);
    // Horizontal alignment of the image and title together: left, right, or centred for any other.
    Qt::Alignment alignment() const { return alignment_; }
    void setAlignment(Qt::Alignment alignment);

    // Shows the current colours, images, selection and enabled state on the next loop turn.
    virtual void refreshAppearance();

    // The image the button shows now (defaultImage or selectedImage at the last refresh).
    QPixmap currentImage() const { return currentImage_; }
    // The opacity the button is drawn at: 1 enabled, 0.6 disabled.
    double shownOpacity() const;

    // Replaces the clock of the click filter (tests).
    void setClock(Clock clock) { clock_ = std::move(clock); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

    virtual void setupUI();
    // Places the image and title views for the current image, title and size.
    void layoutSubviews();

private:
    void applyAppearance();

    QLabel *imageView_;
    QLabel *titleLable_;
    double opacity_ = 1.0;
    QPixmap currentImage_;
    QColor shownBackColor_ = Qt::transparent;
    QColor shownBorderColor_ = Qt::transparent;
    ImagePosition imagePosition_ = ImagePosition::left;
    Qt::Alignment alignment_ = Qt::AlignLeft;
    Clock clock_;
    std::optional<qint64> lastClickTime_;
    bool pressAccepted_ = false;
};

} // namespace pravelo::uikit
