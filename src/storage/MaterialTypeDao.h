#pragma once
// The shape shared by the data-access classes of the material kinds that keep one row of
// their own beside the common row: both rows carry the material's identifier and are
// written, deleted and read together, in one transaction.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "storage/MaterialDao.h"
#include "storage/Sqlite.h"

namespace pravelo::storage {

class DatabaseManager;

template <class Entity>
class MaterialTypeDao {
public:
    // No operation throws or reports an error: a failure rolls the whole operation back,
    // is logged once by this class and gives the empty result.

    // The common row and the own row, under the entity's identifier.
    void insertWithEntity(const Entity &entity);
    // Both rows of the material; false when the deletion failed (and was rolled back).
    bool deleteWithIdentifier(std::int64_t identifier);
    // Every column of both rows; the common row's "create_time" becomes the time of the update.
    void updateWithEntity(const Entity &entity);
    // The own rows only: the common fields of the records keep a new record's values.
    std::vector<Entity> queryAll();
    // Absent unless both rows exist; the frame, kind, lock and visibility come from the
    // common row, the rest from the own row.
    std::optional<Entity> queryWithIdentifier(std::int64_t identifier);

    const std::string &tableName() const { return tableName_; }

protected:
    MaterialTypeDao(DatabaseManager &database, const char *className, const char *tableName);
    ~MaterialTypeDao() = default;

private:
    const char *const className_;
    const std::string tableName_;
    const std::shared_ptr<Database> db_;
    MaterialDao materialDao_; // built before the own table, so "material_table" comes first
};

} // namespace pravelo::storage
