// The main window's actions: the virtual camera's panel opened in a window of its own, one at a
// time, also from the application menu's item; and the main window brought back to the front.

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "shell/MacWindowManager.h"
#include "shell/MainWindowController.h"
#include "shell/SettingViewController.h"
#include "shell/VirtualCameraSettingView.h"
#include "support/TestStudio.h"
#include "support/Wait.h"
#include "uikit/L10n.h"
#include "uikit/Localization.h"

using namespace pravelo::shell;
using namespace pravelo::uikit;

namespace {

// Each test gets a main window that is really on screen, and reaches the panel through the window
// manager which that main window hands out.
class MainWindowActionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Localization::shared().setCurrentLanguage(QStringLiteral("en"));
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void TearDown() override
    {
        // Taken before the close, because the lookup is empty afterwards; the wait then keeps a
        // window that is pending deletion from reaching into the next test.
        const QPointer<QWidget> panel = manager.window<VirtualCameraSettingView>();
        manager.close<VirtualCameraSettingView>();
        QTRY_VERIFY_WITH_TIMEOUT(!panel, pravelo::test::kWaitLimitMs);
    }

    // Must stay declared before manager: members are initialised in order of declaration, and
    // manager is a reference obtained from this window.
    MainWindowController window{pravelo::test::testStudio(), nullptr, MainWindowController::Home::Later};
    MacWindowManager &manager = window.windows();
};

TEST_F(MainWindowActionsTest, SettingsOpensOneVirtualCameraPanelAndOpenBringsTheMainWindowBack)
{
    window.actionSettings();
    QWidget *panelWindow = manager.window<VirtualCameraSettingView>();
    ASSERT_NE(panelWindow, nullptr);
    EXPECT_EQ(panelWindow->size(), QSize(VirtualCameraSettingView::kWidth, VirtualCameraSettingView::kHeight));
    EXPECT_EQ(panelWindow->windowTitle(), L10n::virtualCamera.text());
    auto *panel = panelWindow->findChild<VirtualCameraSettingView *>();
    ASSERT_NE(panel, nullptr);
    for (QPushButton *button : {panel->installButton(), panel->uninstallButton(), panel->testButton()})
        EXPECT_TRUE(button->isVisibleTo(panelWindow));

    window.actionSettings(); // the open panel only comes forward
    EXPECT_EQ(manager.window<VirtualCameraSettingView>(), panelWindow);

    // The panel is made active first and the main window minimised, so actionOpen() has to do both
    // jobs itself: restore the window and take the activation from the panel.
    panelWindow->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(panelWindow));
    window.showMinimized();
    window.actionOpen();
    EXPECT_FALSE(window.isMinimized());
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
}

TEST_F(MainWindowActionsTest, TheApplicationMenuOffersTheVirtualCameraPanel)
{
    const QStringList titles = SettingViewController::moreMenuTitles();
    // The enumerator is used as an index into the titles, so the list must be strictly longer than
    // its value before at() may be called.
    ASSERT_GT(titles.size(), SettingViewController::virtualCamera);
    EXPECT_EQ(titles.at(SettingViewController::virtualCamera), L10n::virtualCamera.text());
    // Titles and pictures are separate lists matched by position, so an item added to one needs
    // its entry in the other.
    EXPECT_EQ(SettingViewController::moreMenuImages().size(), titles.size());
}

} // namespace
