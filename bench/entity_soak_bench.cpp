// Soak of a network camera's device entity: the camera peer of tools/camera-sim pushes its RIST
// stream to an entity for a minute; every 15 s the push is killed (the camera vanishes) and
// resumed 2 s later, so the entity restarts its receiver. Every 5 s it prints the process's
// resident memory, its thread count, the pictures per second that reached the consumer, and
// the entity's restart count. Memory and threads should stay flat; 30 fps between the drops.
//
// Usage: pravelo_bench_entity_soak_bench [seconds]   (default 60)

#include "camera-sim/ControlServer.h"
#include "devices/QVDeviceEntity.h"
#include "platform/AppPaths.h"
#include "platform/SecretStore.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <cstdlib>

using namespace pravelo;

namespace {

// A line of /proc/self/status ("VmRSS", "Threads") as a number.
long statusField(const char *name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(name) + ':';
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').front().toLong();
    return -1;
}

class Counter : public devices::QVDeviceEntityDelegate {
public:
    void receivedVideoFrame(devices::QVDeviceEntity *, std::shared_ptr<media::QVFFFrameItem>) override { ++pictures; }
    void receivedAudioFrame(devices::QVDeviceEntity *, std::shared_ptr<media::QVFFFrameItem>) override { ++sounds; }
    std::atomic<long> pictures{0};
    std::atomic<long> sounds{0};
};

QString cert(const char *name) { return QStringLiteral(PRAVELO_DEV_CERT_DIR "/") + QLatin1String(name); }

} // namespace

int main(int argc, char **argv)
{
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    QTemporaryDir home;
    qputenv(platform::AppPaths::kHomeEnv, QFile::encodeName(home.path()));
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    QCoreApplication app(argc, argv);

    camsim::ControlServer camera({}, {cert("camera.pem"), cert("camera.key"), cert("ca.pem")});
    camera.setPushLogDir(home.path());
    if (!camera.listen(QHostAddress::LocalHost, 0)) {
        std::fprintf(stderr, "camera-sim does not listen: %s\n", qPrintable(camera.errorString()));
        return 1;
    }

    platform::SecretStore secrets;
    platform::UserDefaults settings(home.path() + "/settings.ini");
    devices::QVDeviceEntity::Environment env;
    env.tcpOptions.secrets = &secrets;
    env.tcpOptions.defaults = &settings;
    // The studio's settings over this run's store: pull quality 1 (720p), the delivered presets.
    devices::QVDeviceEntityModel model{camera.profile().deviceName,
                                       QJsonObject{{"ip", "127.0.0.1"}, {"port", camera.port()},
                                                   {"ssid", "studio-net"}, {"fromID", camera.profile().deviceId}},
                                       nullptr};
    auto entity = std::make_unique<devices::QVDeviceEntity>(model, devices::QVDeviceEntity::Network, env);
    auto counter = std::make_shared<Counter>();
    entity->setDelegate(counter);

    std::printf("%6s %10s %8s %6s %9s\n", "t[s]", "RSS[kB]", "threads", "fps", "restarts");
    int tick = 0;
    long lastPictures = 0;
    QTimer report;
    QObject::connect(&report, &QTimer::timeout, [&] {
        tick += 5;
        const long pictures = counter->pictures.load();
        std::printf("%6d %10ld %8ld %6.1f %9d\n", tick, statusField("VmRSS"), statusField("Threads"),
                    (pictures - lastPictures) / 5.0, entity->connectTimes());
        std::fflush(stdout);
        lastPictures = pictures;
        if (tick % 15 == 0 && tick < seconds) {
            camera.stopStream();
            QTimer::singleShot(2000, &camera, [&] { camera.resumeStream(); });
        }
        if (tick >= seconds)
            app.quit();
    });
    report.start(5000);
    app.exec();
    std::printf("pictures %ld, sound blocks %ld, dropped pictures %llu\n", counter->pictures.load(),
                counter->sounds.load(), static_cast<unsigned long long>(entity->droppedVideoFrames()));
    entity.reset();
    return 0;
}
