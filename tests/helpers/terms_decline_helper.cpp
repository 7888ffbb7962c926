// Builds the studio's main window, waits for the first-run terms that its screen shows on a first
// run and presses decline. Prints "declined <settings file>" once the event loop has ended and returns the
// loop's status.

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cstdio>

#include "platform/AppPaths.h"
#include "shell/MainWindowController.h"
#include "shell/Studio.h"
#include "shell/TermsView.h"
#include "uikit/Localization.h"
#include "uikit/RectButton.h"

using namespace pravelo;

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // The studio loads its texts before the first window; the panel's links need them.
    uikit::Localization::shared().setCurrentLanguage(QStringLiteral("en"));
    shell::Studio studio(shell::Studio::productionParts());
    shell::MainWindowController window(studio, nullptr, shell::MainWindowController::Home::Now,
                                       shell::MainWindowController::Assist::Empty);
    window.show();
    auto *poll = new QTimer(&window);
    QObject::connect(poll, &QTimer::timeout, [] {
        for (QWidget *widget : QApplication::allWidgets())
            if (auto *terms = qobject_cast<shell::TermsView *>(widget);
                terms && terms->isVisible() && terms->cancelButton())
                terms->cancelButton()->click();
    });
    poll->start(50);
    // A panel that never showed must not leave the test waiting.
    QTimer::singleShot(30'000, [] { QCoreApplication::exit(3); });
    const int status = app.exec();
    std::printf("declined %s\n", qPrintable(platform::AppPaths::settingsFile()));
    std::fflush(stdout);
    return status;
}
