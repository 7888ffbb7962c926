#pragma once
// The owner of the home screen's bottom bar (Tabbar.h): lays the bar along its bottom, installs
// the tab handler, and looks for the virtual camera once it is built.
//
// The tab handler takes the bar's index: 2 opens the recording folder in the file manager, 3 the
// SD-card camera chooser (dialog "camSetStorage"), any index outside 0 to 5 the live start; each
// press is logged ("Action: Home tab press ..."). The live start: when a connected camera streams
// live on its own, the user is asked first and the cameras stop (11029); then every account of
// every platform is unselected, the live quality is lowered to the pulled stream's when it is
// better, and the platform chooser opens (dialog "liveStream").
//
// The virtual camera: when the bar is built the studio only looks whether the camera's device is
// there (never installing at start: that would ask for a password at every start). Turning the
// virtual camera on when it is missing installs it, a user's action, and starts sending; after a
// failed install or start the switch goes off again and an alert says what happened and what to
// do (the installer's own text goes to the log), and the switch still works. A later look's answer wins
// over an earlier one that comes late.
//
// Threads: main thread; the device look runs on a worker and answers on the main thread.

#include "screen/RecorderSettingView.h"
#include "screen/ScreenServices.h"
#include "screen/SdCardDeviceListView.h"
#include "screen/Tabbar.h"

#include "live/LiveChooserServices.h"
#include "uikit/AlertView.h"
#include "uikit/BaseView.h"

#include <QPointer>

#include <cstdint>
#include <optional>

namespace pravelo::output {
class VirtualCameraManager;
}
namespace pravelo::screen {

struct TabbarControllerServices {
    TabbarServices bar;
    // The platform chooser's services; no platform manager: the live start opens nothing.
    live::LiveChooserServices live;
    RecorderSettingView::Options recorder;
    SdCardDeviceListView::Options sdCard;
    // The virtual camera to look for and install; none: nothing is looked for.
    output::VirtualCameraManager *virtualCamera = nullptr;

    // The bar's services over the screen's (null services stay unused).
    static TabbarControllerServices from(const ScreenServices &screen);
};

class TabbarViewController : public uikit::BaseViewController {
    Q_OBJECT
public:
    explicit TabbarViewController(TabbarControllerServices services, QWidget *parent = nullptr);

    Tabbar *tabbar() const { return tabbar_; }

    // The tab handler the bar calls.
    void handleTab(int index);
    // Looks for the virtual camera's device (a later look cancels an earlier one).
    void checkVirtualCamera();
    // Whether the last look found the virtual camera; none before its answer.
    std::optional<bool> virtualCameraInstalled() const { return virtualCameraInstalled_; }

    // The dialog the last live start or card press opened, if it is still open.
    uikit::AlertView *lastDialog() const { return lastDialog_; }

private:
    void liveStart();
    void openChooser();
    void virtualCameraSwitched(bool on);

    TabbarControllerServices services_;
    Tabbar *tabbar_;
    std::uint64_t lookNumber_ = 0;
    std::optional<bool> virtualCameraInstalled_;
    QPointer<uikit::AlertView> lastDialog_;
};

} // namespace pravelo::screen
