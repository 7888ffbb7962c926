#pragma once
// The application menu (feedback, update check, about, language, help, the virtual camera) that
// the title bar's more button opens, and the global settings dialog with its five pages opened at
// a chosen page. Only type-level operations; nothing of it is ever created. Main thread only.

#include "shell/RunningJobs.h"

#include <QStringList>
#include <QWidget>

#include <functional>

namespace pravelo::uikit {
class AlertView;
class PopoverView;
} // namespace pravelo::uikit

namespace pravelo::devices {
class QVConnectedService;
class StudioSettings;
} // namespace pravelo::devices

namespace pravelo::shell {

class HttpManager;

// What the application menu's items reach. An item whose service is missing logs and does nothing.
struct AppMenuServices {
    RunningJobs jobs;                   // the update check waits while they record or are live
    HttpManager *uploader = nullptr;    // the feedback form sends through it
    std::function<void()> checkForUpdates;
    std::function<void()> showVirtualCamera;
};

class SettingViewController {
public:
    SettingViewController() = delete;

    // Page indexes of the global settings dialog.
    enum Page { director = 0, crop = 1, quality = 2, latency = 3, record = 4 };
    // Items of the application menu.
    enum MoreItem { feedback = 0, checkUpdate = 1, aboutUs = 2, language = 3, help = 4, virtualCamera = 5 };

    // Opens the global settings dialog over `settings`, showing the page of `selectedIndex`; its
    // pages ask `jobs`, which outlives the dialog, before a change that would disturb them, and
    // reach the connected `cameras` (none when null). Returns the dialog.
    static uikit::AlertView *showGlobalSettings(devices::StudioSettings &settings, const RunningJobs &jobs,
                                                devices::QVConnectedService *cameras, int selectedIndex);

    // Opens the application menu above `anchor`; a choice runs moreMenuAction(). Returns the menu.
    static uikit::PopoverView *showMoreMenu(QWidget *anchor, AppMenuServices services = {});
    // Runs the action of menu item `index` over `services`; `sender` anchors the language menu.
    static void moreMenuAction(int index, QWidget *sender, const AppMenuServices &services = {});
    // Sets the interface language of language-menu entry `index` ("en", "ja", "zh-Hans").
    static void changeLanguage(int index);

    // The feedback dialog around a form: its confirm button ("feedbackSubmit") asks the form to
    // submit and leaves the dialog open until the submission calls back, which closes it if it
    // is still open. Returns the dialog.
    using Submit = std::function<void(std::function<void()> done)>;
    static uikit::AlertView *showFeedbackDialog(QWidget *form, Submit submit);

    // The texts and images of the two menus, in order.
    static QStringList moreMenuTitles();
    static QStringList moreMenuImages();
    static QStringList languageTitles();
    static const QStringList &languageCodes();
};

} // namespace pravelo::shell
