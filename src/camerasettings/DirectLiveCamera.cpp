/*
 * Hands the editor a callback that looks the current camera up when it runs, and packs that
 * camera's control connection with two more callbacks, one for the live flag and one for a failed
 * start.
 */
#include "camerasettings/DirectLiveCamera.h"

#include "camerasettings/CameraFailureNotice.h"
#include "camerasettings/CameraSettingManager.h"
#include "live/LivePlatformRtmpEditView.h"
#include "uikit/L10n.h"

namespace pravelo::camerasettings {

using live::LivePlatformRtmpEditView;

void installDirectLiveCamera(CameraSettingManager &manager)
{
    // The callback can outlive the manager; after that the weak pointer is null and the answer is
    // no camera.
    const QPointer<CameraSettingManager> weakManager(&manager);
    LivePlatformRtmpEditView::setCurrentCamera([weakManager]() -> std::optional<LivePlatformRtmpEditView::Camera> {
        const devices::EntityPtr camera = weakManager ? weakManager->currentDevice() : nullptr;
        if (!camera)
            return std::nullopt;
        // The flag of this camera, even when another becomes current before the answer.
        const QPointer<devices::QVDeviceEntity> weakCamera(camera.get());
        return LivePlatformRtmpEditView::Camera{
            camera->tcpDevice(),
            [weakCamera](bool living) {
                if (weakCamera)
                    weakCamera->baseInfo().setDeviceLiving(living);
            },
            [name = camera->deviceShortName()](devices::CameraAnswer answer) {
                // The name is copied here, so the alert can still name the camera after it has
                // gone.
                tellCameraFailure({name, answer, uikit::localized("pushStreamFailed")});
            }};
    });
}

} // namespace pravelo::camerasettings
