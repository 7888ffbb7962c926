#pragma once
// A full-frame graphic: one image over the whole output. Its own row keeps the name of the
// image file; frame, kind, lock and visibility live in the common row.

#include <string>

#include "storage/MaterialStorageEntity.h"
#include "storage/MaterialTypeDao.h"

namespace pravelo::storage {

struct MaterialStorageFullFrameGraphicsEntity : MaterialBaseEntity {
    MaterialStorageFullFrameGraphicsEntity() : MaterialBaseEntity(-1) {}

    std::string bgImageName; // file name of the image in the data folder

    static const RecordBinding<MaterialStorageFullFrameGraphicsEntity> &binding();
    bool operator==(const MaterialStorageFullFrameGraphicsEntity &) const = default;
};

class MaterialFullFrameGraphicsDao : public MaterialTypeDao<MaterialStorageFullFrameGraphicsEntity> {
public:
    static constexpr const char *kClassName = "MaterialFullFrameGraphicsDao";
    static constexpr const char *kTableName = "material_full_frame_graphics_table";

    explicit MaterialFullFrameGraphicsDao(DatabaseManager &database) : MaterialTypeDao(database, kClassName, kTableName) {}
};

} // namespace pravelo::storage
