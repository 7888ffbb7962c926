#include "storage/DatabaseManager.h"

#include <filesystem>
#include <optional>
#include <set>

#include "platform/Log.h"

namespace pravelo::storage {

using pravelo::log::Level;

namespace {

// Gives an existing table the columns its record type gained later, each with its default for
// the rows already stored, so a database written by an earlier version stays readable. No
// other column is added or changed. One transaction: all of them or none.
Status addLaterColumns(Session &session, const std::string &table, const TableSchema &schema)
{
    return inTransaction(session, [&]() -> Status {
        std::set<std::string> present;
        {
            // The name is one of the code's own table names; a pragma takes no parameter.
            Statement info = session.prepare("PRAGMA table_info(" + quoteIdentifier(table) + ")");
            Statement::Step step;
            while ((step = info.step()) == Statement::Step::Row)
                present.insert(info.text(1).value_or(std::string())); // cid, name, type, ...
            if (step == Statement::Step::Error)
                return info.status();
        }
        for (const ColumnDefinition &column : schema.columns()) {
            if (!column.addedLater || present.count(column.name) > 0)
                continue;
            if (Status added = session.exec(schema.addColumnSql(table, column)); !added.ok())
                return added;
            if (pravelo::log::shouldLog(Level::Info))
                pravelo::log::write(Level::Info, __FILE__, __LINE__, "createTable(name:withClass:)",
                                    "Added column " + column.name + " to " + table);
        }
        return {};
    });
}

} // namespace

void DatabaseManager::configure(const std::string &dataDir, KeyProvider keyProvider)
{
    std::lock_guard lock(mutex_);
    dataDir_ = dataDir;
    keyProvider_ = std::move(keyProvider);
    database_.reset();
}

void DatabaseManager::setDamageHandler(DamageHandler handler)
{
    std::lock_guard lock(handlerMutex_);
    damageHandler_ = std::move(handler);
}

void DatabaseManager::tellDamage(const DamageReport &report)
{
    DamageHandler handler;
    {
        std::lock_guard lock(handlerMutex_);
        handler = damageHandler_;
    }
    if (handler)
        handler(report);
}

std::shared_ptr<Database> DatabaseManager::getDatabase()
{
    std::lock_guard lock(mutex_);
    if (database_)
        return database_;
    const std::string path =
        dataDir_.empty() ? std::string() : (std::filesystem::path(dataDir_) / kFileName).string();
    if (pravelo::log::shouldLog(Level::Info))
        pravelo::log::write(Level::Info, __FILE__, __LINE__, "getDatabase()", "Database path = " + path);
    database_ = std::make_shared<Database>(path, keyProvider_,
                                           [this](const DamageReport &report) { tellDamage(report); });
    return database_;
}

void DatabaseManager::createTable(const std::string &name, const TableSchema &schema)
{
    std::shared_ptr<Database> database = getDatabase();
    Session session = database->lock();
    // A database that cannot be opened or read (no key, a wrong key, a damaged file) gets no
    // table; its data-access objects log their own failures later.
    if (!session.exec("SELECT count(*) FROM sqlite_master").ok())
        return;

    std::optional<bool> found;
    Status status;
    {
        Statement exists = session.prepare("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?1");
        exists.bind(1, name);
        if (exists.step() == Statement::Step::Row)
            found = exists.int64(0) > 0;
        else
            status = exists.status();
    } // finished before the schema changes
    if (found)
        status = *found ? addLaterColumns(session, name, schema) : session.exec(schema.createSql(name));
    if (!status.ok() && pravelo::log::shouldLog(Level::Error))
        pravelo::log::write(Level::Error, __FILE__, __LINE__, "createTable(name:withClass:)",
                            "Create table error: " + status.error().describe());
}

} // namespace pravelo::storage
