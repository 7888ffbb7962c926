/*
 * Turns pictures, files and text fields into one multipart POST and hands its outcome to the
 * caller's completion. upload gives the pictures to the worker pool; the task there encodes them
 * and queues send back to the thread the manager lives in. send builds the parts in order, posts
 * them and connects the reply, whose finished signal is judged by succeeded. Only the encoding
 * leaves the manager's thread, so the network access manager is touched from that one thread
 * alone.
 */
#include "shell/HttpManager.h"

#include <QBuffer>
#include <QFile>
#include <QHttpMultiPart>
#include <QImageWriter>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <pthread.h>

#include <memory>

#include "platform/Log.h"

namespace pravelo::shell {

namespace {

QHttpPart formPart(const QString &disposition)
{
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentDispositionHeader, disposition);
    return part;
}

// A form-data disposition; names and file names here are ours, never the user's, so they need
// no quoting beyond the quotes.
QString disposition(const QString &name, const QString &fileName = {})
{
    QString text = QStringLiteral("form-data; name=\"%1\"").arg(name);
    if (!fileName.isEmpty())
        text += QStringLiteral("; filename=\"%1\"").arg(fileName);
    return text;
}

} // namespace

HttpManager::HttpManager(QObject *parent) : QObject(parent)
{
    // One thread encodes one upload at a time, in the order of the calls, so the queued sends
    // arrive in that order too.
    encoders_.setMaxThreadCount(1);
}

HttpManager::~HttpManager()
{
    // A running task still uses this, both for encoding and for queuing send, so the pool must be
    // idle before the object goes.
    encoders_.waitForDone();
}

bool HttpManager::succeeded(int status, const QByteArray &body)
{
    // HTTP gives these two statuses no body, so here an empty one is the success. For example 204
    // with no body passes, while 200 with no body and 204 with one both fail.
    if (status == 204 || status == 205)
        return body.isEmpty();
    return status >= 200 && status < 300 && !body.isEmpty();
}

QByteArray HttpManager::encodeJpeg(const QImage &image)
{
    // A null picture and a failed write both end as an empty array, the one sign of failure that
    // upload looks for.
    if (image.isNull())
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    if (!writer.write(image))
        return {};
    return bytes;
}

void HttpManager::upload(const QUrl &url, const QList<QImage> &images, const QStringList &filePaths,
                         const Fields &fields, Progress progress, Completion completion)
{
    // Even an upload without pictures takes this way, so the callbacks are not run from inside
    // upload itself. The task holds its own copies of the arguments, so the caller's may go at
    // once.
    encoders_.start([this, url, images, filePaths, fields, progress = std::move(progress),
                     completion = std::move(completion)] {
        pthread_setname_np(pthread_self(), "http-jpeg");
        QList<QByteArray> jpegs;
        for (const QImage &image : images) {
            QByteArray jpeg = encodeJpeg(image);
            // Dropping failures here keeps the names in send free of gaps: if the second of three
            // pictures fails, the others go out as image0.jpg and image1.jpg.
            if (!jpeg.isEmpty())
                jpegs.append(std::move(jpeg));
        }
        // The manager outlives the encoding (its destructor waits for it); the queued call goes
        // with it.
        QMetaObject::invokeMethod(
            this, [this, url, jpegs, filePaths, fields, progress, completion] {
                send(url, jpegs, filePaths, fields, progress, completion);
            },
            Qt::QueuedConnection);
    });
}

void HttpManager::send(const QUrl &url, const QList<QByteArray> &jpegs, const QStringList &filePaths,
                       const Fields &fields, const Progress &progress, const Completion &completion)
{
    // Made without a parent because the reply that will own it does not exist until the post.
    auto *multiPart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    for (const auto &[name, value] : fields) {
        QHttpPart part = formPart(disposition(name));
        part.setBody(value.toUtf8());
        multiPart->append(part);
    }
    for (qsizetype k = 0; k < jpegs.size(); ++k) {
        QHttpPart part = formPart(disposition(QStringLiteral("files"), QStringLiteral("image%1.jpg").arg(k)));
        part.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("image/jpeg"));
        part.setBody(jpegs.at(k));
        multiPart->append(part);
    }
    int fileIndex = 0;
    for (const QString &path : filePaths) {
        // setBodyDevice does not take ownership, so the file is a child of the multipart and stays
        // open as long as the body is needed.
        auto *file = new QFile(path, multiPart);
        // Opening reads nothing: the file is read part by part while the request goes out.
        if (!file->open(QIODevice::ReadOnly)) {
            delete file;
            continue;
        }
        // The index moves on only for a file that opened: if the first of two paths fails, the
        // second is sent as log0.log.
        QHttpPart part = formPart(disposition(QStringLiteral("files"), QStringLiteral("log%1.log").arg(fileIndex++)));
        part.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/octet-stream"));
        part.setBodyDevice(file);
        multiPart->append(part);
    }

    QNetworkRequest request(url);
    QNetworkReply *reply = network_.post(request, multiPart);
    // The network access manager does not take the body over. As the reply's child it lives
    // through the transfer and is freed with the reply, along with the open files below it.
    multiPart->setParent(reply);
    if (progress)
        connect(reply, &QNetworkReply::uploadProgress, reply, [progress](qint64 sent, qint64 total) { progress(sent, total); });
    // finished comes once per reply; the reply goes right after.
    connect(reply, &QNetworkReply::finished, reply, [reply, completion] {
        UploadResult result;
        // Without an HTTP answer the attribute is an invalid QVariant, which toInt turns into 0.
        result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        result.body = reply->readAll();
        result.ok = result.status != 0 && succeeded(result.status, result.body);
        if (!result.ok)
            result.error = result.status == 0 ? reply->errorString()
                                              : QStringLiteral("HTTP status %1").arg(result.status);
        // This runs inside the reply's own signal, so the deletion is deferred. The status, body
        // and error text are already copied into the result by now.
        reply->deleteLater();
        if (completion)
            completion(result);
    });
}

} // namespace pravelo::shell
