#pragma once
// Plays the edit tab's output pane for the material views: an output picture view of the test's
// size, the views placed on it as the pane places them, and the delegate's two calls recorded
// (the frame saved as a stored row keeps it, origin at the bottom left).

#include "assist/MaterialDisplayBaseView.h"
#include "output/material/MaterialGeometry.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <memory>
#include <vector>

namespace pravelo::test {

class MaterialDisplayHost : public assist::MaterialDisplayBaseViewDelegate,
                            public std::enable_shared_from_this<MaterialDisplayHost> {
public:
    static std::shared_ptr<MaterialDisplayHost> make(QSize pane)
    {
        auto host = std::shared_ptr<MaterialDisplayHost>(new MaterialDisplayHost);
        host->window.resize(pane);
        host->pane = new QWidget(&host->window);
        host->pane->setGeometry(QRect(QPoint(0, 0), pane));
        host->pane->setAutoFillBackground(true);
        QPalette ground = host->pane->palette();
        ground.setColor(QPalette::Window, QColor(40, 60, 80));
        host->pane->setPalette(ground);
        host->window.show();
        return host;
    }

    // Makes the view as the pane does: frame, delegate, output size, material. A Qt child is made
    // on its parent, and applyMaterial shows or hides it there. The material is then given the
    // view's rectangle, as a stored material's row would give it.
    template <class View>
    View *place(const assist::MaterialDisplayBaseView::MaterialPtr &material, const QRectF &frame,
                QSize output = {1280, 720})
    {
        auto *view = new View(frame, pane);
        view->delegate = weak_from_this();
        view->resolutionWidth = output.width();
        view->resolutionHeight = output.height();
        view->applyMaterial(material);
        if (material)
            material->setViewRect(view->frame(), QRectF(pane->rect()), output.width(), output.height());
        return view;
    }

    void saveMaterialFrame(assist::MaterialDisplayBaseView &view) override
    {
        if (view.material && pane)
            savedRows.push_back(output::flipStoredRect(view.frame(), pane->height()));
    }
    void updateSlideshowBar(assist::MaterialDisplayBaseView &) override { ++barUpdates; }

    QWidget window;
    QWidget *pane = nullptr;
    std::vector<QRectF> savedRows;
    int barUpdates = 0;

private:
    MaterialDisplayHost() = default;
};

// A pointer driven over widgets in global coordinates, as a user moves it.
class Pointer {
public:
    explicit Pointer(QWidget *view) : view_(view) {}

    void press(QPointF local)
    {
        at_ = view_->mapToGlobal(local);
        send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
    }
    void moveBy(double dx, double dy)
    {
        at_ += QPointF(dx, dy);
        send(QEvent::MouseMove, Qt::NoButton, down_ ? Qt::LeftButton : Qt::NoButton);
    }
    void hover(QPointF local)
    {
        at_ = view_->mapToGlobal(local);
        QEnterEvent enter(local, local, at_);
        QApplication::sendEvent(view_, &enter);
        send(QEvent::MouseMove, Qt::NoButton, Qt::NoButton);
    }
    void release() { send(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton); }
    void click(QPointF local)
    {
        press(local);
        release();
    }

private:
    void send(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        down_ = buttons & Qt::LeftButton;
        const QPointF local = view_->mapFromGlobal(at_);
        QMouseEvent event(type, local, local, at_, button, buttons, Qt::NoModifier);
        QApplication::sendEvent(view_, &event);
    }

    QWidget *view_;
    QPointF at_;
    bool down_ = false;
};

} // namespace pravelo::test
