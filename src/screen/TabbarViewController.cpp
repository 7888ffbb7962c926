/*
 * Hosts the bar and carries out the presses that need more than the bar itself: it opens the
 * recording folder, the card chooser and the live platform chooser, and installs and starts the
 * virtual camera. Presses arrive in two ways, through the bar's block handler and through a second
 * slot on the virtual camera button's click. Alerts, the device look and the install answer later,
 * so their callbacks hold a QPointer to the controller and test it first.
 */
#include "screen/TabbarViewController.h"

#include "screen/RecorderSettingController.h"
#include "screen/TimerButton.h"

#include "devices/QVConnectedService.h"
#include "output/jobs/QVGlobalManger.h"
#include "live/LivePlatformChoseView.h"
#include "live/LivePlatformsManager.h"
#include "output/hub/MediaOutputService.h"
#include "output/virtualcamera/VirtualCameraManager.h"
#include "screen/VirtualCameraFailure.h"
#include "platform/Log.h"
#include "uikit/AlertView.h"
#include "uikit/L10n.h"
#include "uikit/RectButton.h"
#include "uikit/ViewUtility.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QThreadPool>
#include <QUrl>
#include <QVBoxLayout>

namespace pravelo::screen {

using uikit::localized;

namespace {

const char *pressMessage(int index)
{
    switch (index) {
    case 0: return "Action: Home tab press audio";
    case 1: return "Action: Home tab press direct";
    case 2: return "Action: Home tab press album";
    case 3: return "Action: Home tab press card";
    case 4: return "Action: Home tab press VCam";
    case 5: return "Action: Home tab press record";
    default: return "Action: Home tab press live";
    }
}

} // namespace

TabbarControllerServices TabbarControllerServices::from(const ScreenServices &screen)
{
    TabbarControllerServices made;
    made.recorder.global = screen.jobs;
    made.recorder.cameras = screen.cameras;
    made.sdCard.cameras = screen.cameras;
    made.sdCard.list.downloads = screen.downloads;
    made.bar.cameras = screen.cameras;
    made.bar.output = screen.output;
    made.bar.global = screen.jobs;
    made.bar.guide = screen.guide;
    const RecorderSettingView::Options recorder = made.recorder;
    made.bar.showRecorderSetting = [recorder] { RecorderSettingController::showRecorderSetting(recorder); };
    made.live.platforms = screen.platforms;
    made.live.global = screen.jobs;
    made.live.http = screen.http;
    made.live.pictures = screen.pictures;
    made.live.showGlobalSettings = screen.showGlobalSettings;
    // Has to follow the assignment above; copied earlier it would be an empty function. The
    // platform chooser thus opens the same recorder settings as the bar.
    made.live.showRecorderSetting = made.bar.showRecorderSetting;
    made.virtualCamera = screen.virtualCamera;
    return made;
}

// services_ is declared before tabbar_ and so is filled first; the bar gets a copy of
// services_.bar, and the controller goes on reading its own.
TabbarViewController::TabbarViewController(TabbarControllerServices services, QWidget *parent)
    : BaseViewController(parent), services_(std::move(services)), tabbar_(new Tabbar(services_.bar, this))
{
    setObjectName(QStringLiteral("tabbarArea"));
    setFixedHeight(Tabbar::kHeight);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch();
    layout->addWidget(tabbar_);
    tabbar_->block = [this](int index) { handleTab(index); };
    // Runs after the bar's own slot on the same click, because Qt calls direct slots in the order
    // of connection: the output is switched first, then the installation is dealt with.
    connect(tabbar_->virtualCameraButton(), &QAbstractButton::clicked, this,
            [this] { virtualCameraSwitched(tabbar_->virtualCameraButton()->isChecked()); });
    checkVirtualCamera();
}

void TabbarViewController::handleTab(int index)
{
    switch (index) {
    case 0: case 1: case 4: case 5:
        break; // done by the bar
    case 2:
        if (services_.bar.global)
            QDesktopServices::openUrl(QUrl::fromLocalFile(services_.bar.global->settings().recordPath()));
        break;
    case 3:
        lastDialog_ = SdCardDeviceListView::showChooser(services_.sdCard);
        break;
    // The bar sends 16 for live; pressMessage has the same default, so the log agrees.
    default:
        liveStart();
        break;
    }
    PV_LOG_DEBUG("{}", pressMessage(index));
}

void TabbarViewController::liveStart()
{
    devices::QVConnectedService *cameras = services_.bar.cameras;
    if (cameras && cameras->haveDeviceLiving()) {
        auto *alert = new uikit::AlertView();
        QPointer<TabbarViewController> self(this);
        // The chooser waits for this handler, which first stops the cameras' own streams and then
        // goes on, unless the controller is gone.
        alert->completionHandler = [self] {
            if (!self)
                return;
            if (self->services_.bar.global)
                self->services_.bar.global->stopDevicesLiving();
            self->openChooser();
        };
        alert->show(localized("liveWhetherStopLive"), localized("liveDirectNotLive"), nullptr,
                    uikit::AlertViewTitleType::nomal, uikit::AlertViewButtonType::nomal);
        lastDialog_ = alert;
        return;
    }
    openChooser();
}

// Does nothing unless both the platform manager and the global service are there. The quality is
// adjusted before the chooser is shown: live 1 with pull 2 becomes 2, while live 3 with pull 2
// stays, being the smaller picture already.
void TabbarViewController::openChooser()
{
    live::LivePlatformsManager *platforms = services_.live.platforms;
    output::QVGlobalManger *global = services_.live.global;
    if (!platforms || !global)
        return;
    // The chooser opens with the targets the user chose last (kept in the stored records), also
    // after a stop or a restart.
    platforms->refreshSelectedNum();
    // A smaller index is a larger picture: never push more than the cameras send.
    if (global->settings().liveQuality() < global->settings().pullQuality())
        global->settings().setLiveQuality(global->settings().pullQuality());
    lastDialog_ = live::LivePlatformChoseView::showIn(services_.live);
}

void TabbarViewController::checkVirtualCamera()
{
    output::VirtualCameraManager *camera = services_.virtualCamera;
    if (!camera)
        return;
    // The number marks the newest look: if looks 1 and 2 are under way and the answer to 1 comes
    // last, it no longer equals lookNumber_ and is dropped. Until an answer is accepted the
    // previous result stands.
    const std::uint64_t look = ++lookNumber_;
    QPointer<TabbarViewController> self(this);
    // Looking opens video devices: off the main thread, so the window never waits on one.
    camera->checkIsInstalled([self, look](bool installed) {
        // Posted to the application object, which does not depend on the controller's life; self
        // is then tested on the main thread, where the controller lives.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, look, installed] {
            if (!self || look != self->lookNumber_)
                return; // a later look replaced this one
            self->virtualCameraInstalled_ = installed;
            if (!installed)
                PV_LOG_INFO("the virtual camera is not installed; turning it on installs it");
        }, Qt::QueuedConnection);
    });
}

void TabbarViewController::virtualCameraSwitched(bool on)
{
    output::VirtualCameraManager *camera = services_.virtualCamera;
    // Switching off needs nothing here, as the bar has already told the output. A press while the
    // stream is starting is ignored, so it is not started twice.
    if (!on || !camera || camera->sinkStream().isStarting())
        return;
    // A user's action: the one moment an install may ask for the administrator's password.
    QPointer<TabbarViewController> self(this);
    camera->installExtensionIfNotInstalled([self, camera](const std::optional<output::ExtensionError> &error) {
        if (error && error->code == output::ExtensionError::Superseded)
            return; // a later press's install answers
        // The failure is shown even if the controller is gone; only the switch needs it.
        if (error) {
            // The user learns what happened and what to do; the installer's text is for the log.
            if (self)
                self->tabbar_->turnVirtualCameraOff();
            uikit::ViewUtility::showFailure(localized("virtualCameraInstallFailed"), virtualCameraInstallTip(*error),
                                            error->description());
        } else if (!camera->startCameraExtension()) {
            if (self)
                self->tabbar_->turnVirtualCameraOff();
            uikit::ViewUtility::showFailure(localized("virtualCameraStartFailed"),
                                            localized("virtualCameraStartFailedTip"),
                                            QStringLiteral("the virtual camera's picture stream did not start"));
        }
        // Looks again after success and after failure, so that virtualCameraInstalled_ tells the
        // state the attempt left behind.
        if (self)
            self->checkVirtualCamera();
    });
}

} // namespace pravelo::screen
