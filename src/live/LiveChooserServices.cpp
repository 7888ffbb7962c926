#include "live/LiveChooserServices.h"

#include "output/jobs/QVGlobalManger.h"
#include "live/LivePlatformsManager.h"
#include "live/PlatformHttpClient.h"
#include "live/WidgetLiveDialogs.h"

namespace pravelo::live {

namespace {

struct Openers {
    std::function<void(int)> showGlobalSettings;
    std::function<void()> showRecorderSetting;
};

Openers &installed()
{
    static Openers openers;
    return openers;
}

} // namespace

LiveDialogs &LiveChooserServices::dialogs() const
{
    if (platforms && platforms->dialogs())
        return *platforms->dialogs();
    static WidgetLiveDialogs interfaceDialogs;
    return interfaceDialogs;
}

LiveChooserServices LiveChooserServices::studio()
{
    LiveChooserServices services;
    services.platforms = &LivePlatformsManager::manager();
    services.global = &output::QVGlobalManger::shared();
    services.http = &PlatformHttpClient::shared();
    services.showGlobalSettings = installed().showGlobalSettings;
    services.showRecorderSetting = installed().showRecorderSetting;
    return services;
}

void LiveChooserServices::installOpeners(std::function<void(int)> showGlobalSettings,
                                         std::function<void()> showRecorderSetting)
{
    installed() = {std::move(showGlobalSettings), std::move(showRecorderSetting)};
}

} // namespace pravelo::live
