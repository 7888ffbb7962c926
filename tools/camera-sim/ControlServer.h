#pragma once
// The camera's control endpoint: a TLS server that requires a client certificate from the
// configured authority, reads the studio's framed JSON messages, answers them (ControlReplies),
// pushes notices on request and after some answers (an accepted microphone pairing announces
// "mic_changed"), and records every message it received, in order, so that tests can
// assert the exact JSON. One studio at a time: a new connection replaces the previous one.

#include "camera-sim/CameraProfile.h"
#include "camera-sim/ControlReplies.h"
#include "camera-sim/SimFrame.h"
#include "camera-sim/StreamPusher.h"

#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>

#include <chrono>

class QSslServer;
class QSslSocket;

namespace pravelo::camsim {

class ControlServer : public QObject {
    Q_OBJECT
public:
    ControlServer(CameraProfile profile, TlsFiles tls, QObject *parent = nullptr);
    ~ControlServer() override;

    // Loads the TLS files and listens; false with errorString() when either fails.
    bool listen(const QHostAddress &address = QHostAddress::LocalHost, quint16 port = 0);
    quint16 port() const;
    QString errorString() const { return error_; }

    // Serve another certificate from the next connection on (a camera whose certificate changed).
    bool setServerCertificate(const QString &certificate, const QString &privateKey);

    CameraProfile &profile() { return profile_; }
    Behaviour &behaviour() { return behaviour_; }
    const CameraState &state() const { return state_; }
    // The recordings on the card; changeable while the camera runs.
    SdCardFiles &sdCard() { return state_.sdCard; }

    // Everything received since the start (or the last clearReceived), in order.
    const QList<QJsonObject> &received() const { return received_; }
    QList<QJsonObject> receivedNamed(const QString &msg) const;
    void clearReceived() { received_.clear(); }
    // Frames from the studio that break the protocol (too long, not a JSON object, no "head").
    const QList<QString> &violations() const { return violations_; }

    bool hasClient() const;
    int connections() const { return connections_; }
    int failedHandshakes() const { return failedHandshakes_; }

    // To the connected studio: a notice, a raw byte string, or bytes cut in pieces written with
    // a pause between them (each piece becomes its own TLS record).
    void pushNotice(const QString &name, const QJsonObject &body = {});
    void sendRaw(const QByteArray &bytes);
    void sendInPieces(QList<QByteArray> pieces, std::chrono::milliseconds gap);
    void closeClient();

    // The stream push (StreamPusher.h): started by an accepted RIST stream request, stopped when
    // the connection closes or restarted by a new request. stopStream kills it with SIGKILL (the
    // camera vanishes); resumeStream starts it again to the same address.
    void setPushLogDir(const QString &dir)
    {
        pusher_.setLogDir(dir);
        livePusher_.setLogDir(dir);
    }
    void setPushColour(const QString &colour) { pusher_.setColour(colour); }
    void setPushPicture(const QString &path) { pusher_.setPicture(path); }
    void setPushRawPictures(const QString &path, int width, int height) { pusher_.setRawPictures(path, width, height); }
    void setPushSyncMarks(bool on) { pusher_.setSyncMarks(on); }
    void setPushSoundPacking(SoundPacking packing) { pusher_.setSoundPacking(packing); }
    void setPushSound(const QString &path, qint64 originMs) { pusher_.setSound(path, originMs); }
    void setPushTimeOrigin(qint64 originMs) { pusher_.setTimeOrigin(originMs); }
    void stopStream() { pusher_.kill(); }
    void resumeStream() { pusher_.resume(); }
    const StreamPusher &pusher() const { return pusher_; }
    // The camera's own direct live: an accepted start_device_direct_live to an RTMP address pushes
    // there (StreamPusher's RTMP form) until an accepted stop_device_direct_live; the studio's
    // connection closing does not end it.
    const StreamPusher &livePusher() const { return livePusher_; }

signals:
    void messageReceived(const QJsonObject &message);
    void clientConnected();
    void clientDisconnected();
    void handshakeFailed(const QString &reason);

private:
    bool loadTls();
    void onPendingConnection();
    void onReadyRead();
    void handle(const QJsonObject &message);
    void pushIfAsked(const QJsonObject &message, const QJsonObject &answer);

    CameraProfile profile_;
    TlsFiles tls_;
    Behaviour behaviour_;
    CameraState state_;
    ControlReplies replies_{profile_, behaviour_, state_};
    StreamPusher pusher_;
    StreamPusher livePusher_;
    QSslServer *server_ = nullptr;
    QPointer<QSslSocket> client_;
    FrameReader reader_;
    QList<QJsonObject> received_;
    QList<QString> violations_;
    QString error_;
    int connections_ = 0;
    int failedHandshakes_ = 0;
};

} // namespace pravelo::camsim
