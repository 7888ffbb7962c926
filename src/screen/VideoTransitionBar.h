#pragma once
// The crop and zoom strip under the preview picture: left arrow, the zoom slider (1.0x to 3.0x in
// 21 steps) with its scale labels, right arrow, and the setting, track and zoom buttons. Every
// change goes at once to the output hub (zoom and tracking switches) and to the overlay (the zoom
// window and the crop glide). While the preview tab is shown (keyboardInputAble) and the main
// window is active, the left and right arrow keys step the zoom; the key still reaches the
// focused control.
//
// The keys are watched by an application event filter that the bar installs and removes with
// itself, so no filter outlives its bar. Main thread only.

#include "screen/VideoTransitionView.h"

#include <QIcon>
#include <QObject>
#include <QWidget>

#include <functional>

namespace pravelo::uikit {
class RectBlobSlider;
class RectButton;
}

namespace pravelo::screen {

// The host of the bar: the hub and the overlay it drives.
class VideoTransitionBarDelegate : public VideoTransitionViewDelegate {
public:
    virtual VideoTransitionView *videoTransitionView() const = 0;
};

enum class VideoTransitioButtonType { setting = 0, track = 1, zoom = 2 };
// The case of a raw value; none for any other.
std::optional<VideoTransitioButtonType> videoTransitioButtonType(int rawValue);

class VideoTransitionBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kArrowWidth = 20;
    static constexpr int kArrowHeight = 30;
    static constexpr int kSliderWidth = 350;
    static constexpr double kMinZoom = 1.0;
    static constexpr double kMaxZoom = 3.0;
    static constexpr double kStep = 0.1;
    static constexpr int kTickMarks = 21;

    explicit VideoTransitionBar(QWidget *parent = nullptr);
    ~VideoTransitionBar() override;

    // Not owned; none: the controls still move, but nothing reaches the hub or the overlay.
    VideoTransitionBarDelegate *delegate = nullptr;
    // The arrow keys act only while true (the preview tab is shown).
    bool keyboardInputAble = false;
    // What the setting button opens: the global settings at a page index (1: crop and zoom).
    std::function<void(int)> showGlobalSettings;
    // Where the zoom button's factor comes from (zoomSize); none: 2.0.
    std::function<double()> zoomSize;

    // Applies the slider's value: the zoom button, the hub's zoom switch, the overlay's zoom.
    void sliderValueChanged();
    // Arrow-key handling as the key filter does it; true when the key was one of the arrows and
    // the bar acted on it.
    bool keyDown(int key);
    // One step down or up (as the arrow buttons), then the value applied.
    void stepDown();
    void stepUp();
    // Moves the slider without applying the value.
    void setSliderValue(double value);

    uikit::RectBlobSlider *slider() const { return slider_; }
    uikit::RectButton *zoomBtn() const { return zoomBtn_; }
    uikit::RectButton *trackBtn() const { return trackBtn_; }
    uikit::RectButton *settingBtn() const { return settingBtn_; }
    uikit::RectButton *leftArrow() const { return leftArrow_; }
    uikit::RectButton *rightArrow() const { return rightArrow_; }
    QWidget *buttonGroup() const { return group_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Looks {
        QIcon normal;
        QIcon selected;
        const char *titleKey = "";
    };
    uikit::RectButton *makeGroupButton(Looks &looks);
    void refreshLook(uikit::RectButton *button, const Looks &looks);
    void retitle();
    void zoomButtonClicked();
    void trackButtonClicked();
    void settingButtonClicked();

    uikit::RectButton *leftArrow_;
    uikit::RectBlobSlider *slider_;
    QWidget *labels_[3];
    uikit::RectButton *rightArrow_;
    QWidget *group_;
    uikit::RectButton *settingBtn_;
    uikit::RectButton *trackBtn_;
    uikit::RectButton *zoomBtn_;
    Looks settingLooks_;
    Looks trackLooks_;
    Looks zoomLooks_;
    bool settingValue_ = false; // the bar moves the slider itself: no second application
};

} // namespace pravelo::screen
