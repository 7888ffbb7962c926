#pragma once
// The images of slideshow materials: one row per image file, "mid" naming the slideshow.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "storage/RecordBinding.h"
#include "storage/Sqlite.h"

namespace pravelo::storage {

class DatabaseManager;

struct MaterialStorageSlideshowImageEntity {
    std::optional<std::int64_t> identifier; // the row's own id; absent on a new record
    std::int64_t mid = -1;                  // identifier of the slideshow material
    std::optional<std::string> path;        // the image's file URL; required by the table
    DateTime createTime = now();

    // The identifier for callers that cannot hold an optional: -1 when absent.
    std::int64_t ocID() const { return identifier.value_or(-1); }
    void setOcID(std::int64_t value) { identifier = value; }

    static const RecordBinding<MaterialStorageSlideshowImageEntity> &binding();
    bool operator==(const MaterialStorageSlideshowImageEntity &) const = default;
};

class MaterialSlideshowImageDao {
public:
    static constexpr const char *kClassName = "MaterialSlideshowImageDao";
    static constexpr const char *kTableName = "material_slideshow_image_table";

    explicit MaterialSlideshowImageDao(DatabaseManager &database);

    // No operation throws or reports an error: failures are logged and give the empty result.

    // One new row; an absent identifier lets the database pick the next one.
    void insertWithEntity(const MaterialStorageSlideshowImageEntity &entity);
    // All or nothing, in list order.
    void insertsWithEntities(const std::vector<MaterialStorageSlideshowImageEntity> &entities);
    // Every image of the slideshow `mid`.
    void deleteWithMid(std::int64_t mid);
    // Every column of the row whose "id" is the entity's identifier.
    void updateWithEntity(const MaterialStorageSlideshowImageEntity &entity);
    // The slideshow's images in ascending "id", which is the order they were inserted in.
    std::vector<MaterialStorageSlideshowImageEntity> queryWithMid(std::int64_t mid);

    // The same work inside a session the caller holds; nothing is logged. insertsIn runs as a
    // transaction of its own, nested in the caller's when there is one.
    Status insertsIn(Session &session,
                                  const std::vector<MaterialStorageSlideshowImageEntity> &entities) const;
    Status deleteIn(Session &session, std::int64_t mid) const;
    Result<std::vector<MaterialStorageSlideshowImageEntity>> queryIn(Session &session,
                                                                                   std::int64_t mid) const;

    const std::string &tableName() const { return tableName_; }

private:
    const std::string tableName_ = kTableName;
    const std::shared_ptr<Database> db_;
};

} // namespace pravelo::storage
