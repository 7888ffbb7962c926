#pragma once
// A small graphic: a background (kind, colour, opacity, picture) with styled text. Its own
// row keeps the style and the picture's file name (never the picture); frame, kind, lock
// and visibility live in the common row.

#include <string>

#include "storage/MaterialStorageEntity.h"
#include "storage/MaterialTextFontDao.h"
#include "storage/MaterialTypeDao.h"

namespace pravelo::storage {

struct MaterialStorageSmallGraphicsEntity : MaterialBaseEntity, MaterialTextStyle {
    MaterialStorageSmallGraphicsEntity() : MaterialBaseEntity(-1) {}

    std::string bgImageName; // file name of the background picture

    static const RecordBinding<MaterialStorageSmallGraphicsEntity> &binding();
    bool operator==(const MaterialStorageSmallGraphicsEntity &) const = default;
};

class MaterialSmallGraphicsDao : public MaterialTypeDao<MaterialStorageSmallGraphicsEntity> {
public:
    static constexpr const char *kClassName = "MaterialSmallGraphicsDao";
    static constexpr const char *kTableName = "material_small_graphic_table";

    explicit MaterialSmallGraphicsDao(DatabaseManager &database) : MaterialTypeDao(database, kClassName, kTableName) {}
};

} // namespace pravelo::storage
