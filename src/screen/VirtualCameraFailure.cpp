#include "screen/VirtualCameraFailure.h"

#include "output/virtualcamera/VirtualCameraExtension.h"
#include "uikit/L10n.h"

namespace pravelo::screen {

QString virtualCameraInstallTip(const output::ExtensionError &error)
{
    using output::ExtensionError;
    switch (error.code) {
    case ExtensionError::Cancelled: return uikit::localized("virtualCameraPasswordNotGivenTip");
    case ExtensionError::NotAuthorized: return uikit::localized("virtualCameraNotAllowedTip");
    case ExtensionError::LauncherMissing: return uikit::localized("virtualCameraPromptMissingTip");
    case ExtensionError::HelperUnusable: return uikit::localized("virtualCameraDamagedTip");
    case ExtensionError::NodeMissing: return uikit::localized("virtualCameraDriverBusyTip");
    default: return uikit::localized("virtualCameraDriverTip");
    }
}

} // namespace pravelo::screen
