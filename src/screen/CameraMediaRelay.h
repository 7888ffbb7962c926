#pragma once
// A camera's recording handed to a media player through a relay on the loopback interface, so
// that nothing but the camera's own address is fetched. The player (Qt Multimedia's FFmpeg)
// would follow an HTTP redirect wherever it points; the relay follows one only on the camera's
// host and never from https to http (isCameraMediaRedirect). Any other is refused: logged with
// both addresses, told through refused(), and answered to the player with an error status, so
// the player reports a failure rather than playing another machine's file. Range requests and
// their answers pass through, so the player seeks.
//
// The relay listens on 127.0.0.1 on a port of its own and relays only the address it was last
// given, under a random path another program on this computer cannot guess. Each request is one
// connection ("Connection: close"); its body moves at the pace the player reads it, with at most
// kBufferBytes held.
//
// Threads: made, used and destroyed on one thread (the main thread); the relaying runs on a thread
// of its own ("camera.media.relay"), since the player opens its source blocking the thread that
// sets it. relay() waits for that thread; refused() arrives on the owner's thread.

#include <QObject>
#include <QString>
#include <QThread>
#include <QUrl>

namespace pravelo::screen {

class CameraMediaRelayWorker;

class CameraMediaRelay : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kBufferBytes = 1 << 20;

    explicit CameraMediaRelay(QObject *parent = nullptr);
    ~CameraMediaRelay() override; // ends every relayed transfer

    // The loopback address that relays `cameraUrl` (an address isCameraMediaUrl accepted); empty
    // when no loopback port could be opened. A later call replaces the relayed address.
    QUrl relay(const QUrl &cameraUrl);
    // The camera's address relayed now.
    QUrl cameraUrl() const { return camera_; }

signals:
    // A redirect of the camera's answer was refused; `reason` names both addresses.
    void refused(const QString &reason);

private:
    QThread thread_;
    CameraMediaRelayWorker *worker_;
    QUrl camera_;
};

} // namespace pravelo::screen
