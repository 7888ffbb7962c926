#include "shell/MainWindowController.h"

#include <QAction>
#include <QApplication>
#include <QEvent>

#include "uikit/L10n.h"
#include "uikit/MacroColor.h"
#include "shell/HomeViewController.h"
#include "shell/MacWindowManager.h"
#include "uikit/ViewUtility.h"

namespace pravelo::shell {

using namespace pravelo::uikit;

MainWindowController::MainWindowController(QWidget *parent)
    : QMainWindow(parent)
{
    // The window manager's frame shows this title; the interface's own title bar covers the
    // top strip of the content.
    setWindowTitle(QStringLiteral("Pravelo"));
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    resize(static_cast<int>(MacroConstant::canvasWidth), static_cast<int>(MacroConstant::canvasHeight));

    auto *home = new HomeViewController(this);
    setCentralWidget(home);

    quitAction_ = new QAction(this);
    quitAction_->setShortcut(QKeySequence::Quit);
    quitAction_->setShortcutContext(Qt::ApplicationShortcut);
    connect(quitAction_, &QAction::triggered, this, &MainWindowController::actionQuit);
    addAction(quitAction_);
    retranslate();

    ViewUtility::shared().registerApplicationWindow(this);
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
    if (QWidget *window = MacWindowManager::mainWindow()) {
        window->show();
        window->raise();
        window->activateWindow();
    }
}

void MainWindowController::actionQuit()
{
    QCoreApplication::exit(0);
}

} // namespace pravelo::shell
