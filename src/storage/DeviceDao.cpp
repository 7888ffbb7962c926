/*
 * Keeps remembered cameras in one SQLite table, mapping each record to a row through a single
 * column list that serves table creation, reading and writing alike. The constructor sets up the
 * table before any operation can use it. Each public operation then holds a locked session until
 * it returns, runs the generic row helpers, and turns a failed status into a log line. Inserts,
 * deletes and queries by name work on the device name, while updates go by row id.
 */
#include "storage/DeviceDao.h"

#include "storage/DaoErrorLog.h"
#include "storage/DatabaseManager.h"

namespace pravelo::storage {

namespace {

// The device lines read "Device insert error: ...", "Devices insert error: ...".
constexpr const char *kDevice = "Device";
constexpr const char *kDevices = "Devices";

// An absent optional becomes a null Value, so a missing name or id reaches the row helpers as null
// rather than as an empty string or 0.
Value valueOf(const std::optional<std::string> &text) { return text ? Value(*text) : Value(nullptr); }
Value valueOf(const std::optional<std::int64_t> &number) { return number ? Value(*number) : Value(nullptr); }

} // namespace

const RecordBinding<DeviceStorageEntity> &DeviceStorageEntity::binding()
{
    using E = DeviceStorageEntity;
    // Built on the first call and shared by later ones. Entries pair a column name with a member,
    // so their order need not follow the struct's.
    static const RecordBinding<E> columns{
        {"id", &E::identifier, "PRIMARY KEY AUTOINCREMENT"},
        {"connect_type", &E::connectType},
        {"device_name", &E::deviceName, "NOT NULL UNIQUE"},
        {"serial", &E::serial},
        {"ip", &E::ip},
        {"port", &E::port},
        {"ssid", &E::ssid},
        {"create_time", &E::createTime},
        {"director_time", &E::directorTime},
        {"director_open", &E::directorOpen},
    };
    return columns;
}

DeviceDao::DeviceDao(DatabaseManager &database) : db_(database.getDatabase())
{
    database.createTable(tableName_, DeviceStorageEntity::binding());
}

void DeviceDao::insertWithDevice(const DeviceStorageEntity &device)
{
    Session session = db_->lock();
    // The look-up and the insert share one session, so two callers storing the same camera
    // at once cannot both pass the check.
    auto stored = selectFirst(session, tableName_, DeviceStorageEntity::binding(), "device_name", valueOf(device.deviceName));
    Status status = stored.status();
    if (status.ok() && stored.value())
        return;
    // An ok status here means that no row had the name. A failed look-up skips the insert and
    // falls through to the log call below, so either failure is logged once.
    if (status.ok())
        status = insertRow(session, tableName_, DeviceStorageEntity::binding(), device);
    if (!status.ok())
        logDaoError(kDaoLogLevel, "insert(device:)", kDevice, kInsertErrorText, status.error());
}

void DeviceDao::insertArrayWithDevices(const std::vector<DeviceStorageEntity> &devices)
{
    Session session = db_->lock();
    // The first failing row ends the loop, and its status makes the transaction undo the rows
    // before it: if the third of five fails, none is kept.
    const Status status = inTransaction(session, [&]() -> Status {
        for (const DeviceStorageEntity &device : devices)
            if (Status inserted = insertRow(session, tableName_, DeviceStorageEntity::binding(), device, true);
                !inserted.ok())
                return inserted;
        return {};
    });
    if (!status.ok())
        logDaoError(kDaoLogLevel, "insertArray(devices:)", kDevices, kInsertErrorText, status.error());
}

void DeviceDao::deleteWithDevice(const DeviceStorageEntity &device)
{
    Session session = db_->lock();
    if (Status status = deleteRows(session, tableName_, "device_name", valueOf(device.deviceName)); !status.ok())
        logDaoError(kDaoLogLevel, "delete(device:)", kDevice, kDeleteErrorText, status.error());
}

void DeviceDao::updateWithDevice(const DeviceStorageEntity &device)
{
    Session session = db_->lock();
    if (Status status = updateRows(session, tableName_, DeviceStorageEntity::binding(), device, "id",
                                   valueOf(device.identifier));
        !status.ok())
        logDaoError(kDaoLogLevel, "update(device:)", kDevice, kUpdateErrorText, status.error());
}

std::vector<DeviceStorageEntity> DeviceDao::queryAll()
{
    Session session = db_->lock();
    auto rows = selectRows(session, tableName_, DeviceStorageEntity::binding());
    if (!rows.ok()) {
        logDaoError(kDaoLogLevel, "queryAll()", kDevice, kQueryErrorText, rows.status().error());
        return {};
    }
    return std::move(rows.value());
}

std::optional<DeviceStorageEntity> DeviceDao::queryWithName(const std::string &name)
{
    Session session = db_->lock();
    auto row = selectFirst(session, tableName_, DeviceStorageEntity::binding(), "device_name", name);
    if (!row.ok()) {
        logDaoError(kDaoLogLevel, "query(name:)", kDevice, kQueryErrorText, row.status().error());
        return std::nullopt;
    }
    // The value may itself be an empty optional: an unknown name is a successful query and is not
    // logged.
    return std::move(row.value());
}

} // namespace pravelo::storage
