#include "shell/MainWindowController.h"

#include <QAction>
#include <QApplication>
#include <QEvent>

#include "output/render/MRMetalView.h"
#include "uikit/L10n.h"
#include "uikit/MacroColor.h"
#include "shell/HomeViewController.h"
#include "shell/Studio.h"
#include "shell/StudioAssistPanel.h"
#include "shell/MacWindowManager.h"
#include "shell/VirtualCameraSettingView.h"
#include "uikit/ViewUtility.h"

namespace pravelo::shell {

using namespace pravelo::uikit;

MainWindowController::MainWindowController(Studio &studio, QWidget *parent, Home home, Assist assist)
    : QMainWindow(parent), studio_(studio), assist_(assist)
{
    // The window manager's frame shows this title; the interface's own title bar covers the
    // top strip of the content.
    setWindowTitle(QStringLiteral("Pravelo"));
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    resize(static_cast<int>(MacroConstant::canvasWidth), static_cast<int>(MacroConstant::canvasHeight));

    if (home == Home::Now) {
        buildHome();
    } else {
        // The window's dark background until the layout comes. A video pane in it (hidden) gives
        // the window its OpenGL surface from the start: the layout's panes, added to a window
        // shown without one, would make Qt make the window anew (another X window), and a close
        // the desktop asked of the first one meanwhile would be lost.
        auto *placeholder = new QWidget(this);
        (new output::MRMetalView(placeholder))->hide();
        setCentralWidget(placeholder);
    }

    quitAction_ = new QAction(this);
    quitAction_->setShortcut(QKeySequence::Quit);
    quitAction_->setShortcutContext(Qt::ApplicationShortcut);
    connect(quitAction_, &QAction::triggered, this, &MainWindowController::actionQuit);
    addAction(quitAction_);
    retranslate();

    ViewUtility::registerApplicationWindow(this);
}

void MainWindowController::buildHome()
{
    if (homeBuilt_)
        return;
    homeBuilt_ = true;
    HomeViewController::AssistPanelFactory panel;
    if (assist_ == Assist::Panel)
        panel = [this](QWidget *parent) { return makeStudioAssistPanel(studio_, parent); };
    setCentralWidget(new HomeViewController(studio_.screenServices([this] { actionSettings(); }), panel, this));
}

void MainWindowController::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QMainWindow::changeEvent(event);
}

void MainWindowController::retranslate()
{
    quitAction_->setText(L10n::exit.text());
}

void MainWindowController::actionOpen()
{
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void MainWindowController::actionSettings()
{
    windows_.open(std::make_unique<VirtualCameraSettingView>(
        studio_.virtualCamera(), QRect(0, 0, VirtualCameraSettingView::kWidth, VirtualCameraSettingView::kHeight)));
}

void MainWindowController::actionQuit()
{
    QCoreApplication::exit(0);
}

} // namespace pravelo::shell
