#pragma once
// A picture-in-picture material: the live picture of a second camera in a window. Its own
// row names the camera; the window's frame, kind, lock and visibility live in the common row.

#include <optional>
#include <string>

#include "storage/MaterialStorageEntity.h"
#include "storage/MaterialTypeDao.h"

namespace pravelo::storage {

struct MaterialStoragePictureInPictureEntity : MaterialBaseEntity {
    MaterialStoragePictureInPictureEntity() : MaterialBaseEntity(-1) {}

    // The camera's device name; required by the table, so a record without one is not stored.
    std::optional<std::string> deviceName;

    static const RecordBinding<MaterialStoragePictureInPictureEntity> &binding();
    bool operator==(const MaterialStoragePictureInPictureEntity &) const = default;
};

class MaterialPictureInPictureDao : public MaterialTypeDao<MaterialStoragePictureInPictureEntity> {
public:
    static constexpr const char *kClassName = "MaterialPictureInPictureDao";
    static constexpr const char *kTableName = "material_picture_in_picture_table";

    explicit MaterialPictureInPictureDao(DatabaseManager &database) : MaterialTypeDao(database, kClassName, kTableName) {}
};

} // namespace pravelo::storage
