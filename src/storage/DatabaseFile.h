#pragma once
// The database file as bytes on disk, before SQLite sees it: whether it can hold a database
// at all, and moving an unreadable one aside so that a fresh database can take its place
// without the old bytes being lost.

#include <chrono>
#include <optional>
#include <string>

#include "storage/Sqlite.h"

namespace pravelo::storage {

// Why the existing file at `path` can hold no database whatever the key (it is empty, its
// first page is blank, or the system refuses to read it); nothing when it may hold one or
// does not exist. Reads at most the first page.
std::optional<std::string> unreadableReason(const std::string &path, std::size_t pageSize);

// The name an unreadable file is kept under: "<path>.damaged-YYYYMMDD-HHMMSS" in local time.
std::string setAsideName(const std::string &path, std::chrono::system_clock::time_point when);

// Renames the file at `path` to setAsideName(path, when) (with "-2", "-3", ... when that name
// is taken), together with a rollback journal left beside it, which belongs to the old bytes.
// Returns the new name of the file.
Result<std::string> setAside(const std::string &path, std::chrono::system_clock::time_point when);

} // namespace pravelo::storage
