/*
 * Leads the user through a row of steps over the main view, dimming all but a frame round one
 * control and adding a pointer, a short tip and a description box. start() builds or reuses the
 * overlay and calls showStep(), which passes the first step with a visible control to placeStep().
 * guideIndex holds the step to try next, shownStep_ the one on screen. A click on the frame moves
 * on; the skip button, or running out of steps, leads to endGuide(). An event filter on the main
 * view repeats the layout when it resizes.
 */
#include "uikit/NewUserGuideManger.h"

#include <QEvent>
#include <QLinearGradient>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include "uikit/CustomButton.h"
#include "uikit/L10n.h"
#include "uikit/MacroColor.h"
#include "uikit/ViewExtensions.h"
#include "uikit/ViewUtility.h"

namespace pravelo::uikit {

namespace {

constexpr double kDimOpacity = 0.7;
constexpr double kPointerGap = 10;     // between the frame and the pointer's start
constexpr double kPointerLength = 80;  // from the frame's centre to the pointer's end
// A tip of the full height of 40 starts 80 from the centre, just where the pointer's line ends, so
// changing one of these distances means checking the others.
constexpr int kTipDistance = 100;      // from the frame's centre to the short tip's centre
constexpr int kTipMaxWidth = 300;
constexpr int kTipMaxHeight = 40;
constexpr int kDetailMaxWidth = 320;
constexpr int kCounterAboveCentre = 76;
constexpr int kSkipWidth = 80;
constexpr int kSkipHeight = 32;
const QList<double> kDashes{5, 3};

CustomButton *plainButton(const QString &title, QWidget *parent)
{
    return new CustomButton(QRect(), title, Qt::white, Qt::white, QPixmap(), QPixmap(), parent);
}

} // namespace

// The overlay: a button, so that it takes every click that lands outside the controls placed on
// it; it paints the dimming with the clear frame, then the dashed pointer and its dot.
class GuideOverlay : public CustomButton {
public:
    explicit GuideOverlay(QWidget *parent = nullptr)
        : CustomButton(QRect(), QString(), Qt::white, Qt::white, QPixmap(), QPixmap(), parent)
    {
        setObjectName(QStringLiteral("guideOverlay"));
        setFocusPolicy(Qt::NoFocus);
    }

    // These three are in the overlay's own coordinates. placeStep() sets them and then calls
    // update(); painting only reads them.
    QRect hole;
    QPointF pointerStart;
    QPointF pointerEnd;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath dimming;
        // With odd-even filling, the area covered by both rectangles counts as outside, which
        // leaves the hole undimmed.
        dimming.setFillRule(Qt::OddEvenFill);
        dimming.addRect(QRectF(rect()));
        dimming.addRect(QRectF(hole));
        painter.fillPath(dimming, QColor(0, 0, 0, static_cast<int>(255 * kDimOpacity)));

        QPen line(Qt::white, 2);
        // Dash lengths count in pen widths: 5 and 3 at width 2 are 10 on and 6 off, and the round
        // caps then take 2 from each gap.
        line.setDashPattern(kDashes);
        line.setCapStyle(Qt::RoundCap);
        line.setJoinStyle(Qt::RoundJoin);
        painter.setPen(line);
        painter.drawLine(pointerStart, pointerEnd);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawEllipse(pointerEnd, 5.0, 5.0);
    }
};

namespace {

// The tip box: black at 40 % under the two-colour gradient, with rounded corners.
class GuideTipBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(box, QColor(0, 0, 0, 102));
        QLinearGradient gradient(0, height(), width(), 0);
        gradient.setColorAt(0, colorFromHexString("#0D283E"));
        gradient.setColorAt(1, colorFromHexString("#0C3E53"));
        painter.fillPath(box, gradient);
    }
};

// The guide's texts are white whatever palette the window carries.
QLabel *guideLabel(QWidget *parent)
{
    QLabel *label = whiteLabel(parent);
    label->setStyleSheet(QStringLiteral("color: #FFFFFF; background: transparent;"));
    return label;
}

} // namespace

NewUserGuideManger::NewUserGuideManger() = default;

NewUserGuideManger::~NewUserGuideManger()
{
    // After endGuide() the overlay has no parent that would delete it. If the main view has
    // already destroyed it, the pointer is null and this does nothing.
    delete backView_.data();
}

void NewUserGuideManger::readTips()
{
    // Filled again on each start(), so the texts follow the language in force then. Both lists are
    // indexed by step and must keep the same length and order.
    tips.clear();
    detailTips.clear();
    const LocalizedString tipKeys[kStepCount] = {
        L10n::guideClickAddCamera, L10n::guideClickLive,   L10n::guideClickRecord,
        L10n::guideClickSdCard,    L10n::guideClickAlbum,  L10n::guideClickDirect,
        L10n::guideClickMic,       L10n::guideClickRealtimeWindow, L10n::guideClickCamera,
        L10n::guideClickAudio,     L10n::guideClickMaterial, L10n::guideEnd};
    const LocalizedString detailKeys[kStepCount - 1] = {
        L10n::guideClickAddCameraDesc, L10n::guideClickLiveDesc,   L10n::guideClickRecordDesc,
        L10n::guideClickSdCardDesc,    L10n::guideClickAlbumDesc,  L10n::guideClickDirectDesc,
        L10n::guideClickMicDesc,       L10n::guideClickRealtimeWindowDesc, L10n::guideClickCameraDesc,
        L10n::guideClickAudioDesc,     L10n::guideClickMaterialDesc};
    for (const auto &key : tipKeys)
        tips << key.text();
    for (const auto &key : detailKeys)
        detailTips << key.text();
    detailTips << QString(); // the last step has no description
}

QWidget *NewUserGuideManger::backView() const
{
    return backView_;
}

bool NewUserGuideManger::isShowing() const
{
    // endGuide() keeps the overlay, hidden and without a parent, so its mere existence does not
    // mean that the guide is on.
    return backView_ && backView_->parentWidget() && !backView_->isHidden();
}

QPointF NewUserGuideManger::pointerStart() const
{
    return backView_ ? backView_->pointerStart : QPointF();
}

QPointF NewUserGuideManger::pointerEnd() const
{
    return backView_ ? backView_->pointerEnd : QPointF();
}

void NewUserGuideManger::start()
{
    QWidget *main = ViewUtility::mainView();
    if (!main)
        return;
    readTips();
    if (!backView_) {
        // Made anew when the view it lay on took it with it.
        backView_ = new GuideOverlay;
        // The new overlay brings new buttons without connections, so bindActions() has to run in
        // full again.
        actionsBound_ = false;
        tipBackView_ = new GuideTipBox(backView_);
        tipBackView_->setObjectName(QStringLiteral("guideTipBox"));
        detailTip_ = guideLabel(tipBackView_);
        detailTipTitleL_ = guideLabel(backView_);
        detailTipTitleL_->setText(L10n::guideStep.text() + QStringLiteral(" 1/%1").arg(kStepCount));
        skipBtn_ = plainButton(L10n::guideSkip.text(), backView_);
        skipBtn_->setObjectName(QStringLiteral("guideSkip"));
        nextBtn_ = plainButton(QString(), backView_);
        nextBtn_->setObjectName(QStringLiteral("guideNext"));
        nextTipL_ = guideLabel(backView_);
    }
    if (backView_->parentWidget() != main) {
        // The former view is known only through parentWidget(), so its filter is removed before
        // setParent() changes that. After endGuide() there is no parent, and a restart installs
        // the filter anew.
        if (backView_->parentWidget())
            backView_->parentWidget()->removeEventFilter(this);
        backView_->setParent(main);
        main->installEventFilter(this);
    }
    backView_->setGeometry(main->rect());
    backView_->show();
    backView_->raise();
    layoutTipViews();
    bindActions();
    // Runs after the geometry is set, because placeStep() uses the overlay's height. Neither
    // start() nor endGuide() resets guideIndex: if the guide is skipped while index 3 is shown, it
    // holds 4, and the next start() goes on from there unless it is set in between.
    showStep(guideIndex);
}

void NewUserGuideManger::layoutTipViews()
{
    if (!backView_)
        return;
    const QPoint centre(backView_->width() / 2, backView_->height() / 2);

    tipBackView_->setGeometry(centre.x() - kTipBoxWidth / 2, centre.y() - kTipBoxHeight / 2, kTipBoxWidth,
                              kTipBoxHeight);
    // The layout is repeated on each start and resize; looking the border up by name keeps a
    // second one from being stacked on the first.
    if (!tipBackView_->findChild<QWidget *>(QStringLiteral("guideTipBorder"))) {
        QWidget *border = addDashedBorder(tipBackView_, Qt::white, kDashes, 1, 8);
        border->setObjectName(QStringLiteral("guideTipBorder"));
    }

    detailTip_->setWordWrap(true);
    detailTip_->setAlignment(Qt::AlignCenter);
    detailTip_->setGeometry((kTipBoxWidth - kDetailMaxWidth) / 2, 0, kDetailMaxWidth, kTipBoxHeight);

    const int counterCentreY = centre.y() - kCounterAboveCentre;
    detailTipTitleL_->adjustSize();
    detailTipTitleL_->move(tipBackView_->x(), counterCentreY - detailTipTitleL_->height() / 2);

    skipBtn_->defaultBorderColor = colorFromHexString("#3BABF5");
    skipBtn_->selectedBorderColor = skipBtn_->defaultBorderColor;
    skipBtn_->cornerRadius = kSkipHeight / 2.0;
    skipBtn_->borderWidth = 2;
    skipBtn_->setAlignment(Qt::AlignCenter);
    // QRect::right() is x + width - 1, hence the + 1: a box at x 100 with width 300 has right()
    // 399, and the button runs from 320 to 400, flush with the box.
    skipBtn_->setGeometry(tipBackView_->geometry().right() + 1 - kSkipWidth, counterCentreY - kSkipHeight / 2,
                          kSkipWidth, kSkipHeight);
    skipBtn_->refreshAppearance();

    // The frame's button goes above the description box, so where the two overlap, the click still
    // reaches the step.
    nextBtn_->raise();
    nextTipL_->raise();
}

void NewUserGuideManger::bindActions()
{
    // A reused overlay keeps its connections. Connecting again would make one click on the frame
    // advance two steps.
    if (actionsBound_ || !backView_)
        return;
    actionsBound_ = true;
    connect(skipBtn_, &QAbstractButton::clicked, this, &NewUserGuideManger::endGuide);
    // guideIndex is read at the time of the click, when showStep() has already moved it past the
    // shown step, so one connection serves the whole guide.
    connect(nextBtn_, &QAbstractButton::clicked, this, [this] { showStep(guideIndex); });
}

QWidget *NewUserGuideManger::controlOf(int step) const
{
    // isVisible() is also false when a parent is hidden, so a control on a hidden page counts as
    // missing, like a step without an entry.
    QWidget *control = guideBtns.value(step);
    return control && control->isVisible() ? control : nullptr;
}

void NewUserGuideManger::showStep(int index)
{
    // A step without a living, visible control is passed over for the next one.
    for (; index < kStepCount && !controlOf(index); ++index) { }
    // If index 2 has no visible control and 3 has one, showStep(2) shows 3 and leaves 4 here. At
    // the last step this equals kStepCount and the step is still shown; only when no control is
    // left does it exceed that and end the guide.
    guideIndex = index + 1;
    if (guideIndex > kStepCount || !backView_) {
        endGuide();
        return;
    }
    placeStep(index);
}

void NewUserGuideManger::placeStep(int index)
{
    QWidget *control = controlOf(index);
    // A resize can also lead here after the control has gone; the former frame then stays as it
    // was.
    if (!control || !backView_)
        return;
    shownStep_ = index;
    // Mapped through global coordinates, because the control and the overlay may sit in different
    // branches of the widget tree.
    const QPoint topLeft = backView_->mapFromGlobal(control->mapToGlobal(QPoint(0, 0)));
    highlight_ = QRect(topLeft - QPoint(kHighlightMargin, kHighlightMargin),
                       control->size() + QSize(2 * kHighlightMargin, 2 * kHighlightMargin));

    nextBtn_->setGeometry(highlight_);
    if (!nextBtn_->findChild<QWidget *>(QStringLiteral("guideNextBorder"))) {
        QWidget *border = addDashedBorder(nextBtn_, Qt::white, kDashes, 1, 4);
        border->setObjectName(QStringLiteral("guideNextBorder"));
    }

    const QPointF centre = QRectF(highlight_).center();
    const QRectF frame(highlight_);
    // The pointer and the tip go towards the roomier half. In an overlay 720 high, a frame whose
    // top is at 360 still points down, and one at 361 points up.
    pointsDown_ = highlight_.top() <= backView_->height() / 2;
    if (pointsDown_) {
        // The start is measured from the frame's edge, the end from its centre. A frame 60 high
        // centred at y 100 has its edge at 130, so the line runs from 140 to 180 and the tip is
        // centred at 200.
        backView_->pointerStart = QPointF(centre.x(), frame.bottom() + kPointerGap);
        backView_->pointerEnd = QPointF(centre.x(), centre.y() + kPointerLength);
    } else {
        backView_->pointerStart = QPointF(centre.x(), frame.top() - kPointerGap);
        backView_->pointerEnd = QPointF(centre.x(), centre.y() - kPointerLength);
    }

    nextTipL_->setText(tips.value(index));
    // Wrapping left on by an earlier step would distort the size hint, so it is switched off
    // before measuring. A text 420 wide then exceeds 300, wraps, and gets 300 by the height it
    // needs, up to 40.
    nextTipL_->setWordWrap(false);
    QSize tipSize = nextTipL_->sizeHint().boundedTo(QSize(kTipMaxWidth, kTipMaxHeight));
    if (nextTipL_->sizeHint().width() > kTipMaxWidth) {
        nextTipL_->setWordWrap(true);
        tipSize = QSize(kTipMaxWidth, std::min(nextTipL_->heightForWidth(kTipMaxWidth), kTipMaxHeight));
    }
    nextTipL_->setAlignment(Qt::AlignCenter);
    const int tipCentreY = static_cast<int>(centre.y()) + (pointsDown_ ? kTipDistance : -kTipDistance);
    nextTipL_->setGeometry(static_cast<int>(centre.x()) - tipSize.width() / 2, tipCentreY - tipSize.height() / 2,
                           tipSize.width(), tipSize.height());

    // A step without a description hides the counter, the box and the skip button together, so the
    // click on the frame is the only way on.
    const bool hasDetail = !detailTips.value(index).isEmpty();
    detailTipTitleL_->setVisible(hasDetail);
    tipBackView_->setVisible(hasDetail);
    skipBtn_->setVisible(hasDetail);
    detailTip_->setText(detailTips.value(index));
    detailTipTitleL_->setText(L10n::guideStep.text() + QStringLiteral("%1/%2").arg(index + 1).arg(kStepCount));
    detailTipTitleL_->adjustSize();

    backView_->hole = highlight_;
    backView_->update();
}

void NewUserGuideManger::endGuide()
{
    if (!backView_)
        return;
    // The filter comes off while the parent is still known. The overlay is detached rather than
    // deleted, so that a later start() can reuse it with its controls.
    if (QWidget *parent = backView_->parentWidget())
        parent->removeEventFilter(this);
    backView_->hide();
    backView_->setParent(nullptr);
    shownStep_ = -1;
}

bool NewUserGuideManger::eventFilter(QObject *watched, QEvent *event)
{
    // The overlay follows the main view's size; the frame follows its control.
    if (event->type() == QEvent::Resize && backView_ && watched == backView_->parentWidget()) {
        backView_->setGeometry(backView_->parentWidget()->rect());
        layoutTipViews();
        // After endGuide() shownStep_ is -1, so no frame is placed for a guide that has ended.
        if (shownStep_ >= 0)
            placeStep(shownStep_);
    }
    // The resize is only observed here; the base class returns false, so the main view still
    // receives the event.
    return QObject::eventFilter(watched, event);
}

} // namespace pravelo::uikit
