/*
 * Stores a slideshow as one unit spread over three tables. Each operation locks the database once
 * and opens one transaction, then passes that session to the image and common-row objects, so
 * their work commits or rolls back together with the slideshow's own row. The steps inside return
 * the first failing status, which is logged once outside the transaction. A query gathers the
 * three parts again and merges them into one entity.
 */
#include "storage/MaterialSlideshowDao.h"

#include "storage/DaoErrorLog.h"
#include "storage/DatabaseManager.h"

namespace pravelo::storage {

const RecordBinding<MaterialStorageSlideshowEntity> &MaterialStorageSlideshowEntity::binding()
{
    using E = MaterialStorageSlideshowEntity;
    // The image list has no column here, as those rows sit in their own table. The id comes from
    // the entity, which lets it match the common row.
    static const RecordBinding<E> columns{
        {"id", &E::identifier, "PRIMARY KEY"},
        {"create_time", &E::createTime},
        {"play_model", &E::playModel},
        {"play_setting", &E::playSetting},
        {"duration", &E::duration},
    };
    return columns;
}

// Building the two member objects sets up their tables, so all three are handled before any
// operation runs.
MaterialSlideshowDao::MaterialSlideshowDao(DatabaseManager &database)
    : db_(database.getDatabase()), materialDao_(database), imageDao_(database)
{
    database.createTable(tableName_, MaterialStorageSlideshowEntity::binding());
}

void MaterialSlideshowDao::insertWithEntity(const MaterialStorageSlideshowEntity &entity)
{
    Session session = db_->lock();
    const Status status = inTransaction(session, [&]() -> Status {
        // The images' `mid` is not filled in here; the caller must set it to the entity's
        // identifier, or later look-ups by that id miss them.
        if (Status images = imageDao_.insertsIn(session, entity.images); !images.ok())
            return images;
        if (Status common = materialDao_.insertIn(session, MaterialStorageEntity::commonOf(entity)); !common.ok())
            return common;
        return insertRow(session, tableName_, MaterialStorageSlideshowEntity::binding(), entity);
    });
    if (!status.ok())
        logDaoInsertError(kDaoLogLevel, "insert(entity:)", kClassName, status.error());
}

bool MaterialSlideshowDao::deleteWithIdentifier(std::int64_t identifier)
{
    Session session = db_->lock();
    const Status status = inTransaction(session, [&]() -> Status {
        if (Status images = imageDao_.deleteIn(session, identifier); !images.ok())
            return images;
        if (Status common = materialDao_.deleteIn(session, identifier); !common.ok())
            return common;
        return deleteRows(session, tableName_, "id", identifier);
    });
    if (!status.ok())
        logDaoDeleteError(kDaoLogLevel, "delete(identifier:)", kClassName, status.error());
    return status.ok();
}

void MaterialSlideshowDao::updateWithEntity(const MaterialStorageSlideshowEntity &entity)
{
    Session session = db_->lock();
    // A failure of the new image list rolls back the deletion of the old one as well, so the
    // slideshow never loses its images to a failed update.
    const Status status = inTransaction(session, [&]() -> Status {
        if (Status common = materialDao_.updateIn(session, MaterialStorageEntity::commonOf(entity)); !common.ok())
            return common;
        // The old images must go before the new ones are written: both share the same `mid`, so
        // deleting afterwards would remove the new list too.
        if (Status removed = imageDao_.deleteIn(session, entity.identifier); !removed.ok())
            return removed;
        if (Status images = imageDao_.insertsIn(session, entity.images); !images.ok())
            return images;
        return updateRows(session, tableName_, MaterialStorageSlideshowEntity::binding(), entity, "id",
                          entity.identifier);
    });
    if (!status.ok())
        logDaoUpdateError(kDaoLogLevel, "update(entity:)", kClassName, status.error());
}

std::optional<MaterialStorageSlideshowEntity> MaterialSlideshowDao::queryWithIdentifier(std::int64_t identifier)
{
    Session session = db_->lock();
    std::optional<MaterialStorageSlideshowEntity> slideshow;
    const Status status = inTransaction(session, [&]() -> Status {
        auto common = materialDao_.queryIn(session, identifier);
        // A missing common row is no error: the status is ok, the transaction ends early and the
        // result stays empty without a log line.
        if (!common.ok() || !common.value())
            return common.status();
        auto own = selectFirst(session, tableName_, MaterialStorageSlideshowEntity::binding(), "id", identifier);
        if (!own.ok())
            return own.status();
        // An unreadable image list is a failure, not an empty slideshow: written back, an
        // empty list would delete the stored images.
        auto images = imageDao_.queryIn(session, identifier);
        if (!images.ok() || !own.value())
            return images.status();
        // Filled in only after the three reads have succeeded, so a failed one leaves no partial
        // slideshow behind.
        slideshow = std::move(own.value());
        slideshow->images = std::move(images.value());
        // Must follow the move above, which overwrites the whole object and would wipe out common
        // fields copied earlier.
        common.value()->copyCommonFieldsTo(*slideshow);
        return {};
    });
    if (!status.ok()) {
        logDaoError(kDaoLogLevel, "query(identifier:)", kClassName, kQueryErrorText, status.error());
        return std::nullopt;
    }
    return slideshow;
}

} // namespace pravelo::storage
