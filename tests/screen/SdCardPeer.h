#pragma once
// The camera's side of the SD-card tests: recordings made by ffmpeg, served by the loopback HTTP
// peer, some paths slow, failing or cut short. Made once per test program, on first use.

#include "support/CameraAddress.h"
#include "support/CameraRecordings.h"
#include "support/HttpPeer.h"
#include "support/Wait.h"

#include <QCoreApplication>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <filesystem>

namespace pravelo::test {

class SdCardPeer {
public:
    // Recordings of several small files fetched side by side.
    static constexpr int kSmallCount = 6;

    static SdCardPeer &shared()
    {
        static SdCardPeer peer;
        return peer;
    }

    bool ready() const { return ready_; }
    std::string dir() const { return dir_.path().toStdString(); }
    std::string file(const std::string &name) const { return dir() + "/" + name; }
    QString url(const std::string &path) const { return QString::fromStdString(http_.url(path)); }
    // The address of path as the camera at `cameraHost` serves it.
    QString urlOn(const QString &cameraHost, const std::string &path) const
    {
        return QString::fromStdString(http_.urlOn(cameraHost.toStdString(), path));
    }
    const HttpPeer &http() const { return http_; }
    // Another machine, serving the same files on kElsewhereHost: where "/away.mp4" sends a reader.
    const HttpPeer &elsewhere() const { return elsewhere_; }
    static constexpr const char *kElsewhereHost = "127.0.0.77";

    // A recording long enough that a loaded machine still pauses it before its end; made on the
    // first call only, for the player's test.
    QString longRecordingUrl()
    {
        if (!longReady_)
            longReady_ = makeCameraRecording(file("long.mp4"), false, "640x360", 15);
        return longReady_ ? url("/long.mp4") : QString();
    }

private:
    SdCardPeer()
    {
        ready_ = makeCameraRecording(file("plain.mp4"), false, "640x360") && makeCameraRecording(file("small.mp4"), false, "320x240", 2);
        if (!ready_)
            return;
        // The same bytes under the names the rules below give a behaviour.
        for (const char *name : {"slow.mp4", "cut.mp4", "broken.mp4"})
            std::filesystem::copy_file(file("plain.mp4"), file(name));
        std::vector<HttpPeer::Rule> rules{{"/slow.mp4", "throttle", 200'000},
                                          {"/missing.mp4", "status", 404},
                                          {"/broken.mp4", "status", 500},
                                          {"/cut.mp4", "truncate", 100'000}};
        for (int i = 1; i <= kSmallCount; ++i) {
            const std::string name = "small" + std::to_string(i) + ".mp4";
            std::filesystem::copy_file(file("small.mp4"), file(name));
            rules.push_back({"/" + name, "throttle", 100'000});
        }
        // A camera serves its recordings on its own address: so does the peer, for each of the
        // process's camera addresses.
        for (int i = 0; i < 3; ++i)
            http_.alsoServeOn(cameraAddress(i).toStdString());
        // A camera's answer that sends the reader on: to another machine, or to its own address.
        elsewhere_.alsoServeOn(kElsewhereHost);
        if (!elsewhere_.start(dir(), file("elsewhere.log"))) {
            ready_ = false;
            return;
        }
        http_.redirect("/away.mp4", elsewhere_.urlOn(kElsewhereHost, "/plain.mp4"));
        http_.redirect("/near.mp4", "/plain.mp4");
        ready_ = http_.start(dir(), file("requests.log"), rules);
    }

    QTemporaryDir dir_;
    HttpPeer http_;
    HttpPeer elsewhere_;
    bool ready_ = false;
    bool longReady_ = false;
};

// Waits for predicate while the main thread's events run (deliveries, network, timers).
template <class Predicate>
bool waitWithEvents(Predicate &&predicate, std::chrono::milliseconds timeout = kWaitLimit)
{
    return waitUntil(
        [&] {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            return predicate();
        },
        timeout);
}

// The whole content of a file; empty when it cannot be read.
inline QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace pravelo::test
