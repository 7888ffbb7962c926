#pragma once
// The first-run guide: twelve steps shown over the main window right after the user accepts the
// terms. Each step dims the window except a frame around one control, draws a dashed pointer from
// the control to a short tip, and shows a tip box in the middle with a step counter, a longer
// description and a skip button. A click inside the frame advances; skip ends the guide. Nothing
// is stored: the guide runs once because the terms are accepted once.
//
// The screens register their guided controls by step index when they build them. The registry
// holds them weakly: a control that is gone, hidden or was never registered is skipped, and the
// guide moves on to the next step that has one.
//
// The texts are those of the language active when the guide starts, except the step counter, which
// is localised at every step. The studio owns the one guide; the screens get it with their
// services. Main thread only.

#include <QMap>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QWidget>

class QLabel;

namespace pravelo::uikit {

class CustomButton;
class GuideOverlay;

class NewUserGuideManger : public QObject {
    Q_OBJECT
public:
    static constexpr int kStepCount = 12;
    static constexpr int kTipBoxWidth = 360;
    static constexpr int kTipBoxHeight = 112;
    static constexpr int kHighlightMargin = 5;

    NewUserGuideManger();
    // Takes the overlay with it when it is still shown.
    ~NewUserGuideManger() override;

    // The control of each step, by step index; weak.
    QMap<int, QPointer<QWidget>> guideBtns;
    void registerControl(int step, QWidget *control) { guideBtns[step] = control; }

    // The index of the next step to show.
    int guideIndex = 0;
    QStringList tips;
    QStringList detailTips;

    // Reads the tips in the current language, lays the overlay over ViewUtility::mainView() as its
    // topmost child, then layoutTipViews(), bindActions() and showStep(guideIndex). Nothing
    // without a main view.
    void start();
    void layoutTipViews();
    void bindActions();
    // Shows step `index` and sets guideIndex to the step after it; past the last step the overlay
    // is removed.
    void showStep(int index);

    // What the guide shows now, for its owner and tests.
    bool isShowing() const;
    QWidget *backView() const;
    CustomButton *skipBtn() const { return skipBtn_; }
    CustomButton *nextBtn() const { return nextBtn_; }
    QLabel *detailTipTitleL() const { return detailTipTitleL_; }
    QLabel *detailTip() const { return detailTip_; }
    QLabel *nextTipL() const { return nextTipL_; }
    QWidget *tipBackView() const { return tipBackView_; }
    // The highlighted frame, in the overlay's coordinates.
    QRect highlight() const { return highlight_; }
    // True when the pointer runs down from the control (a control in the upper half).
    bool pointsDown() const { return pointsDown_; }
    QPointF pointerStart() const;
    QPointF pointerEnd() const;

private:
    void readTips();
    // The registered, living and visible control of a step, or nullptr.
    QWidget *controlOf(int step) const;
    // Places the frame, the pointer and the tips for step `index` without advancing.
    void placeStep(int index);
    void endGuide();
    bool eventFilter(QObject *watched, QEvent *event) override;

    QPointer<GuideOverlay> backView_;
    CustomButton *skipBtn_ = nullptr;
    QLabel *detailTipTitleL_ = nullptr;
    QLabel *detailTip_ = nullptr;
    QWidget *tipBackView_ = nullptr;
    CustomButton *nextBtn_ = nullptr;
    QLabel *nextTipL_ = nullptr;
    QRect highlight_;
    bool pointsDown_ = true;
    int shownStep_ = -1;
    bool actionsBound_ = false;
};

} // namespace pravelo::uikit
