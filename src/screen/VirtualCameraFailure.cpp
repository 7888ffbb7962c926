/*
 * Turns an installation failure code into a translated sentence, choosing the text by the code
 * alone, so no other part of the error reaches the user.
 */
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
    case ExtensionError::NoPromptAgent: return uikit::localized("virtualCameraNoPromptAgentTip");
    case ExtensionError::LauncherMissing: return uikit::localized("virtualCameraPromptMissingTip");
    case ExtensionError::HelperUnusable: return uikit::localized("virtualCameraDamagedTip");
    case ExtensionError::NodeMissing: return uikit::localized("virtualCameraDriverBusyTip");
    case ExtensionError::ModuleMissing: return uikit::localized("virtualCameraDriverTip");
    case ExtensionError::ModuleFailed: return uikit::localized("virtualCameraDriverLoadTip");
    // A code without a case of its own, including one added later, gets the general helper
    // message, so the caller has a text for whatever failed.
    default: return uikit::localized("virtualCameraHelperFailedTip");
    }
}

} // namespace pravelo::screen
