#pragma once
// One row of the live-platform chooser: one account of a platform (a Facebook profile or page, a
// YouTube or Twitch channel, a custom RTMP target) with its choice mark, name, avatar and second
// line. The whole row is a button: a click anywhere on it chooses or un-chooses the account, at
// most four accounts being chosen over all platforms. A change of choice is written into the
// account record, the manager's selected count (published on its relay) and the stored platform
// record. While live, a Facebook row that is pushed shows its viewer count (asked once per
// configure) and copies the stream's public address.
//
// The row carries a delete button, an edit button and a push-state mark that the chooser binds
// and sets. Threads: GUI thread only.

#include "live/LiveChooserServices.h"
#include "live/LivePlatformChoseInfo.h"
#include "uikit/RectButton.h"

class QLabel;

namespace pravelo::uikit {
class CustomButton;
}

namespace pravelo::live {

class LivePlatformChoseInfoCell : public uikit::BaseButton {
    Q_OBJECT
public:
    static constexpr int kMaxTargets = 4;
    static constexpr int kTallHeight = 60;  // Facebook and custom targets
    static constexpr int kShortHeight = 40; // YouTube and Twitch

    explicit LivePlatformChoseInfoCell(LiveChooserServices services, QWidget *parent = nullptr);

    bool selected() const { return selected_; }
    const LivePlatformChoseInfoPtr &platModel() const { return platModel_; }

    // Shows the account record (the same object as its platform's list entry).
    void configure(const LivePlatformChoseInfoPtr &record);
    // Chooses or un-chooses the account; choosing a fifth target is refused with a toast.
    void toggleChosen();
    // Copies the live video's public address.
    void copyShareLink();

    QWidget *lineV() const { return lineV_; }
    uikit::CustomButton *choseBtn() const { return choseBtn_; }
    QLabel *iconView() const { return iconView_; }
    QLabel *titleLabel() const { return titleLabel_; }
    uikit::CustomButton *stateBtn() const { return stateBtn_; }
    QLabel *detailLable() const { return detailLable_; }
    uikit::CustomButton *deleteBtn() const { return deleteBtn_; }
    uikit::CustomButton *editBtn() const { return editBtn_; }
    uikit::CustomButton *shareBtn() const { return shareBtn_; }
    uikit::CustomButton *audienceNumBtn() const { return audienceNumBtn_; }
    uikit::CustomButton *typeBtn() const { return typeBtn_; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void setupUI();
    void bindEvents();
    void layoutParts();
    void loadAvatar(const LivePlatformChoseInfo &record);
    void askViewNumber();
    void showKind();

    LiveChooserServices services_;
    bool selected_ = false;
    LivePlatformChoseInfoPtr platModel_;
    bool titleBesideMark_ = false;
    QWidget *lineV_;
    uikit::CustomButton *choseBtn_;
    QLabel *iconView_;
    QLabel *titleLabel_;
    uikit::CustomButton *stateBtn_;
    QLabel *detailLable_;
    uikit::CustomButton *deleteBtn_;
    uikit::CustomButton *editBtn_;
    uikit::CustomButton *shareBtn_;
    uikit::CustomButton *audienceNumBtn_;
    uikit::CustomButton *typeBtn_;
};

} // namespace pravelo::live
