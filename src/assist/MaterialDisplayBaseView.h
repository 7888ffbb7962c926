#pragma once
// The view of one overlay material over the output pane: shows the material where it lies, lets
// the user move it and resize it by a corner (keeping its shape) inside the pane, and on release
// gives the material its rectangle, which the material maps to output pixels for the compositor.
// The subclasses draw the content and hand a picture of it to the material.
//
// The owner (the edit tab's output pane) makes the view with its frame, sets the delegate and the
// output resolution, calls applyMaterial, and adds it to the output picture view, whose rectangle
// is the limit. Frames are kept in fractional points (top-left origin, the pane's coordinates);
// the widget's geometry is that frame rounded.
//
// Threads: GUI thread only.

#include "assist/MaterialDisplayGeometry.h"
#include "output/material/QVStreamMaterialOverlay.h"

#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <memory>
#include <optional>

namespace pravelo::assist {

class MaterialDisplayBaseView;

// The owner of the display views. On a mouse release the view calls saveMaterialFrame, then
// updateSlideshowBar.
class MaterialDisplayBaseViewDelegate {
public:
    virtual ~MaterialDisplayBaseViewDelegate() = default;
    // Stores the view's frame and the output picture view's size in the material's record.
    virtual void saveMaterialFrame(MaterialDisplayBaseView &view) = 0;
    // Shows the slideshow bar for a slideshow's view, hides it for any other.
    virtual void updateSlideshowBar(MaterialDisplayBaseView &view) = 0;
};

class MaterialDisplayBaseView : public QWidget {
    Q_OBJECT
public:
    using MaterialPtr = std::shared_ptr<output::QVStreamMaterialOverlay>;

    static constexpr double resizableArea = MaterialDisplayGeometry::kResizableArea;
    static constexpr double kBorderWidth = 2.0;

    explicit MaterialDisplayBaseView(const QRectF &frame, QWidget *parent = nullptr);
    ~MaterialDisplayBaseView() override;

    // Keeps the material, copies its lock, hides the view when the material is hidden. Null does
    // nothing. Subclasses then draw the material.
    virtual void applyMaterial(const MaterialPtr &material);

    CornerBorderPosition cornerPosition(QPointF point) const;
    // Moves the frame back inside the output picture view; nothing without one.
    void keepInsideSuperview();
    // The pointer shape for cursorPosition: the diagonal resize pointers at the corners, an open
    // hand elsewhere.
    void updateCursor();
    // Mouse moves are followed whether a button is down or not, locked or not.
    void updateTrackingAreas();

    // The frame in the output picture view's points, top-left origin.
    QRectF frame() const { return frame_; }
    void setFrame(const QRectF &frame);
    bool isHovered() const { return hovered_; }

    MaterialPtr material;
    bool locked = false;
    std::weak_ptr<MaterialDisplayBaseViewDelegate> delegate;
    double resolutionWidth = 1280.0;
    double resolutionHeight = 720.0;
    // The output picture view's size when last looked at: the reference for rescaling.
    std::optional<QSizeF> superSize;
    CornerBorderPosition cursorPosition = CornerBorderPosition::none;

protected:
    // The four steps every applyMaterial starts with; false for a null material. The view then
    // draws nothing until the subclass says it draws this material (setDrawsMaterial).
    bool applyBaseSteps(const MaterialPtr &material);
    void setDrawsMaterial() { drawsMaterial_ = true; }
    // The material is of the view's own class and has been drawn: layout passes picture it again.
    bool drawsMaterial() const { return drawsMaterial_ && material != nullptr; }
    // A picture of `part` and its children on a transparent ground, as straight-alpha RGBA, handed
    // to the material; nothing without a material or when the part has no area. The border is
    // not part of it. True when a picture was handed over.
    bool pictureForOutput(QWidget *part);
    // Fills the whole view with `child` and keeps the hover border above it.
    void fillWith(QWidget *child);
    // The class name written to the log when the view goes.
    void setClassName(const char *name) { className_ = name; }

    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    class HoverBorder;

    // One drag step of (dx, dy) points, dy positive downwards.
    void dragBy(double dx, double dy);
    // A new parent: follow its size from now on.
    void superviewChanged();
    void superviewResized();
    void setHovered(bool hovered);
    QRectF superviewRect() const;

    QRectF frame_;
    bool drawsMaterial_ = false;
    bool picturing_ = false;
    bool hovered_ = false;
    QPointF lastGlobal_;
    QPointer<QWidget> watchedParent_;
    HoverBorder *border_;
    const char *className_ = "MaterialDisplayBaseView";
};

} // namespace pravelo::assist
