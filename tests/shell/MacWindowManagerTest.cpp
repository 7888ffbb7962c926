/*
 * Checks the manager that puts a view into a top-level window and finds that window again by the
 * view's C++ type. The tests hand a view over with open(), look its window up with window<T>(),
 * and then close it through the manager, directly, or by destroying the manager. QPointers watch
 * the views and windows, because a closed window leaves the lookup at once while its deletion
 * waits for the event loop. The two panel classes differ in type alone, so they show that lookup
 * goes by type and not by title or content.
 */
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include "uikit/L10n.h"
#include "uikit/Localization.h"
#include "shell/MacWindowManager.h"

using namespace pravelo::uikit;
using namespace pravelo::shell;

namespace {

// A view shown in a window of its own, like the virtual-camera settings panel.
class SettingPanel : public QWidget, public MacWindow {
public:
    explicit SettingPanel(const QSize &frame) { resize(frame); }
    QString windowTitle() const override { return L10n::virtualCamera.text(); }
    QWidget *windowContent() override { return this; }
};

// A derived class still counts as a kind of its own: closing this panel's window must not touch
// the one listed for SettingPanel.
class OtherPanel : public SettingPanel {
public:
    using SettingPanel::SettingPanel;
};

class MacWindowManagerTest : public ::testing::Test {
protected:
    void SetUp() override { Localization::shared().setCurrentLanguage(QStringLiteral("en")); }
    void TearDown() override
    {
        // Closed windows are deleted later, from the event loop; the next test starts without them.
        const QPointer<QWidget> windows[] = {manager.window<SettingPanel>(), manager.window<OtherPanel>()};
        // The pointers above have to be taken before these calls, since window<T>() returns null
        // after a close and nothing would be left to wait for. A kind that was not opened gives a
        // null pointer and passes at once.
        manager.close<SettingPanel>();
        manager.close<OtherPanel>();
        QTRY_VERIFY(!windows[0] && !windows[1]);
    }
    MacWindowManager manager;
};

TEST_F(MacWindowManagerTest, OneWindowPerKindOfView)
{
    auto first = std::make_unique<SettingPanel>(QSize(600, 400));
    QPointer<SettingPanel> firstView = first.get();
    manager.open(std::move(first));
    QWidget *window = manager.window<SettingPanel>();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->size(), QSize(600, 400));
    EXPECT_EQ(window->minimumSize(), window->maximumSize()); // not resizable
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Virtual camera"));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(firstView->window(), window);
    // The allowance is the horizontal and vertical offsets added together: 3 pixels across and 5
    // down still pass.
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        // Centred on the screen, give or take the platform's window frame.
        EXPECT_LE((window->frameGeometry().center() - screen->availableGeometry().center()).manhattanLength(), 8);
    }

    auto second = std::make_unique<SettingPanel>(QSize(300, 300));
    QPointer<SettingPanel> secondView = second.get();
    // open() takes ownership even of a view it does not show, so the caller must not keep using
    // the view afterwards.
    manager.open(std::move(second));
    EXPECT_EQ(manager.window<SettingPanel>(), window);
    EXPECT_EQ(manager.openWindowCount(), 1);
    EXPECT_TRUE(secondView.isNull()); // the second view is dropped
    EXPECT_FALSE(firstView.isNull());
}

TEST_F(MacWindowManagerTest, ClosingForgetsTheWindowAndReopeningMakesANewOne)
{
    manager.open(std::make_unique<SettingPanel>(QSize(600, 400)));
    manager.open(std::make_unique<OtherPanel>(QSize(200, 100)));
    QPointer<QWidget> first = manager.window<SettingPanel>();
    ASSERT_FALSE(first.isNull());

    manager.window<OtherPanel>()->close(); // another window closing leaves this one listed
    EXPECT_EQ(manager.window<SettingPanel>(), first.data());
    EXPECT_EQ(manager.window<OtherPanel>(), nullptr);

    first->close(); // from its title bar
    EXPECT_EQ(manager.window<SettingPanel>(), nullptr);
    QTRY_VERIFY(first.isNull());

    manager.open(std::make_unique<SettingPanel>(QSize(600, 400)));
    QWidget *again = manager.window<SettingPanel>();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->size(), QSize(600, 400));
}

TEST_F(MacWindowManagerTest, ViewWithoutAreaGetsTheFallbackSize)
{
    manager.open(std::make_unique<SettingPanel>(QSize(0, 0)));
    ASSERT_NE(manager.window<SettingPanel>(), nullptr);
    EXPECT_EQ(manager.window<SettingPanel>()->size(), QSize(100, 400));
    manager.close<SettingPanel>();
    EXPECT_EQ(manager.window<SettingPanel>(), nullptr);
}

TEST_F(MacWindowManagerTest, WindowsStillOpenGoWithTheirManager)
{
    QPointer<QWidget> window;
    {
        MacWindowManager owner;
        owner.open(std::make_unique<SettingPanel>(QSize(200, 100)));
        window = owner.window<SettingPanel>();
        ASSERT_FALSE(window.isNull());
    }
    // No event loop runs between the closing brace and this check, so the manager's destructor has
    // to delete its windows directly; a deferred delete would leave the pointer set.
    EXPECT_TRUE(window.isNull());
}

} // namespace
