// The feedback upload with a large body: ten 7 MiB log files and five pictures POSTed over HTTPS
// to the loopback peer (tests/support/http_peer.py), beside curl -F with the same parts in the
// same run. Prints the growth of the peak resident memory during the upload, the longest stall
// of the main thread (a 1 ms timer's largest gap) and the wall times.
//
//   pravelo_bench_feedback_bench [work folder]

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>

#include "shell/HttpManager.h"
#include "support/HttpPeer.h"

namespace {

// Linux reports ru_maxrss in KiB as a high-water mark that never falls, so the difference of two
// readings shows only growth beyond the earlier peak and is 0 when the work fits under it.
long peakRssKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char **argv)
{
    // Must be set before QApplication is constructed, which picks its platform plugin then; with
    // offscreen no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir temp;
    // The temporary folder and its files go when main returns; a folder given as an argument keeps
    // them.
    const QString work = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temp.path();
    QDir().mkpath(work);

    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    QFile ca(pravelo::test::devCertPath("ca.pem"));
    if (!ca.open(QIODevice::ReadOnly))
        return std::fprintf(stderr, "no development authority\n"), 1;
    config.addCaCertificates(QSslCertificate::fromData(ca.readAll()));
    // Applies to connections configured from the default afterwards, so it comes before the
    // upload; curl doesn't see it and gets the same authority through --cacert.
    QSslConfiguration::setDefaultConfiguration(config);

    QStringList logs;
    {
        // One 1 MiB block written seven times gives 7 x 1024 = 7168 KiB per file without ever
        // holding a whole file in memory.
        QByteArray block(1024 * 1024, 'l');
        for (int i = 0; i < 10; ++i) {
            const QString path = work + QStringLiteral("/Pravelo.%1.log").arg(i);
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            for (int m = 0; m < 7; ++m)
                file.write(block);
            logs << path;
        }
    }
    QList<QImage> pictures;
    QStringList pictureFiles;
    const QImage photo(QStringLiteral(PRAVELO_TEST_ASTRONAUT));
    for (int i = 0; i < 5; ++i) {
        // QImage shares its pixels implicitly, so the five entries add no copies; the JPEG files
        // saved below are what curl sends.
        pictures << photo;
        const QString path = work + QStringLiteral("/image%1.jpg").arg(i);
        photo.save(path, "JPEG");
        pictureFiles << path;
    }

    pravelo::test::HttpPeer peer;
    peer.useTls(pravelo::test::devCertDir() + "/web.pem", pravelo::test::devCertDir() + "/web.key");
    if (!peer.start(work.toStdString(), (work + QStringLiteral("/peer.log")).toStdString()))
        return std::fprintf(stderr, "the peer did not start\n"), 1;

    // The main thread's longest gap between two 1 ms ticks while the upload runs.
    qint64 longestStallMs = 0;
    QElapsedTimer sinceTick;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        // restart() returns the time since the last tick and starts the next gap: ticks at 1, 2
        // and 40 ms leave 38.
        longestStallMs = std::max(longestStallMs, sinceTick.restart());
    });

    // Read after the inputs are made, so the memory they took is already in the peak and not
    // counted as growth.
    const long before = peakRssKiB();
    QElapsedTimer wall;
    wall.start();
    sinceTick.start();
    ticker.start();
    bool ok = false;
    pravelo::shell::HttpManager uploader;
    uploader.upload(
        QUrl(QString::fromStdString(peer.url("/upload"))), pictures, logs,
        {{QStringLiteral("title"), QStringLiteral("User Feedback")}}, {}, [&](const pravelo::shell::UploadResult &result) {
            ok = result.ok;
            app.quit();
        });
    // Upload callbacks and ticks share this loop, so work that blocks the main thread delays the
    // next tick and shows as a stall.
    app.exec();
    ticker.stop();
    const qint64 studioMs = wall.elapsed();
    const long growth = peakRssKiB() - before;

    QStringList curlArgs = {QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                            QStringLiteral("--cacert"), pravelo::test::devCertPath("ca.pem"),
                            QStringLiteral("-F"), QStringLiteral("title=User Feedback")};
    for (const QString &file : pictureFiles)
        curlArgs << QStringLiteral("-F") << QStringLiteral("files=@%1;type=image/jpeg").arg(file);
    for (const QString &file : logs)
        curlArgs << QStringLiteral("-F") << QStringLiteral("files=@%1;type=application/octet-stream").arg(file);
    curlArgs << QString::fromStdString(peer.url("/curl"));
    wall.restart();
    QProcess curl;
    curl.start(QStringLiteral("curl"), curlArgs);
    // -1 waits without a time limit; QProcess's default of 30 s could cut a slow transfer short.
    curl.waitForFinished(-1);
    const qint64 curlMs = wall.elapsed();

    std::printf("studio upload: %s, wall %lld ms, peak RSS growth %ld KiB (largest part 7168 KiB), longest main-thread "
                "stall %lld ms\n",
                ok ? "ok" : "FAILED", static_cast<long long>(studioMs), growth, static_cast<long long>(longestStallMs));
    std::printf("curl -F same parts: exit %d, wall %lld ms\n", curl.exitCode(), static_cast<long long>(curlMs));
    // The exit status follows the studio's upload alone; a failed curl shows only in the printed
    // exit code.
    return ok ? 0 : 1;
}
