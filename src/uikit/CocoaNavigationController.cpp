/*
 * Keeps a stack of screens and shows the top one, changing screens at once or with a slide.
 * Pushing and popping change the stack and hand the old and the new screen to transition, which
 * tells the delegate and then either swaps them directly or moves two snapshots and shows the live
 * screen when they arrive. The stack decides what is shown: the end of a slide checks it again,
 * because a pop is accepted during a slide while a push is not.
 */
#include "uikit/CocoaNavigationController.h"

#include "uikit/ViewExtensions.h"

#include <QLabel>
#include <QParallelAnimationGroup>
#include <QPixmap>
#include <QPropertyAnimation>
#include <QTimer>

namespace pravelo::uikit {

namespace {

constexpr const char *kContainerProperty = "pravelo_navigationController";

void setContainer(QWidget *screen, CocoaNavigationController *container)
{
    // Held through a QPointer, so a screen that outlives its container reads back null instead of
    // a dangling pointer.
    screen->setProperty(kContainerProperty, QVariant::fromValue(QPointer<QObject>(container)));
}

} // namespace

CocoaNavigationController *navigationController(const QWidget *screen)
{
    if (!screen)
        return nullptr;
    return qobject_cast<CocoaNavigationController *>(screen->property(kContainerProperty).value<QPointer<QObject>>().data());
}

CocoaNavigationController::CocoaNavigationController(QWidget *rootViewController, const QRect &frame, QWidget *parent)
    : QWidget(parent)
{
    setGeometry(frame);
    // From here on the stack is never empty: pop keeps the last screen and popTo keeps the one
    // asked for. topViewController relies on this, as it reads stack_.last() unchecked.
    stack_.append(rootViewController);
    rootViewController->setParent(this);
    rootViewController->setGeometry(rect());
    rootViewController->show();
}

void CocoaNavigationController::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The shown screen follows the container's size, as on a resizing window.
    if (!isAnimating_)
        topViewController()->setGeometry(rect());
}

void CocoaNavigationController::push(QWidget *screen, bool animated)
{
    // A screen already on the stack is refused, so each screen has one position and popTo can find
    // it by indexOf.
    if (isAnimating_ || !screen || stack_.contains(screen))
        return;
    setContainer(screen, this);
    QWidget *from = topViewController();
    stack_.append(screen);
    transition(from, screen, animated, Operation::Push);
}

QWidget *CocoaNavigationController::pop(bool animated)
{
    if (stack_.size() <= 1)
        return nullptr;
    QWidget *from = stack_.takeLast();
    transition(from, topViewController(), animated, Operation::Pop);
    return from;
}

QList<QWidget *> CocoaNavigationController::popTo(QWidget *screen, bool animated)
{
    const qsizetype index = stack_.indexOf(screen);
    if (index < 0 || screen == topViewController())
        return {};
    // The stack is cut only after this call, so willShow still sees the removed screens on it,
    // unlike in push and pop. With A, B, C, D on the stack, popTo(B) finds index 1, returns C and
    // D and leaves A and B.
    transition(topViewController(), screen, animated, Operation::Pop);
    const QList<QWidget *> removed = stack_.mid(index + 1);
    stack_.resize(index + 1);
    return removed;
}

QList<QWidget *> CocoaNavigationController::popToRoot(bool animated)
{
    return popTo(rootViewController(), animated);
}

QLabel *CocoaNavigationController::addPicture(const QImage &image, const QRect &frame)
{
    auto *picture = new QLabel(this);
    picture->setPixmap(QPixmap::fromImage(image));
    picture->setScaledContents(true);
    picture->setGeometry(frame);
    picture->show();
    picture->raise();
    return picture;
}

void CocoaNavigationController::transition(QWidget *from, QWidget *to, bool animated, Operation operation)
{
    if (delegate_)
        delegate_->willShow(this, to, animated);
    to->setParent(this);
    const QRect bounds = rect();
    if (!animated) {
        from->hide();
        to->setGeometry(bounds);
        to->show();
        to->raise();
        if (delegate_)
            delegate_->didShow(this, to, false);
        return;
    }

    // In a container 1280 wide a push starts the new screen at x = 1280 and sends the old one to
    // -1280; a pop swaps the signs.
    const int width = bounds.width();
    int newStart = bounds.x();
    int oldEnd = bounds.x();
    if (operation == Operation::Push) {
        newStart += width;
        oldEnd -= width;
    } else if (operation == Operation::Pop) {
        newStart -= width;
        oldEnd += width;
    }
    // Both screens slide as pictures; the live screen takes the new picture's place at the end.
    to->setGeometry(bounds.translated(newStart - bounds.x(), 0));
    const QImage oldImage = snapshotImage(from);
    const QImage newImage = snapshotImage(to);
    from->hide();
    to->hide();
    QLabel *oldPicture = addPicture(oldImage, bounds);
    QLabel *newPicture = addPicture(newImage, to->geometry());

    auto *group = new QParallelAnimationGroup(this);
    // No start value is set, so each animation begins at its picture's current geometry, which
    // addPicture has just set.
    auto *oldMove = new QPropertyAnimation(oldPicture, "geometry", group);
    oldMove->setDuration(kAnimationMs);
    oldMove->setEndValue(bounds.translated(oldEnd - bounds.x(), 0));
    auto *newMove = new QPropertyAnimation(newPicture, "geometry", group);
    newMove->setDuration(kAnimationMs);
    newMove->setEndValue(bounds);
    QPointer<QWidget> shown(to);
    connect(group, &QAbstractAnimation::finished, this, [this, group, oldPicture, newPicture, shown] {
        oldPicture->deleteLater();
        newPicture->deleteLater();
        group->deleteLater();
        // A pop that started during this slide has shown another screen since.
        if (!shown || shown != topViewController())
            return;
        shown->setGeometry(rect());
        shown->show();
        shown->raise();
        if (delegate_)
            delegate_->didShow(this, shown, true);
    });
    group->start();
    isAnimating_ = true;
    // The flag is cleared by this timer and not by the finished handler, so code in didShow cannot
    // count on push being accepted yet.
    QTimer::singleShot(kAnimationMs, this, [this] { isAnimating_ = false; });
}

} // namespace pravelo::uikit
