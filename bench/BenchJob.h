#pragma once
// The studio's whole job as the benchmarks run it: the services the application builds (minus the
// window and the loudspeaker), one network camera from the camera peer, one text overlay, and the
// global manager's live push plus local recording; and the measuring window they share.

#include "BenchCpu.h"
#include "BenchPictures.h"
#include "camera-sim/StreamPusher.h"
#include "output/jobs/ConnectedJobCameras.h"
#include "devices/QVConnectedService.h"
#include "output/jobs/QVGlobalManger.h"
#include "output/jobs/OutputStudio.h"
#include "output/hub/MediaOutputService.h"
#include "output/material/MaterialService.h"
#include "output/material/QVStreamMaterialFactory.h"
#include "output/material/QVStreamMaterialOverlay.h"
#include "platform/AppPaths.h"
#include "platform/Log.h"
#include "platform/SecretStore.h"
#include "platform/UserDefaults.h"
#include "storage/DatabaseManager.h"
#include "support/LanCamera.h"
#include "support/NginxRtmpServer.h"
#include "support/StudioCameraOptions.h"
#include "support/TestLivePlatforms.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pravelo::bench {

// The pushing ffmpeg of a peer run: the camera peer's own command line, its sound packed as
// `packing` says.
inline std::vector<std::string> cameraPush(const std::string &port,
                                           camsim::SoundPacking packing = camsim::SoundPacking::SeveralFramesPerPacket)
{
    std::vector<std::string> command = {
        "ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-re", "-f", "lavfi", "-i",
        camsim::StreamPusher::syncMarkPicture(1280, 720).toStdString(), "-f", "lavfi", "-i",
        camsim::StreamPusher::syncMarkSound().toStdString(), "-c:v", "libx264", "-preset", "ultrafast", "-tune",
        "zerolatency", "-g", "30", "-c:a", "aac", "-f", "mpegts"};
    for (const QString &option : camsim::StreamPusher::packingOptions(packing))
        command.push_back(option.toStdString());
    command.push_back("rist://127.0.0.1:" + port);
    return command;
}

// The ffmpeg command a user would chain instead of the studio's job: the camera's RIST stream
// encoded once, with the studio's 720p settings, into a tee of RTMP and a fragmented MP4.
// `moreOutputs` go after the tee (a preview window, say).
inline std::vector<std::string> chainedFfmpeg(const std::string &port, const std::string &rtmp, const std::string &mp4,
                                              const std::vector<std::string> &moreOutputs = {})
{
    // FFmpeg's RIST reader ends the whole command when its small receive queue overruns, which a
    // busy machine provokes within seconds; the rest of the window would then count a process that
    // does nothing. A larger queue that survives an overrun keeps it working like the studio's own
    // receiver, which drops the oldest data instead.
    std::vector<std::string> command = {
        "ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-fifo_size", "65536", "-overrun_nonfatal", "1",
        "-f", "mpegts", "-i", "rist://@127.0.0.1:" + port,
        // The tee muxer names no codecs, so ffmpeg picks no stream for it unless told.
        "-map", "0:v:0", "-map", "0:a:0", "-vf", "scale=1280:720:flags=fast_bilinear", "-r", "30", "-pix_fmt",
        "yuv420p", "-c:v", "libx264", "-preset", "faster", "-tune", "zerolatency", "-g", "60", "-c:a", "aac",
        "-b:a", "128k", "-ar", "44100", "-ac", "2", "-flags", "+global_header", "-f", "tee",
        "[f=flv:onfail=ignore]" + rtmp + "|[f=mp4:movflags=+frag_keyframe+empty_moov+dash+global_sidx]" + mp4};
    command.insert(command.end(), moreOutputs.begin(), moreOutputs.end());
    return command;
}

struct Window {
    double cpu = 0;     // seconds
    double peakMiB = 0; // largest resident set seen
    Heap heapAtPeak;    // this process's heap at that sample
};

// Runs the event loop for `seconds`, sampling `rssKiB` every 100 ms; the CPU is `cpu`'s rise.
inline Window measure(int seconds, const std::function<double()> &cpu, const std::function<long()> &rssKiB)
{
    long peak = rssKiB();
    Heap heap = heapNow();
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        const long now = rssKiB();
        if (now > peak) {
            peak = now;
            heap = heapNow();
        }
    });
    sampler.start(100);
    const double before = cpu();
    QTest::qWait(seconds * 1000);
    const double used = cpu() - before;
    sampler.stop();
    return {used, static_cast<double>(std::max(peak, rssKiB())) / 1024.0, heap};
}

// Starts the live server of the job; false, said on standard error, when nginx with the RTMP
// module is missing or does not start.
inline bool startRtmpServer(pravelo::test::NginxRtmpServer &server)
{
    if (!pravelo::test::NginxRtmpServer::available()) {
        std::fprintf(stderr, "nginx with the RTMP module is not installed\n");
        return false;
    }
    if (!server.start()) {
        std::fprintf(stderr, "nginx did not start\n");
        return false;
    }
    return true;
}

// The job's settings: a 1280 x 720 camera stream, live and recording at 720p and 30 pictures a
// second, recordings into `recordDir`.
inline void jobAt720p(devices::StudioSettings &manager, const QString &recordDir)
{
    manager.setVideoWidth(1280);
    manager.setVideoHeight(720);
    manager.setPullQuality(1);        // the camera streams 1280 x 720
    manager.setLiveQuality(1);        // 720p live
    manager.setRecordLocalQuality(1); // 720p recording
    manager.setLiveFPS(30);
    manager.setRecordPath(recordDir);
}

// Live to `url`, the only account of `platforms`, and the local recording; false when the push
// does not start.
inline bool startLiveAndRecording(output::QVGlobalManger &manager, test::TestLivePlatforms &platforms,
                                  const std::string &url)
{
    platforms.rtmp.clear();
    platforms.addAccount(url);
    std::optional<bool> living;
    manager.startLiving([&](bool ok) { living = ok; });
    (void)QTest::qWaitFor([&] { return living.has_value(); }, 60'000);
    manager.startRecording();
    return living.value_or(false);
}

inline void stopLiveAndRecording(output::QVGlobalManger &manager)
{
    manager.stopLiving();
    manager.stopLocalRecording();
}

// Connects the camera peer `camera` through `cameras`; false when the sessions up are not
// `sessions` (this camera's with those connected before) within 2 minutes.
inline bool connectCamera(devices::QVConnectedService &cameras, const test::LanCamera &camera, int sessions = 1)
{
    cameras.connectDevice(test::lanEntryOf(camera), devices::QVDeviceEntity::Network);
    return QTest::qWaitFor(
        [&] {
            const std::vector<devices::EntityPtr> listed = cameras.connectedDevices();
            return std::count_if(listed.begin(), listed.end(), [](const devices::EntityPtr &entity) {
                       return entity->sessionConnected();
                   }) >= sessions;
        },
        120'000);
}

// The process around a whole-job benchmark: a private home whose Logs folder takes the log (kept
// when PRAVELO_KEEP_TEST_LOGS is set), the offscreen platform, and once the application object
// exists nginx-RTMP on loopback and the database in that home. Made before the application object.
struct JobProcess {
    QTemporaryDir home;
    pravelo::test::NginxRtmpServer server;

    JobProcess()
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        home.setAutoRemove(!qEnvironmentVariableIsSet("PRAVELO_KEEP_TEST_LOGS"));
        qputenv(platform::AppPaths::kHomeEnv, home.path().toUtf8());
        log::LogConfig config;
        config.directory = (home.path() + "/Logs").toStdString();
        log::init(config);
    }
    ~JobProcess() { log::shutdown(); }

    // False, having said why on the standard error, when nginx is missing or does not start.
    bool startServices()
    {
        return startRtmpServer(server);
    }
};

// The studio's services as the application builds them, minus the window and the loudspeaker.
struct Studio {
    QTemporaryDir home;
    platform::UserDefaults store{home.path() + "/settings.ini"};
    storage::DatabaseManager database; // in `home`, configured before the materials read it
    std::unique_ptr<pravelo::output::OutputStudio> manager;
    platform::SecretStore secrets;
    std::unique_ptr<devices::QVConnectedService> cameras;
    std::unique_ptr<output::ConnectedJobCameras> jobCameras;
    output::MaterialService materials{inHome(database, home)};
    std::unique_ptr<output::MediaOutputService> hub;
    test::TestLivePlatforms platforms;
    test::LanCamera camera;
    // The cameras added after the first (addCamera), whose sound the hub mixes with the first's.
    std::vector<test::LanCamera> more;
    QString recordFolder; // outlives the studio, for the checks of its outputs
    // Sees each composed picture as the jobs take it (the hub's media thread); set before start.
    std::function<void(const AVFrame *)> onComposed;

    explicit Studio(QString recordings) : recordFolder(std::move(recordings)) {}
    static storage::DatabaseManager &inHome(storage::DatabaseManager &database, const QTemporaryDir &home)
    {
        database.configure(home.path().toStdString(), [] { return std::optional<std::string>("bench"); });
        return database;
    }
    QString recordDir() const { return recordFolder; }

    // `prepareCamera` sets the camera peer up before the studio connects to it (its pictures).
    bool start(const std::function<void(camsim::ControlServer &)> &prepareCamera = {})
    {
        QFile presets(QString::fromLatin1(pravelo::devices::StudioSettings::kPresetResource));
        presets.open(QIODevice::ReadOnly);
        manager = std::make_unique<pravelo::output::OutputStudio>(pravelo::output::OutputStudio::Parts{store, presets.readAll(), {}});
        jobAt720p(manager->settings(), recordDir());

        cameras = std::make_unique<devices::QVConnectedService>(database, test::studioCameraOptions(manager->settings(), &secrets, &store));
        jobCameras = std::make_unique<output::ConnectedJobCameras>(*cameras);
        manager->jobs().setJobCameras(jobCameras.get());
        manager->jobs().setLivePlatforms(&platforms);

        output::MediaOutputService::Collaborators with;
        with.cameras = [this] { return cameras->snapshot(); };
        output::OutputFanOut *fanOut = &manager->jobs().fanOut();
        with.encoderVideo = [this, fanOut](const media::QVFFFrameItem &item) {
            if (onComposed)
                onComposed(item.frame());
            fanOut->videoFrame(item.frame());
        };
        with.encoderAudio = [fanOut](const media::QVFFFrameItem &item) { fanOut->audioFrame(item.frame()); };
        with.materials = &materials;
        hub = std::make_unique<output::MediaOutputService>(std::move(with));
        hub->observe(cameras.get());

        // One text overlay across the lower third of the output.
        const auto words = output::QVStreamMaterialFactory::createMaterialModel(output::QVStreamMaterialOverlay::kTextFont);
        if (materials.addMaterialOverlay(words) != output::MaterialService::AddResult::Added)
            return false;
        words->setViewRect(QRectF(200, 300, 240, 40), QRectF(0, 0, 640, 360), 1280, 720);
        words->displayImage(bench::textPicture());

        camera = test::startLanCamera(QStringLiteral("127.0.0.1"), QStringLiteral("Bench Cam"), home.path());
        if (!camera.error.isEmpty()) {
            std::fprintf(stderr, "the camera peer does not listen: %s\n", qPrintable(camera.error));
            return false;
        }
        if (prepareCamera)
            prepareCamera(*camera.control);
        return connectCamera(*cameras, camera);
    }

    // One more camera beside those connected, after start (the second on 127.0.0.2, the third on
    // 127.0.0.3, ...): from then on the hub mixes the cameras' sound. False, said on standard
    // error, when it does not connect. `prepareCamera` as for start.
    bool addCamera(const std::function<void(camsim::ControlServer &)> &prepareCamera = {})
    {
        const int number = static_cast<int>(more.size()) + 2;
        more.push_back(test::startLanCamera(QStringLiteral("127.0.0.%1").arg(number),
                                            QStringLiteral("Bench Cam %1").arg(number), home.path()));
        if (!more.back().error.isEmpty()) {
            std::fprintf(stderr, "camera peer %d does not listen: %s\n", number, qPrintable(more.back().error));
            return false;
        }
        if (prepareCamera)
            prepareCamera(*more.back().control);
        if (!connectCamera(*cameras, more.back(), number)) {
            std::fprintf(stderr, "camera %d did not connect\n", number);
            return false;
        }
        return true;
    }

    // Live to `url` and the local recording; false when the push does not start.
    bool startJob(const std::string &url) { return startLiveAndRecording(manager->jobs(), platforms, url); }
    void stopJob() { stopLiveAndRecording(manager->jobs()); }

    std::string lastRecording() const
    {
        std::string newest;
        auto when = std::filesystem::file_time_type::min();
        for (const auto &entry : std::filesystem::directory_iterator(recordDir().toStdString()))
            if (entry.path().extension() == ".mp4" && entry.last_write_time() >= when) {
                when = entry.last_write_time();
                newest = entry.path().string();
            }
        return newest;
    }

    ~Studio()
    {
        if (manager) {
            manager->jobs().setJobCameras(nullptr);
            manager->jobs().setLivePlatforms(nullptr);
        }
        hub.reset();
        cameras.reset();
        camera.control.reset();
        for (test::LanCamera &other : more)
            other.control.reset();
    }
};

} // namespace pravelo::bench
