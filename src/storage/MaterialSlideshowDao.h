#pragma once
// A slideshow material: image files shown one after another. It lives in three tables under
// its identifier: the common row, its play settings in "material_slideshow_table" and one
// row per image, keyed by its "mid". Every operation handles all three in one
// transaction.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "storage/MaterialDao.h"
#include "storage/MaterialSlideshowImageDao.h"
#include "storage/MaterialStorageEntity.h"

namespace pravelo::storage {

class DatabaseManager;

struct MaterialStorageSlideshowEntity : MaterialBaseEntity {
    MaterialStorageSlideshowEntity() : MaterialBaseEntity(-1) {}

    std::int64_t playModel = 1;   // 1: advances by itself; 0: stepped by the user
    std::int64_t playSetting = 1; // 1: list order; 0: random order
    std::int64_t duration = 30;   // seconds per image when advancing by itself
    // In display order; each carries the slideshow's identifier in `mid` and no identifier.
    std::vector<MaterialStorageSlideshowImageEntity> images;

    static const RecordBinding<MaterialStorageSlideshowEntity> &binding();
    bool operator==(const MaterialStorageSlideshowEntity &) const = default;
};

class MaterialSlideshowDao {
public:
    static constexpr const char *kClassName = "MaterialSlideshowDao";
    static constexpr const char *kTableName = "material_slideshow_table";

    explicit MaterialSlideshowDao(DatabaseManager &database);

    // No operation throws or reports an error: a failure anywhere rolls the whole operation
    // back, is logged once by this class and gives the empty result.

    // The common row, the slideshow row and the images (written as given).
    void insertWithEntity(const MaterialStorageSlideshowEntity &entity);
    // Every row of the material in the three tables; false when the deletion failed (and was
    // rolled back).
    bool deleteWithIdentifier(std::int64_t identifier);
    // Both rows, and the images replaced as a whole by the entity's list.
    void updateWithEntity(const MaterialStorageSlideshowEntity &entity);
    // Absent unless the common row and the slideshow row exist.
    std::optional<MaterialStorageSlideshowEntity> queryWithIdentifier(std::int64_t identifier);

    const std::string &tableName() const { return tableName_; }

private:
    const std::string tableName_ = kTableName;
    const std::shared_ptr<Database> db_;
    MaterialDao materialDao_;
    MaterialSlideshowImageDao imageDao_;
};

} // namespace pravelo::storage
