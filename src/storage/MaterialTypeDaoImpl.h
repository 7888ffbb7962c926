/*
 * Carries out the paired reads and writes of a material's common row and own row. The write
 * methods and queryWithIdentifier take a session, run both steps in a lambda passed to
 * inTransaction, and log after it has returned. The lambda returns at the first step that is not
 * ok, so the own row is not touched once the common row has failed.
 */
#pragma once
// Definitions of MaterialTypeDao; included by the .cpp of each material kind, which
// instantiates it for its record.

#include "storage/DaoErrorLog.h"
#include "storage/DatabaseManager.h"
#include "storage/MaterialTypeDao.h"

namespace pravelo::storage {

template <class Entity>
MaterialTypeDao<Entity>::MaterialTypeDao(DatabaseManager &database, const char *className, const char *tableName)
    : className_(className), tableName_(tableName), db_(database.getDatabase()), materialDao_(database)
{
    database.createTable(tableName_, Entity::binding());
}

template <class Entity>
void MaterialTypeDao<Entity>::insertWithEntity(const Entity &entity)
{
    Session session = db_->lock();
    const Status status = inTransaction(session, [&]() -> Status {
        if (Status common = materialDao_.insertIn(session, MaterialStorageEntity::commonOf(entity)); !common.ok())
            return common;
        return insertRow(session, tableName_, Entity::binding(), entity);
    });
    if (!status.ok())
        logDaoInsertError(kDaoLogLevel, "insert(entity:)", className_, status.error());
}

template <class Entity>
bool MaterialTypeDao<Entity>::deleteWithIdentifier(std::int64_t identifier)
{
    Session session = db_->lock();
    const Status status = inTransaction(session, [&]() -> Status {
        if (Status common = materialDao_.deleteIn(session, identifier); !common.ok())
            return common;
        // Matching no row is no error to SQLite, so a missing own row does not make the deletion
        // fail.
        return deleteRows(session, tableName_, "id", identifier);
    });
    if (!status.ok())
        logDaoDeleteError(kDaoLogLevel, "delete(identifier:)", className_, status.error());
    return status.ok();
}

template <class Entity>
void MaterialTypeDao<Entity>::updateWithEntity(const Entity &entity)
{
    Session session = db_->lock();
    const Status status = inTransaction(session, [&]() -> Status {
        // commonOf builds a new record whose createTime is the present moment; that is how the
        // common row gets the time of the update. The own row below is written with the entity's
        // own createTime.
        if (Status common = materialDao_.updateIn(session, MaterialStorageEntity::commonOf(entity)); !common.ok())
            return common;
        return updateRows(session, tableName_, Entity::binding(), entity, "id", entity.identifier);
    });
    if (!status.ok())
        logDaoUpdateError(kDaoLogLevel, "update(entity:)", className_, status.error());
}

template <class Entity>
std::vector<Entity> MaterialTypeDao<Entity>::queryAll()
{
    Session session = db_->lock();
    auto rows = selectRows(session, tableName_, Entity::binding());
    if (!rows.ok()) {
        logDaoError(kDaoLogLevel, "queryAll()", className_, kQueryErrorText, rows.status().error());
        return {};
    }
    return std::move(rows.value());
}

template <class Entity>
std::optional<Entity> MaterialTypeDao<Entity>::queryWithIdentifier(std::int64_t identifier)
{
    Session session = db_->lock();
    std::optional<Entity> material;
    const Status status = inTransaction(session, [&]() -> Status {
        auto common = materialDao_.queryIn(session, identifier);
        // One return serves two cases: a failed query passes its error on, while a missing row
        // ends the lambda without an error and leaves `material` empty, so nothing is logged.
        if (!common.ok() || !common.value())
            return common.status();
        auto own = selectFirst(session, tableName_, Entity::binding(), "id", identifier);
        if (!own.ok() || !own.value())
            return own.status();
        material = std::move(own.value());
        // Has to come after the move, which would otherwise replace the copied fields with those
        // of the own row.
        common.value()->copyCommonFieldsTo(*material);
        return {};
    });
    if (!status.ok()) {
        logDaoError(kDaoLogLevel, "query(identifier:)", className_, kQueryErrorText, status.error());
        // Returned explicitly because `material` may already be filled when the failure comes
        // after the lambda.
        return std::nullopt;
    }
    return material;
}

} // namespace pravelo::storage
