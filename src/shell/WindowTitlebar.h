#pragma once
// The strip at the top of the main window. From the right edge leftwards: the logo, the "more"
// button (the application menu), the settings button (the global settings dialog), a thin
// separator and the readout of the studio's processor load, which while live also shows the live
// output's bitrate and frame rate. Nothing is placed on the left.
//
// The readout is refreshed at once and then every second. Reading /proc/self/stat costs
// microseconds, so the timer runs on the main thread; the timer is a child of the view and ends
// with it. Main thread only.

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QTimer;

namespace pravelo::uikit {
class RectButton;
}

namespace pravelo::output {
class QVGlobalManger;
}

namespace pravelo::shell {

// What the readout shows for one tick.
struct TitleReadout {
    float cpuRate = 0;   // percent of one processor; -1 when it could not be read
    bool living = false;
    double bitMbps = 0;  // live output, megabits per second
    int fps = 0;         // live output, frames per second

    // The words only: "CPU: 12.34%", and while live two tabs, the bitrate label and ": ",
    // "%.2f Mbps", two tabs, the frame-rate label and ": ", "%d fps".
    QString plainText() const;
    // The same as rich text: the labels gray, the values white.
    QString richText() const;
};

class WindowTitlebar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLogoWidth = 180;
    static constexpr int kSeparatorGap = 24;
    static constexpr int kSeparatorInset = 10;

    // The readout follows `jobs` (none: no live figures); the settings button opens the global
    // settings through `showGlobalSettings`, the more button the application menu through
    // `showAppMenu` (none: nothing opens).
    explicit WindowTitlebar(const QRect &frame = {}, QWidget *parent = nullptr, output::QVGlobalManger *jobs = nullptr,
                            std::function<void(int)> showGlobalSettings = {},
                            std::function<void(QWidget *anchor)> showAppMenu = {});

    QLabel *cpuRateLabel() const { return cpuRateLabel_; }
    uikit::RectButton *moreButton() const { return moreButton_; }
    uikit::RectButton *settingButton() const { return settingButton_; }
    QWidget *separator() const { return separator_; }
    // The readout of the last tick, as words.
    QString readoutText() const { return readout_.plainText(); }

    // Reads the load and the live state now and shows them (the timer's tick).
    void refreshReadout();

protected:
    void changeEvent(QEvent *event) override;

private:
    uikit::RectButton *makeButton(const QString &title, const QString &imageName);
    void retitleButtons();
    static void fitWidth(uikit::RectButton *button);

    output::QVGlobalManger *jobs_ = nullptr;
    QLabel *cpuRateLabel_ = nullptr;
    uikit::RectButton *moreButton_ = nullptr;
    uikit::RectButton *settingButton_ = nullptr;
    QWidget *separator_ = nullptr;
    QTimer *readoutTimer_ = nullptr;
    TitleReadout readout_;
};

} // namespace pravelo::shell
