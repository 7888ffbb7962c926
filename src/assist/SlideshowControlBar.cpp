/*
 * Turns taps on four buttons into delegate calls for the slideshow in viewUid. The constructor
 * makes the buttons in tag order and wires each to tapped, which drops the tap unless a slideshow
 * is bound and the delegate is still alive. Title, position text and buttons share one layout
 * pass, run on a resize and again whenever retitle changes the title's width.
 */
#include "assist/SlideshowControlBar.h"

#include "assist/AssistControls.h"
#include "uikit/L10n.h"
#include "uikit/Localization.h"
#include "uikit/MacroColor.h"
#include "uikit/RectButton.h"
#include "uikit/RectTextField.h"

#include <QEvent>
#include <QFontMetrics>

namespace pravelo::assist {

namespace {
constexpr int kFontSize = 14;
// Indexed by tag - 1, so the order must follow the Tag values; buttons_ is indexed the same way.
constexpr const char *kImages[4] = {"material_slideshow_play", "material_slideshow_previous",
                                    "material_slideshow_next", "material_slideshow_bottom"};
} // namespace

SlideshowControlBar::SlideshowControlBar(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("slideshowControlBar"));
    setAutoFillBackground(true);
    QPalette ground = palette();
    ground.setColor(QPalette::Window, uikit::colorFromHexString("#071B24", 1.0));
    setPalette(ground);
    resize(width(), kHeight);

    titleLabel_ = plainLabel(QRect(), this, kFontSize, Qt::white);
    slideshowImageLabel_ = plainLabel(QRect(), this, kFontSize, QColor(160, 160, 160));
    slideshowImageLabel_->setText(text_);
    for (int tag = playTag; tag <= firstTag; ++tag) {
        const QString off = QLatin1String(kImages[tag - 1]);
        const QString on = tag == playTag ? QStringLiteral("material_slideshow_pause") : QString();
        uikit::RectButton *button = imageButton(QRect(0, 0, kButtonSide, kButtonSide), this, off, on);
        button->setProperty("tag", tag);
        button->setCheckable(tag == playTag);
        // Quick repeated taps step once each.
        button->installEventFilter(this);
        connect(button, &uikit::RectButton::clicked, this, [this, tag] { tapped(tag); });
        buttons_[tag - 1] = button;
    }
    // Starts as playing. setChecked emits no clicked signal, so the delegate is not told.
    buttons_[playTag - 1]->setChecked(true);
    // Must come after the loop, because it runs the layout, which uses all four buttons.
    retitle();
    connect(&uikit::Localization::shared(), &uikit::Localization::languageChanged, this, &SlideshowControlBar::retitle);
}

QString SlideshowControlBar::positionText(int currentIndex, int count)
{
    // Indexes count from 0: index 0 of 5 pictures reads "1/5".
    return QStringLiteral("%1/%2").arg(currentIndex + 1).arg(count);
}

void SlideshowControlBar::setText(const QString &text)
{
    text_ = text;
    slideshowImageLabel_->setText(text);
}

uikit::RectButton *SlideshowControlBar::buttonWithTag(int tag) const
{
    return tag >= playTag && tag <= firstTag ? buttons_[tag - 1] : nullptr;
}

void SlideshowControlBar::retitle()
{
    titleLabel_->setText(uikit::localized("centerSlidershowControl") + QStringLiteral(": "));
    // A new title changes the layout without changing the bar's size, so Qt would send no resize
    // event. The handler ignores its argument, which is why null will do.
    resizeEvent(nullptr);
}

void SlideshowControlBar::resizeEvent(QResizeEvent *)
{
    const int titleWidth = QFontMetrics(titleLabel_->font()).horizontalAdvance(titleLabel_->text()) + 6;
    titleLabel_->setGeometry(0, 0, titleWidth, height());
    // right moves left by 24 + 40 = 64 per button. In a bar 600 wide the buttons start at 576,
    // 512, 448 and 384, and right ends at 344, where the position text has to stop.
    int right = width();
    for (int tag = firstTag; tag >= playTag; --tag) {
        buttons_[tag - 1]->setGeometry(right - kButtonSide, (height() - kButtonSide) / 2, kButtonSide, kButtonSide);
        right -= kButtonSide + kButtonGap;
    }
    slideshowImageLabel_->setGeometry(titleWidth, 0, std::max(0, right - titleWidth), height());
}

bool SlideshowControlBar::eventFilter(QObject *watched, QEvent *event)
{
    // Qt reports the second of two quick presses as a double click. click() makes it a full tap,
    // play's toggling included, and returning true keeps the button from also handling it as a
    // press.
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (auto *button = qobject_cast<uikit::RectButton *>(watched)) {
            button->click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SlideshowControlBar::tapped(int tag)
{
    // The locked pointer keeps the delegate alive until the call has returned.
    const std::shared_ptr<SlideshowControlBarDelegate> owner = delegate.lock();
    if (viewUid == -1 || !owner)
        return;
    switch (tag) {
    case firstTag:
        owner->showFirstSlide(viewUid);
        break;
    case nextTag:
        owner->showNextSlide(viewUid);
        break;
    case previousTag:
        owner->showPreviousSlide(viewUid);
        break;
    case playTag:
        // Qt flips a checkable button before it emits clicked, so isChecked is already the state
        // the user asked for: true means play.
        owner->setSlideshowPlaying(viewUid, buttons_[playTag - 1]->isChecked());
        break;
    default:
        break;
    }
}

} // namespace pravelo::assist
