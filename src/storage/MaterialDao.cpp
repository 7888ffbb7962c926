/*
 * Reads and writes the common material rows in two layers. The `...In` methods run one statement
 * in a session passed by the caller and hand back its status, so a larger transaction can include
 * them and roll back on failure. The public methods lock the database themselves, call that layer
 * or the row helpers, and log failures. Code already holding a session uses the first layer, since
 * the second takes a lock of its own.
 */
#include "storage/MaterialDao.h"

#include "storage/DaoErrorLog.h"
#include "storage/DatabaseManager.h"

namespace pravelo::storage {

MaterialDao::MaterialDao(DatabaseManager &database) : db_(database.getDatabase())
{
    database.createTable(tableName_, MaterialStorageEntity::binding());
}

Status MaterialDao::insertIn(Session &session, const MaterialStorageEntity &entity) const
{
    return insertRow(session, tableName_, MaterialStorageEntity::binding(), entity);
}

Status MaterialDao::deleteIn(Session &session, std::int64_t identifier) const
{
    return deleteRows(session, tableName_, "id", identifier);
}

Status MaterialDao::updateIn(Session &session, const MaterialStorageEntity &entity) const
{
    return updateRows(session, tableName_, MaterialStorageEntity::binding(), entity, "id", entity.identifier);
}

// Three outcomes: a failed result for a database error, an empty optional when no row has the id,
// and the row itself.
Result<std::optional<MaterialStorageEntity>> MaterialDao::queryIn(Session &session, std::int64_t identifier) const
{
    return selectFirst(session, tableName_, MaterialStorageEntity::binding(), "id", identifier);
}

void MaterialDao::insertWithEntity(const MaterialStorageEntity &entity)
{
    Session session = db_->lock();
    if (Status status = insertIn(session, entity); !status.ok())
        logDaoError(kDaoLogLevel, "insert(entity:)", kClassName, kInsertErrorText, status.error());
}

void MaterialDao::insertArrayWithEntities(const std::vector<MaterialStorageEntity> &entities)
{
    Session session = db_->lock();
    // A failing insert returns its status out of the lambda, which rolls back the ones before it.
    const Status status = inTransaction(session, [&]() -> Status {
        for (const MaterialStorageEntity &entity : entities)
            if (Status inserted = insertIn(session, entity); !inserted.ok())
                return inserted;
        return {};
    });
    if (!status.ok())
        logDaoError(kDaoLogLevel, "insertArray(entities:)", kClassName, kInsertErrorText, status.error());
}

void MaterialDao::deleteWithEntity(const MaterialStorageEntity &entity)
{
    Session session = db_->lock();
    if (Status status = deleteIn(session, entity.identifier); !status.ok())
        logDaoError(kDaoLogLevel, "delete(entity:)", kClassName, kDeleteErrorText, status.error());
}

void MaterialDao::updateWithEntity(const MaterialStorageEntity &entity)
{
    Session session = db_->lock();
    if (Status status = updateIn(session, entity); !status.ok())
        logDaoError(kDaoLogLevel, "update(entity:)", kClassName, kUpdateErrorText, status.error());
}

std::vector<MaterialStorageEntity> MaterialDao::queryAll()
{
    Session session = db_->lock();
    // No filter column or value is given, so the whole table comes back; ids 3, 7 and 5 are
    // returned as 7, 5, 3.
    auto rows = selectRows(session, tableName_, MaterialStorageEntity::binding(), {}, nullptr, "ORDER BY \"id\" DESC");
    if (!rows.ok()) {
        logDaoError(kDaoLogLevel, "queryAll()", kClassName, kQueryErrorText, rows.status().error());
        return {};
    }
    return std::move(rows.value());
}

std::optional<MaterialStorageEntity> MaterialDao::queryWithIdentifier(std::int64_t identifier)
{
    Session session = db_->lock();
    auto row = queryIn(session, identifier);
    if (!row.ok()) {
        logDaoError(kDaoLogLevel, "query(identifier:)", kClassName, kQueryErrorText, row.status().error());
        return std::nullopt;
    }
    return std::move(row.value());
}

std::int64_t MaterialDao::getMaxId()
{
    Session session = db_->lock();
    Statement statement = session.prepare("SELECT max(\"id\") FROM " + quoteIdentifier(tableName_));
    switch (statement.step()) {
    // SQL's max over an empty table still yields one row, holding NULL, so the null check here is
    // what gives 0 when there are no materials.
    case Statement::Step::Row: return statement.isNull(0) ? 0 : statement.int64(0);
    case Statement::Step::Done: return 0;
    case Statement::Step::Error: break;
    }
    // Reached by the error case alone, as the other two return; -1 keeps a failure apart from the
    // 0 of an empty table.
    logDaoError(kDaoLogLevel, "getMaxId()", kClassName, kQueryErrorText, statement.status().error());
    return -1;
}

} // namespace pravelo::storage
