#pragma once
// The content of the main window: four areas, each owned by its own controller, placed by a grid.
// The title bar runs 48 high across the top; the assist panel is 324 wide at the right below it;
// the tab bar is 80 high at the bottom left of the panel; the screen takes the rest (956 x 592 at
// 1280 x 720). The areas are made once, in the order title bar, assist panel, tab bar, screen,
// because each brings its services up on first use in that order. Main thread only.
//
// The tab bar area is the bottom bar's controller over the same services as the screen. The screen
// area is the screen container; it gets what only the shell can show (the first-run terms, the
// global settings) as callables. The assist panel comes from the factory it is given (the panel
// brings the studio's services up, so screens made without it, as in tests, keep the empty area).

#include <QWidget>

#include <functional>

#include "screen/ScreenServices.h"
#include "uikit/BaseView.h"

namespace pravelo::screen {
class ScreenViewController;
class TabbarViewController;
}

namespace pravelo::shell {

class WindowTitlebar;

// Hosts the window title bar in the top strip.
class TitlebarViewController : public uikit::BaseViewController {
    Q_OBJECT
public:
    // The title bar over the screen's jobs and its way to the global settings.
    explicit TitlebarViewController(const screen::ScreenServices &services, QWidget *parent = nullptr);
    WindowTitlebar *titlebar() const { return titlebar_; }

private:
    WindowTitlebar *titlebar_ = nullptr;
};

class HomeViewController : public uikit::BaseViewController {
    Q_OBJECT
public:
    static constexpr int kTitlebarHeight = 48;
    static constexpr int kAssistWidth = 324;
    static constexpr int kTabbarHeight = 80;

    // Makes the assist panel; none: the empty area.
    using AssistPanelFactory = std::function<QWidget *(QWidget *parent)>;

    // The screen over these services (the shell's terms fill in a missing callable), with the
    // assist panel `assistPanel` makes.
    explicit HomeViewController(screen::ScreenServices services, const AssistPanelFactory &assistPanel = {},
                                QWidget *parent = nullptr);

    TitlebarViewController *titlebarViewController() const { return titlebarViewController_; }
    QWidget *tabbarView() const { return tabbarView_; }
    screen::TabbarViewController *tabbarViewController() const { return tabbarViewController_; }
    QWidget *assistView() const { return assistView_; }
    QWidget *screenView() const;
    screen::ScreenViewController *screenViewController() const { return screenView_; }

private:
    TitlebarViewController *titlebarViewController_ = nullptr;
    QWidget *tabbarView_ = nullptr;
    screen::TabbarViewController *tabbarViewController_ = nullptr;
    QWidget *assistView_ = nullptr;
    screen::ScreenViewController *screenView_ = nullptr;
};

} // namespace pravelo::shell
