/*
 * Turns a method, an address and a parameter map into one network request and hands its outcome to
 * a callback as a PlatformReply. encodeForm flattens the map through appendValue and appendPair;
 * request places the result in the query or the body, sends it, and builds the reply when the
 * transfer finishes. HTTP error statuses are delivered like any other answer; only a missing
 * status counts as a transfer failure.
 */
#include "live/PlatformHttpClient.h"

#include "platform/Log.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QVariantList>

namespace pravelo::live {

namespace {

void appendPair(QByteArray &out, const QString &key, const QString &value)
{
    if (!out.isEmpty())
        out += '&';
    out += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
}

// Recurses with the grown key, whose brackets are encoded only in appendPair: {a: {b: [1, 2]}}
// becomes "a%5Bb%5D%5B%5D=1&a%5Bb%5D%5B%5D=2". An empty map or list adds nothing.
void appendValue(QByteArray &out, const QString &key, const QVariant &value)
{
    if (value.typeId() == QMetaType::QVariantMap) {
        const QVariantMap inner = value.toMap();
        for (auto it = inner.begin(); it != inner.end(); ++it)
            appendValue(out, key + QLatin1Char('[') + it.key() + QLatin1Char(']'), it.value());
    } else if (value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList) {
        for (const QVariant &item : value.toList())
            appendValue(out, key + QStringLiteral("[]"), item);
    } else if (value.typeId() == QMetaType::Bool) {
        appendPair(out, key, value.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
    } else {
        appendPair(out, key, value.toString());
    }
}

} // namespace

// An empty body or a top-level array gives nullopt.
std::optional<QJsonObject> PlatformReply::object() const
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

PlatformHttpClient::PlatformHttpClient(QObject *parent) : QObject(parent), network_(new QNetworkAccessManager(this)) {}

PlatformHttpClient::~PlatformHttpClient() = default;

QByteArray PlatformHttpClient::encodeForm(const QVariantMap &parameters)
{
    QByteArray out;
    for (auto it = parameters.begin(); it != parameters.end(); ++it)
        appendValue(out, it.key(), it.value());
    return out;
}

void PlatformHttpClient::request(const QByteArray &method, const QUrl &url, const QVariantMap &parameters,
                                 const Headers &headers, std::uint64_t attempt, Done done)
{
    const QByteArray form = encodeForm(parameters);
    // The comparison is case-sensitive: "get" would send its parameters in the body.
    const bool inQuery = method == "GET" || method == "DELETE";
    QUrl target = url;
    if (inQuery && !form.isEmpty()) {
        // Parameters join a query the address already has: "fields=id" and "a=1" give
        // "fields=id&a=1".
        QByteArray query = url.query(QUrl::FullyEncoded).toLatin1();
        query += (query.isEmpty() ? "" : "&") + form;
        target.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    }
    QNetworkRequest request(target);
    request.setTransferTimeout(static_cast<int>(timeout_.count()));
    // Redirects are followed, except from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    if (!inQuery)
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded; charset=utf-8"));
    // Set last, so a caller's Content-Type replaces the form one.
    for (auto it = headers.begin(); it != headers.end(); ++it)
        request.setRawHeader(it.key(), it.value());

    QNetworkReply *reply = network_->sendCustomRequest(request, method, inQuery ? QByteArray() : form);
    // The query stays out of the log, since for GET and DELETE it holds the parameters.
    PV_LOG_DEBUG("platform request {} {}{} (attempt {})", method.toStdString(), target.host().toStdString(),
                 target.path().toStdString(), attempt);
    connect(reply, &QNetworkReply::finished, this, [reply, attempt, done = std::move(done)] {
        // Deferred, since the reply is still emitting its signal.
        reply->deleteLater();
        PlatformReply answer;
        answer.attempt = attempt;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        answer.status = status.isValid() ? status.toInt() : 0;
        answer.body = reply->readAll();
        if (answer.status == 0) {
            // The fallback text matters: answered() takes an empty transferError for an answer.
            answer.transferError = reply->errorString().isEmpty() ? QStringLiteral("no answer") : reply->errorString();
            answer.certificateRefused = reply->error() == QNetworkReply::SslHandshakeFailedError;
        }
        if (done)
            done(answer);
    });
}

} // namespace pravelo::live
