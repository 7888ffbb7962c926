#include "storage/Sqlite.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

// SQLCipher declares sqlite3_key only with the codec switch on.
#ifndef SQLITE_HAS_CODEC
#define SQLITE_HAS_CODEC 1
#endif
#include <sqlite3.h>

namespace pravelo::db {

DateTime now() { return std::chrono::floor<std::chrono::microseconds>(std::chrono::system_clock::now()); }

double toSeconds(DateTime time) { return static_cast<double>(time.time_since_epoch().count()) / 1e6; }

DateTime fromSeconds(double seconds)
{
    return DateTime(std::chrono::microseconds(std::llround(seconds * 1e6)));
}

std::string Error::describe() const { return message + " (code " + std::to_string(code) + ")"; }

namespace {

Error errorOf(sqlite3 *handle, int code)
{
    return Error{code, handle ? sqlite3_errmsg(handle) : sqlite3_errstr(code)};
}

} // namespace

// --- Statement -------------------------------------------------------------------------

Statement::Statement(sqlite3 *handle, std::string_view sql, Status openStatus)
    : handle_(handle), status_(std::move(openStatus))
{
    if (!status_.ok())
        return;
    const int rc = sqlite3_prepare_v2(handle_, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr);
    if (rc != SQLITE_OK)
        fail(rc);
}

Statement::Statement(Statement &&other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), stmt_(std::exchange(other.stmt_, nullptr)),
      status_(std::move(other.status_))
{
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

void Statement::fail(int code)
{
    if (status_.ok())
        status_ = errorOf(handle_, code);
}

Statement &Statement::bind(int index, const Value &value)
{
    if (!status_.ok())
        return *this;
    int rc = SQLITE_OK;
    if (std::holds_alternative<std::nullptr_t>(value))
        rc = sqlite3_bind_null(stmt_, index);
    else if (const auto *i = std::get_if<std::int64_t>(&value))
        rc = sqlite3_bind_int64(stmt_, index, *i);
    else if (const auto *d = std::get_if<double>(&value))
        rc = sqlite3_bind_double(stmt_, index, *d);
    else if (const auto *s = std::get_if<std::string>(&value))
        rc = sqlite3_bind_text64(stmt_, index, s->data(), s->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    if (rc != SQLITE_OK)
        fail(rc);
    return *this;
}

Statement::Step Statement::step()
{
    if (!status_.ok())
        return Step::Error;
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return Step::Row;
    if (rc == SQLITE_DONE)
        return Step::Done;
    fail(rc);
    return Step::Error;
}

Status Statement::run()
{
    Step step;
    while ((step = this->step()) == Step::Row) {
    }
    return status_;
}

bool Statement::isNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

std::int64_t Statement::int64(int column) const { return sqlite3_column_int64(stmt_, column); }

double Statement::real(int column) const { return sqlite3_column_double(stmt_, column); }

std::optional<std::string> Statement::text(int column) const
{
    const auto *bytes = sqlite3_column_text(stmt_, column);
    if (!bytes)
        return std::nullopt;
    return std::string(reinterpret_cast<const char *>(bytes), static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
}

// --- Database --------------------------------------------------------------------------

Database::Database(std::string path, KeyProvider keyProvider)
    : path_(std::move(path)), keyProvider_(std::move(keyProvider))
{
}

Database::~Database() { sqlite3_close_v2(handle_); }

Session Database::lock() { return Session(*this); }

Status Database::openLocked()
{
    if (handle_)
        return {};
    if (path_.empty() || !keyProvider_)
        return Error{SQLITE_MISUSE, "the database is not configured"};
    // Without a passphrase SQLCipher would write a plain file: never open without one.
    std::optional<std::string> key = keyProvider_();
    if (!key || key->empty())
        return Error{SQLITE_AUTH, "the database key is not available"};

    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), ignored);

    sqlite3 *handle = nullptr;
    int rc = sqlite3_open_v2(path_.c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                             nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_key(handle, key->data(), static_cast<int>(key->size()));
    std::fill(key->begin(), key->end(), '\0');
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(handle, "PRAGMA cipher_page_size = 4096;", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        Error error = errorOf(handle, rc);
        sqlite3_close_v2(handle);
        return error;
    }
    // Another process (a backup, the command-line tool) may hold the file for a moment.
    sqlite3_busy_timeout(handle, 5000);
    handle_ = handle;
    return {};
}

// --- Session ---------------------------------------------------------------------------

Session::Session(Database &database) : database_(database), lock_(database.mutex_)
{
    openStatus_ = database_.openLocked();
}

Statement Session::prepare(std::string_view sql) { return Statement(database_.handle_, sql, openStatus_); }

Status Session::exec(std::string_view sql)
{
    if (!openStatus_.ok())
        return openStatus_;
    const std::string text(sql);
    const int rc = sqlite3_exec(database_.handle_, text.c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        return errorOf(database_.handle_, rc);
    return {};
}

// --- Transaction -----------------------------------------------------------------------

Transaction::Transaction(Session &session) : session_(session)
{
    name_ = "pv_sp" + std::to_string(session_.database_.savepointDepth_ + 1);
    beginStatus_ = session_.exec("SAVEPOINT " + name_);
    if (beginStatus_.ok()) {
        open_ = true;
        ++session_.database_.savepointDepth_;
    }
}

Transaction::~Transaction() { rollback(); }

Status Transaction::commit()
{
    if (!open_)
        return beginStatus_.ok() ? Status(Error{SQLITE_MISUSE, "the transaction has ended"}) : beginStatus_;
    Status status = session_.exec("RELEASE " + name_);
    if (!status.ok()) {
        rollback();
        return status;
    }
    open_ = false;
    --session_.database_.savepointDepth_;
    return {};
}

void Transaction::rollback()
{
    if (!open_)
        return;
    open_ = false;
    --session_.database_.savepointDepth_;
    // Some errors (a full disk, an I/O error) make SQLite roll back the whole transaction
    // itself; then there is no savepoint left to return to.
    if (sqlite3_get_autocommit(session_.database_.handle_))
        return;
    session_.exec("ROLLBACK TO " + name_ + "; RELEASE " + name_);
}

} // namespace pravelo::db
