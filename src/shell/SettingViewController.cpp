/*
 * Opens the settings dialog, the "more" menu with its actions and the feedback dialog. Menus
 * report a choice as an index, so the lists of titles, images, codes and pages are matched purely
 * by position. A chosen menu row goes through one switch, which opens a dialog, a web page or a
 * second menu, or calls a function the caller supplied. What the callbacks need is moved or copied
 * into them, and widgets that may vanish meanwhile are held through a QPointer.
 */
#include "shell/SettingViewController.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFontMetrics>
#include <QPointer>

#include "devices/QVConnectedService.h"
#include "devices/StudioSettings.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "shell/AboutUsView.h"
#include "shell/FeedbackView.h"
#include "shell/RunningJobs.h"
#include "shell/SettingDirectorView.h"
#include "shell/SettingLanternView.h"
#include "shell/SettingPullQualityView.h"
#include "shell/SettingRecordView.h"
#include "shell/SettingView.h"
#include "shell/SettingZoomView.h"
#include "shell/SiteLinks.h"
#include "uikit/AlertView.h"
#include "uikit/CustomButton.h"
#include "uikit/L10n.h"
#include "uikit/Localization.h"
#include "uikit/PopoverView.h"

namespace pravelo::shell {

namespace L10n = uikit::L10n;
using uikit::AlertView;
using uikit::AlertViewButtonType;
using uikit::AlertViewTitleType;

namespace {

// The least width, used when each title fits into it.
constexpr int menuItemWidth = 135;
// A menu row gives its title all but 44 points (the icon before it, a margin after it).
constexpr int menuRowChrome = 44;

// The menus' width: 135, wider when a title would be cut (Japanese titles are longer).
int menuWidthFor(const QStringList &titles)
{
    // Measured with the same font size as the rows; with another size the computed width would not
    // fit the painted titles.
    QFont font = QApplication::font();
    font.setPixelSize(14); // the rows' title font
    const QFontMetrics metrics(font);
    int width = menuItemWidth;
    // The widest title decides: one of 120 needs 120 + 44 + 2 = 166, while one of 80 needs 126 and
    // leaves the width at 135. The 2 is slack against cutting a title that fits exactly.
    for (const QString &title : titles)
        width = std::max(width, metrics.horizontalAdvance(title) + menuRowChrome + 2);
    return width;
}

} // namespace

QStringList SettingViewController::moreMenuTitles()
{
    // A title's position is the index moreMenuAction() receives, and moreMenuImages() follows the
    // same order, so a new item has to be added in all three places.
    return {L10n::titleFeedback.text(), L10n::upgradeChecking.text(), L10n::titleAboutUs.text(),
            L10n::titleSelectLanguage.text(), L10n::titleUsingHelp.text(), L10n::virtualCamera.text()};
}

QStringList SettingViewController::moreMenuImages()
{
    return {QStringLiteral("more_feedback"), QStringLiteral("more_version"), QStringLiteral("more_aboutUS"),
            QStringLiteral("more_language"), QStringLiteral("more_help"), QStringLiteral("home_tab_virtual_camera")};
}

QStringList SettingViewController::languageTitles()
{
    // Same order as languageCodes(), since the chosen row's index is looked up there.
    return {L10n::languageEnUsSrc.text(), L10n::languageJaJpSrc.text(), L10n::languageZhCnSrc.text()};
}

const QStringList &SettingViewController::languageCodes()
{
    static const QStringList codes = {QStringLiteral("en"), QStringLiteral("ja"), QStringLiteral("zh-Hans")};
    return codes;
}

AlertView *SettingViewController::showGlobalSettings(devices::StudioSettings &settings, const RunningJobs &jobs,
                                                     devices::QVConnectedService *cameras,
                                                     int selectedIndex)
{
    // The three lists here and `pages` below run in parallel: entry 2 is the quality page with its
    // title and both of its icons. A new page needs an entry at the same position in each.
    const QStringList titles = {L10n::globalSetDirector.text(), L10n::globalSetCrop.text(),
                                L10n::globalSetQuality.text(), L10n::globalSetLatency.text(),
                                L10n::globalSetRecord.text()};
    const QStringList images = {QStringLiteral("setting_video_switch"), QStringLiteral("setting_crop"),
                                QStringLiteral("setting_video_quality"), QStringLiteral("setting_video_lanten"),
                                QStringLiteral("setting_video_Record")};
    const QStringList selectedImages = {QStringLiteral("setting_video_switch_sel"), QStringLiteral("setting_crop_sel"),
                                        QStringLiteral("setting_video_quality_sel"),
                                        QStringLiteral("setting_video_lanten_sel"),
                                        QStringLiteral("setting_video_record_sel")};
    // The director, quality, latency and recording pages keep the settings, and two of them the
    // jobs, by reference, so both objects must outlive the dialog. `cameras` may be null.
    const QList<BaseSettingView *> pages = {
        new SettingDirectorView(settings, cameras),
        new SettingZoomView(settings),
        new SettingPullQualityView(settings, cameras, jobs),
        new SettingLanternView(settings, cameras),
        new SettingRecordView(settings, jobs),
    };
    auto *content = new SettingView(titles, images, selectedImages, {}, pages, selectedIndex);
    auto *alert = new AlertView();
    alert->show(L10n::baseSet.text(), QString(), content, AlertViewTitleType::closeButtonTitle,
                AlertViewButtonType::noButton);
    return alert;
}

uikit::PopoverView *SettingViewController::showMoreMenu(QWidget *anchor, AppMenuServices services)
{
    auto *menu = new uikit::PopoverView();
    // The anchor may be destroyed while the menu is open; the QPointer then turns null instead of
    // dangling.
    QPointer<QWidget> sender(anchor);
    const QStringList titles = moreMenuTitles();
    // The services move into the callback, which keeps them for as long as it exists, whatever
    // becomes of the caller's copy. The width is worked out from the same titles the menu shows.
    menu->show(anchor, titles, moreMenuImages(), true, menuWidthFor(titles),
               [sender, services = std::move(services)](int index) { moreMenuAction(index, sender, services); });
    return menu;
}

void SettingViewController::moreMenuAction(int index, QWidget *sender, const AppMenuServices &services)
{
    switch (index) {
    // The uploader and the two functions used below are optional: when one is absent, the choice
    // only leaves a warning in the log.
    case feedback:
        if (services.uploader)
            FeedbackView::showDialog(*services.uploader);
        else
            PV_LOG_WARN("SettingViewController: no uploader, feedback form not opened");
        return;
    case checkUpdate: {
        // Checked before anything is started, so during a recording or a live stream the user gets
        // a notice and the update check is not called.
        if (services.jobs.isRecording() || services.jobs.isLiving()) {
            auto *notice = new AlertView();
            notice->show(L10n::baseTip.text(), L10n::upgradeNotNow.text(), nullptr, AlertViewTitleType::nomal,
                         AlertViewButtonType::nomal);
            return;
        }
        if (services.checkForUpdates)
            services.checkForUpdates();
        else
            PV_LOG_WARN("SettingViewController: no update check, none started");
        return;
    }
    case aboutUs: {
        auto *alert = new AlertView();
        alert->show(L10n::titleAboutUs.text(), QString(), new AboutUsView(), AlertViewTitleType::closeButtonTitle,
                    AlertViewButtonType::noButton);
        return;
    }
    case language: {
        // A second menu on the same anchor. Its callback captures nothing, because
        // changeLanguage() needs only the chosen index.
        auto *menu = new uikit::PopoverView();
        const QStringList titles = languageTitles();
        menu->show(sender, titles, {}, false, menuWidthFor(titles), [](int chosen) { changeLanguage(chosen); });
        return;
    }
    case help:
        QDesktopServices::openUrl(SiteLinks::page(SiteLinks::kHelpPath));
        return;
    case virtualCamera:
        // The desktop's counterpart of the application menu bar's virtual-camera item.
        if (services.showVirtualCamera)
            services.showVirtualCamera();
        else
            PV_LOG_WARN("SettingViewController: no main window, virtual camera panel not opened");
        return;
    // An index that belongs to no item is ignored.
    default:
        return;
    }
}

void SettingViewController::changeLanguage(int index)
{
    // Guards the lookup below: index 1 chooses "ja", while -1 or 3 changes nothing.
    if (index < 0 || index >= languageCodes().size())
        return;
    uikit::Localization::shared().chooseLanguage(languageCodes().at(index), platform::UserDefaults::standard());
}

AlertView *SettingViewController::showFeedbackDialog(QWidget *form, Submit submit)
{
    auto *alert = new AlertView();
    // Turned off because the dialog is dismissed by the callback handed to `submit`, not by the
    // press of the button itself.
    alert->autoRemove = false;
    // The submission may finish after the dialog has been closed and deleted, so the callbacks
    // hold this guarded pointer and not `alert`.
    QPointer<AlertView> held(alert);
    // Two steps: pressing the button runs `submit`, and `submit` in turn calls the function it is
    // given to close the dialog. Until it does, nothing here dismisses the form. An empty `submit`
    // makes the press do nothing here.
    alert->completionHandler = [held, submit = std::move(submit)] {
        if (!submit)
            return;
        submit([held] {
            if (held)
                held->dismiss();
        });
    };
    alert->show(L10n::titleFeedback.text(), QString(), form, AlertViewTitleType::closeButtonTitle,
                AlertViewButtonType::noCancleButton);
    alert->confirmBtn()->setTitle(L10n::feedbackSubmit.text());
    return alert;
}

} // namespace pravelo::shell
