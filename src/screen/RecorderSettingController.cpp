#include "screen/RecorderSettingController.h"

#include "devices/QVGlobalManger.h"
#include "uikit/AlertView.h"
#include "uikit/L10n.h"
#include "uikit/ViewUtility.h"

namespace pravelo::screen {

uikit::AlertView *RecorderSettingController::showRecorderSetting(RecorderSettingView::Options options)
{
    if (!uikit::ViewUtility::mainWindow())
        return nullptr;
    devices::QVGlobalManger &global = options.global ? *options.global : devices::QVGlobalManger::shared();
    if (global.recordLocalQuality() < global.pullQuality())
        global.setRecordLocalQuality(global.pullQuality());
    options.global = &global;
    auto *alert = new uikit::AlertView();
    alert->show(uikit::localized("record"), QString(), new RecorderSettingView(std::move(options)),
                uikit::AlertViewTitleType::closeButtonTitle, uikit::AlertViewButtonType::noButton);
    return alert;
}

} // namespace pravelo::screen
