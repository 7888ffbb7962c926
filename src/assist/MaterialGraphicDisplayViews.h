#pragma once
// The views of the still materials on the output pane: a text (type 1), a small graphic, a text
// over a colour or picture (type 0), and a full-frame picture (type 2). Each draws its material
// with ordinary widgets and hands a picture of the drawn part to the material, at the end of every
// applyMaterial and after every change of size, so the output shows what the view shows. Moving,
// resizing, locking and hiding come from MaterialDisplayBaseView.
//
// A material of another class than the view's gets only the base steps: nothing is drawn or
// handed over. An unreadable colour is black with the material's alpha.
//
// Threads: GUI thread only.

#include "assist/MaterialContentViews.h"
#include "assist/MaterialDisplayBaseView.h"

namespace pravelo::assist {

// The ground and text of the two text-bearing views: the text centred in the ground, 0.9 of its
// width and at most its height.
class MaterialTextDisplayBase : public MaterialDisplayBaseView {
    Q_OBJECT
public:
    static constexpr double kLabelWidthShare = 0.9;

    StyledTextView *contentLabel() const { return contentLabel_; }

protected:
    MaterialTextDisplayBase(const QRectF &frame, QWidget *ground, QWidget *parent);
    // Loads a fresh style model from the material and shows its text.
    void showText(output::FontSettingModelProtocol &material);
    // Fills the view with the ground, places the label in it and pictures the ground.
    void layoutAndPicture();
    void resizeEvent(QResizeEvent *event) override;

    QWidget *ground_;
    StyledTextView *contentLabel_;
};

// The frame a new text-bearing material starts in: `frame` grown about its centre until its label
// holds the text, on one line where the view is wide enough, and moved inside the view; never
// larger than the view. The material's style is written back as the views would write it.
QRectF frameFittingText(output::FontSettingModelProtocol &material, const QRectF &frame, const QSizeF &view);

class MaterialTextFontDisplayView : public MaterialTextDisplayBase {
    Q_OBJECT
public:
    explicit MaterialTextFontDisplayView(const QRectF &frame, QWidget *parent = nullptr);

    void applyMaterial(const MaterialPtr &material) override;
    // The text's background: the part pictured for the output.
    FilledView *labelBack() const { return labelBack_; }

private:
    FilledView *labelBack_;
};

class MaterialSmallGraphicsDisplayView : public MaterialTextDisplayBase {
    Q_OBJECT
public:
    explicit MaterialSmallGraphicsDisplayView(const QRectF &frame, QWidget *parent = nullptr);

    void applyMaterial(const MaterialPtr &material) override;
    // The colour, the picture and the text: the part pictured for the output.
    FilledView *bgImageView() const { return bgImageView_; }

private:
    FilledView *bgImageView_;
};

class MaterialFullFrameGraphicsDisplayView : public MaterialDisplayBaseView {
    Q_OBJECT
public:
    explicit MaterialFullFrameGraphicsDisplayView(const QRectF &frame, QWidget *parent = nullptr);

    void applyMaterial(const MaterialPtr &material) override;
    // The picture stretched to the view over black: the part pictured for the output.
    FilledView *bgImageView() const { return bgImageView_; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutAndPicture();

    FilledView *bgImageView_;
};

// The colour of a stored hex text with a separate alpha (0 to 1).
QColor materialColor(const QString &hex, double alpha);

} // namespace pravelo::assist
