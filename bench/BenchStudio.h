#pragma once
// The studio's camera side for the benchmarks that show cameras: private settings pulling
// 1280 x 720, the database, the connected-camera service and the hub fed by its cameras. The
// hub's encoder hand-over is a no-op: these benchmarks measure receiving and drawing.

#include "devices/QVConnectedService.h"
#include "devices/StudioSettings.h"
#include "output/hub/MediaOutputService.h"
#include "platform/SecretStore.h"
#include "platform/UserDefaults.h"
#include "storage/DatabaseManager.h"
#include "support/StudioCameraOptions.h"

#include <QFile>
#include <QTemporaryDir>

#include <optional>
#include <string>

namespace pravelo::bench {

class BenchStudio {
public:
    BenchStudio() { hub.observe(&cameras); }

    QTemporaryDir home;
    storage::DatabaseManager database;
    platform::UserDefaults store{databaseIn(home, database) + QStringLiteral("/settings.ini")};
    devices::StudioSettings settings{store, presetTable()};
    platform::SecretStore secrets;
    devices::QVConnectedService cameras{database, cameraOptions(settings, secrets, store)};
    output::MediaOutputService hub{hubCollaborators(cameras)};

private:
    static QString databaseIn(const QTemporaryDir &home, storage::DatabaseManager &database)
    {
        database.configure(home.path().toStdString(), [] { return std::optional<std::string>("bench"); });
        return home.path();
    }
    static QByteArray presetTable()
    {
        QFile presets(QString::fromLatin1(devices::StudioSettings::kPresetResource));
        presets.open(QIODevice::ReadOnly);
        return presets.readAll();
    }
    // The settings pull 1280 x 720 before the cameras are made, as a user's stored choice would.
    static devices::QVConnectedService::Options cameraOptions(devices::StudioSettings &settings,
                                                              platform::SecretStore &secrets,
                                                              platform::UserDefaults &store)
    {
        settings.setVideoWidth(1280);
        settings.setVideoHeight(720);
        settings.setPullQuality(1); // 1280 x 720
        return test::studioCameraOptions(settings, &secrets, &store);
    }
    static output::MediaOutputService::Collaborators hubCollaborators(devices::QVConnectedService &cameras)
    {
        output::MediaOutputService::Collaborators with;
        with.cameras = [&cameras] { return cameras.snapshot(); };
        with.encoderVideo = [](const media::QVFFFrameItem &) {};
        return with;
    }
};

} // namespace pravelo::bench
