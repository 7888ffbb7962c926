#pragma once
// A loopback stand-in for the live platforms' web services, for tests and demos: HTTPS (or plain
// HTTP when no certificate is given) on 127.0.0.1, one request per connection. Every request is
// logged as one JSON line (method, path, query, headers, body); routes answer from state, and each
// route can be given a fault. The platform roads add their endpoints as routes.

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QUrlQuery>

#include <functional>
#include <memory>

class QTcpServer;
class QTcpSocket;

namespace pravelo::platformsim {

struct SimRequest {
    QByteArray method;
    QString path;
    QString query; // as sent, percent-encoded
    QHash<QByteArray, QByteArray> headers; // lower-case names
    QByteArray body;
    QJsonObject toJson() const;
};

struct SimResponse {
    int status = 200;
    QByteArray contentType = "application/json";
    QByteArray body = "{}";
    QList<QPair<QByteArray, QByteArray>> headers; // further headers (a redirect's Location)
    static SimResponse json(const QJsonObject &object, int status = 200);
    // A 302 to `location`, as a platform's consent page answers a signed-in user.
    static SimResponse redirect(const QByteArray &location);
};

// The request's body decoded as a server decodes a form: '+' is a space, names and values
// percent-decoded.
QUrlQuery formOf(const SimRequest &request);
// The token of an "Authorization: Bearer <token>" header; empty without one.
QString bearerOf(const SimRequest &request);

enum class Fault {
    None,
    Delay,        // answer after delayMs
    Silence,      // read the request, never answer
    Close,        // close the connection without answering
    Status500,    // 500 with a JSON error body
    NotJson,      // 200 with a body that is not JSON
    PlatformError // 400 with a platform error object {"error":{"message":...,"code":...}}
};

class PlatformSim : public QObject {
    Q_OBJECT
public:
    using Route = std::function<SimResponse(const SimRequest &)>;

    explicit PlatformSim(QObject *parent = nullptr);
    ~PlatformSim() override;

    // HTTPS with the given certificate and key; without them plain HTTP. Port 0: any free port.
    bool start(quint16 port = 0, const QSslCertificate &certificate = QSslCertificate(), const QSslKey &key = QSslKey());
    quint16 port() const;
    // "https://127.0.0.1:<port>" (or http).
    QString origin() const;

    void setRoute(const QByteArray &method, const QString &path, Route route);
    // Answers every request that no route names (paths with ids in them); 404 without one.
    void setFallback(Route route) { fallback_ = std::move(route); }
    void setFault(const QByteArray &method, const QString &path, Fault fault, int delayMs = 0);

    // Every request so far, in arrival order; also written to the log file when one is set.
    const QList<SimRequest> &requests() const { return requests_; }
    void setLogFile(const QString &path) { logFile_ = path; }

signals:
    void requestLogged(int count);

private:
    struct FaultSetting {
        Fault fault = Fault::None;
        int delayMs = 0;
    };
    void accept();
    void readFrom(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const SimRequest &request);
    static void send(QTcpSocket *socket, const SimResponse &response);

    QTcpServer *server_ = nullptr;
    bool tls_ = false;
    QHash<QString, Route> routes_;
    Route fallback_;
    QHash<QString, FaultSetting> faults_;
    QList<SimRequest> requests_;
    QString logFile_;
};

} // namespace pravelo::platformsim
