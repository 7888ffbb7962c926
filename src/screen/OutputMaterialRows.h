#pragma once
// The stored rows of the overlay materials as the output pane keeps them: one common row
// (geometry, type, lock, visibility) and one row of the material's own type, a slideshow's
// images too, all under the material's id. Every insert and update goes through the type's
// data-access object, which writes the common row, the images and the type's row in one
// transaction that any failure rolls back, so a material is stored whole or not at all.
//
// Geometry: in memory every rectangle is top-left (Qt's); the rows keep the origin at the
// bottom left of the output view they were measured on, with that view's size beside them. The
// flip happens here only, through output::flipStoredRect, in both directions.
//
// Reading a row back is forgiving about what an older or damaged row holds: a slideshow image
// whose path is empty or not an absolute URL is left out, a duration outside the 32-bit range
// is held at its nearest end.
//
// Threads: the main thread (the data-access objects run synchronously on the caller's thread).

#include "output/material/QVStreamMaterialOverlay.h"
#include "storage/MaterialDao.h"
#include "storage/MaterialFullFrameGraphicsDao.h"
#include "storage/MaterialPictureInPictureDao.h"
#include "storage/MaterialSlideshowDao.h"
#include "storage/MaterialSmallGraphicsDao.h"
#include "storage/MaterialTextFontDao.h"

#include <QRectF>
#include <QSizeF>

#include <optional>

namespace pravelo::devices {
class QVConnectedService;
}

namespace pravelo::screen {

class OutputMaterialRows {
public:
    // The data-access objects over `database`.
    explicit OutputMaterialRows(storage::DatabaseManager &database);

    // Writes a new material's rows: its id, `frame` (top-left, in a view of `super` points) and
    // type, unlocked and visible, and the type's own fields. False, with nothing written, for a
    // type the studio does not know, a slideshow whose images are not all URLs, or a
    // picture-in-picture without a camera: such a material gets no view either. A failed write
    // is logged by the data-access object and still answers true (the view stays as the user made it).
    bool insert(const output::QVStreamMaterialOverlay &material, const QRectF &frame, QSizeF super);

    // Rewrites the type's own fields of a stored material (its common row as it is). False, with
    // nothing written, when either row is missing or the material cannot be stored (as above).
    bool update(const output::QVStreamMaterialOverlay &material);

    // The view's new place: only the geometry of the common row changes. False without a row.
    bool saveFrame(int32_t uid, const QRectF &frame, QSizeF super);

    // The common row of a material, if there is one.
    std::optional<storage::MaterialStorageEntity> common(int32_t uid);

    // Fills the material's own settings from its type's row; a picture-in-picture joins the first
    // connected camera of the stored name (none when it is not connected or `cameras` is null).
    // False when the type's row (or the common row) is missing, or the type is unknown.
    bool fill(output::QVStreamMaterialOverlay &material, const devices::QVConnectedService *cameras);

    storage::MaterialDao &materialDao() { return materialDao_; }

private:
    // `work` run with the data-access object of the type; false for an unknown type.
    template <class Work>
    bool withTypeDao(std::uint64_t type, Work &&work);

    storage::MaterialDao materialDao_;
    storage::MaterialSmallGraphicsDao materialSmallGraphicsDao_;
    storage::MaterialTextFontDao materialTextFontDao_;
    storage::MaterialFullFrameGraphicsDao materialFullFrameGraphicsDao_;
    storage::MaterialPictureInPictureDao materialPictureInPictureDao_;
    storage::MaterialSlideshowDao materialSlideshowDao_;
};

} // namespace pravelo::screen
