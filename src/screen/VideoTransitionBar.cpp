/*
 * Keeps the zoom slider, its arrows, the zoom button, the hub and the overlay in step. Moves made
 * by the user arrive through the slider's signal; moves made by the bar go through
 * setSliderValue(), which mutes that signal, and are then applied by an explicit
 * sliderValueChanged(). That method is the common point where a value sets the zoom button and
 * goes out through the delegate. Arrow keys come in through the application filter and end in the
 * same step methods as the arrow buttons.
 */
#include "screen/VideoTransitionBar.h"

#include "media/picture/QVFaceDetector.h"
#include "output/hub/MediaOutputService.h"
#include "platform/Log.h"
#include "uikit/AppImage.h"
#include "uikit/L10n.h"
#include "uikit/Localization.h"
#include "uikit/MacroColor.h"
#include "uikit/RectButton.h"
#include "uikit/RectSlider.h"
#include "uikit/ViewUtility.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QWindow>

#include <cmath>

namespace pravelo::screen {

namespace {

constexpr const char *kBlue = "#3BABF5";
constexpr int kButtonFontPx = 14;
constexpr int kLabelFontPx = 12;
constexpr int kLabelHeight = 14;
constexpr int kLabelGap = 5;
constexpr double kTransitionImagePadding = 10;
constexpr double kTitlePadding = 5;
constexpr int kWidthExtra = 25;

QIcon icon(const char *name)
{
    return QIcon(uikit::appImage(QString::fromLatin1(name)));
}

uikit::RectButton *arrowButton(const char *imageName, QWidget *parent)
{
    auto *button = new uikit::RectButton(QRect(), parent);
    const QPixmap image = uikit::appImage(QString::fromLatin1(imageName));
    button->setIcon(QIcon(image));
    // The size in points, not pixels: a 40 pixel wide image with a device ratio of 2 gives an icon
    // 20 wide.
    button->setIconSize(image.deviceIndependentSize().toSize());
    button->setFixedSize(VideoTransitionBar::kArrowWidth, VideoTransitionBar::kArrowHeight);
    return button;
}

} // namespace

std::optional<VideoTransitioButtonType> videoTransitioButtonType(int rawValue)
{
    // The bounds follow the enum's values 0 to 2; a case added there needs a wider check here, or
    // it is turned away.
    if (rawValue < 0 || rawValue > 2)
        return std::nullopt;
    return static_cast<VideoTransitioButtonType>(rawValue);
}

VideoTransitionBar::VideoTransitionBar(QWidget *parent)
    : QWidget(parent),
      leftArrow_(arrowButton("transitsion_arrow_left", this)),
      slider_(new uikit::RectBlobSlider(QRect(), this)),
      rightArrow_(arrowButton("transitsion_arrow_right", this)),
      group_(new QWidget(this))
{
    // Installed on the application, the filter sees the events of all main-thread objects, so
    // eventFilter() has to pick out the few it wants.
    qApp->installEventFilter(this);

    connect(leftArrow_, &QPushButton::clicked, this, &VideoTransitionBar::stepDown);

    slider_->setDoubleRange(kMinZoom, kMaxZoom);
    // 21 marks make 20 gaps over the range 1.0 to 3.0, that is 0.1 each, the same as kStep.
    // Changing the range, the marks or the step alone would let the arrows aim between marks.
    slider_->setNumberOfTickMarks(kTickMarks);
    slider_->setAllowsTickMarkValuesOnly(true);
    // Set before the signal is connected: sliderValueChanged() uses zoomBtn_, which is created
    // further down.
    slider_->setDoubleValue(kMinZoom);
    slider_->setFocusPolicy(Qt::NoFocus); // the arrow keys belong to the bar's filter
    QPalette sliderPalette = slider_->palette();
    sliderPalette.setColor(QPalette::Highlight, Qt::white);
    slider_->setPalette(sliderPalette);
    connect(slider_, &QSlider::valueChanged, this, [this] {
        if (!settingValue_)
            sliderValueChanged();
    });

    const char *scale[3] = {"1.0x", "2.0x", "3.0x"};
    for (int i = 0; i < 3; ++i) {
        auto *label = new QLabel(QString::fromLatin1(scale[i]), this);
        QFont font = label->font();
        font.setPixelSize(kLabelFontPx);
        label->setFont(font);
        label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(QLatin1String(kBlue)));
        label->adjustSize();
        label->setFixedHeight(kLabelHeight);
        labels_[i] = label;
    }

    connect(rightArrow_, &QPushButton::clicked, this, &VideoTransitionBar::stepUp);

    // The looks are filled before the buttons are made, because makeGroupButton() reads the title
    // and icons at once. The setting button has no selected icon, so refreshLook() keeps it white
    // even when checked.
    settingLooks_ = {icon("home_setting"), QIcon(), "baseSet"};
    trackLooks_ = {icon("transitsion_tracking_normal"), icon("transitsion_tracking_selected"), "centerTrack"};
    zoomLooks_ = {icon("transitsion_zoom_normal"), icon("transitsion_zoom_selected"), "globalSetCropTitle"};
    settingBtn_ = makeGroupButton(settingLooks_);
    trackBtn_ = makeGroupButton(trackLooks_);
    zoomBtn_ = makeGroupButton(zoomLooks_);
    connect(settingBtn_, &QPushButton::clicked, this, &VideoTransitionBar::settingButtonClicked);
    connect(trackBtn_, &QPushButton::clicked, this, &VideoTransitionBar::trackButtonClicked);
    connect(zoomBtn_, &QPushButton::clicked, this, &VideoTransitionBar::zoomButtonClicked);

    connect(&uikit::Localization::shared(), &uikit::Localization::languageChanged, this, &VideoTransitionBar::retitle);
    setMinimumHeight(kArrowHeight + kLabelGap + kLabelHeight);
}

VideoTransitionBar::~VideoTransitionBar()
{
    qApp->removeEventFilter(this);
}

uikit::RectButton *VideoTransitionBar::makeGroupButton(Looks &looks)
{
    auto *button = new uikit::RectButton(QRect(), group_);
    QFont font = button->font();
    font.setPixelSize(kButtonFontPx);
    button->setFont(font);
    button->setText(uikit::localized(looks.titleKey));
    // An icon without any sizes, such as one whose image is missing, counts as 20 x 20, so the
    // width below still comes out sensible.
    const QSize image = looks.normal.availableSizes().value(0, QSize(20, 20));
    button->setIconSize(image);
    button->setHorizontalImagePadding(kTransitionImagePadding);
    button->setHorizontalTitlePadding(kTitlePadding);
    // The width is fixed once, from the first title.
    const int width = QFontMetrics(font).horizontalAdvance(button->text()) + image.width() + kWidthExtra;
    button->setFixedSize(width, kArrowHeight);
    refreshLook(button, looks);
    // The lambda holds a reference to the looks, not a copy, so they must live as long as the
    // button; the callers pass members of the bar.
    connect(button, &QPushButton::toggled, this, [this, button, &looks] { refreshLook(button, looks); });
    return button;
}

void VideoTransitionBar::refreshLook(uikit::RectButton *button, const Looks &looks)
{
    // The on state shows the alternate title colour and image where the button has them.
    const bool on = button->isChecked() && !looks.selected.isNull();
    button->setIcon(on ? looks.selected : looks.normal);
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, on ? uikit::colorFromHexString(kBlue) : QColor(Qt::white));
    button->setPalette(palette);
    button->update();
}

void VideoTransitionBar::retitle()
{
    settingBtn_->setText(uikit::localized(settingLooks_.titleKey));
    trackBtn_->setText(uikit::localized(trackLooks_.titleKey));
    zoomBtn_->setText(uikit::localized(zoomLooks_.titleKey));
}

// Places the parts from left to right, each from the one before: the slider starts at 20, the
// right arrow at 370 and the button group at 390. The group takes the rest of the width, or zero
// if the bar is narrower than that.
void VideoTransitionBar::resizeEvent(QResizeEvent *)
{
    leftArrow_->move(0, 0);
    slider_->setGeometry(kArrowWidth, 0, kSliderWidth, kArrowHeight);
    const int labelTop = kArrowHeight + kLabelGap;
    const QRect track = slider_->geometry();
    labels_[0]->move(track.left(), labelTop);
    labels_[1]->move(track.center().x() - labels_[1]->width() / 2, labelTop);
    // The last label ends 7 beyond the slider's right edge, under the arrow, whatever its text
    // width.
    labels_[2]->move(track.left() + track.width() + 7 - labels_[2]->width(), labelTop);
    rightArrow_->move(track.left() + track.width(), 0);
    const int groupLeft = rightArrow_->x() + kArrowWidth;
    group_->setGeometry(groupLeft, 0, std::max(0, width() - groupLeft), height());
    const int groupWidth = group_->width();
    const int top = (group_->height() - kArrowHeight) / 2;
    uikit::RectButton *buttons[3] = {settingBtn_, trackBtn_, zoomBtn_};
    // The buttons are centred on the quarter points of the group: in a group 400 wide their
    // centres lie at 100, 200 and 300.
    for (int i = 0; i < 3; ++i)
        buttons[i]->move(groupWidth * (i + 1) / 4 - buttons[i]->width() / 2, top);
}

void VideoTransitionBar::setSliderValue(double value)
{
    // The flag is up only during the call, so a valueChanged sent from inside it is ignored. The
    // caller decides whether to apply the value afterwards.
    settingValue_ = true;
    slider_->setDoubleValue(value);
    settingValue_ = false;
}

void VideoTransitionBar::sliderValueChanged()
{
    const double v = slider_->doubleValue();
    PV_LOG_DEBUG("scale value {:f}", v);
    // The button mirrors the slider: on for anything above the minimum, off at the minimum. It is
    // set before the delegate check, so it stays right without a host, and the hub is then given
    // this fresh state.
    zoomBtn_->setChecked(v > slider_->minValue());
    if (!delegate)
        return;
    if (output::MediaOutputService *hub = delegate->outputService())
        hub->setZoom(zoomBtn_->isChecked());
    if (VideoTransitionView *overlay = delegate->videoTransitionView()) {
        overlay->zoom(v);
        overlay->zoomRatio = v;
    }
}

// At the end of the range the slider stays put, but the value is applied all the same, so the
// overlay zooms again and its window returns to the middle. stepUp() works the same way at the
// other end.
void VideoTransitionBar::stepDown()
{
    if (slider_->minValue() < slider_->doubleValue())
        setSliderValue(slider_->doubleValue() - kStep);
    sliderValueChanged();
}

void VideoTransitionBar::stepUp()
{
    if (slider_->doubleValue() < slider_->maxValue())
        setSliderValue(slider_->doubleValue() + kStep);
    sliderValueChanged();
}

void VideoTransitionBar::zoomButtonClicked()
{
    // The click has already toggled the button, so its state here is the wanted one: on goes to
    // the configured factor, off goes back to 1.0.
    const double size = zoomSize ? zoomSize() : 2.0;
    setSliderValue(zoomBtn_->isChecked() ? size : kMinZoom);
    // This may change the button again: with a zoomSize() of 1.0 the slider sits at its minimum
    // and the button goes off. The hub is therefore told the state read afterwards.
    sliderValueChanged();
    if (delegate)
        if (output::MediaOutputService *hub = delegate->outputService())
            hub->setZoom(zoomBtn_->isChecked());
}

void VideoTransitionBar::trackButtonClicked()
{
    // Without its model the detector finds nothing: say so rather than follow nobody.
    if (trackBtn_->isChecked() && !media::faceDetectorAvailable()) {
        const QString model = QString::fromStdString(media::faceModelPath());
        // Unchecking sends toggled, which restores the normal look, but not clicked, so this
        // method is not entered again. The hub below then hears false.
        trackBtn_->setChecked(false);
        uikit::ViewUtility::showToastFail(QString(uikit::L10n::faceModelMissing.text()).replace(QStringLiteral("%1"), model));
    }
    if (delegate)
        if (output::MediaOutputService *hub = delegate->outputService())
            hub->setIsTracking(trackBtn_->isChecked());
}

void VideoTransitionBar::settingButtonClicked()
{
    // The delegate is not used here, but without one the settings do not open.
    if (delegate && showGlobalSettings)
        showGlobalSettings(1);
}

bool VideoTransitionBar::keyDown(int key)
{
    // Other keys are turned away first, so the window lookups run just for the two arrows. A press
    // made while another window, such as a dialog, is active steps nothing.
    if (key != Qt::Key_Left && key != Qt::Key_Right)
        return false;
    QWidget *main = uikit::ViewUtility::mainWindow();
    if (!keyboardInputAble || !main || QApplication::activeWindow() != main)
        return false;
    if (key == Qt::Key_Right)
        stepUp();
    else
        stepDown();
    return true;
}

bool VideoTransitionBar::eventFilter(QObject *watched, QEvent *event)
{
    // A key press reaches the window first and then each widget on its way up: acting at the
    // window only steps once per press.
    if (event->type() == QEvent::KeyPress && watched->isWindowType())
        keyDown(static_cast<QKeyEvent *>(event)->key());
    return false; // the key goes on to the focused control
}

} // namespace pravelo::screen
