// The studio's live targets: one manager, read over the studio's own settings store, with the
// interface's dialogs, handed to every screen bundle and to the jobs, and the platform roads plugged
// into it; the studio then goes as a whole, roads before the manager they are plugged into.

#include "live/LiveChooserServices.h"
#include "live/LivePlatformChoseInfo.h"
#include "live/LivePlatformsManager.h"
#include "live/OAuthSignIn.h"
#include "platform/UserDefaults.h"
#include "shell/Studio.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace pravelo;

namespace {

class NoSignIn : public live::OAuthSignIn {
public:
    void start(const live::SignInRequest &, Done done) override { done({}); }
};

TEST(StudioLiveTargetsTest, OneManagerForEveryScreenAndTheJobsGoesWithTheStudio)
{
    QTemporaryDir dir;
    platform::UserDefaults store(dir.path() + "/settings.ini");
    NoSignIn facebook, browser;
    {
        shell::Studio studio(shell::Studio::Parts{store, pravelo::devices::StudioSettings::deliveredPresets(), {}});
        live::LivePlatformsManager &platforms = studio.livePlatforms();
        EXPECT_EQ(&studio.livePlatforms(), &platforms);
        EXPECT_EQ(studio.liveChooserServices().platforms, &platforms);
        EXPECT_NE(platforms.dialogs(), nullptr);
        studio.installLiveRoads(facebook, browser);
        studio.readLiveTargets();

        // A target saved through the studio's manager lands in the studio's store.
        auto custom = live::LivePlatformChoseInfo::makeCustomTarget();
        custom->content = QStringLiteral("studio nginx");
        custom->serviceUrl = QStringLiteral("rtmp://127.0.0.1/live");
        platforms.liveInfoCustom->account.push_back(custom);
        ASSERT_TRUE(platforms.saveJsonToLocal(*platforms.liveInfoCustom));
    }
    EXPECT_TRUE(store.stringValue(QString::fromLatin1(live::LivePlatformChoseInfo::kRtmp)).contains("studio nginx"));
}

} // namespace
