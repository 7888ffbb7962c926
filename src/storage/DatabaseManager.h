#pragma once
// The owner of the encrypted database: where the file lives, the one handle that every
// data-access object built over it shares, and the creation of each table the first time its
// data-access object is built. The studio owns one; tests make their own.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "storage/RecordBinding.h"
#include "storage/Sqlite.h"

namespace pravelo::storage {

class DatabaseManager {
public:
    static constexpr const char *kFileName = "Pravelo.sqlite";

    // Unconfigured: no file, so every operation fails and is logged.
    DatabaseManager() = default;
    DatabaseManager(const DatabaseManager &) = delete;
    DatabaseManager &operator=(const DatabaseManager &) = delete;

    // Set once at start-up, before the first data-access object is built: the folder that
    // holds the database file and where its passphrase comes from (asked when the file is
    // first opened; never logged). Configuring again (tests) gives later data-access objects
    // a new handle; those already built keep theirs.
    void configure(const std::string &dataDir, KeyProvider keyProvider);

    // Who is told when the database file is found damaged or is set aside (see Database); at
    // most once per event, on the thread that met it. Set at start-up; applies to handles made
    // before and after.
    void setDamageHandler(DamageHandler handler);

    // The shared handle, made on the first call; never absent.
    std::shared_ptr<Database> getDatabase();

    // Creates table `name` from the record type's bindings when the database can be opened
    // and the table does not exist yet. An existing table only gains the columns its record
    // type marks as added later (with their defaults); nothing else of it is altered. Failures
    // are logged, never returned.
    void createTable(const std::string &name, const TableSchema &schema);

private:
    void tellDamage(const DamageReport &report);

    std::mutex mutex_;                               // guards the three fields below
    std::string dataDir_;                            // guarded by mutex_
    KeyProvider keyProvider_;           // guarded by mutex_
    std::shared_ptr<Database> database_; // guarded by mutex_
    std::mutex handlerMutex_;                        // guards damageHandler_; never held while it runs
    DamageHandler damageHandler_;       // guarded by handlerMutex_
};

} // namespace pravelo::storage
