#pragma once
// The player of one SD-card recording (720 x 488, background #0D2534): the video over a strip of
// controls, a play and pause button, a position slider that seeks, and the elapsed and total
// time. It plays the recording's MP4 from the camera over HTTP through Qt Multimedia, by way of a
// loopback relay that follows no redirect away from the camera (CameraMediaRelay); only http and
// https addresses of the camera are taken. Playback starts when the user presses play. When the
// view goes (its dialog closes) the player stops and lets go of the address, which closes its
// connection to the camera.
//
// Threads: main thread only.

#include "uikit/BaseView.h"

#include <QMediaPlayer>

class QLabel;
class QSlider;
class QVideoWidget;

namespace pravelo::uikit {
class CustomButton;
}

namespace pravelo::screen {

class CameraMediaRelay;

class SdCardRecordPlayView : public uikit::BaseView {
    Q_OBJECT
public:
    static constexpr int kWidth = 720;
    static constexpr int kHeight = 488;
    static constexpr int kControlsHeight = 40;
    // Qt Multimedia's back end the studio plays with: FFmpeg, which the studio carries anyway.
    static constexpr const char *kMediaBackend = "ffmpeg";

    explicit SdCardRecordPlayView(QWidget *parent = nullptr);
    ~SdCardRecordPlayView() override;

    // Chooses the media back end for the process unless the user chose one (QT_MEDIA_BACKEND).
    // Takes effect only before Qt Multimedia is first used, so start-up calls it.
    static void chooseMediaBackend();

    // Gives the player the recording at `urlString`, paused at its start; false, and nothing
    // loaded, for anything but an http or https address on `cameraHost`, the camera's address.
    bool load(const QString &urlString, const QString &cameraHost);

    // The play and pause button's action.
    void togglePlay();

    QMediaPlayer *player() const { return player_; }
    // The camera's address of the recording loaded (the player's source is the relay's).
    QUrl recordingUrl() const;
    QVideoWidget *playerView() const { return playerView_; }
    uikit::CustomButton *playButton() const { return playButton_; }
    QSlider *positionSlider() const { return positionSlider_; }
    QLabel *timeLabel() const { return timeLabel_; }

private:
    void setupUI();
    void showState(QMediaPlayer::PlaybackState state);
    void showPosition(qint64 positionMs);

    QMediaPlayer *player_;
    QVideoWidget *playerView_;
    uikit::CustomButton *playButton_;
    QSlider *positionSlider_;
    QLabel *timeLabel_;
    CameraMediaRelay *relay_;
};

} // namespace pravelo::screen
