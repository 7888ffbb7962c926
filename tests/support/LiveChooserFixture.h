#pragma once
// The live chooser's world for its tests: a live-platform manager over a private settings file
// and secret store, dialogs that record what was shown, a global manager over its own settings,
// and openers that count what they were asked to open. The main window is shown, so the chooser
// and its dialogs open as they do in the studio.

#include "support/JobTestSupport.h"
#include "output/jobs/QVGlobalManger.h"
#include "output/jobs/OutputStudio.h"
#include "support/TestSupport.h"
#include "live/LiveChooserServices.h"
#include "live/LiveDialogs.h"
#include "live/LivePlatformChoseInfo.h"
#include "live/LivePlatformStore.h"
#include "live/LivePlatformsManager.h"
#include "live/PlatformHttpClient.h"
#include "platform/SecretStore.h"
#include "platform/UserDefaults.h"
#include "support/MainWindowFixture.h"
#include "uikit/AlertView.h"
#include "uikit/RemoteImage.h"

#include <QApplication>
#include <QPointer>
#include <QTemporaryDir>

#include <vector>

namespace pravelo::test {

struct ChooserDialogs : live::LiveDialogs {
    std::vector<live::AlertRequest> alerts;
    QStringList toasts;
    QStringList successToasts;
    void showAlert(const live::AlertRequest &request) override { alerts.push_back(request); }
    void showToastFail(const QString &message) override { toasts.append(message); }
    void showToastSuccess(const QString &message) override { successToasts.append(message); }
};

class LiveChooserFixture : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        manager.setUp();
        global.jobs().setJobCameras(&cameras);
        global.jobs().setJobNotices(std::make_shared<pravelo::test::RecordingNotices>());
    }
    void TearDown() override
    {
        // Every dialog the test opened closes, with the views in it.
        for (QWidget *widget : QApplication::allWidgets())
            if (auto *alert = qobject_cast<uikit::AlertView *>(widget))
                alert->dismiss();
        MainWindowFixture::TearDown();
    }

    live::LiveChooserServices services()
    {
        live::LiveChooserServices s;
        s.platforms = &manager;
        s.global = &global.jobs();
        s.http = &http;
        s.pictures = &pictures;
        s.showGlobalSettings = [this](int page) { settingsPages.push_back(page); };
        s.showRecorderSetting = [this] { ++recorderOpened; };
        return s;
    }

    // An account of `platform`, stored as the views store it.
    live::LivePlatformChoseInfoPtr addAccount(const live::LivePlatformChoseInfoPtr &platform, const QString &name,
                                              bool selected = false)
    {
        auto account = platform == manager.liveInfoCustom ? live::LivePlatformChoseInfo::makeCustomTarget()
                                                          : live::LivePlatformChoseInfo::make(*platform->type());
        account->name = name;
        account->content = name + QStringLiteral(" detail");
        account->url = QStringLiteral("rtmp://127.0.0.1:1/live/") + name;
        account->isSelected = selected;
        platform->account.push_back(account);
        EXPECT_TRUE(manager.saveJsonToLocal(*platform));
        return account;
    }

    // The record as a restarted studio reads it from the settings file and secret store.
    live::LivePlatformChoseInfoPtr stored(const char *type)
    {
        live::LivePlatformStore fresh(defaults, secrets);
        return fresh.getDataFormLocalJson(QString::fromLatin1(type));
    }

    QTemporaryDir dir;
    platform::UserDefaults defaults{dir.path() + "/live.ini"};
    platform::SecretStore secrets{std::chrono::milliseconds(200)};
    live::LivePlatformStore store{defaults, secrets};
    ChooserDialogs dialogs;
    live::LivePlatformsManager manager{&store, &dialogs};
    live::PlatformHttpClient http;
    uikit::RemoteImageLoader pictures{uikit::RemoteImageCache(dir.path() + "/pictures")};
    pravelo::test::TestSettings settings;
    pravelo::test::TestCameras cameras;
    pravelo::output::OutputStudio global{{settings.store(), pravelo::devices::StudioSettings::deliveredPresets(), {}}};
    std::vector<int> settingsPages;
    int recorderOpened = 0;
};

} // namespace pravelo::test
