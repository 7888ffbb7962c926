#pragma once
// The strip that tells, while a live stream runs, which platforms the studio pushes to and whether
// each platform's pushes run: a title, then one button per platform type that has a target
// (Facebook, YouTube, Twitch, RTMP, in that order), each followed by a failure mark that shows
// while any of that platform's pushes is not running. A click on a platform button opens the
// live-platform chooser, after an explanation when that platform has a failed push.
//
// The push flags come through LivePushStates (queued to the GUI thread). Each platform's flags
// settle for 300 ms on one single-shot timer, restarted by every change, before the mark follows
// them, so a push that drops and recovers within that time leaves the mark alone. Every rebuild
// cuts the previous build's observations: a late change never reaches the views of a newer build.
//
// The host places the strip (the output pane, 50 high along its bottom); the strip lays its
// contents out from its left edge. Threads: GUI thread only.

#include "live/LiveChooserServices.h"
#include "media/push/QVLivingInfos.h"
#include "uikit/AlertView.h" // complete, for the signal that carries one

#include <QPointer>
#include <QWidget>

#include <array>
#include <chrono>
#include <memory>
#include <vector>

class QLabel;
class QTimer;

namespace pravelo::output {
class QVGlobalManger;
}
namespace pravelo::uikit {
class CustomButton;
}

namespace pravelo::live {

class LivePushObserver;
class LivePushStates;

class LivingStatusBar : public QWidget {
    Q_OBJECT
public:
    using Targets = std::vector<std::shared_ptr<media::QVLivingInfos>>;

    static constexpr std::chrono::milliseconds kSettle{300};
    static constexpr int kPlatformCount = 4;
    // The platform types in display order, with their buttons' images.
    static constexpr std::array<const char *, kPlatformCount> kTypes{"Facebook", "YouTube", "Twitch", "RTMP"};
    static constexpr std::array<const char *, kPlatformCount> kImages{"live_platform_fcbk", "live_platform_youtube",
                                                                      "live_platform_twich", "live_platform_rtmp"};

    explicit LivingStatusBar(LiveChooserServices services, LivePushStates &states, QWidget *parent = nullptr);
    ~LivingStatusBar() override;

    // Rebuilds the strip from the targets of the running live stream, whenever the global manager
    // tells a new set.
    void follow(output::QVGlobalManger &global);
    // Rebuilds the strip from these targets; an empty set leaves it empty.
    void showLivingState(const Targets &targets);

    QLabel *titleLabel() const { return titleLabel_; }
    // A shown platform's button and failure mark by platform index; null when not shown.
    uikit::CustomButton *platformButton(int platform) const;
    QWidget *failureMark(int platform) const;
    // 1 while one of the platform's pushes is not running (as last settled), else 0.
    int buttonTag(int platform) const;

signals:
    // A platform's flags settled and its mark now shows `failed`.
    void pushStateSettled(int platform, bool failed);
    // A platform button opened the chooser (directly or from the failure explanation).
    void chooserOpened(pravelo::uikit::AlertView *dialog);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct Platform {
        QPointer<uikit::CustomButton> button;
        QPointer<QWidget> mark;
        QPointer<QTimer> settle;
        std::vector<QPointer<LivePushObserver>> observers;
        int tag = 0;
    };

    void reload(const Targets &targets);
    void clear();
    void settled(int platform);
    void clicked(int platform);
    void openChooser();
    void layoutContents();

    LiveChooserServices services_;
    LivePushStates &states_;
    QLabel *titleLabel_;
    // Parent of the current build's timers and context of its observations: deleted by a rebuild.
    QPointer<QObject> build_;
    std::array<Platform, kPlatformCount> platforms_;
};

} // namespace pravelo::live
