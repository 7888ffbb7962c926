/*
 * Builds one error line from its parts and hands it to the logger; the insert, update and delete
 * forms only choose the kind text and leave the rest to logDaoError().
 */
#include "storage/DaoErrorLog.h"

#include <string>

namespace pravelo::storage {

using pravelo::log::Level;

void logDaoError(Level admitted, std::string_view function, std::string_view daoClassName, std::string_view kindText,
                 const Error &error, std::source_location where)
{
    // Tested before any text is built; kDaoLogLevel, being Trace, lies below Error and passes the
    // first test.
    if (admitted > Level::Error || !pravelo::log::shouldLog(Level::Error))
        return;
    std::string message(daoClassName);
    message += kindText;
    message += error.describe();
    // The logger is given a C string, and a string_view need not end in a null character.
    const std::string functionName(function);
    pravelo::log::write(Level::Error, where.file_name(), static_cast<int>(where.line()), functionName.c_str(), message);
}

void logDaoInsertError(Level admitted, std::string_view function, std::string_view daoClassName,
                       const Error &error, std::source_location where)
{
    // Passes `where` on explicitly: left to its default, it would name this line instead of the
    // caller's.
    logDaoError(admitted, function, daoClassName, kInsertErrorText, error, where);
}

void logDaoUpdateError(Level admitted, std::string_view function, std::string_view daoClassName,
                       const Error &error, std::source_location where)
{
    logDaoError(admitted, function, daoClassName, kUpdateErrorText, error, where);
}

void logDaoDeleteError(Level admitted, std::string_view function, std::string_view daoClassName,
                       const Error &error, std::source_location where)
{
    logDaoError(admitted, function, daoClassName, kDeleteErrorText, error, where);
}

} // namespace pravelo::storage
