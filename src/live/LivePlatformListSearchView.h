#pragma once
// The searchable list from which the user adds a live target: the sign-in platforms, the custom
// RTMP entry and the delivered streaming services (LivePlatformServiceList). A platform starts its
// sign-in; the custom entry or a service opens the RTMP editor in a dialog of its own. Opened from
// a camera's row (device-living mode) it offers only what a camera reaches by itself, and the
// editor hands the address to that camera.
//
// Threads: GUI thread only.

#include "live/LivePlatformServiceList.h"
#include "uikit/BaseView.h"

#include <functional>
#include <vector>

class QLineEdit;
class QTableWidget;

namespace pravelo::uikit {
class AlertView;
}

namespace pravelo::live {

class LiveDialogs;
class LivePlatformsManager;
class LivePlatformRtmpEditView;

class LivePlatformListSearchView : public uikit::BaseView {
    Q_OBJECT
public:
    static constexpr int kWidth = 442;
    static constexpr int kHeight = 700;
    static constexpr int kRowHeight = 55;

    // Starts the sign-in of a platform type; `success` runs after a successful sign-in.
    using Login = std::function<void(const QString &type, std::function<void()> success)>;

    // Targets are stored in `manager`, which outlives the view. `services` in file order; the
    // delivered resource when absent.
    explicit LivePlatformListSearchView(LivePlatformsManager &manager, bool deviceLiving = false,
                                        QWidget *parent = nullptr);
    LivePlatformListSearchView(LivePlatformsManager &manager, bool deviceLiving,
                               std::vector<LivePlatformListInfo> services, QWidget *parent = nullptr);

    // Where the editor shows notices, and how sign-ins start; by default the interface's toasts
    // and the manager's sign-in prompt.
    void setDialogs(LiveDialogs *dialogs) { dialogs_ = dialogs; }
    void setLogin(Login login) { login_ = std::move(login); }

    const bool deviceLiving;
    std::function<void()> completionHandler;
    std::vector<LivePlatformListInfo> dataArr;
    std::vector<LivePlatformListInfo> searchedArr;

    QLineEdit *searchTF() const { return searchTF_; }
    QTableWidget *tableView() const { return tableView_; }

    // What a click on row `row` of the shown list does; the editor's dialog when one opened.
    uikit::AlertView *choose(int row);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void setupUI();
    void layoutTable();
    void bindSearchField();
    void reloadTable();
    uikit::AlertView *openEditor(const LivePlatformListInfo &entry);
    LivePlatformsManager &manager_;
    LiveDialogs *dialogs_ = nullptr;
    Login login_;
    QLineEdit *searchTF_;
    QTableWidget *tableView_;
};

} // namespace pravelo::live
