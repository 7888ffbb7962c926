#pragma once
// The studio's uploader: one multipart/form-data POST per upload, on the main thread's network
// access manager. The body is never assembled as one block: text parts first, then one JPEG per
// picture (encoded on the uploader's worker thread, "http-jpeg", never on the main thread), then
// one part per file, read from the file while the request goes out. A picture that cannot be
// encoded and a file that cannot be opened are left out; the numbering of the parts has no gaps.
//
// An exchange succeeds when the server answers a 2xx status with a body, or 204/205 without one;
// any other status, an empty 2xx body and every transport error fail. The completion runs exactly
// once, on the main thread. Certificates are checked as for any other connection. Nothing of a
// request (its fields, its files) is written to the log.

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QUrl>

#include <functional>

namespace pravelo::shell {

struct UploadResult {
    bool ok = false;
    int status = 0;       // 0 when no answer came
    QByteArray body;      // the reply body (also on failure, for the log of the caller)
    QString error;        // a readable reason when !ok
};

class HttpManager : public QObject {
    Q_OBJECT
public:
    using Fields = QList<QPair<QString, QString>>;
    using Progress = std::function<void(qint64 sent, qint64 total)>;
    using Completion = std::function<void(const UploadResult &result)>;

    explicit HttpManager(QObject *parent = nullptr);
    // Waits for pictures being encoded; their uploads are dropped unanswered.
    ~HttpManager() override;

    // POSTs to `url`: `fields` as text parts in the given order, then "files" parts
    // "image<k>.jpg" (image/jpeg, default quality) and "log<k>.log" (application/octet-stream)
    // from `filePaths`, in order. `progress` hears the bytes sent (main thread; may be empty).
    void upload(const QUrl &url, const QList<QImage> &images, const QStringList &filePaths, const Fields &fields,
                Progress progress, Completion completion);

    // Whether an exchange counts as a success (see the top of this header).
    static bool succeeded(int status, const QByteArray &body);
    // The JPEG of a picture, empty when it cannot be encoded. Any thread.
    static QByteArray encodeJpeg(const QImage &image);

private:
    void send(const QUrl &url, const QList<QByteArray> &jpegs, const QStringList &filePaths, const Fields &fields,
              const Progress &progress, const Completion &completion);

    QNetworkAccessManager network_;
    QThreadPool encoders_;
};

} // namespace pravelo::shell
