#pragma once
// The common row of every overlay material ("material_table"): identifier, frame on the
// output view with the view's size, kind, lock and visibility. What is particular to a kind
// lives in that kind's own table under the same identifier.

#include <cstdint>

#include "storage/RecordBinding.h"
#include "storage/Sqlite.h"

namespace pravelo::storage {

// The fields every material record shares. Frames are in the output view's coordinates;
// the view's size is kept beside them so a frame can be mapped onto another size.
struct MaterialBaseEntity {
    std::int64_t identifier;
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    double superWidth = 0;
    double superHeight = 0;
    std::int64_t overlayType = 0; // 0 small graphic, 1 text, 2 full-frame graphic, 3 slideshow, 4 picture-in-picture
    DateTime createTime = now();
    bool locked = false;
    bool visible = true;

    bool operator==(const MaterialBaseEntity &) const = default;

protected:
    explicit MaterialBaseEntity(std::int64_t initialIdentifier) : identifier(initialIdentifier) {}
};

struct MaterialStorageEntity : MaterialBaseEntity {
    MaterialStorageEntity() : MaterialBaseEntity(0) {}

    // A new common record carrying the common fields and the identifier of `material`; its
    // creation time is that of the new record.
    static MaterialStorageEntity commonOf(const MaterialBaseEntity &material);
    // Copies the frame, kind, lock and visibility of this common row into `material`.
    void copyCommonFieldsTo(MaterialBaseEntity &material) const;

    static const RecordBinding<MaterialStorageEntity> &binding();

    bool operator==(const MaterialStorageEntity &) const = default;
};

} // namespace pravelo::storage
