#pragma once
// A container that shows one screen at a time out of a stack. Pushing slides the new screen in
// from the right while the old one leaves to the left; popping does the reverse. Screens are
// widgets; the container keeps every screen it was given as a child, popped ones hidden, so a
// popped screen lives until its caller or the container deletes it.

#include <QList>
#include <QPointer>
#include <QWidget>

class QLabel;

namespace pravelo::uikit {

class CocoaNavigationController;

// Told before and after each change of the shown screen. Not owned: the delegate outlives the
// container or clears itself with setDelegate(nullptr).
class CocoaNavigationControllerDelegate {
public:
    virtual ~CocoaNavigationControllerDelegate() = default;
    virtual void willShow(CocoaNavigationController *navigation, QWidget *screen, bool animated) = 0;
    virtual void didShow(CocoaNavigationController *navigation, QWidget *screen, bool animated) = 0;
};

class CocoaNavigationController : public QWidget {
    Q_OBJECT
public:
    enum class Operation { None, Push, Pop };
    static constexpr int kAnimationMs = 300;

    CocoaNavigationController(QWidget *rootViewController, const QRect &frame, QWidget *parent = nullptr);

    void setDelegate(CocoaNavigationControllerDelegate *delegate) { delegate_ = delegate; }

    // Ignored while an animated change runs (isAnimating).
    void push(QWidget *screen, bool animated);
    // The removed top; nullptr, and no change, with one screen on the stack.
    QWidget *pop(bool animated);
    // The screens above `screen`, lowest first; empty, and no change, when `screen` is the top
    // or not on the stack.
    QList<QWidget *> popTo(QWidget *screen, bool animated);
    QList<QWidget *> popToRoot(bool animated);

    QWidget *topViewController() const { return stack_.last(); }
    QWidget *rootViewController() const { return stack_.first(); }
    const QList<QWidget *> &viewControllers() const { return stack_; }
    // True for kAnimationMs after an animated change starts; only push looks at it.
    bool isAnimating() const { return isAnimating_; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void transition(QWidget *from, QWidget *to, bool animated, Operation operation);
    QLabel *addPicture(const QImage &image, const QRect &frame);

    QList<QWidget *> stack_;
    CocoaNavigationControllerDelegate *delegate_ = nullptr;
    bool isAnimating_ = false;
};

// The container a screen was last pushed on (set on push, kept after a pop); nullptr otherwise.
CocoaNavigationController *navigationController(const QWidget *screen);

} // namespace pravelo::uikit
