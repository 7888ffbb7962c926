#pragma once
// The 80-high bar along the bottom of the home screen: six equal tabs from the left (sound,
// auto-director, recording folder, SD card, virtual camera, record) and the 184 x 40 live button
// 8 in from the right edge. Every button carries the tag 10 + its index (10 to 16).
//
// What the bar does itself on a press: sound mutes the playback on this computer (on: volume 0),
// the director switch turns automatic switching on or off with a toast, the virtual-camera switch
// sends the output there, record and live open or stop their jobs (recordAction, liveAction). The
// other presses go to the owner's tab handler (`block`): 0 sound, 2 folder, 3 card, 4 virtual
// camera, 16 live while nothing is live.
//
// What it shows: the record button is a running clock while anything records, the live button a
// red running clock while live; the card button is enabled only with network cameras, the virtual
// camera only with a current camera, sound and live only while the virtual camera is off. It
// follows the services' change signals after one read of their state when it is built, and tells
// every network camera when live streaming starts and stops (11025 {"liveState": true or false}).
//
// The record clock is the only thing that cuts the local recording into files: at every multiple
// of recordFileTime minutes of its clock, on the main thread, and only while the local recording
// runs.
//
// Threads: main thread only; the services' signals from other threads arrive queued.

#include "uikit/BaseView.h"

#include <cstdint>
#include <functional>

namespace pravelo::devices {
class QVConnectedService;
}
namespace pravelo::output {
class QVGlobalManger;
class MediaOutputService;
}
namespace pravelo::uikit {
class CustomButton;
class NewUserGuideManger;
class RectButton;
}

namespace pravelo::screen {

class TimerButton;

enum class TabbarIndexType { sound = 0, direct, album, card, virtualCamera, record, live };

struct TabbarServices {
    devices::QVConnectedService *cameras = nullptr;
    output::MediaOutputService *output = nullptr;
    output::QVGlobalManger *global = nullptr;
    // Opens the recording settings (the record press while nothing records).
    std::function<void()> showRecorderSetting;
    // The first-run guide the bar's buttons are registered with; none: they are not guided.
    uikit::NewUserGuideManger *guide = nullptr;
};

class Tabbar : public uikit::BaseView {
    Q_OBJECT
public:
    static constexpr int kHeight = 80;
    static constexpr int kTagBase = 10;
    static constexpr int kLiveTag = 16;
    static constexpr int kLiveWidth = 184;
    static constexpr int kLiveHeight = 40;
    static constexpr int kLiveRightInset = 8;
    static constexpr std::size_t kSetLiveState = 11025;

    explicit Tabbar(TabbarServices services, QWidget *parent = nullptr);

    // The tab handler, set by the owner; absent: those presses do nothing further.
    std::function<void(int)> block;

    // What the live and record presses end in.
    void liveAction();
    void recordAction();
    // The virtual camera could not be turned on: its switch goes off, and the sound switch and
    // live button come back as they were.
    void turnVirtualCameraOff();

    // The button with the tag (10 to 16), or null.
    QWidget *buttonWithTag(int tag) const;
    uikit::RectButton *soundButton() const { return sound_; }
    uikit::CustomButton *directButton() const { return direct_; }
    uikit::RectButton *albumButton() const { return album_; }
    uikit::RectButton *cardButton() const { return card_; }
    uikit::RectButton *virtualCameraButton() const { return virtualCamera_; }
    TimerButton *recordButton() const { return record_; }
    TimerButton *liveButton() const { return live_; }

    // The title keys of the seven buttons by index.
    static const char *titleKey(int index);

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    uikit::RectButton *makeRectButton(int index, const char *image, const char *onImage);
    void buildButtons();
    void observe();
    void layoutButtons();
    void retitle();
    void call(int index);
    void toggleSound();
    void toggleDirector();
    void toggleVirtualCamera();
    void livingStateChanged(bool living);
    void recordingStateChanged(bool recording);
    void recordTick(std::int64_t seconds);
    void refreshEnabled();
    // Stops the recordings after the user confirmed; the finished banner when a local one ran.
    void stopRecordingConfirmed();

    TabbarServices services_;
    uikit::RectButton *sound_ = nullptr;
    uikit::CustomButton *direct_ = nullptr;
    uikit::RectButton *album_ = nullptr;
    uikit::RectButton *card_ = nullptr;
    uikit::RectButton *virtualCamera_ = nullptr;
    TimerButton *record_ = nullptr;
    TimerButton *live_ = nullptr;
};

} // namespace pravelo::screen
