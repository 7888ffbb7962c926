// Soak of a network camera's device entity: the camera peer of tools/camera-sim pushes its RIST
// stream to an entity for a minute; every 15 s the push is killed (the camera vanishes) and
// resumed 2 s later (the receiver's RIST listener takes the camera's new flow), or, with the
// argument "restart", once the entity has noticed the loss and restarted its receiver (the
// decoder's I/O watchdog takes about 12 s to call a silent stream lost).
// Every 5 s it prints the process's resident memory, its thread count, the pictures per second
// that reached the consumer, and the restarts so far. Memory and threads should stay flat;
// 30 fps between the drops. Under AddressSanitizer run it with ASAN_OPTIONS=quarantine_size_mb=0,
// or the sanitizer's quarantine shows as growth.
//
// Usage: pravelo_bench_entity_soak_bench [seconds [restart]]   (default 60)

#include "camera-sim/ControlServer.h"
#include "devices/QVDeviceEntity.h"
#include "platform/AppPaths.h"
#include "support/TestPaths.h"
#include "platform/SecretStore.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QFile>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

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

QString cert(const char *name) { return pravelo::test::devCertPath(name); }

} // namespace

int main(int argc, char **argv)
{
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    const bool waitForRestart = argc > 2 && std::string(argv[2]) == "restart";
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
    // Resumes the push after 2 s, or once the entity restarted its receiver (at most 20 s).
    QElapsedTimer dropped;
    int restarts = 0;  // restarts seen so far
    int lastTimes = 0; // connectTimes at the last look
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const int times = entity->connectTimes();
        restarts += std::max(0, times - lastTimes);
        lastTimes = times;
        if (!dropped.isValid())
            return;
        const bool restarted = times > 0;
        const bool due = waitForRestart ? restarted || dropped.elapsed() > 20000 : dropped.elapsed() >= 2000;
        if (due) {
            camera.resumeStream();
            dropped.invalidate();
        }
    });
    watch.start(100);
    QTimer report;
    QObject::connect(&report, &QTimer::timeout, [&] {
        tick += 5;
        const long pictures = counter->pictures.load();
        std::printf("%6d %10ld %8ld %6.1f %9d\n", tick, statusField("VmRSS"), statusField("Threads"),
                    (pictures - lastPictures) / 5.0, restarts);
        std::fflush(stdout);
        lastPictures = pictures;
        if (tick % 15 == 0 && tick < seconds) {
            camera.stopStream();
            dropped.start();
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
