#pragma once
// Data access of the common material table "material_table". The per-type material classes
// each own one for the common rows of their materials and call its `...In` operations
// inside their own transactions.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "storage/MaterialStorageEntity.h"
#include "storage/Sqlite.h"

namespace pravelo::storage {

class DatabaseManager;

class MaterialDao {
public:
    static constexpr const char *kClassName = "MaterialDao";
    static constexpr const char *kTableName = "material_table";

    explicit MaterialDao(DatabaseManager &database);

    // No operation throws or reports an error: failures are logged and give the empty result.

    // Stores the record under its own identifier (the caller's), so the common row and the
    // kind's own row of a material always agree.
    void insertWithEntity(const MaterialStorageEntity &entity);
    // All or nothing.
    void insertArrayWithEntities(const std::vector<MaterialStorageEntity> &entities);
    // Only the entity's identifier is used.
    void deleteWithEntity(const MaterialStorageEntity &entity);
    // Every column of the row with the entity's identifier, "id" and "create_time" included.
    void updateWithEntity(const MaterialStorageEntity &entity);
    // Largest identifier first.
    std::vector<MaterialStorageEntity> queryAll();
    std::optional<MaterialStorageEntity> queryWithIdentifier(std::int64_t identifier);
    // The largest identifier, 0 for an empty table, -1 on failure.
    std::int64_t getMaxId();

    // The same work inside a session the caller holds; nothing is logged.
    Status insertIn(Session &session, const MaterialStorageEntity &entity) const;
    Status deleteIn(Session &session, std::int64_t identifier) const;
    Status updateIn(Session &session, const MaterialStorageEntity &entity) const;
    Result<std::optional<MaterialStorageEntity>> queryIn(Session &session,
                                                                      std::int64_t identifier) const;

    const std::string &tableName() const { return tableName_; }

private:
    const std::string tableName_ = kTableName;
    const std::shared_ptr<Database> db_;
};

} // namespace pravelo::storage
