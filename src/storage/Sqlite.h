#pragma once
// A thin RAII layer over SQLCipher's sqlite3 C API: the shared database handle, the lock
// that serialises its use, prepared statements with typed binds and columns, and
// transactions that nest as savepoints.
//
// Threads: one `Database` is shared by every data-access object. Every use of it goes
// through a `Session`, which holds the handle's mutex for as long as it lives, so a
// transaction run inside one session is isolated from every other thread. Code that works
// inside a running operation takes the `Session &` of its caller instead of locking again;
// the mutex is never taken twice by one thread.
//
// Damage: the first "malformed" or "not a database" answer of SQLite (whether a statement
// met it or the check of the file at open did) puts the database in a failed state for the
// rest of its life: the handle is closed when the session that met it ends, nothing more is
// written to the file, and every later session fails with that first error. A file that can
// hold no database whatever the key (empty, blank first page, refused by the system) is set
// aside under a dated name before the first open and a fresh database is made in its place.
// Either event is told once to the damage handler.

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace pravelo::storage {

// Date-times are kept to the microsecond and stored as seconds since 1970 (a real number),
// which reads back to the same microsecond.
using DateTime = std::chrono::sys_time<std::chrono::microseconds>;
DateTime now();
double toSeconds(DateTime time);
DateTime fromSeconds(double seconds);

struct Error {
    int code = 0;        // the SQLite result code
    std::string message; // the SQLite error text
    std::string describe() const;
};

// Success, or the error that stopped an operation.
class Status {
public:
    Status() = default;
    Status(Error error) : error_(std::move(error)) {}
    bool ok() const { return !error_.has_value(); }
    const Error &error() const { return *error_; }

private:
    std::optional<Error> error_;
};

template <class T>
class Result {
public:
    Result(T value) : value_(std::move(value)) {}
    Result(Status status) : status_(std::move(status)) {}
    bool ok() const { return status_.ok(); }
    const Status &status() const { return status_; }
    T &value() { return value_; }
    const T &value() const { return value_; }

private:
    T value_{};
    Status status_;
};

using Value = std::variant<std::nullptr_t, std::int64_t, double, std::string>;

// Returns the passphrase of the database file, or nothing when it cannot be had.
using KeyProvider = std::function<std::optional<std::string>()>;

// True for the SQLite codes that say the file is damaged or is no database that the key opens.
bool isDamage(int code);

// An event of the file that the user is to be told of.
struct DamageReport {
    enum class Kind {
        Damaged,  // the file is damaged or cannot be read; it stays where it is, unchanged
        SetAside, // the file could not hold a database; it was moved to `keptAs`, a fresh one replaces it
    };
    Kind kind = Kind::Damaged;
    std::string path;   // the database file
    std::string keptAs; // SetAside: where the old file is now
    Error error;        // what showed it
};
// Called on the thread that met the event, after it let go of the database; must not block.
using DamageHandler = std::function<void(const DamageReport &)>;

// What opening the file found, for start-up to tell.
struct OpenReport {
    Status status;                         // why the database cannot be used, or ok
    bool damaged = false;                  // the file is in the failed state (status says why)
    std::optional<std::string> setAsideAs; // an unreadable file was moved here and a fresh one made
};

class Database;
class Session;

class Statement {
public:
    enum class Step { Row, Done, Error };

    Statement(Statement &&other) noexcept;
    Statement &operator=(Statement &&) = delete;
    Statement(const Statement &) = delete;
    ~Statement();

    // Binds the parameter at `index` (from 1). A failure is kept and reported by step().
    Statement &bind(int index, const Value &value);
    Step step();
    // Steps until the statement is done; for statements that return no rows.
    Status run();
    // The first error met while preparing, binding or stepping.
    const Status &status() const { return status_; }

    bool isNull(int column) const;
    std::int64_t int64(int column) const;
    double real(int column) const;
    std::optional<std::string> text(int column) const;

private:
    friend class Session;
    Statement(Database &database, sqlite3 *handle, std::string_view sql, Status openStatus);
    void fail(int code);

    Database *database_ = nullptr; // its lock is held by the session that made this statement
    sqlite3 *handle_ = nullptr;
    sqlite3_stmt *stmt_ = nullptr;
    Status status_;
};

class Database {
public:
    static constexpr int kCipherPageSize = 4096;

    // Nothing is opened here: the file is opened (and created when missing) by the first
    // session, with the passphrase that `keyProvider` gives then. `onDamage` may be empty.
    Database(std::string path, KeyProvider keyProvider, DamageHandler onDamage = {});
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    const std::string &path() const { return path_; }

    // Waits until no other session holds the handle, then opens it when it is not open yet.
    Session lock();
    // Opens the file now (as the first session would) and says what was found.
    OpenReport open();

private:
    friend class Session;
    friend class Statement;
    friend class Transaction;
    Status openLocked();
    Status checkLocked(sqlite3 *handle);
    // Puts the database in the failed state when `error` is damage; the first one only.
    void noteErrorLocked(const Error &error);
    // Closes a damaged handle and hands out the reports not told yet.
    std::vector<DamageReport> settleLocked();

    const std::string path_;
    const DamageHandler onDamage_;
    std::mutex mutex_;
    KeyProvider keyProvider_;   // guarded by mutex_; called only while opening
    sqlite3 *handle_ = nullptr; // guarded by mutex_; kept once open, closed by the destructor or on damage
    int savepointDepth_ = 0;    // guarded by mutex_
    std::optional<Error> damage_;           // guarded by mutex_; the first damage met, for the rest of the life
    std::optional<std::string> setAsideAs_; // guarded by mutex_
    bool createdHere_ = false;              // guarded by mutex_; the file did not exist before our first open
    std::vector<DamageReport> untold_;      // guarded by mutex_; told by the session that ends next
};

// Exclusive use of the shared handle for as long as the object lives.
class Session {
public:
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;
    // Lets go of the handle, then tells the damage met during the session.
    ~Session();

    // Why the handle could not be opened; every statement of this session then fails with it.
    const Status &status() const { return openStatus_; }
    Statement prepare(std::string_view sql);
    // Runs SQL text without parameters (one or more statements).
    Status exec(std::string_view sql);

private:
    friend class Database;
    friend class Transaction;
    explicit Session(Database &database);

    Database &database_;
    std::unique_lock<std::mutex> lock_;
    Status openStatus_;
};

// A transaction on a session; inside another one it is a savepoint of it, so its rollback
// undoes only its own work while the enclosing rollback undoes everything.
// Not committed when it goes out of scope: rolled back.
class Transaction {
public:
    explicit Transaction(Session &session);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    const Status &status() const { return beginStatus_; }
    Status commit();
    void rollback();

private:
    Session &session_;
    std::string name_;
    Status beginStatus_;
    bool open_ = false;
};

// Runs `work` (returning Status) in a transaction: committed when it succeeds, rolled back
// as a whole when it or the commit fails.
template <class Work>
Status inTransaction(Session &session, Work &&work)
{
    Transaction transaction(session);
    if (!transaction.status().ok())
        return transaction.status();
    Status status = std::forward<Work>(work)();
    if (!status.ok()) {
        transaction.rollback();
        return status;
    }
    return transaction.commit();
}

} // namespace pravelo::storage
