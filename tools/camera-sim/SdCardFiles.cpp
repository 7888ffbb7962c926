/*
 * Keeps a list of recordings in memory, loaded from JSON. load() swaps the new list in only after
 * the whole fixture has been read, page() cuts windows by position, and remove() shortens the
 * list, so later files move up across page boundaries.
 */
#include "camera-sim/SdCardFiles.h"

#include <QFile>
#include <QJsonDocument>

namespace pravelo::camsim {

namespace {
void resolve(QJsonObject &file, const char *key, const QUrl &base)
{
    // A missing or non-text value is left alone, and an address that is already absolute comes out
    // of resolved() still pointing to the same place.
    const QJsonValue value = file.value(QLatin1String(key));
    if (value.isString() && base.isValid())
        file.insert(QLatin1String(key), base.resolved(QUrl(value.toString())).toString());
}
} // namespace

bool SdCardFiles::load(const QString &fixturePath, const QUrl &base, QString *error)
{
    QFile fixture(fixturePath);
    if (!fixture.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read %1: %2").arg(fixturePath, fixture.errorString());
        return false;
    }
    const QJsonDocument document = QJsonDocument::fromJson(fixture.readAll());
    if (!document.isArray()) {
        if (error)
            *error = QStringLiteral("%1 holds no JSON array").arg(fixturePath);
        return false;
    }
    QJsonArray files;
    for (const QJsonValue &element : document.array()) {
        QJsonObject file = element.toObject();
        resolve(file, "mp4Url", base);
        resolve(file, "jpegUrl", base);
        // An element that is not an object is kept as it was; appending `file` would turn it into
        // an empty object.
        files.append(element.isObject() ? QJsonValue(file) : element);
    }
    files_ = files;
    return true;
}

QJsonArray SdCardFiles::page(int page) const
{
    QJsonArray out;
    if (page < 0 || pageSize <= 0)
        return out;
    // Widened before multiplying so that a large page number cannot overflow int. With 20 files
    // and a page size of 8, page 2 covers 16 to 19.
    const qsizetype first = static_cast<qsizetype>(page) * pageSize;
    for (qsizetype i = first; i < files_.size() && i < first + pageSize; ++i)
        out.append(files_.at(i));
    return out;
}

bool SdCardFiles::remove(const QString &fileName)
{
    if (refusedDeletes.contains(fileName))
        return false;
    for (qsizetype i = 0; i < files_.size(); ++i) {
        const QJsonObject file = files_.at(i).toObject();
        if (file.value(QLatin1String("fileName")).toString() != fileName)
            continue;
        // A missing size counts as 0. Only the first file of that name goes.
        freedBytes += file.value(QLatin1String("fileSize")).toInteger();
        files_.removeAt(i);
        return true;
    }
    return false;
}

} // namespace pravelo::camsim
