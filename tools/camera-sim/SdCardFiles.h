#pragma once
// The recordings on the simulated camera's SD card: a file list read from a JSON fixture (an
// array of file objects as the camera lists them), answered page by page, from which files can
// be deleted. Relative "mp4Url" and "jpegUrl" values of the fixture are resolved against a base
// address, so a test can serve the recordings from a loopback HTTP server on any port.

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <cstdint>

namespace pravelo::camsim {

class SdCardFiles {
public:
    static constexpr int kDefaultPageSize = 8;

    // Replaces the list by the fixture's array; false (list unchanged) with `error` set when the
    // file cannot be read or holds no array.
    bool load(const QString &fixturePath, const QUrl &base, QString *error = nullptr);
    void setFiles(const QJsonArray &files) { files_ = files; }
    const QJsonArray &files() const { return files_; }

    int pageSize = kDefaultPageSize;
    // File names whose delete the camera refuses (the file stays).
    QSet<QString> refusedDeletes;
    // Bytes freed by the deletes so far.
    std::int64_t freedBytes = 0;

    // The files of page `page` (from 0); empty after the last page and for a negative page.
    QJsonArray page(int page) const;
    // Deletes the named file: true when it was there and is gone; false when it is refused or
    // not on the card.
    bool remove(const QString &fileName);

private:
    QJsonArray files_;
};

} // namespace pravelo::camsim
