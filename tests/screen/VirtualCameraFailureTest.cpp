// What the user reads when the virtual camera cannot be turned on, by cause: each cause has its
// own advice, and only a cause where a password was asked for speaks of a password.

#include "output/virtualcamera/VirtualCameraExtension.h"
#include "screen/VirtualCameraFailure.h"
#include "uikit/L10n.h"
#include "uikit/Localization.h"

#include <gtest/gtest.h>

using pravelo::output::ExtensionError;
using pravelo::uikit::localized;

namespace {

TEST(VirtualCameraFailure, EachCauseHasItsOwnAdvice)
{
    struct Case {
        int code;
        const char *tip;
        bool passwordAsked; // a prompt was shown, so the advice may speak of the password
    };
    const Case cases[] = {
        {ExtensionError::Cancelled, "virtualCameraPasswordNotGivenTip", true},
        {ExtensionError::NotAuthorized, "virtualCameraNotAllowedTip", true},
        {ExtensionError::NoPromptAgent, "virtualCameraNoPromptAgentTip", false},
        {ExtensionError::LauncherMissing, "virtualCameraPromptMissingTip", false},
        {ExtensionError::ModuleMissing, "virtualCameraDriverTip", false},
        {ExtensionError::ModuleFailed, "virtualCameraDriverLoadTip", false},
        {ExtensionError::HelperUnusable, "virtualCameraDamagedTip", false},
        {ExtensionError::NodeMissing, "virtualCameraDriverBusyTip", false},
        {ExtensionError::Failed, "virtualCameraHelperFailedTip", false},
    };
    for (const char *language : {"en", "ja", "zh-Hans"}) {
        ASSERT_TRUE(pravelo::uikit::Localization::shared().setCurrentLanguage(QString::fromLatin1(language)));
        for (const Case &c : cases) {
            const QString tip = pravelo::screen::virtualCameraInstallTip(ExtensionError{c.code, QStringLiteral("detail")});
            EXPECT_EQ(tip, localized(c.tip)) << language << " " << c.code;
        }
    }
    pravelo::uikit::Localization::shared().setCurrentLanguage(QStringLiteral("en"));
    for (const Case &c : cases) {
        if (c.passwordAsked)
            continue;
        const QString tip = localized(c.tip);
        EXPECT_FALSE(tip.contains(QStringLiteral("password was"), Qt::CaseInsensitive)) << c.tip;
        EXPECT_FALSE(tip.contains(QStringLiteral("wrong"), Qt::CaseInsensitive)) << c.tip;
    }
}

} // namespace
