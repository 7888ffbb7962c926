#pragma once
// The Facebook account chooser: the user's timeline and the pages they manage, one 382 x 72 item
// each (avatar, name, kind), the chosen one bordered; the confirm button makes the chosen target
// the Facebook record's only account (FacebookUserChoice). The pages come from
// FacebookPagesRequest, owned by the view, so a reply after the dialog closed does nothing.
//
// Threads: GUI thread only.

#include "live/FacebookUserChoice.h"
#include "uikit/BaseView.h"

#include <functional>
#include <memory>
#include <vector>

class QGridLayout;
class QPushButton;
class QScrollArea;

namespace pravelo::uikit {
class AlertView;
class CustomButton;
class RemoteImageLoader;
}

namespace pravelo::live {

class LivePlatformsManager;
class PlatformHttpClient;

class FacebookUserChoseView : public uikit::BaseView {
    Q_OBJECT
public:
    static constexpr int kWidth = 442;
    static constexpr int kHeight = 672;
    static constexpr int kItemWidth = 382;
    static constexpr int kItemHeight = 72;

    // The account pictures come through `pictures`; none: every row keeps the delivered icon.
    FacebookUserChoseView(LivePlatformsManager &manager, PlatformHttpClient &http, uikit::RemoteImageLoader *pictures,
                          QWidget *parent = nullptr);
    ~FacebookUserChoseView() override;

    // In a dialog titled "Facebook" with a close bar and no buttons of its own.
    static uikit::AlertView *showIn(LivePlatformsManager &manager, PlatformHttpClient &http,
                                    uikit::RemoteImageLoader *pictures);
    // The live settings of `target` (the timeline's or a page's panel) in a dialog whose Save
    // writes them into the record and closes, and whose Reset shows the defaults; nothing for a
    // target of another kind.
    static uikit::AlertView *showSettings(const LivePlatformChoseInfoPtr &target);

    // Runs after a confirmed choice has been stored.
    std::function<void()> completionHandler;

    FacebookUserChoice &choice() { return *choice_; }
    const std::vector<QPushButton *> &items() const { return items_; }
    // The settings button of each item, in the same order.
    const std::vector<QPushButton *> &settingButtons() const { return settingButtons_; }
    uikit::CustomButton *addBtn() const { return addBtn_; }
    // The confirm button's work: without a choice nothing happens.
    bool confirmChoice();

signals:
    void pagesArrived();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void reloadData();

    LivePlatformsManager &manager_;
    uikit::RemoteImageLoader *pictures_;
    std::unique_ptr<FacebookUserChoice> choice_;
    QGridLayout *grid_;
    QScrollArea *scroll_;
    uikit::CustomButton *addBtn_;
    std::vector<QPushButton *> items_;
    std::vector<QPushButton *> settingButtons_;
};

} // namespace pravelo::live
