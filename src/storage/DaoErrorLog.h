#pragma once
// The error lines of the data-access objects: "<class name> <kind> error: <error text>",
// at error level, written before the call returns, with the operation's name as the log
// record's function and the caller's file and line.

#include <source_location>
#include <string_view>

#include "platform/Log.h"
#include "storage/Sqlite.h"

namespace pravelo::storage {

// Writes "<daoClassName><kindText><error>" when `admitted` and the logger's level both admit
// error messages. `function` is the operation's name, e.g. "insert(entity:)". Never fails.
void logDaoError(pravelo::log::Level admitted, std::string_view function, std::string_view daoClassName,
                 std::string_view kindText, const Error &error,
                 std::source_location where = std::source_location::current());

// The three lines shared by the per-type material data-access classes.
void logDaoInsertError(pravelo::log::Level admitted, std::string_view function, std::string_view daoClassName,
                       const Error &error, std::source_location where = std::source_location::current());
void logDaoUpdateError(pravelo::log::Level admitted, std::string_view function, std::string_view daoClassName,
                       const Error &error, std::source_location where = std::source_location::current());
void logDaoDeleteError(pravelo::log::Level admitted, std::string_view function, std::string_view daoClassName,
                       const Error &error, std::source_location where = std::source_location::current());

// What the storage classes admit: everything the logger lets through.
inline constexpr pravelo::log::Level kDaoLogLevel = pravelo::log::Level::Trace;

inline constexpr std::string_view kInsertErrorText = " insert error: ";
inline constexpr std::string_view kDeleteErrorText = " delete error: ";
inline constexpr std::string_view kUpdateErrorText = " update error: ";
inline constexpr std::string_view kQueryErrorText = " query error: ";

} // namespace pravelo::storage
