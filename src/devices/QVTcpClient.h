#pragma once
// One camera's control connection: TCP secured with TLS, carrying length-prefixed JSON frames
// (ControlFrame.h) in both directions. It connects, upgrades to TLS with the studio's client
// identity, checks the camera's certificate against the one pinned for the camera on first use,
// writes the frames handed to it, cuts the incoming bytes into frames, parses each frame's JSON and
// hands every object to its owner. It knows nothing of commands or heartbeats (QVTcpDevice does).
//
// Threads: lives on the thread that made it (the main thread) and reports there. send() and
// isConnected() may be called from any thread; send() from another thread is posted to the owner.
// The other operations belong to the owner's thread.

#include "devices/ControlFrame.h"
#include "platform/UserDefaults.h"

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>

class QSslSocket;

namespace pravelo::devices {

// Why a connection ended when it was not asked to.
struct QVTcpError {
    enum class Kind {
        Socket,              // unreachable, or another fault of the network
        ClosedByCamera,      // the camera ended a connection that was under way (closed or reset it)
        NothingListening,    // nothing at the camera's address and port accepts a connection
        Tls,                 // the TLS handshake failed: the camera refused the studio's identity, or it spoke no TLS
        Timeout,             // no connection or no answer within the time-out
        NoClientIdentity,    // the client identity is missing or does not import
        CertificateMismatch, // the camera shows another certificate than the one pinned for it
        FrameTooLong,        // the camera announced a frame longer than kMaxIncomingJsonBytes
        Busy,                // the camera refused the session: another computer uses it
        PasswordRefused,     // the camera wants an access password and none this computer has is right
    };
    Kind kind = Kind::Socket;
    QString description;

    // The cause in a few words, for the log ("nothing listening"), followed by the description.
    QString logText() const;
};

class QVTcpClient : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kConnectTimeout{30000};
    // How long an answer may take once something was sent.
    static constexpr std::chrono::milliseconds kAnswerTimeout{30000};

    // `defaults` holds the certificate pins and the client identity's settings; it must outlive
    // the client.
    explicit QVTcpClient(pravelo::platform::UserDefaults &defaults, QObject *parent = nullptr);
    ~QVTcpClient() override;

    // The camera id its certificate is pinned under; when empty, the host is used.
    void setCameraId(const QString &cameraId) { cameraId_ = cameraId; }

    // The time-outs of later connections (tests shorten them); kConnectTimeout and kAnswerTimeout
    // until set.
    void setTimeouts(std::chrono::milliseconds connect, std::chrono::milliseconds answer);

    // Starts connecting (time-out kConnectTimeout, covering the TLS handshake too) and empties
    // the receive buffer. False (logged "Connect error ...", no disconnect report) when the host is
    // empty or a connection is already open or opening.
    bool connectToHost(const QString &host, quint16 port);
    // Closes the connection (also one still opening); reported as a disconnect without error.
    void disConnect();
    bool isConnected() const { return connected_.load(); }
    // A connection is opening or open (owner's thread).
    bool isActive() const { return active_; }
    // Writes one whole frame; dropped silently when not connected.
    void send(const QByteArray &frame);
    // Ends the connection because of what the camera said (it refused the session or the
    // password): reported as a disconnect with this error.
    void abortWith(QVTcpError::Kind kind, const QString &description) { fail(kind, description); }

signals:
    // One parsed JSON object from the camera.
    void tcpClientDidReadData(const QJsonObject &message);
    // The TLS handshake completed and the camera's certificate is accepted.
    void tcpClientDidSecure();
    // The connection ended; no error when it was asked for. Delivered from the event loop, never
    // from inside the call that closed it.
    void tcpClientDidDisconnect(const std::optional<QVTcpError> &error);

private:
    void onTcpConnected();
    void onEncrypted();
    void onReadyRead();
    void onSocketError();
    void onUnconnected();
    void fail(QVTcpError::Kind kind, const QString &description);

    pravelo::platform::UserDefaults &defaults_;
    QSslSocket *socket_ = nullptr; // created once, reused for every connection
    QByteArray readBuf;            // received bytes not yet consumed as whole frames
    QString host_;
    QString cameraId_;
    QTimer connectTimer_;
    QTimer answerTimer_; // armed by a send while no bytes came back
    std::chrono::milliseconds connectTimeout_ = kConnectTimeout;
    std::chrono::milliseconds answerTimeout_ = kAnswerTimeout;
    // State of the current connection; owner thread only.
    bool active_ = false;     // a connection is opening or open
    bool closeAsked_ = false; // disConnect() was called for it
    // The socket's error as a reason: TLS while the handshake runs or when TLS itself failed.
    QVTcpError socketError(const QString &description) const;

    std::optional<QVTcpError> error_;
    bool handshaking_ = false; // between the TCP connection and the end of the TLS handshake
    bool heardFromCamera_ = false; // the camera sent something on this connection
    std::uint64_t generation_ = 0; // counts connections, so a handler can tell its own ended
    std::uint64_t endingGeneration_ = 0; // the connection whose end is being reported, 0 when none
    std::atomic<bool> connected_{false};
};

} // namespace pravelo::devices
