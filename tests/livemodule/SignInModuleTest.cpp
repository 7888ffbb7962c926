// The sign-in page's engine loaded as the studio loads it: this program, like the studio, does not
// link the web engine. Until the first sign-in not one of the engine's libraries is in the process;
// the first sign-in loads the module after the application object and a main window exist, and the
// page in it signs in to the platform peer (its dialog page continues by itself) on Xvfb.

#include "support/FacebookRig.h"
#include "live/WebViewSignIn.h"
#include "support/MainWindowFixture.h"
#include "support/WebEngineSetUp.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace pravelo;

namespace {

const bool kEngineSetUp = test::prepareWebEngine();

bool webEngineLoaded()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6WebEngine");
}

class SignInModuleTest : public test::MainWindowFixture {};

} // namespace

TEST_F(SignInModuleTest, TheFirstSignInLoadsTheEngineAndSignsIn)
{
    platformsim::PlatformSim graph;
    platformsim::PlatformSim dialog;
    ASSERT_TRUE(graph.start());
    ASSERT_TRUE(dialog.start());
    live::SignInBrowserModule module = live::SignInBrowserModule::besideProgram();
    live::WebViewSignIn form(module);
    test::FacebookRig rig(graph, dialog, &form);
    EXPECT_FALSE(webEngineLoaded());

    EXPECT_TRUE(rig.signIn()) << rig.dialogs.toasts.join(", ").toStdString();
    EXPECT_TRUE(webEngineLoaded());
    ASSERT_EQ(rig.manager->liveInfoFacebook->account.size(), 1u);
    EXPECT_EQ(rig.manager->liveInfoFacebook->account[0]->token, rig.sim.user.token);
    test::settleEvents();
    EXPECT_FALSE(form.window()); // the window closed itself
}
