/*
 * Stores the image rows of slideshows, many rows to one `mid`. The methods ending in `In` return
 * their status to a caller that already holds a session, such as the slideshow class; the public
 * methods take the lock, call them or a row helper, and log failures. Display order has no column
 * of its own: it rests on row ids that rise with insertion, so images must be inserted in the
 * order they are to be shown.
 */
#include "storage/MaterialSlideshowImageDao.h"

#include "storage/DaoErrorLog.h"
#include "storage/DatabaseManager.h"

namespace pravelo::storage {

const RecordBinding<MaterialStorageSlideshowImageEntity> &MaterialStorageSlideshowImageEntity::binding()
{
    using E = MaterialStorageSlideshowImageEntity;
    // For a record without an id, AUTOINCREMENT picks one above any used before in the table, even
    // after deletions. Sorting by id relies on that.
    static const RecordBinding<E> columns{
        {"id", &E::identifier, "PRIMARY KEY AUTOINCREMENT"},
        {"mid", &E::mid, "NOT NULL"},
        {"path", &E::path, "NOT NULL"},
        {"create_time", &E::createTime},
    };
    return columns;
}

MaterialSlideshowImageDao::MaterialSlideshowImageDao(DatabaseManager &database) : db_(database.getDatabase())
{
    database.createTable(tableName_, MaterialStorageSlideshowImageEntity::binding());
}

Status MaterialSlideshowImageDao::insertsIn(Session &session,
                                            const std::vector<MaterialStorageSlideshowImageEntity> &entities) const
{
    // An empty list succeeds without writing anything. Otherwise the first failure undoes this
    // list's earlier rows, and the returned status lets an outer transaction give up too.
    return inTransaction(session, [&]() -> Status {
        for (const MaterialStorageSlideshowImageEntity &entity : entities)
            if (Status inserted = insertRow(session, tableName_, MaterialStorageSlideshowImageEntity::binding(), entity);
                !inserted.ok())
                return inserted;
        return {};
    });
}

Status MaterialSlideshowImageDao::deleteIn(Session &session, std::int64_t mid) const
{
    return deleteRows(session, tableName_, "mid", mid);
}

Result<std::vector<MaterialStorageSlideshowImageEntity>> MaterialSlideshowImageDao::queryIn(Session &session,
                                                                                             std::int64_t mid) const
{
    // SQL promises no row order without this clause; ids 4, 9 and 6 under one `mid` come back as
    // 4, 6, 9.
    return selectRows(session, tableName_, MaterialStorageSlideshowImageEntity::binding(), "mid", mid,
                      "ORDER BY \"id\" ASC");
}

void MaterialSlideshowImageDao::insertWithEntity(const MaterialStorageSlideshowImageEntity &entity)
{
    Session session = db_->lock();
    if (Status status = insertRow(session, tableName_, MaterialStorageSlideshowImageEntity::binding(), entity);
        !status.ok())
        logDaoError(kDaoLogLevel, "insert(entity:)", kClassName, kInsertErrorText, status.error());
}

void MaterialSlideshowImageDao::insertsWithEntities(const std::vector<MaterialStorageSlideshowImageEntity> &entities)
{
    Session session = db_->lock();
    if (Status status = insertsIn(session, entities); !status.ok())
        logDaoError(kDaoLogLevel, "inserts(entities:)", kClassName, kInsertErrorText, status.error());
}

void MaterialSlideshowImageDao::deleteWithMid(std::int64_t mid)
{
    Session session = db_->lock();
    if (Status status = deleteIn(session, mid); !status.ok())
        logDaoError(kDaoLogLevel, "delete(mid:)", kClassName, kDeleteErrorText, status.error());
}

void MaterialSlideshowImageDao::updateWithEntity(const MaterialStorageSlideshowImageEntity &entity)
{
    Session session = db_->lock();
    // Matched by the row's own id: several images share one "mid".
    const Value key = entity.identifier ? Value(*entity.identifier) : Value(nullptr);
    if (Status status = updateRows(session, tableName_, MaterialStorageSlideshowImageEntity::binding(), entity, "id", key);
        !status.ok())
        logDaoError(kDaoLogLevel, "update(entity:)", kClassName, kUpdateErrorText, status.error());
}

std::vector<MaterialStorageSlideshowImageEntity> MaterialSlideshowImageDao::queryWithMid(std::int64_t mid)
{
    Session session = db_->lock();
    auto rows = queryIn(session, mid);
    if (!rows.ok()) {
        logDaoError(kDaoLogLevel, "query(mid:)", kClassName, kQueryErrorText, rows.status().error());
        // A failed read looks like a slideshow without images here, so code that writes the list
        // back needs queryIn, which keeps the two apart.
        return {};
    }
    return std::move(rows.value());
}

} // namespace pravelo::storage
