/*
 * Moves overlay materials between their live objects and their database rows. Each public call
 * hands the material's type to withTypeDao, which picks the DAO for that type and runs one of the
 * row templates on it. The templates handle what is common to all types and leave the rest to the
 * ownFields and readOwnFields overloads, chosen at compile time by the record's type. Frames take
 * a separate path: insert and saveFrame write them, while update and fill leave them alone.
 */
#include "screen/OutputMaterialRows.h"

#include "devices/QVConnectedService.h"
#include "output/material/MaterialGeometry.h"
#include "output/material/QVStreamMaterialFullFrameGraphics.h"
#include "output/material/QVStreamMaterialPictureInPicture.h"
#include "output/material/QVStreamMaterialSlideshow.h"
#include "output/material/QVStreamMaterialSmallGraphics.h"
#include "output/material/QVStreamMaterialTextFont.h"

#include <algorithm>
#include <limits>

namespace pravelo::screen {

using output::FontSettings;
using output::QVStreamMaterialOverlay;
using namespace pravelo::storage;

namespace {

std::string text(const QString &value) { return value.toStdString(); }
QString text(const std::string &value) { return QString::fromStdString(value); }

// These two overloads convert between Qt and standard strings; fields of the same type on both
// sides fall to the template below. With them copyStyle needs no knowledge of its direction.
void assign(std::string &to, const QString &from) { to = from.toStdString(); }
void assign(QString &to, const std::string &from) { to = QString::fromStdString(from); }
template <class T>
void assign(T &to, const T &from)
{
    to = from;
}

// The text style between a material's settings and a record, either way.
template <class From, class To>
void copyStyle(const From &from, To &to)
{
    // Settings and records name these fields alike, so one body serves saving and loading. A style
    // field added to only one side does not compile here, and one added to both is lost unless it
    // is listed.
    assign(to.bgType, from.bgType);
    assign(to.bgColorHex, from.bgColorHex);
    assign(to.bgColorAlpha, from.bgColorAlpha);
    assign(to.fontName, from.fontName);
    assign(to.fontSize, from.fontSize);
    assign(to.fontColorHex, from.fontColorHex);
    assign(to.fontColorAlpha, from.fontColorAlpha);
    assign(to.convertCase, from.convertCase);
    assign(to.bold, from.bold);
    assign(to.underline, from.underline);
    assign(to.italic, from.italic);
    assign(to.strikeline, from.strikeline);
    assign(to.alinment, from.alinment);
    assign(to.contentText, from.contentText);
    assign(to.outline, from.outline);
}

// ----------------------------------------------------------------- material -> record

bool ownFields(const QVStreamMaterialOverlay &material, MaterialStorageSmallGraphicsEntity &record)
{
    // The record type was chosen from material.type(), so the cast checks that the object really
    // is of the matching class. On a mismatch the record stays as it was and the caller writes
    // nothing.
    const auto *graphic = dynamic_cast<const output::QVStreamMaterialSmallGraphics *>(&material);
    if (!graphic)
        return false;
    copyStyle(graphic->fontSettings(), record);
    record.bgImageName = text(graphic->bgImageName());
    return true;
}

bool ownFields(const QVStreamMaterialOverlay &material, MaterialStorageTextFontEntity &record)
{
    const auto *textMaterial = dynamic_cast<const output::QVStreamMaterialTextFont *>(&material);
    if (!textMaterial)
        return false;
    copyStyle(textMaterial->fontSettings(), record);
    return true;
}

bool ownFields(const QVStreamMaterialOverlay &material, MaterialStorageFullFrameGraphicsEntity &record)
{
    const auto *graphic = dynamic_cast<const output::QVStreamMaterialFullFrameGraphics *>(&material);
    if (!graphic)
        return false;
    record.bgImageName = text(graphic->bgImageName());
    return true;
}

// A stored image path is the URL's absolute, encoded text; only absolute URLs are kept.
bool storable(const QUrl &url) { return url.isValid() && !url.isEmpty() && !url.isRelative(); }

bool ownFields(const QVStreamMaterialOverlay &material, MaterialStorageSlideshowEntity &record)
{
    const auto *slideshow = dynamic_cast<const output::QVStreamMaterialSlideshow *>(&material);
    if (!slideshow)
        return false;
    // Collected apart from the record, so that a refused URL leaves the record's own images and
    // settings unchanged. A single URL that cannot be stored refuses the whole slideshow.
    std::vector<MaterialStorageSlideshowImageEntity> images;
    for (const QUrl &url : slideshow->imageURLs) {
        if (!storable(url))
            return false;
        MaterialStorageSlideshowImageEntity image;
        // Ties the image to its slideshow, so the record's identifier must be set before ownFields
        // is called: insertRows assigns it, and updateRows gets it from the stored record.
        image.mid = record.identifier;
        image.path = text(url.toString(QUrl::FullyEncoded));
        images.push_back(std::move(image));
    }
    // Both flags are kept as 1 or 0; on reading, any value other than 1 counts as false.
    record.playModel = slideshow->isAuto ? 1 : 0;
    record.playSetting = slideshow->isSequence ? 1 : 0;
    record.duration = slideshow->imageIntervalSeconds;
    record.images = std::move(images);
    return true;
}

// Only the camera's name is stored, and readOwnFields looks the device up again by it. A
// picture-in-picture without a device is refused, since there would be no name to find it by.
bool ownFields(const QVStreamMaterialOverlay &material, MaterialStoragePictureInPictureEntity &record)
{
    const auto *pip = dynamic_cast<const output::QVStreamMaterialPictureInPicture *>(&material);
    if (!pip || !pip->deviceEntity())
        return false;
    record.deviceName = text(pip->deviceEntity()->deviceName());
    return true;
}

// ----------------------------------------------------------------- record -> material

void readOwnFields(const MaterialStorageSmallGraphicsEntity &record, QVStreamMaterialOverlay &material,
                   const devices::QVConnectedService *)
{
    if (auto *graphic = dynamic_cast<output::QVStreamMaterialSmallGraphics *>(&material)) {
        copyStyle(record, graphic->fontSettings());
        graphic->setBgImageName(text(record.bgImageName));
    }
}

void readOwnFields(const MaterialStorageTextFontEntity &record, QVStreamMaterialOverlay &material,
                   const devices::QVConnectedService *)
{
    if (auto *textMaterial = dynamic_cast<output::QVStreamMaterialTextFont *>(&material))
        copyStyle(record, textMaterial->fontSettings());
}

void readOwnFields(const MaterialStorageFullFrameGraphicsEntity &record, QVStreamMaterialOverlay &material,
                   const devices::QVConnectedService *)
{
    if (auto *graphic = dynamic_cast<output::QVStreamMaterialFullFrameGraphics *>(&material))
        graphic->setBgImageName(text(record.bgImageName));
}

void readOwnFields(const MaterialStorageSlideshowEntity &record, QVStreamMaterialOverlay &material,
                   const devices::QVConnectedService *)
{
    auto *slideshow = dynamic_cast<output::QVStreamMaterialSlideshow *>(&material);
    if (!slideshow)
        return;
    slideshow->isAuto = record.playModel == 1;
    slideshow->isSequence = record.playSetting == 1;
    // The stored duration is brought into range before it is narrowed: 3000000000 becomes
    // 2147483647 instead of wrapping to a negative interval.
    slideshow->imageIntervalSeconds = static_cast<int32_t>(
        std::clamp<int64_t>(record.duration, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
    QList<QUrl> urls;
    for (const MaterialStorageSlideshowImageEntity &image : record.images) {
        // Unlike saving, reading passes over a missing or unusable path and keeps the other images
        // in their stored order.
        if (!image.path || image.path->empty())
            continue;
        // Strict parsing suits the fully encoded text written by ownFields; text that is not a
        // valid URL gives an invalid one, which storable drops.
        const QUrl url(text(*image.path), QUrl::StrictMode);
        if (storable(url))
            urls.push_back(url);
    }
    slideshow->imageURLs = urls;
}

void readOwnFields(const MaterialStoragePictureInPictureEntity &record, QVStreamMaterialOverlay &material,
                   const devices::QVConnectedService *cameras)
{
    auto *pip = dynamic_cast<output::QVStreamMaterialPictureInPicture *>(&material);
    if (!pip)
        return;
    // Stays null when there is no camera service, no stored name or no connected camera of that
    // name. When two cameras share the name, the first in the list wins.
    devices::QVDeviceEntity *camera = nullptr;
    if (cameras && record.deviceName) {
        const QString name = text(*record.deviceName);
        for (const devices::EntityPtr &connected : cameras->connectedDevices())
            if (connected && connected->deviceName() == name) {
                camera = connected.get();
                break;
            }
    }
    // Called with null too, so a device the material held before does not remain when its stored
    // camera is not connected.
    pip->setDeviceEntity(camera);
}

// ----------------------------------------------------------------- one type's rows

template <class Dao>
using RecordOf = typename decltype(std::declval<Dao &>().queryWithIdentifier(0))::value_type;

// False, with nothing written, when the material cannot be stored.
template <class Dao>
bool insertRows(Dao &dao, const QVStreamMaterialOverlay &material, const QRectF &stored, QSizeF super)
{
    // The record's type comes from what the DAO's query returns, and through it the matching
    // ownFields overload is picked.
    RecordOf<Dao> record;
    record.identifier = material.uid();
    record.x = stored.x();
    record.y = stored.y();
    record.width = stored.width();
    record.height = stored.height();
    record.superWidth = super.width();
    record.superHeight = super.height();
    record.overlayType = static_cast<int64_t>(material.type());
    // Runs after the shared fields are filled, because slideshow images copy the identifier, and
    // before the insert, so a refusal leaves the database untouched.
    if (!ownFields(material, record))
        return false;
    dao.insertWithEntity(record);
    return true;
}

template <class Dao>
bool updateRows(Dao &dao, const QVStreamMaterialOverlay &material)
{
    // Starts from the stored record rather than an empty one, so the frame, the super size and the
    // type survive the update. A material that was never inserted gives false; no row is created
    // for it.
    std::optional<RecordOf<Dao>> record = dao.queryWithIdentifier(material.uid());
    if (!record || !ownFields(material, *record))
        return false;
    dao.updateWithEntity(*record);
    return true;
}

template <class Dao>
bool readRows(Dao &dao, QVStreamMaterialOverlay &material, const devices::QVConnectedService *cameras)
{
    // Without a row the material keeps its current settings and the caller gets false.
    const std::optional<RecordOf<Dao>> record = dao.queryWithIdentifier(material.uid());
    if (!record)
        return false;
    readOwnFields(*record, material, cameras);
    return true;
}

} // namespace

OutputMaterialRows::OutputMaterialRows(DatabaseManager &database)
    : materialDao_(database), materialSmallGraphicsDao_(database), materialTextFontDao_(database),
      materialFullFrameGraphicsDao_(database), materialPictureInPictureDao_(database), materialSlideshowDao_(database)
{
}

// The work is a generic lambda compiled once for each DAO in the switch, so a new type needs its
// own case here as well as ownFields and readOwnFields overloads for its record. An unknown type
// gives false without running the work.
template <class Work>
bool OutputMaterialRows::withTypeDao(std::uint64_t type, Work &&work)
{
    switch (type) {
    case QVStreamMaterialOverlay::kSmallGraphics:
        return work(materialSmallGraphicsDao_);
    case QVStreamMaterialOverlay::kTextFont:
        return work(materialTextFontDao_);
    case QVStreamMaterialOverlay::kFullFrameGraphics:
        return work(materialFullFrameGraphicsDao_);
    case QVStreamMaterialOverlay::kSlideshow:
        return work(materialSlideshowDao_);
    case QVStreamMaterialOverlay::kPictureInPicture:
        return work(materialPictureInPictureDao_);
    default:
        return false;
    }
}

bool OutputMaterialRows::insert(const QVStreamMaterialOverlay &material, const QRectF &frame, QSizeF super)
{
    // The rectangle is converted using super's height, so the frame and super must be measured in
    // the same coordinate space.
    const QRectF stored = output::flipStoredRect(frame, super.height());
    return withTypeDao(material.type(), [&](auto &dao) { return insertRows(dao, material, stored, super); });
}

// Saves the type's own settings only; a moved or resized material needs saveFrame.
bool OutputMaterialRows::update(const QVStreamMaterialOverlay &material)
{
    return withTypeDao(material.type(), [&](auto &dao) { return updateRows(dao, material); });
}

// The material must already have its uid and type, since they select the row and the table. Its
// frame is not set here; common() returns the stored one.
bool OutputMaterialRows::fill(QVStreamMaterialOverlay &material, const devices::QVConnectedService *cameras)
{
    return withTypeDao(material.type(), [&](auto &dao) { return readRows(dao, material, cameras); });
}


bool OutputMaterialRows::saveFrame(int32_t uid, const QRectF &frame, QSizeF super)
{
    // Goes through the common DAO, so the uid is enough and the material's type need not be known.
    std::optional<MaterialStorageEntity> row = materialDao_.queryWithIdentifier(uid);
    if (!row)
        return false;
    const QRectF stored = output::flipStoredRect(frame, super.height());
    row->x = stored.x();
    row->y = stored.y();
    row->width = stored.width();
    row->height = stored.height();
    // Written together with the rectangle, because the stored position was converted with this
    // height and can only be read back correctly with the same one.
    row->superWidth = super.width();
    row->superHeight = super.height();
    materialDao_.updateWithEntity(*row);
    return true;
}

std::optional<MaterialStorageEntity> OutputMaterialRows::common(int32_t uid)
{
    // The row comes back as stored, with its rectangle still in the converted form that insert and
    // saveFrame write.
    return materialDao_.queryWithIdentifier(uid);
}

} // namespace pravelo::screen
