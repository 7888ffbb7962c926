// Entry point of the studio. Kept thin: everything it starts lives in the libraries the tests link.

#include <QApplication>
#include <QDesktopServices>
#include <QTimer>

#include "shell/AppDelegate.h"
#include "platform/AppPaths.h"
#include "platform/InstanceGate.h"
#include "media/ffmpeg/FFmpegLogBridge.h"
#include "output/render/RenderPath.h"
#include "live/SystemBrowserSignIn.h"
#include "live/WebViewSignIn.h"
#include "platform/Log.h"
#include "platform/PictureMemory.h"
#include "shell/MainWindowController.h"
#include "shell/NoticeAfterFirstDialogs.h"
#include "shell/Studio.h"
#include "platform/SecretStore.h"
#include "shell/StorageSetup.h"
#include "platform/UserDefaults.h"
#include "screen/SdCardRecordPlayView.h"
#include "uikit/L10n.h"

#include <memory>

using namespace pravelo::shell;
using namespace pravelo::platform;
using namespace pravelo::media;

int main(int argc, char *argv[])
{
    pravelo::platform::keepPictureMemoryInProcess(); // before any thread starts
    // The sign-in web view (its engine loaded on the first sign-in) shares the window's OpenGL
    // contexts; this must come before the application.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // The SD-card player's media back end is chosen before Qt Multimedia is first used.
    pravelo::screen::SdCardRecordPlayView::chooseMediaBackend();
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QString::fromLatin1(pravelo::platform::UserDefaults::kOrganization));
    QCoreApplication::setApplicationName(QString::fromLatin1(pravelo::platform::UserDefaults::kApplication));
    QCoreApplication::setApplicationVersion(QStringLiteral(PRAVELO_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral(PRAVELO_DESKTOP_FILE_NAME));

    // The rolling file logger comes first so that start-up itself is logged.
    pravelo::log::LogConfig logConfig;
    logConfig.directory = pravelo::platform::AppPaths::logDir().toStdString();
#ifndef NDEBUG
    logConfig.console = true;
    logConfig.level = pravelo::log::Level::Debug;
#endif
    pravelo::log::init(logConfig);
    pravelo::media::installLogBridge();
    PV_LOG_INFO("Pravelo {} starting", PRAVELO_VERSION);
    // The video panes' path follows the OpenGL renderer, read once from a short-lived context.
    pravelo::output::renderPath();

    // One studio per user: a second start only brings the running studio's window forward.
    pravelo::platform::InstanceGate instanceGate;
    if (instanceGate.claim() == pravelo::platform::InstanceGate::Role::HandedOver) {
        pravelo::log::shutdown();
        return 0;
    }

    int result = 0;
    {
        // Google and Twitch want the desktop's own browser for their sign-in. It lives in this
        // block, so its listener and timer go before the application object, and after the
        // studio's live roads that sign in through it.
        pravelo::live::SystemBrowserSignIn browserSignIn(
            [](const QUrl &url) { return QDesktopServices::openUrl(url); });
        // The studio's services, made in the order they depend on each other; everything below
        // is handed what it needs from here, and goes before it.
        Studio studio(Studio::productionParts());
        // The window comes first, whatever the keyring does: its layout follows once the database's
        // key is known. While the keyring is asked, the window is drawn and moved (input waits).
        AppDelegate::applyDarkAppearance();
        std::unique_ptr<MainWindowController> mainWindow =
            std::make_unique<MainWindowController>(studio, nullptr, MainWindowController::Home::Later);
        mainWindow->show();
        QObject::connect(&instanceGate, &pravelo::platform::InstanceGate::requested, mainWindow.get(),
                         &MainWindowController::actionOpen);

        // The database's passphrase must be known before the first data-access object is built.
        pravelo::platform::SecretStore secrets;
        StorageSetup::configure(studio.database(), secrets, pravelo::platform::AppPaths::dataDir());

        AppDelegate delegate(studio);
        // The live targets are read (secrets from the keyring) before any live start can ask for them.
        studio.readLiveTargets();
        // Facebook's sign-in page; its browser engine is loaded when it first opens.
        static pravelo::live::SignInBrowserModule signInModule = pravelo::live::SignInBrowserModule::besideProgram();
        static pravelo::live::WebViewSignIn webSignIn(signInModule);
        studio.installLiveRoads(webSignIn, browserSignIn);
        mainWindow->buildHome();
        // Said once, in the window, where the secrets go while the keyring does not answer: after
        // the first-run dialogs, in a dialog the user closes.
        std::unique_ptr<pravelo::shell::NoticeAfterFirstDialogs> keyringNotice;
        if (pravelo::platform::SecretStore::keyringAway())
            keyringNotice = std::make_unique<pravelo::shell::NoticeAfterFirstDialogs>(
                studio.guide(), [] { return pravelo::uikit::L10n::keyringNotAnswering.text(); });
        QTimer::singleShot(0, &delegate, &AppDelegate::applicationDidFinishLaunching);
        // Closing the main window (the last window) ends the loop. A window closed while the studio
        // was still starting (the keyring asked, the live targets read) asked to quit before there
        // was a loop to end: the studio ends without one.
        if (mainWindow->isVisible())
            result = QApplication::exec();
        else
            PV_LOG_INFO("Pravelo was closed while it started");
        PV_LOG_INFO("Pravelo stopping ({})", result);
        delegate.applicationWillTerminate();
        // The window and its layout go before the delegate, as when the delegate owned them.
        mainWindow.reset();
    }
    pravelo::log::shutdown();
    return result;
}
