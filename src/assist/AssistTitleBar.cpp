/*
 * Builds the tab buttons from one table and keeps one of them on. The table index serves as tag,
 * object name suffix and argument to `block`, and the other methods find a button again by that
 * name. A click and setSelectedIndex both end in tap, which sets the checked states; each change
 * then restyles its button through the toggled signal. Resizing shares out the width and cuts the
 * rounded corner anew.
 */
#include "assist/AssistTitleBar.h"

#include "uikit/AppImage.h"
#include "uikit/L10n.h"
#include "uikit/NewUserGuideManger.h"
#include "uikit/RectButton.h"

#include <QEvent>
#include <QIcon>
#include <QPainterPath>
#include <QRegion>

namespace pravelo::assist {

namespace {
struct Tab {
    const char *title;
    const char *onImage;
    int guideStep;
};
// Indexed by tag. The order must match the order in which the pages join the panel's stack, since
// the tag becomes the page index.
constexpr Tab kTabs[] = {{"camTitle", "home_camera", 8}, {"baseAudio", "home_audio", 9}, {"matTitle", "home_material", 10}};
const QColor kTitleOff(148, 149, 151);

// Only a button that is on carries an icon. Construction calls this once by hand, because a button
// that starts off has sent no toggled signal yet.
void applyState(uikit::RectButton *button, const char *onImage)
{
    const bool on = button->isChecked();
    button->setIcon(on ? QIcon(uikit::appImage(QString::fromLatin1(onImage))) : QIcon());
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, on ? QColor(Qt::white) : kTitleOff);
    button->setPalette(palette);
    button->update();
}
} // namespace

AssistTitleBar::AssistTitleBar(uikit::NewUserGuideManger *guide, QWidget *parent) : QWidget(parent)
{
    setFixedHeight(kHeight);
    for (int tag = 0; tag < 3; ++tag) {
        auto *button = new uikit::RectButton(QRect(), this);
        button->setObjectName(QStringLiteral("assistTab%1").arg(tag));
        button->setProperty("tag", tag);
        button->normalBackgroundColor = QColor(7, 39, 52);
        button->selectedBackgroundColor = QColor(55, 81, 132);
        // The icon steps left and the title right, apart from the pair's gap: they never touch.
        button->setHorizontalImagePadding(-4);
        button->setHorizontalTitlePadding(4);
        button->setIconSize(QSize(20, 20));
        button->setFocusPolicy(Qt::NoFocus);
        QFont font = button->font();
        font.setPixelSize(14);
        button->setFont(font);
        const char *onImage = kTabs[tag].onImage;
        connect(button, &uikit::RectButton::toggled, button, [button, onImage] { applyState(button, onImage); });
        connect(button, &uikit::RectButton::clicked, this, [this, tag] { tap(tag); });
        applyState(button, onImage);
        if (guide)
            guide->registerControl(kTabs[tag].guideStep, button);
    }
    retranslate();
}

uikit::RectButton *AssistTitleBar::button(int tag) const
{
    return findChild<uikit::RectButton *>(QStringLiteral("assistTab%1").arg(tag), Qt::FindDirectChildrenOnly);
}

void AssistTitleBar::tap(int tag)
{
    // Every button is set, the tapped one too: if the click has just switched off the tab that was
    // on, this switches it back on.
    for (int t = 0; t < 3; ++t)
        button(t)->setChecked(t == tag);
    if (block)
        block(tag);
}

void AssistTitleBar::setSelectedIndex(int index)
{
    selectedIndex_ = index;
    tap(index);
}

void AssistTitleBar::retranslate()
{
    for (int tag = 0; tag < 3; ++tag)
        button(tag)->setText(uikit::localized(kTabs[tag].title));
}

void AssistTitleBar::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void AssistTitleBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int third = width() / 3;
    // The last tab takes the division's remainder: a width of 325 gives 108, 108 and 109.
    for (int tag = 0; tag < 3; ++tag)
        button(tag)->setGeometry(tag * third, 0, tag == 2 ? width() - 2 * third : third, height());
    // The leftmost tab is rounded at one corner only: the top-left one.
    uikit::RectButton *first = button(0);
    QPainterPath path;
    const QRectF r(first->rect());
    path.moveTo(r.left(), r.bottom() + 1);
    path.lineTo(r.left(), r.top() + kCornerRadius);
    // Starts at the left edge, 8 below the top (180 degrees), and sweeps clockwise to the top
    // edge, 8 from the left.
    path.arcTo(QRectF(r.left(), r.top(), 2 * kCornerRadius, 2 * kCornerRadius), 180, -90);
    path.lineTo(r.right() + 1, r.top());
    path.lineTo(r.right() + 1, r.bottom() + 1);
    path.closeSubpath();
    first->setMask(QRegion(path.toFillPolygon().toPolygon()));
}

} // namespace pravelo::assist
