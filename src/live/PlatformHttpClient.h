#pragma once
// The platform roads' one HTTP client: a QNetworkAccessManager on the GUI thread. Parameters are
// form-encoded key by key with percent-encoding ("+" travels as %2B, never as a space); a nested
// map becomes key[inner]=..., a list key[]=... once per element. GET puts them in the query, other
// methods in the body. The reply body is read whatever the status; a transfer gives up after 20 s;
// TLS certificates are verified. Every request carries the attempt it belongs to, so a caller can
// drop replies of an attempt that ended.
//
// Nothing of a request or reply body is logged (they carry tokens and stream keys).

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace pravelo::live {

struct PlatformReply {
    std::uint64_t attempt = 0;
    int status = 0;         // the HTTP status; 0 when no answer came
    QByteArray body;        // read whatever the status
    QString transferError;  // empty when an answer came
    bool certificateRefused = false; // no answer because TLS refused the server's certificate
    bool answered() const { return transferError.isEmpty(); }
    // The body when it parses as a JSON object.
    std::optional<QJsonObject> object() const;
};

class PlatformHttpClient : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kTransferTimeout{20000};
    using Done = std::function<void(const PlatformReply &)>;
    using Headers = QHash<QByteArray, QByteArray>;

    explicit PlatformHttpClient(QObject *parent = nullptr);
    ~PlatformHttpClient() override;

    // "a=1&b%5Bc%5D=2&d%5B%5D=x": keys in map order, nested maps and lists flattened.
    static QByteArray encodeForm(const QVariantMap &parameters);

    // done is called once, on this object's thread, unless the client is destroyed first.
    void request(const QByteArray &method, const QUrl &url, const QVariantMap &parameters, const Headers &headers,
                 std::uint64_t attempt, Done done);

    void setTransferTimeout(std::chrono::milliseconds timeout) { timeout_ = timeout; }

private:
    QNetworkAccessManager *network_;
    std::chrono::milliseconds timeout_ = kTransferTimeout;
};

} // namespace pravelo::live
