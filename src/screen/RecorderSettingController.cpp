#include "screen/RecorderSettingController.h"

#include "output/jobs/QVGlobalManger.h"
#include "uikit/AlertView.h"
#include "uikit/L10n.h"
#include "uikit/ViewUtility.h"

namespace pravelo::screen {

uikit::AlertView *RecorderSettingController::showRecorderSetting(RecorderSettingView::Options options)
{
    if (!uikit::ViewUtility::mainWindow())
        return nullptr;
    output::QVGlobalManger &global = options.global ? *options.global : output::QVGlobalManger::shared();
    if (global.settings().recordLocalQuality() < global.settings().pullQuality())
        global.settings().setRecordLocalQuality(global.settings().pullQuality());
    options.global = &global;
    auto *alert = new uikit::AlertView();
    alert->show(uikit::localized("record"), QString(), new RecorderSettingView(std::move(options)),
                uikit::AlertViewTitleType::closeButtonTitle, uikit::AlertViewButtonType::noButton);
    return alert;
}

} // namespace pravelo::screen
