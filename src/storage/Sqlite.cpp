/*
 * Gives access to one SQLCipher file through sessions that hold the database's mutex. Creating a
 * Session locks the database and opens the file if needed; Statements and Transactions work within
 * that session, and its end unlocks the mutex and delivers pending damage reports. Failures are
 * passed on as Status values, and a Statement that has failed ignores later binds and steps. The
 * first error that means damage is kept in damage_, which stops further statements and keeps the
 * file from being reopened.
 */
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

#include "platform/Log.h"
#include "storage/DatabaseFile.h"

namespace pravelo::storage {

// Cut to whole microseconds, so that a time is unchanged after being stored as seconds and read
// back.
DateTime now() { return std::chrono::floor<std::chrono::microseconds>(std::chrono::system_clock::now()); }

double toSeconds(DateTime time) { return static_cast<double>(time.time_since_epoch().count()) / 1e6; }

// Rounds because a double holding present-day seconds can be off by about 0.12 microseconds;
// truncation could then lose a whole one.
DateTime fromSeconds(double seconds)
{
    return DateTime(std::chrono::microseconds(std::llround(seconds * 1e6)));
}

// Extended codes keep the primary code in the low byte: 267 & 0xff is 11, SQLITE_CORRUPT.
bool isDamage(int code)
{
    const int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

std::string Error::describe() const { return message + " (code " + std::to_string(code) + ")"; }

namespace {

// The handle's message describes its latest call, so it must be read before the handle is used
// again or closed.
Error errorOf(sqlite3 *handle, int code)
{
    return Error{code, handle ? sqlite3_errmsg(handle) : sqlite3_errstr(code)};
}

} // namespace

// --- Statement -------------------------------------------------------------------------

Statement::Statement(Database &database, sqlite3 *handle, std::string_view sql, Status openStatus)
    : database_(&database), handle_(handle), status_(std::move(openStatus))
{
    if (!status_.ok())
        return;
    // Only the first SQL statement of the text is compiled, as the pointer to the remainder is not
    // asked for.
    const int rc = sqlite3_prepare_v2(handle_, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr);
    if (rc != SQLITE_OK)
        fail(rc);
}

Statement::Statement(Statement &&other) noexcept
    : database_(std::exchange(other.database_, nullptr)), handle_(std::exchange(other.handle_, nullptr)), stmt_(std::exchange(other.stmt_, nullptr)),
      status_(std::move(other.status_))
{
}

// Finalizing null does nothing, so a moved-from statement may be destroyed.
Statement::~Statement() { sqlite3_finalize(stmt_); }

// Keeps the first error. The database is told as well, so that damage met here also stops the
// session's other statements.
void Statement::fail(int code)
{
    if (!status_.ok())
        return;
    status_ = errorOf(handle_, code);
    database_->noteErrorLocked(status_.error());
}

Statement &Statement::bind(int index, const Value &value)
{
    if (!status_.ok())
        return *this;
    // Indexes count from 1. SQLITE_TRANSIENT makes SQLite copy the text during the call, since
    // `value` may be gone before the statement steps.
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
    // Damage met by another statement of this session: nothing more reaches the file.
    if (database_->damage_) {
        status_ = *database_->damage_;
        return Step::Error;
    }
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return Step::Row;
    if (rc == SQLITE_DONE)
        return Step::Done;
    fail(rc);
    return Step::Error;
}

// Discards rows. The status is ok only when the statement reached its end, because the paths that
// return Step::Error leave an error in status_.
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
    // The length is asked for after sqlite3_column_text, which may convert the value to UTF-8 and
    // change it. Using it also keeps zero bytes inside the text.
    return std::string(reinterpret_cast<const char *>(bytes), static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
}

// --- Database --------------------------------------------------------------------------

Database::Database(std::string path, KeyProvider keyProvider, DamageHandler onDamage)
    : path_(std::move(path)), onDamage_(std::move(onDamage)), keyProvider_(std::move(keyProvider))
{
}

// Accepts null, as when the file was never opened.
Database::~Database() { sqlite3_close_v2(handle_); }

Session Database::lock() { return Session(*this); }

OpenReport Database::open()
{
    Session session = lock();
    return OpenReport{session.status(), damage_.has_value(), setAsideAs_};
}

// Called with the mutex held at the start of a session. Damage is tested before the handle, since
// settleLocked clears the handle of a damaged file and it must not be opened again. Other failures
// leave handle_ null, so the next session tries afresh.
Status Database::openLocked()
{
    if (damage_)
        return *damage_;
    if (handle_)
        return {};
    if (path_.empty() || !keyProvider_)
        return Error{SQLITE_MISUSE, "the database is not configured"};
    // Without a passphrase SQLCipher would write a plain file: never open without one.
    std::optional<std::string> key = keyProvider_();
    if (!key || key->empty())
        return Error{SQLITE_AUTH, "the database key is not available"};

    std::error_code ignored;
    // A failure here is not examined: opening the file below then fails and reports it.
    std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), ignored);

    // A file that no key can open is kept under another name, never opened and overwritten.
    // An empty file that this object made itself is only a database not written yet.
    if (!createdHere_) {
        if (std::optional<std::string> reason = storage::unreadableReason(path_, kCipherPageSize)) {
            const Error unreadable{SQLITE_NOTADB, *reason};
            Result<std::string> kept = storage::setAside(path_, std::chrono::system_clock::now());
            if (!kept.ok()) {
                std::fill(key->begin(), key->end(), '\0');
                PV_LOG_ERROR("The database file {} cannot be read ({}) and cannot be set aside ({}); it is left "
                             "unchanged and nothing is written to it",
                             path_, *reason, kept.status().error().describe());
                // The code is SQLITE_NOTADB, so this sets damage_ and later sessions stop at the
                // first test above.
                noteErrorLocked(unreadable);
                return unreadable;
            }
            PV_LOG_ERROR("The database file {} cannot be read ({}); it is kept as {} and a new database is made in "
                         "its place",
                         path_, *reason, kept.value());
            setAsideAs_ = kept.value();
            // Queued directly, because noteErrorLocked would set damage_ and block the new
            // database too.
            untold_.push_back(DamageReport{DamageReport::Kind::SetAside, path_, kept.value(), unreadable});
        }
        // True on a first run or after the old file was moved away. If this attempt then fails,
        // the next one skips the readability test.
        createdHere_ = !std::filesystem::exists(path_, ignored);
    }

    sqlite3 *handle = nullptr;
    int rc = sqlite3_open_v2(path_.c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                             nullptr);
    // The key must be set before anything reads the file. A wrong key shows only at the first
    // read, which is the check further down.
    if (rc == SQLITE_OK)
        rc = sqlite3_key(handle, key->data(), static_cast<int>(key->size()));
    // This copy of the key is needed no longer and is zeroed whether or not the calls succeeded.
    std::fill(key->begin(), key->end(), '\0');
    // Takes effect only between setting the key and the first page read.
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(handle, "PRAGMA cipher_page_size = 4096;", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually supplies a handle even when opening fails, so the message is taken from
        // it first and it is then closed.
        Error error = errorOf(handle, rc);
        sqlite3_close_v2(handle);
        noteErrorLocked(error);
        return error;
    }
    // Another process (a backup, the command-line tool) may hold the file for a moment.
    sqlite3_busy_timeout(handle, 5000);
    // Damage that no statement of the run would meet before writing (a page of a table that
    // is only appended to) is found here, before anything is written.
    if (Status checked = checkLocked(handle); !checked.ok()) {
        sqlite3_close_v2(handle);
        noteErrorLocked(checked.error());
        return checked;
    }
    // Set last, so a non-null handle_ means that the key was set and the check passed.
    handle_ = handle;
    return {};
}

Status Database::checkLocked(sqlite3 *handle)
{
    sqlite3_stmt *stmt = nullptr;
    int rc = sqlite3_prepare_v2(handle, "PRAGMA quick_check", -1, &stmt, nullptr);
    std::string finding;
    // Resetting rc after a row keeps the loop going. A sound file gives one row "ok" and then
    // SQLITE_DONE; a failed prepare or step leaves its own code in rc.
    while (rc == SQLITE_OK && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        rc = SQLITE_OK;
        const auto *text = sqlite3_column_text(stmt, 0);
        std::string line = text ? reinterpret_cast<const char *>(text) : "";
        // Findings come one a line after a heading that names the schema; the first one tells enough.
        if (line.rfind("*** ", 0) == 0 && line.find('\n') != std::string::npos)
            line.erase(0, line.find('\n') + 1);
        // With a heading, "*** heading\nfirst\nsecond" has become "first\nsecond" by now and is
        // cut to "first".
        line = line.substr(0, line.find('\n'));
        if (line != "ok" && finding.empty())
            finding = line;
    }
    Status status;
    if (rc != SQLITE_DONE)
        status = errorOf(handle, rc);
    else if (!finding.empty())
        status = Error{SQLITE_CORRUPT, sqlite3_errstr(SQLITE_CORRUPT)};
    // Comes after errorOf, since finalizing is another call on the handle and could alter its
    // message.
    sqlite3_finalize(stmt);
    if (!finding.empty())
        PV_LOG_ERROR("The check of the database file {} found: {}", path_, finding);
    return status;
}

// Needs the mutex held. A passing error such as SQLITE_BUSY changes nothing, and after the first
// damage later ones are ignored, so one Damaged report is queued.
void Database::noteErrorLocked(const Error &error)
{
    if (damage_ || !isDamage(error.code))
        return;
    damage_ = error;
    PV_LOG_ERROR("The database file {} is damaged or cannot be read ({}); it is left unchanged and nothing more is "
                 "written to it until the next start",
                 path_, error.describe());
    untold_.push_back(DamageReport{DamageReport::Kind::Damaged, path_, {}, error});
}

// Hands the queued reports over and leaves the queue empty, so that a report is delivered once.
std::vector<DamageReport> Database::settleLocked()
{
    // Closing rolls back what the session left open; no statement of it steps any more.
    if (damage_ && handle_) {
        sqlite3_close_v2(handle_);
        handle_ = nullptr;
    }
    return std::exchange(untold_, {});
}

// --- Session ---------------------------------------------------------------------------

Session::Session(Database &database) : database_(database), lock_(database.mutex_)
{
    // A failed open does not stop the session from being used; its statements and exec calls
    // return this status.
    openStatus_ = database_.openLocked();
}

Session::~Session()
{
    std::vector<DamageReport> reports = database_.settleLocked();
    // Unlocked before the handler runs, so that the handler can start a session on the same
    // database. The reports were moved to a local list while the mutex was still held.
    lock_.unlock();
    if (database_.onDamage_)
        for (const DamageReport &report : reports)
            database_.onDamage_(report);
}

// Damage takes precedence over openStatus_, which was recorded at the start and may still be ok.
Statement Session::prepare(std::string_view sql)
{
    return Statement(database_, database_.handle_, sql, database_.damage_ ? Status(*database_.damage_) : openStatus_);
}

Status Session::exec(std::string_view sql)
{
    if (!openStatus_.ok())
        return openStatus_;
    if (database_.damage_)
        return *database_.damage_;
    // sqlite3_exec needs zero-terminated text, which a string_view does not promise.
    const std::string text(sql);
    const int rc = sqlite3_exec(database_.handle_, text.c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        Error error = errorOf(database_.handle_, rc);
        database_.noteErrorLocked(error);
        return error;
    }
    return {};
}

// --- Transaction -----------------------------------------------------------------------

Transaction::Transaction(Session &session) : session_(session)
{
    // Savepoints nest by depth: the outermost is pv_sp1, one begun inside it pv_sp2. The depth
    // grows only after SAVEPOINT succeeded, so inner transactions must end before outer ones.
    name_ = "pv_sp" + std::to_string(session_.database_.savepointDepth_ + 1);
    beginStatus_ = session_.exec("SAVEPOINT " + name_);
    if (beginStatus_.ok()) {
        open_ = true;
        ++session_.database_.savepointDepth_;
    }
}

// Leaving the scope without a successful commit undoes the changes.
Transaction::~Transaction() { rollback(); }

Status Transaction::commit()
{
    // A transaction that never began returns the error of its beginning; one already ended returns
    // SQLITE_MISUSE.
    if (!open_)
        return beginStatus_.ok() ? Status(Error{SQLITE_MISUSE, "the transaction has ended"}) : beginStatus_;
    Status status = session_.exec("RELEASE " + name_);
    if (!status.ok()) {
        // A failed RELEASE can leave the savepoint in place, so the changes are undone before the
        // error is returned.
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
    // Done before the early returns below, so the depth stays right however the transaction ends
    // and a second call does nothing.
    open_ = false;
    --session_.database_.savepointDepth_;
    // Some errors (a full disk, an I/O error) make SQLite roll back the whole transaction
    // itself; then there is no savepoint left to return to.
    if (sqlite3_get_autocommit(session_.database_.handle_))
        return;
    // A damaged file gets no more statements; closing its handle rolls the rest back.
    if (session_.database_.damage_)
        return;
    // ROLLBACK TO undoes the changes but keeps the savepoint; RELEASE then removes it.
    session_.exec("ROLLBACK TO " + name_ + "; RELEASE " + name_);
}

} // namespace pravelo::storage
