/*
 * Opens the recording panel in an alert, once the stored local quality fits what the cameras
 * deliver.
 */
#include "screen/RecorderSettingController.h"

#include "output/jobs/QVGlobalManger.h"
#include "uikit/AlertView.h"
#include "uikit/L10n.h"
#include "uikit/ViewUtility.h"

namespace pravelo::screen {

uikit::AlertView *RecorderSettingController::showRecorderSetting(RecorderSettingView::Options options)
{
    if (!uikit::ViewUtility::mainWindow() || !options.global)
        return nullptr;
    devices::StudioSettings &settings = options.global->settings();
    // Smaller numbers are better qualities: a stored 0 (1080p) becomes 1 while 720p is pulled, and
    // a stored 2 stays. This comes before the view is built, because the view reads the stored
    // value then.
    if (settings.recordLocalQuality() < settings.pullQuality())
        settings.setRecordLocalQuality(settings.pullQuality());
    auto *alert = new uikit::AlertView();
    alert->show(uikit::localized("record"), QString(), new RecorderSettingView(std::move(options)),
                uikit::AlertViewTitleType::closeButtonTitle, uikit::AlertViewButtonType::noButton);
    return alert;
}

} // namespace pravelo::screen
