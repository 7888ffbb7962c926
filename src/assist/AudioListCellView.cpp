/*
 * Lays out one audio row and carries values both ways between its controls and their source.
 * configure binds a model, fills the controls and starts a timer; each tick pulls the level and
 * the reported mute. User actions go the other way, through setSliderValue and toggleMute, to the
 * hub's functions for the total output or to the camera for other rows. The source is looked up
 * afresh on each action and tick, so a model or camera that has gone is simply skipped.
 */
#include "assist/AudioListCellView.h"

#include "assist/AssistControls.h"
#include "assist/AudioLevels.h"
#include "assist/ListedCamera.h"
#include "uikit/AppImage.h"
#include "uikit/L10n.h"
#include "uikit/LayerView.h"
#include "uikit/MacroColor.h"
#include "uikit/RectButton.h"
#include "uikit/RectSlider.h"
#include "uikit/RectTextField.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>

#include <cmath>

namespace pravelo::assist {

using devices::EntityPtr;

namespace {
// The card measures 304 by 120, and the meter, slider and name all end at x = 262, which leaves
// the right-hand strip to the buttons and the gain label.
constexpr int kCardWidth = AudioListCellView::kWidth - 20;
constexpr int kCardHeight = AudioListCellView::kHeight - 8;
constexpr int kIconLeft = 16;
constexpr int kNameRight = kCardWidth - 42;
} // namespace

AudioListCellView::AudioListCellView(std::shared_ptr<const AudioListEnvironment> environment, QWidget *parent)
    : QWidget(parent), env_(std::move(environment))
{
    setFixedSize(kWidth, kHeight);
    auto *bgView = new uikit::LayerView(this);
    bgView->setGeometry(10, 8, kCardWidth, kCardHeight);
    bgView->setBackground(QBrush(uikit::gradientImage({QColor(73, 129, 152), QColor(7, 27, 36)}, QSizeF(292, 128), 270)));
    bgView->setCornerRadius(8);

    auto *icon = new uikit::AppImageView(QStringLiteral("audio_list_icon"), bgView);
    icon->setGeometry(kIconLeft, 16, 24, 24);
    nameLabel_ = plainLabel(QRect(kIconLeft + 24 + 10, 21, kNameRight - (kIconLeft + 34), 14), bgView, 12, Qt::white);
    setttingBtn_ = imageButton(QRect(kCardWidth - 8 - 24, 16, 24, 24), bgView, QStringLiteral("audio_list_setting"));
    setttingBtn_->setCheckable(false);

    volumeProgress_ = new uikit::RectProgressBar(QRect(kIconLeft, 55, kNameRight - kIconLeft, 8), bgView);
    volumeProgress_->setGeometry(kIconLeft, 55, kNameRight - kIconLeft, 8);
    volumeProgress_->setEmptyColor(QColor(7, 27, 36));
    volumeProgress_->setTintImage(uikit::appImage(QStringLiteral("devie_db_progress")));
    volumeProgress_->minValue = kMeterMinimum;
    volumeProgress_->maxValue = kMeterMaximum;
    volumeProgress_->doubleValue = kMeterMinimum;
    volumeProgress_->updateProgress(kMeterMinimum);

    muteBtn_ = imageButton(QRect(kCardWidth - 8 - 24, 47, 24, 24), bgView, QStringLiteral("audio_list_unmute"),
                           QStringLiteral("audio_list_mute"));

    gainSlider_ = new uikit::RectSlider(QRect(kIconLeft, kCardHeight - 5 - 30, kNameRight - kIconLeft, 30), bgView);
    gainSlider_->setGeometry(kIconLeft, kCardHeight - 5 - 30, kNameRight - kIconLeft, 30);
    gainSlider_->setOrientation(Qt::Horizontal);
    gainSlider_->setRange(0, kSliderSteps);
    gainSlider_->setSingleStep(kSliderSteps / 10);
    gainSlider_->setPageStep(kSliderSteps / 10);
    gainSlider_->setFocusPolicy(Qt::NoFocus);
    gainSlider_->setValue(kSliderSteps / 10);
    gainLabel_ = plainLabel(QRect(kCardWidth - 20 - 22, kCardHeight - 5 - 15 - 7, 45, 14), bgView, 12, Qt::white,
                            Qt::AlignCenter);
    // Matches the slider's starting position, 10 of 100, so the label reads 1.0dB until configure
    // runs.
    showGain(0.1);

    // sliderMoved comes from dragging, not from setValue, so filling the slider in configure never
    // writes a gain back to the source.
    connect(gainSlider_, &QSlider::sliderMoved, this, &AudioListCellView::sliderMoved);
    connect(gainSlider_, &QSlider::actionTriggered, this, [this](int) {
        // actionTriggered is sent before the slider's value has taken the step. The zero timer
        // waits for the next turn of the event loop, when sliderValue() returns the new value.
        QTimer::singleShot(0, this, [this] { setSliderValue(sliderValue()); });
    });
    connect(muteBtn_, &uikit::RectButton::clicked, this, &AudioListCellView::toggleMute);
    connect(setttingBtn_, &uikit::RectButton::clicked, this, &AudioListCellView::openSettings);

    levelTimer_ = new QTimer(this);
    levelTimer_->setInterval(env_->levelRefresh);
    connect(levelTimer_, &QTimer::timeout, this, &AudioListCellView::refreshLevel);
}

void AudioListCellView::configure(const std::shared_ptr<AudioVolumeModel> &model)
{
    // Held weakly, so the caller has to keep the model alive for the controls to have any effect.
    model_ = model;
    const EntityPtr camera = model ? model->device.lock() : nullptr;
    // A null model takes the camera branch too: it leaves an empty name and a gain of 0, and the
    // method returns before the timer starts.
    if (!model || !model->isTotalOutput) {
        setttingBtn_->show();
        nameLabel_->setText(camera ? camera->deviceShortName() : QString());
        const double gain = camera ? camera->gainValue() : 0.0;
        // Rounding matters here: 2.9 dB becomes 0.29, and 0.29 * 100 falls just below 29 in
        // floating point, so a bare cast would give 28.
        gainSlider_->setValue(static_cast<int>(std::lround(sliderValueForGain(gain) * kSliderSteps)));
        showGain(sliderValue());
    } else {
        setttingBtn_->hide();
        nameLabel_->setText(model->name);
        const double gain = env_->outputGain ? env_->outputGain() : 0.0;
        gainSlider_->setValue(static_cast<int>(std::lround(sliderValueForGain(gain) * kSliderSteps)));
        showGain(sliderValue());
    }
    if (!model)
        return;
    muteBtn_->setChecked(model->mute);
    // Forgets the last report, so the refresh below takes over the camera's current microphone
    // mute even if it equals the one shown for the previous model.
    shownMicMute_.reset();
    refreshLevel();
    levelTimer_->start();
}

EntityPtr AudioListCellView::listedCamera() const
{
    const auto model = model_.lock();
    // The assist:: prefix reaches the free function, which the member of the same name hides.
    return model ? assist::listedCamera(env_->connected(), model->device.lock().get()) : nullptr;
}

// No value means there is no source to read; refreshLevel then shows the meter's minimum.
std::optional<double> AudioListCellView::currentLevel() const
{
    const auto model = model_.lock();
    if (!model)
        return std::nullopt;
    if (model->isTotalOutput)
        return env_->outputDecibel ? std::optional<double>(env_->outputDecibel()) : std::nullopt;
    if (const EntityPtr camera = listedCamera())
        return camera->decibel();
    return std::nullopt;
}

void AudioListCellView::refreshLevel()
{
    const double value = assist::meterValue(currentLevel().value_or(kMeterMinimum));
    // The progress bar is touched only when the clamped value changes: levels of 110 and then 120
    // both give 100, so the second does nothing.
    if (value != volumeProgress_->doubleValue) {
        volumeProgress_->doubleValue = value;
        volumeProgress_->updateProgress(value);
    }
    // The camera's reported microphone mute moves the toggle when the report changes.
    if (const EntityPtr camera = listedCamera()) {
        const int micMute = camera->baseInfo().micMute;
        // An empty optional differs from any number, so the first report is always taken. After
        // that a mute set by the user stays shown until the report itself changes.
        if (shownMicMute_ != micMute) {
            shownMicMute_ = micMute;
            // setChecked does not emit clicked, so following the report does not send a mute back
            // to the camera.
            muteBtn_->setChecked(micMute == 1);
        }
    }
}

void AudioListCellView::sliderMoved(int position)
{
    // With the Alt key the knob moves in steps of a tenth, 1.0 dB on the label.
    if (QApplication::keyboardModifiers() & Qt::AltModifier) {
        const int step = kSliderSteps / 10;
        // Integer arithmetic rounds to the nearest ten: 44 gives 40, and 47 gives 50.
        position = (position + step / 2) / step * step;
        gainSlider_->setValue(position);
    }
    setSliderValue(static_cast<double>(position) / kSliderSteps);
}

void AudioListCellView::setSliderValue(double value)
{
    value = std::clamp(value, 0.0, 1.0);
    // The knob rests on whole hundredths, while the label and the applied gain use the value as
    // passed: 0.123 puts the knob at 12, shows 1.2dB and applies 1.23 dB.
    gainSlider_->setValue(static_cast<int>(std::lround(value * kSliderSteps)));
    showGain(value);
    const auto model = model_.lock();
    if (!model)
        return;
    if (model->isTotalOutput) {
        if (env_->setOutputGain)
            env_->setOutputGain(appliedGainDb(value));
    } else if (const EntityPtr camera = listedCamera()) {
        camera->setGainValue(appliedGainDb(value));
    }
}

void AudioListCellView::toggleMute()
{
    const auto model = model_.lock();
    if (!model)
        return;
    // The click has already flipped the button, so its state is the wanted mute. A direct call
    // applies the state shown and flips nothing.
    const bool on = muteBtn_->isChecked();
    if (model->isTotalOutput) {
        if (env_->setOutputMute)
            env_->setOutputMute(on);
    } else if (const EntityPtr camera = listedCamera()) {
        camera->setMute(on);
    }
}

void AudioListCellView::openSettings()
{
    const EntityPtr camera = listedCamera();
    if (camera && env_->showMicSettings)
        env_->showMicSettings(camera);
}

void AudioListCellView::showGain(double value) { gainLabel_->setText(gainLabel(value)); }

void AudioListCellView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        // Only the total output's name is translated text. It is written to the shared model as
        // well, so the page's data agrees with the label.
        if (const auto model = model_.lock(); model && model->isTotalOutput) {
            model->name = uikit::localized("micMain");
            nameLabel_->setText(model->name);
        }
    }
    QWidget::changeEvent(event);
}

double AudioListCellView::sliderValue() const { return static_cast<double>(gainSlider_->value()) / kSliderSteps; }
QString AudioListCellView::gainText() const { return gainLabel_->text(); }
QString AudioListCellView::nameText() const { return nameLabel_->text(); }
double AudioListCellView::meterValue() const { return volumeProgress_->doubleValue; }
bool AudioListCellView::muteShown() const { return muteBtn_->isChecked(); }
// Asks for the button's own hidden flag, because isVisible would also be false whenever the page
// or window around it is not showing.
bool AudioListCellView::settingsShown() const { return !setttingBtn_->isHidden(); }

} // namespace pravelo::assist
