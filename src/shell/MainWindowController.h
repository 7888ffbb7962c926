#pragma once
// The studio's one main window. Its content, the home layout, fills the central view.

#include "shell/MacWindowManager.h"

#include <QMainWindow>

class QAction;

namespace pravelo::shell {

class Studio;

class MainWindowController : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int kMinimumWidth = 1280;
    static constexpr int kMinimumHeight = 692;

    // Whether the home layout is built with the window, or later by buildHome() (the studio shows
    // its window first and builds the layout once the database's key is known).
    enum class Home { Now, Later };

    // Whether the home layout has the studio's assist panel or leaves its area empty (tests that
    // do not drive the panel).
    enum class Assist { Panel, Empty };

    // The window of `studio`, which outlives it.
    explicit MainWindowController(Studio &studio, QWidget *parent = nullptr, Home home = Home::Now,
                                  Assist assist = Assist::Panel);

    // Builds the home layout into the window (once; nothing when it is there).
    void buildHome();

    // Brings the main window to the front with the keyboard focus (also out of the minimised state).
    void actionOpen();
    // Opens the virtual camera's panel (install, uninstall, test) in a window of its own, one at a
    // time: a second call brings the open one to the front.
    void actionSettings();
    // The windows of their own that the main window opened (the virtual camera's panel).
    MacWindowManager &windows() { return windows_; }
    // Ends the application's event loop; nothing is cleaned up first (the entry point stops the
    // studio's media once the loop has ended: AppDelegate::applicationWillTerminate).
    void actionQuit();

    QAction *quitAction() const { return quitAction_; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslate();

    Studio &studio_;
    Assist assist_;
    MacWindowManager windows_;
    QAction *quitAction_ = nullptr;
    bool homeBuilt_ = false;
};

} // namespace pravelo::shell
