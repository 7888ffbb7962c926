// The system-browser sign-in with a real browser engine in the browser's place (QtWebEngine on
// Xvfb, the platform peer over plain HTTP on 127.0.0.1): the engine follows the consent page's
// redirect to the loopback listener, and for Twitch runs the listener page's script that sends the
// token of the fragment on. No script imitates the browser here.

#include "support/BrowserRoadsRig.h"
#include "support/MainWindowFixture.h"

#include <gtest/gtest.h>

#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

using namespace pravelo;

namespace {

class SystemBrowserEngineTest : public test::MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        ASSERT_TRUE(peer.start());
        rig = std::make_unique<test::BrowserRoadsRig>(peer, [this](const QUrl &url) {
            // A new browser window per sign-in, as a user's new tab would be.
            browser = std::make_unique<QWebEngineView>();
            browser->setPage(new QWebEnginePage(&profile, browser.get()));
            browser->resize(640, 480);
            browser->show();
            browser->load(url);
            return true;
        });
    }
    void TearDown() override
    {
        rig.reset();
        browser.reset();
        test::settleEvents();
        MainWindowFixture::TearDown();
    }

    platformsim::PlatformSim peer;
    QWebEngineProfile profile; // off the record; outlives every page made with it
    std::unique_ptr<QWebEngineView> browser;
    std::unique_ptr<test::BrowserRoadsRig> rig;
};

TEST_F(SystemBrowserEngineTest, YouTubeAndTwitchSignInThroughABrowserEngine)
{
    rig->twitch.tokenWithSeparators = true;
    ASSERT_TRUE(rig->signIn(QStringLiteral("YouTube")));
    ASSERT_TRUE(rig->signIn(QStringLiteral("Twitch")));
    ASSERT_TRUE(rig->only(rig->manager->liveInfoYoutube));
    const auto twitch = rig->only(rig->manager->liveInfoTwitch);
    ASSERT_TRUE(twitch);
    EXPECT_EQ(twitch->token, QStringLiteral("Bearer ") + rig->twitch.secretsHandedOut().value(0));
    EXPECT_FALSE(rig->signInForm.listener().isListening());
}

} // namespace
