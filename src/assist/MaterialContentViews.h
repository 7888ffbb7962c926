#pragma once
// The drawing parts of the material views: a text in a model's style, and a ground of one colour
// with an optional picture. Both paint everything in paintEvent, so a picture of them taken with
// QWidget::render (which leaves the widget's own background out) shows exactly what is on screen.
//
// Threads: GUI thread only.

#include "assist/FontSettingModel.h"

#include <QImage>
#include <QWidget>

namespace pravelo::assist {

// A text drawn with one character format and alignment (outlines included), wrapped to the width.
class StyledTextView : public QWidget {
public:
    explicit StyledTextView(QWidget *parent = nullptr);

    void setStyledText(const StyledText &text);
    const StyledText &styledText() const { return text_; }
    // The height the text needs at a width.
    double heightForWidthF(double width) const;
    // The size a text takes: as wide as its longest line, at most `maxWidth`, and as high as it
    // then needs. Empty for no text.
    static QSizeF fittingSize(const StyledText &text, double maxWidth);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    StyledText text_;
};

// A colour (any alpha) under an optional picture, the picture either stretched to the view or
// shown at its own size, shrunk to fit when it is larger, centred.
class FilledView : public QWidget {
public:
    enum class Scaling { stretch, shrinkToFit };

    explicit FilledView(Scaling scaling, QWidget *parent = nullptr);

    void setFill(const QColor &color);
    const QColor &fill() const { return fill_; }
    void setImage(const QImage &image);
    const QImage &image() const { return image_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Scaling scaling_;
    QColor fill_ = Qt::transparent;
    QImage image_;
};

} // namespace pravelo::assist
