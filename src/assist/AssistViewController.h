#pragma once
// The assist panel: the right-hand column of the main window, 324 wide, with three tabs over their
// pages: the cameras, the audio, and the materials (over the studio's material service). The camera
// tab is on and shown at start.
//
// Threads: GUI thread only.

#include "assist/AudioListEnvironment.h"
#include "assist/CameraListEnvironment.h"
#include "assist/MaterialViewController.h"
#include "uikit/BaseView.h"

class QStackedWidget;

namespace pravelo::uikit {
class NewUserGuideManger;
}

namespace pravelo::assist {

class AssistTitleBar;
class AudioListViewController;
class CameraListViewController;

struct AssistPanelOptions {
    CameraListEnvironment cameras;
    AudioListEnvironment audio;
    MaterialListEnvironment materials;
    // The first-run guide the tab buttons are registered with; none: they are not guided.
    uikit::NewUserGuideManger *guide = nullptr;
};

class AssistViewController : public uikit::BaseViewController {
    Q_OBJECT
public:
    static constexpr int kWidth = 324;

    explicit AssistViewController(AssistPanelOptions options, QWidget *parent = nullptr);

    AssistTitleBar *titleBar() const { return titleBar_; }
    QStackedWidget *tabView() const { return tabView_; }
    CameraListViewController *cameraList() const { return cameraList_; }
    AudioListViewController *audioList() const { return audioList_; }
    QWidget *materialPage() const { return materialPage_; }
    MaterialViewController *materialList() const { return materialList_; }

private:
    AssistTitleBar *titleBar_ = nullptr;
    QStackedWidget *tabView_ = nullptr;
    CameraListViewController *cameraList_ = nullptr;
    AudioListViewController *audioList_ = nullptr;
    QWidget *materialPage_ = nullptr;
    MaterialViewController *materialList_ = nullptr;
};

} // namespace pravelo::assist
