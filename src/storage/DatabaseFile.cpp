/*
 * Judges a database file by its size and first page, and renames an unreadable one out of the way.
 * setAside() picks a free name built on setAsideName(), moves the journal and then the file, and
 * tries to put the journal back if the file cannot be moved, so that the two stay together.
 */
#include "storage/DatabaseFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include <sqlite3.h>

namespace pravelo::storage {

namespace fs = std::filesystem;

std::optional<std::string> unreadableReason(const std::string &path, std::size_t pageSize)
{
    std::error_code error;
    if (!fs::exists(path, error))
        return std::nullopt;
    const auto size = fs::file_size(path, error);
    if (error)
        return "its size cannot be read: " + error.message();
    if (size == 0)
        return std::string("the file is empty");
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::string("the file cannot be opened for reading: ") + std::strerror(errno);
    // A file shorter than a page is read whole: 100 bytes with a page size of 4096 gives a
    // 100-byte buffer, so a smaller count below means the read failed.
    std::vector<char> page(std::min<std::uintmax_t>(size, pageSize));
    in.read(page.data(), static_cast<std::streamsize>(page.size()));
    if (in.gcount() != static_cast<std::streamsize>(page.size()))
        return std::string("the file cannot be read: ") + std::strerror(errno);
    if (std::all_of(page.begin(), page.end(), [](char c) { return c == 0; }))
        return std::string("its first page is blank");
    return std::nullopt;
}

std::string setAsideName(const std::string &path, std::chrono::system_clock::time_point when)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    localtime_r(&seconds, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    return path + ".damaged-" + stamp;
}

Result<std::string> setAside(const std::string &path, std::chrono::system_clock::time_point when)
{
    const std::string base = setAsideName(path, when);
    std::string target = base;
    std::error_code error;
    // Both names must be free, since a rename replaces an existing file. A second file set aside
    // within the same second gets "-2".
    for (int n = 2; fs::exists(target, error) || fs::exists(target + "-journal", error); ++n)
        target = base + "-" + std::to_string(n);
    auto failure = [&](const std::string &what) {
        return Status(Error{SQLITE_CANTOPEN, "cannot rename " + what + ": " + error.message()});
    };
    // A hot journal left by the old file would be played back into the fresh one: it goes first.
    const std::string journal = path + "-journal";
    const bool hasJournal = fs::exists(journal, error);
    if (hasJournal) {
        fs::rename(journal, target + "-journal", error);
        if (error)
            return failure(journal);
    }
    fs::rename(path, target, error);
    if (error) {
        // Built before the journal is moved back, because that rename overwrites `error`, from
        // which the text is taken.
        const auto failed = failure(path);
        if (hasJournal)
            fs::rename(target + "-journal", journal, error);
        return failed;
    }
    return target;
}

} // namespace pravelo::storage
