#pragma once
// The panel from which the user starts a live stream: the accounts of the four live platforms
// (Facebook, YouTube, Twitch, custom RTMP targets), of which up to four are chosen, the live
// quality, the switch that records while live, the ways to add, edit and delete accounts, and the
// start button, which starts the live stream (or restarts it with the current choice) through
// the global manager. The list is a thin view over the records, rebuilt after every change made
// through the panel; the count and the start button follow the manager's relay.
//
// A start is one at a time: while one is under way, the start button is disabled and a second
// press does nothing. A failed start leaves the panel open (the global manager shows why).
//
// Quality names ("1080P" ... "360P") are display text only; the global manager's quality index is
// what is kept. A stored index outside the four shows the nearest name and is left as it is.
//
// Threads: GUI thread only.

#include "live/LiveChooserServices.h"
#include "live/LivePlatformChoseInfo.h"
#include "uikit/BaseView.h"

#include <QStringList>

#include <cstdint>
#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace pravelo::uikit {
class AlertView;
class CustomButton;
class SettingLanternCell;
}

namespace pravelo::live {

class LivePlatformChoseInfoCell;

class LivePlatformChoseView : public uikit::BaseView {
    Q_OBJECT
public:
    static constexpr int kWidth = 442;
    static constexpr int kHeight = 700;
    static constexpr int kQualityMenuWidth = 120;
    static constexpr int kQualitySettingsPage = 2;

    explicit LivePlatformChoseView(LiveChooserServices services, QWidget *parent = nullptr);
    ~LivePlatformChoseView() override;

    // The panel in a dialog titled "liveStream" with a close bar and no buttons of its own.
    static uikit::AlertView *showIn(const LiveChooserServices &services);

    // The quality row (title "liveQuality", a 120 x 32 right button that shows the chosen name and
    // opens the menu, its line along the bottom); the right button's title is left to the caller.
    static uikit::SettingLanternCell *makeQualityCell(QWidget *parent = nullptr);
    // The quality names, position i being quality index i, 0 the best.
    static const QStringList &liveQuality();
    // The name shown for a quality index: the nearest of the four.
    static QString qualityName(std::uint64_t index);

    // Rebuilds the list from the records, recounts and publishes the count.
    void reloadPlatforms();
    // Shows the global manager's record-while-live setting as far as a recording is possible.
    void refreshRecordSwitch();

    // What the quality menu's choice of row `index` does.
    void chooseLiveQuality(int index);
    // What a click on the record-while-live switch does.
    void toggleRecord();
    // What a click on the start button does.
    void startLiving();
    // What the delete and edit buttons of a row do.
    void deleteAccount(const LivePlatformChoseInfoPtr &platform, const LivePlatformChoseInfoPtr &account);
    uikit::AlertView *editAccount(const LivePlatformChoseInfoPtr &platform, const LivePlatformChoseInfoPtr &account);
    // What the add button does: the streaming-service list in its own dialog.
    uikit::AlertView *addPlatform();

    uikit::SettingLanternCell *outQualityCell() const { return outQualityCell_; }
    uikit::CustomButton *addPlatformBtn() const { return addPlatformBtn_; }
    uikit::SettingLanternCell *selectPlatfromCell() const { return selectPlatfromCell_; }
    QScrollArea *scrollView() const { return scrollView_; }
    QWidget *platfromView() const { return platfromView_; }
    uikit::CustomButton *recoderBtn() const { return recoderBtn_; }
    uikit::CustomButton *livingBtn() const { return livingBtn_; }
    // The list as last built: the platform headers and the account rows, in order.
    const std::vector<uikit::CustomButton *> &headers() const { return headers_; }
    const std::vector<LivePlatformChoseInfoCell *> &cells() const { return cells_; }
    bool startInFlight() const { return starting_; }

signals:
    // A start finished; `started` tells whether the live stream runs.
    void liveStartFinished(bool started);

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void setupUI();
    // The list, the switch and the start button, which follow the panel's height.
    void layoutBottom();
    void bindActions();
    void showCount(int count);
    void showQuality();
    void translate();
    void clearList();
    void liveStarted(bool started);

    LiveChooserServices services_;
    uikit::SettingLanternCell *outQualityCell_;
    uikit::CustomButton *addPlatformBtn_;
    uikit::SettingLanternCell *selectPlatfromCell_;
    QWidget *separator_;
    QScrollArea *scrollView_;
    QWidget *platfromView_;
    QVBoxLayout *platformLayout_;
    uikit::CustomButton *recoderBtn_;
    uikit::CustomButton *livingBtn_;
    std::vector<uikit::CustomButton *> headers_;
    std::vector<LivePlatformChoseInfoCell *> cells_;
    int countSubscription_ = 0;
    bool starting_ = false;
    bool closing_ = false; // the view is being destroyed: a completion no longer reaches it
};

} // namespace pravelo::live
