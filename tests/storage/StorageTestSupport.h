#pragma once
// What the storage tests share: a fresh data folder and log file per test, the database
// configured with a test passphrase, a second raw connection to the same file (to look at
// rows and to inject faults), and the command-line tools run as peers.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>
#include <unistd.h>

#ifndef SQLITE_HAS_CODEC
#define SQLITE_HAS_CODEC 1
#endif
#include <sqlite3.h>

#include "storage/DatabaseManager.h"
#include "platform/Log.h"
#include "support/PeerProcess.h"

using namespace pravelo::storage;

namespace storage_test {

namespace fs = std::filesystem;

// The application's passphrase is 64 hex characters, from which SQLCipher derives the page
// key with a deliberately slow derivation (seconds under the sanitizers). Most tests give
// SQLCipher a raw key instead, which our code hands on just the same; the tests of the file
// itself use a passphrase like the application's.
inline const std::string kPassphrase = "8f14e45fceea167a5a36dedd4bea2543c4ca4238a0b923820dcc509a6f75849b";
inline const std::string kTestKey = "x'" + kPassphrase + "'";

// Sets every common field of a material record to a value other than its initial one.
template <class E>
void setCommonFields(E &entity, std::int64_t id, std::int64_t kind)
{
    entity.identifier = id;
    entity.x = 12.5 * static_cast<double>(id);
    entity.y = 40;
    entity.width = 300.25;
    entity.height = 90;
    entity.superWidth = 1280;
    entity.superHeight = 720;
    entity.overlayType = kind;
    entity.locked = true;
    entity.visible = false;
}

inline std::string readFile(const fs::path &path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline int countOf(const std::string &text, const std::string &needle)
{
    int count = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size()))
        ++count;
    return count;
}

// The full path of `name` on PATH, or nothing.
inline std::optional<fs::path> findTool(const std::string &name)
{
    const char *path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const fs::path candidate = fs::path(dir.empty() ? "." : dir) / name;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::nullopt;
}

using ToolRun = pravelo::test::RunResult; // exit code, and stdout and stderr together

// Runs argv with `input` on its standard input (through a file in `scratch`).
inline ToolRun runWithInput(const std::vector<std::string> &argv, const std::string &input, const fs::path &scratch)
{
    const fs::path script = scratch / "tool-input.txt";
    std::ofstream(script) << input;
    return pravelo::test::runWithInput(argv, script.string());
}

// SQL as a literal inside a shell or a script: single quotes doubled.
inline std::string sqlQuote(const std::string &text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("''") : std::string(1, c);
    return quoted + "'";
}

// A connection of its own to the database file, keyed like the application's.
class RawDatabase {
public:
    RawDatabase(const fs::path &path, const std::string &key)
    {
        sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        sqlite3_key(db_, key.data(), static_cast<int>(key.size()));
        exec("PRAGMA cipher_page_size = 4096");
    }
    ~RawDatabase() { sqlite3_close(db_); }
    RawDatabase(const RawDatabase &) = delete;
    RawDatabase &operator=(const RawDatabase &) = delete;

    // Empty when it worked, else SQLite's error text.
    std::string exec(const std::string &sql)
    {
        char *error = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) == SQLITE_OK)
            return {};
        std::string text = error ? error : "error";
        sqlite3_free(error);
        return text;
    }

    // The rows of a query, one line each, columns joined by '|', NULL as "NULL".
    std::string rows(const std::string &sql)
    {
        std::string out;
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
            return std::string("error: ") + sqlite3_errmsg(db_);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                const auto *text = sqlite3_column_text(stmt, i);
                out += (i ? "|" : "") + (text ? std::string(reinterpret_cast<const char *>(text)) : std::string("NULL"));
            }
            out += "\n";
        }
        sqlite3_finalize(stmt);
        return out;
    }

    long long count(const std::string &table)
    {
        const std::string n = rows("SELECT count(*) FROM \"" + table + "\"");
        return std::atoll(n.c_str());
    }

private:
    sqlite3 *db_ = nullptr;
};

class StorageTest : public ::testing::Test {
protected:
    // The database the test's data-access objects are built over.
    DatabaseManager databaseManager;

    void SetUp() override
    {
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "-" + info->name();
        for (char &c : name)
            if (c == '/')
                c = '_';
        dir_ = fs::temp_directory_path() / ("pravelo-storage-" + std::to_string(::getpid()) + "-" + name);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        pravelo::log::LogConfig config;
        config.directory = (dir_ / "logs").string();
        config.level = pravelo::log::Level::Info;
        pravelo::log::init(config);
        configureKey(key_);
    }

    void TearDown() override
    {
        raw_.reset();
        databaseManager.configure({}, {});
        pravelo::log::shutdown();
        fs::remove_all(dir_);
    }

    // Later data-access objects open the file with `key`.
    void configureKey(const std::string &key)
    {
        databaseManager.configure(dir_.string(), [key]() -> std::optional<std::string> { return key; });
    }

    fs::path dbPath() const { return dir_ / DatabaseManager::kFileName; }

    std::string logText()
    {
        pravelo::log::flush();
        return readFile(dir_ / "logs" / "Pravelo.log");
    }
    int errorLines() { return countOf(logText(), "[error]"); }
    // A line logged with `function` as its function field and `message` at its head.
    bool logged(const std::string &function, const std::string &message)
    {
        return logText().find(function + " | " + message) != std::string::npos;
    }

    // Opened on first use and kept for the test (deriving the key is slow on purpose).
    RawDatabase &raw()
    {
        if (!raw_)
            raw_ = std::make_unique<RawDatabase>(dbPath(), key_);
        return *raw_;
    }

    // The sqlcipher tool on the database file, opened with `key`; `script` follows the key.
    ToolRun sqlcipher(const std::string &script) { return sqlcipher(script, key_, true); }
    ToolRun sqlcipher(const std::string &script, const std::string &key, bool pageSize)
    {
        const auto tool = findTool("sqlcipher");
        if (!tool) {
            ADD_FAILURE() << "the sqlcipher command-line tool is not on PATH (Debian package sqlcipher)";
            return {};
        }
        std::string input = "PRAGMA key = " + sqlQuote(key) + ";\n";
        if (pageSize)
            input += "PRAGMA cipher_page_size = 4096;\n";
        return runWithInput({tool->string(), dbPath().string()}, input + script, dir_);
    }

    std::string key_ = kTestKey; // set before SetUp to use another
    fs::path dir_;
    std::unique_ptr<RawDatabase> raw_;
};

} // namespace storage_test
