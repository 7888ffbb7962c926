/*
 * Brings the shared studio up in a fixed order, starts its background work and stops it again. The
 * constructor settles language and palette, then makes the camera service and ties the output jobs
 * and camera settings to it; applicationDidFinishLaunching adds job notices, the output hub and
 * update checks. Check results come back by signal to tellUpdateResult, which may make the main
 * window to hold its message. applicationWillTerminate needs the studio and delegate alive, so it
 * runs before the destructor, which withdraws what was lent to the jobs.
 */
#include "shell/AppDelegate.h"

#include "camerasettings/CameraSettingManager.h"
#include "camerasettings/DirectLiveCamera.h"
#include "devices/DeviceServices.h"
#include "output/jobs/ConnectedJobCameras.h"
#include "output/jobs/QVGlobalManger.h"
#include "output/hub/MediaOutputService.h"
#include "shell/StudioJobNotices.h"
#include "shell/StudioShutdown.h"
#include "shell/Studio.h"

#include <QApplication>
#include <QMessageBox>
#include <QPalette>
#include <QStyleFactory>

#include "uikit/L10n.h"
#include "uikit/Localization.h"
#include "platform/Log.h"
#include "uikit/MacroColor.h"
#include "shell/MainWindowController.h"
#include "platform/UserDefaults.h"
#include "uikit/ViewUtility.h"

namespace pravelo::shell {

using namespace pravelo::uikit;
using namespace pravelo::platform;

AppDelegate::AppDelegate(Studio &studio, AppStartOptions options, QObject *parent)
    : QObject(parent), studio_(studio), assistPanel_(options.assistPanel)
{
    // A language is installed, the user's when one is stored, before anything shows a text.
    Localization &language = Localization::shared();
    if (auto stored = Localization::storedLanguage(studio_.store()))
        language.setCurrentLanguage(*stored);
    // Connected before configureUpdater can start a check, so that its result is not missed.
    connect(&studio_.updates(), &UpdateChecker::checkFinished, this, &AppDelegate::tellUpdateResult);
    // Runs after the stored language is installed and can override it: until the terms key exists,
    // a recognised system language wins; if none is recognised, the stored one stays.
    setDefaultLanguage();
    applyDarkAppearance();
    // The camera list will make it later; until then the remembered cameras reconnect from here.
    devices::DeviceServices &devices = studio_.devices();
    devices::QVConnectedService &service =
        devices.makeCameras(options.connectedService ? std::move(*options.connectedService) : devices.cameraOptions());
    // The output jobs see the connected cameras (the cameras' info models reach the jobs through
    // the studio's hooks).
    jobCameras_ = std::make_unique<pravelo::output::ConnectedJobCameras>(service);
    // The jobs receive a plain pointer while the delegate keeps ownership, so the destructor has
    // to take it back.
    studio_.jobs().setJobCameras(jobCameras_.get());
    // Every connected camera's settings are read into its models from now on.
    camerasettings::CameraSettingManager &cameraSettings = studio_.cameraSettings();
    cameraSettings.observeDeviceConnected(service);
    pravelo::camerasettings::installDirectLiveCamera(cameraSettings);
}

AppDelegate::~AppDelegate()
{
    // Members are destroyed after this body, so the jobs must drop the pointer here, before
    // jobCameras_ goes.
    studio_.jobs().setJobCameras(nullptr);
    // The QPointer is null when no window was made here or it is already gone, and deleting null
    // does nothing.
    delete ownedMainWindow_.data();
}

void AppDelegate::applicationDidFinishLaunching()
{
    studio_.jobs().setJobNotices(std::make_shared<StudioJobNotices>());
    // The output hub follows the cameras from now on: their pictures reach the outputs.
    studio_.hub();
    configureUpdater();
}

void AppDelegate::applicationWillTerminate()
{
    std::vector<devices::EntityPtr> cameras;
    // The "existing" accessors look without making, so quitting does not create a camera service
    // or hub merely to stop it. Cameras still connecting join the list, so the shutdown covers
    // them as well.
    if (devices::QVConnectedService *service = studio_.devices().existingCameras()) {
        cameras = service->connectedDevices();
        for (const devices::EntityPtr &connecting : service->connectingDevices())
            cameras.push_back(connecting);
    }
    shutDownStudio({studio_.jobs(), std::move(cameras), studio_.existingHub()});
}

void AppDelegate::configureUpdater()
{
    UpdateChecker &updater = studio_.updates();
    updater.setAutomaticallyChecksForUpdates(true);
    updater.setUpdateCheckInterval(UpdateChecker::kDefaultCheckInterval);
    // An address in the user's defaults takes precedence over the built-in one. It is set before
    // the check below starts, so that the check uses it.
    const QString feed = studio_.store().stringValue(
        QString::fromLatin1(UpdateChecker::kFeedURLKey), QString::fromLatin1(UpdateChecker::kDefaultFeedURL));
    updater.setFeedURL(UpdateChecker::feedURLFromText(feed));
    updater.checkForUpdatesInBackground();
}

void AppDelegate::setDefaultLanguage()
{
    if (studio_.store().contains(QString::fromLatin1(kTermsKey)))
        return;
    setDefaultLanguage(Localization::systemPreferredLanguages());
}

void AppDelegate::setDefaultLanguage(const QStringList &preferredLanguages)
{
    // Tested here as well because this overload can be called directly. Only the key's presence
    // counts, not its value.
    if (studio_.store().contains(QString::fromLatin1(kTermsKey)))
        return;
    PV_LOG_INFO("System Languages: {}", preferredLanguages.join(QStringLiteral(", ")).toStdString());
    if (auto language = Localization::languageForPreferredLanguages(preferredLanguages))
        Localization::shared().chooseLanguage(*language, studio_.store());
}

MainWindowController *AppDelegate::mainWindowController()
{
    // A window made elsewhere is returned but not owned. A main window of another type fails the
    // cast and counts as none.
    if (auto *existing = qobject_cast<MainWindowController *>(ViewUtility::mainWindow()))
        return existing;
    // Made without a parent, so the delegate remembers it and deletes it in its destructor.
    auto *window = new MainWindowController(studio_, nullptr, MainWindowController::Home::Now,
                                            assistPanel_ ? MainWindowController::Assist::Panel
                                                         : MainWindowController::Assist::Empty);
    ownedMainWindow_ = window;
    return window;
}

void AppDelegate::applyDarkAppearance()
{
    // The factory returns null when the style is unavailable, and the current style then stays;
    // otherwise the application takes ownership of the new one.
    if (QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);
    using pravelo::uikit::colorFromHexString;
    QPalette palette;
    const QColor window = colorFromHexString(MacroColor::darkBackground);
    const QColor panel = colorFromHexString(MacroColor::panelBackground);
    const QColor disabledText = colorFromHexString(MacroColor::darkGrayText);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::Base, colorFromHexString(MacroColor::listBackground));
    palette.setColor(QPalette::AlternateBase, panel);
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::Button, panel);
    palette.setColor(QPalette::ButtonText, Qt::white);
    palette.setColor(QPalette::BrightText, colorFromHexString(MacroColor::warningRed));
    palette.setColor(QPalette::Highlight, colorFromHexString(MacroColor::selectedBlue));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::ToolTipBase, panel);
    palette.setColor(QPalette::ToolTipText, Qt::white);
    palette.setColor(QPalette::PlaceholderText, colorFromHexString(MacroColor::secondaryText));
    palette.setColor(QPalette::Link, colorFromHexString(MacroColor::themeBlue));
    palette.setColor(QPalette::Mid, colorFromHexString(MacroColor::lineColor));
    // A colour set without a group applies to the active, inactive and disabled groups alike, so
    // these greys must come after the white text above or they would be overwritten.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, disabledText);
    QApplication::setPalette(palette);
}

void AppDelegate::tellUpdateResult(const UpdateCheckResult &result)
{
    // A background check speaks only when there is something new.
    if (result.outcome != UpdateCheckResult::Outcome::updateAvailable && !result.userInitiated)
        return;
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::Information;
    switch (result.outcome) {
    case UpdateCheckResult::Outcome::updateAvailable:
        title = L10n::upgradeNew.text();
        // Both values are inserted in one call, so a "%1" inside the release title is not taken
        // for a placeholder. A release without a title is named by its version text.
        text = QStringLiteral("%1\n\n%2").arg(L10n::upgradeTip.text(),
                                              result.newest.title.isEmpty() ? result.newest.versionText
                                                                            : result.newest.title);
        if (result.newest.link.isValid())
            text += QStringLiteral("\n%1").arg(result.newest.link.toString());
        break;
    case UpdateCheckResult::Outcome::upToDate:
        title = L10n::titleCheckUpdate.text();
        text = L10n::upgradeNewest.text();
        break;
    case UpdateCheckResult::Outcome::failed:
        title = L10n::titleCheckUpdate.text();
        text = L10n::baseActionFailed.text();
        icon = QMessageBox::Warning;
        break;
    }
    auto *box = new QMessageBox(icon, title, text, QMessageBox::Ok, mainWindowController());
    box->setObjectName(QStringLiteral("updateNotice"));
    box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    // Frees the box once it is closed; it is on the heap because open returns while the box is
    // still showing.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open(); // window-modal, never blocks the event loop
}

} // namespace pravelo::shell
