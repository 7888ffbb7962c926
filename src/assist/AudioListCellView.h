#pragma once
// One row of the audio page: the total output or one camera's microphone, with a level meter, a
// gain slider whose label is the gain applied, a mute toggle and, for a camera, its microphone
// settings. The row holds its model weakly (the page owns it until the next rebuild) and the
// camera through the model weakly: once either is gone, the controls change only themselves.
//
// Levels arrive once per audio frame on media threads; the row does not take each one. It reads
// the latest published value (an atomic of the camera, the hub's getter) at most 30 times a second
// on the GUI thread, so a stalled GUI never queues work. The same tick follows the camera's
// reported microphone mute, moving the toggle when the report changes.
//
// Threads: GUI thread only.

#include "assist/AudioListEnvironment.h"

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QSlider;
class QTimer;

namespace pravelo::uikit {
class AppImageView;
class RectButton;
class RectProgressBar;
class RectTextField;
} // namespace pravelo::uikit

namespace pravelo::assist {

// One row's model: built by the page at each rebuild.
struct AudioVolumeModel {
    QString name; // the total-output row's title
    bool isTotalOutput = false;
    std::weak_ptr<devices::QVDeviceEntity> device;
    bool mute = false; // the source's mute when the page was built
};

class AudioListCellView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 324;
    static constexpr int kHeight = 128;
    static constexpr int kSliderSteps = 100; // the slider's 0 to 1 in hundredths

    AudioListCellView(std::shared_ptr<const AudioListEnvironment> environment, QWidget *parent = nullptr);

    void configure(const std::shared_ptr<AudioVolumeModel> &model);

    // Reads the latest level and the camera's reported mute (the 30-a-second tick).
    void refreshLevel();
    // The actions of the slider (value 0 to 1), the mute toggle and the settings button.
    void setSliderValue(double value);
    void toggleMute();
    void openSettings();

    double sliderValue() const;
    QString gainText() const;
    QString nameText() const;
    double meterValue() const;
    bool muteShown() const;
    bool settingsShown() const;
    uikit::RectButton *muteBtn() const { return muteBtn_; }
    QSlider *gainSlider() const { return gainSlider_; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void showGain(double sliderValue);
    void sliderMoved(int position);
    std::optional<double> currentLevel() const;
    // The row's camera while the service still lists it.
    devices::EntityPtr listedCamera() const;

    std::shared_ptr<const AudioListEnvironment> env_;
    std::weak_ptr<AudioVolumeModel> model_;
    uikit::RectProgressBar *volumeProgress_ = nullptr;
    QSlider *gainSlider_ = nullptr;
    uikit::RectTextField *gainLabel_ = nullptr;
    uikit::RectTextField *nameLabel_ = nullptr;
    uikit::RectButton *setttingBtn_ = nullptr;
    uikit::RectButton *muteBtn_ = nullptr;
    QTimer *levelTimer_ = nullptr;
    std::optional<int> shownMicMute_;
};

} // namespace pravelo::assist
