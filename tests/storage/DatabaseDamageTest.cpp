// A database file damaged on disk: whatever the damage, the file's bytes stay as they were
// through a start-up and every kind of data-access call, the failure is told once, and a
// file that can hold no database is kept under a dated name while a fresh one takes its
// place. The sqlcipher tool confirms the damage before and reads the fresh file after.

#include "storage/DatabaseFile.h"
#include "storage/DatabaseManager.h"
#include "storage/DeviceDao.h"
#include "storage/MaterialDao.h"
#include "storage/MaterialSlideshowDao.h"
#include "storage/MaterialTextFontDao.h"

#include <gtest/gtest.h>

#include <mutex>
#include <algorithm>
#include <cctype>
#include <vector>

#include "StorageTestSupport.h"

using namespace pravelo::storage;

using namespace storage_test;
using pravelo::storage::DamageReport;

namespace {

constexpr std::uintmax_t kPage = pravelo::storage::Database::kCipherPageSize;

std::string bytesOf(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void overwrite(const fs::path &path, std::uintmax_t offset, const std::string &bytes)
{
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(static_cast<std::streamoff>(offset));
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void flipBytes(const fs::path &path, std::uintmax_t offset)
{
    std::string bytes = bytesOf(path).substr(offset, 8);
    for (char &c : bytes)
        c = static_cast<char>(~c);
    overwrite(path, offset, bytes);
}

std::uintmax_t pagesOf(const fs::path &path) { return fs::file_size(path) / kPage; }

struct DamageKind {
    const char *name;
    void (*damage)(const fs::path &file);
    bool setAside; // the file can hold no database: it is moved away and a fresh one is made
};

const DamageKind kDamageKinds[] = {
    {"TruncatedToHalf", [](const fs::path &f) { fs::resize_file(f, pagesOf(f) / 2 * kPage); }, false},
    {"BytesFlippedInAMiddlePage", [](const fs::path &f) { flipBytes(f, pagesOf(f) / 2 * kPage + 1500); }, false},
    {"BytesFlippedInTheLastPage", [](const fs::path &f) { flipBytes(f, (pagesOf(f) - 1) * kPage + 900); }, false},
    {"FirstPageZeroed", [](const fs::path &f) { overwrite(f, 0, std::string(kPage, '\0')); }, true},
    {"ZeroLength", [](const fs::path &f) { fs::resize_file(f, 0); }, true},
};

void PrintTo(const DamageKind &kind, std::ostream *out) { *out << kind.name; }

class DatabaseDamageTest : public StorageTest {
protected:
    void SetUp() override
    {
        StorageTest::SetUp();
        databaseManager.setDamageHandler([this](const DamageReport &report) {
            std::lock_guard lock(reportsMutex_);
            reports_.push_back(report);
        });
    }

    void TearDown() override
    {
        databaseManager.setDamageHandler({});
        StorageTest::TearDown();
    }

    std::vector<DamageReport> reports()
    {
        std::lock_guard lock(reportsMutex_);
        return reports_;
    }

    // Materials of two kinds, slideshows with images and cameras over some dozen pages.
    // Nothing is deleted, so every page of the file holds rows or the schema.
    void fill()
    {
        MaterialTextFontDao texts{databaseManager};
        MaterialSlideshowDao slideshows{databaseManager};
        DeviceDao devices{databaseManager};
        for (std::int64_t id = 1; id <= 40; ++id) {
            MaterialStorageTextFontEntity text;
            setCommonFields(text, id, 1);
            text.contentText = std::string(700, static_cast<char>('a' + id % 26));
            texts.insertWithEntity(text);
        }
        for (std::int64_t id = 41; id <= 44; ++id) {
            MaterialStorageSlideshowEntity slideshow;
            setCommonFields(slideshow, id, 3);
            for (int n = 0; n < 20; ++n) {
                MaterialStorageSlideshowImageEntity image;
                image.mid = id;
                image.path = "file:///home/user/Pictures/" + std::string(200, 'p') + std::to_string(n) + ".png";
                slideshow.images.push_back(image);
            }
            slideshows.insertWithEntity(slideshow);
        }
        for (int n = 1; n <= 20; ++n) {
            DeviceStorageEntity device;
            device.deviceName = "Cam " + std::to_string(n);
            device.ip = "192.168.1." + std::to_string(n);
            devices.insertWithDevice(device);
        }
    }

    // Every kind of call, the writes first: inserts (of identifiers from `base` on), updates,
    // deletes, then reads.
    void round(std::int64_t base)
    {
        MaterialDao materials{databaseManager};
        MaterialTextFontDao texts{databaseManager};
        MaterialSlideshowDao slideshows{databaseManager};
        DeviceDao devices{databaseManager};

        MaterialStorageTextFontEntity text;
        setCommonFields(text, base, 1);
        texts.insertWithEntity(text);
        MaterialStorageSlideshowEntity slideshow;
        setCommonFields(slideshow, base + 1, 3);
        slideshows.insertWithEntity(slideshow);
        DeviceStorageEntity device;
        device.deviceName = "Cam New";
        devices.insertWithDevice(device);
        MaterialStorageEntity common;
        common.identifier = base + 2;
        materials.insertArrayWithEntities({common});

        setCommonFields(text, 2, 1);
        text.contentText = "changed";
        texts.updateWithEntity(text);
        device.deviceName = "Cam 3";
        device.setOcID(3);
        device.ip = "10.0.0.3";
        devices.updateWithDevice(device);

        texts.deleteWithIdentifier(5);
        slideshows.deleteWithIdentifier(42);
        device.deviceName = "Cam 7";
        devices.deleteWithDevice(device);

        results_.maxId = materials.getMaxId();
        results_.materials = materials.queryAll().size();
        results_.texts = texts.queryAll().size();
        results_.slideshow = slideshows.queryWithIdentifier(41).has_value();
        results_.devices = devices.queryAll().size();
    }

    struct RoundResults {
        std::int64_t maxId = 0;
        std::size_t materials = 0;
        std::size_t texts = 0;
        bool slideshow = false;
        std::size_t devices = 0;
    } results_;

    std::mutex reportsMutex_;
    std::vector<DamageReport> reports_; // guarded by reportsMutex_
};

class DamagedFileTest : public DatabaseDamageTest, public ::testing::WithParamInterface<DamageKind> {};

} // namespace

TEST_P(DamagedFileTest, TheFileIsNeverWrittenAndTheFailureIsToldOnce)
{
    const DamageKind &kind = GetParam();
    fill();
    ASSERT_EQ(errorLines(), 0) << logText();
    ASSERT_EQ(sqlcipher("PRAGMA freelist_count;\n").output, "0\n");
    ASSERT_GT(pagesOf(dbPath()), 10u);

    kind.damage(dbPath());
    const std::string damaged = bytesOf(dbPath());
    if (fs::file_size(dbPath()) > 0) { // the tool takes an empty file for an empty database
        const ToolRun check = sqlcipher("PRAGMA quick_check;\n");
        EXPECT_NE(check.output, "ok\n") << "the damage is real";
    }

    configureKey(key_); // the next start
    round(100);
    round(200);

    if (!kind.setAside) {
        EXPECT_TRUE(bytesOf(dbPath()) == damaged) << "the file was written";
    }
    const std::vector<DamageReport> told = reports();
    ASSERT_EQ(told.size(), 1u) << logText();
    const std::string log = logText();
    EXPECT_EQ(log.find(key_), std::string::npos) << "the key is never logged";
    if (!kind.setAside) {
        EXPECT_EQ(told[0].kind, DamageReport::Kind::Damaged);
        EXPECT_EQ(told[0].path, dbPath().string());
        EXPECT_TRUE(pravelo::storage::isDamage(told[0].error.code)) << told[0].error.describe();
        EXPECT_EQ(countOf(log, "is damaged or cannot be read"), 1) << log;
        // Every later call fails with its own line and the first error's text.
        const std::string reason = told[0].error.message;
        EXPECT_EQ(countOf(log, "MaterialTextFontDao insert error: " + reason), 2) << log;
        EXPECT_EQ(countOf(log, "Device update error: " + reason), 2) << log;
        EXPECT_EQ(countOf(log, "MaterialSlideshowDao delete error: " + reason), 2) << log;
        EXPECT_EQ(countOf(log, "MaterialDao query error: " + reason), 4) << log; // getMaxId and queryAll
        EXPECT_EQ(results_.maxId, -1);
        EXPECT_EQ(results_.materials + results_.texts + results_.devices, 0u);
        EXPECT_FALSE(results_.slideshow);
        EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 3) << "no file was added";
        return;
    }

    EXPECT_EQ(told[0].kind, DamageReport::Kind::SetAside);
    EXPECT_EQ(told[0].path, dbPath().string());
    // "<file>.damaged-YYYYMMDD-HHMMSS"
    const std::string prefix = dbPath().string() + ".damaged-";
    const std::string stamp = told[0].keptAs.substr(std::min(prefix.size(), told[0].keptAs.size()));
    EXPECT_EQ(told[0].keptAs.substr(0, prefix.size()), prefix);
    EXPECT_TRUE(stamp.size() == 15 && stamp[8] == '-' &&
                std::all_of(stamp.begin(), stamp.end(), [](char c) { return std::isdigit(c) || c == '-'; }))
        << told[0].keptAs;
    EXPECT_TRUE(bytesOf(told[0].keptAs) == damaged) << "the kept file differs";
    EXPECT_EQ(countOf(log, "it is kept as " + told[0].keptAs), 1) << log;
    EXPECT_EQ(errorLines(), 1) << log;

    // The fresh database took every call of both rounds.
    EXPECT_EQ(results_.maxId, 202);
    EXPECT_EQ(results_.materials, 6u);
    EXPECT_EQ(results_.texts, 2u);
    EXPECT_EQ(results_.devices, 1u);
    const ToolRun fresh = sqlcipher("PRAGMA quick_check;\nSELECT id FROM material_table ORDER BY id;\n"
                                    "SELECT device_name FROM device_table;\n");
    EXPECT_EQ(fresh.output, "ok\n100\n101\n102\n200\n201\n202\nCam New\n");
}

INSTANTIATE_TEST_SUITE_P(Damage, DamagedFileTest, ::testing::ValuesIn(kDamageKinds),
                         [](const auto &info) { return std::string(info.param.name); });

// Damage that appears while the file is open (another program writes into it) is met by
// the next statement, a read included, and from then on nothing reaches the file.
TEST_F(DatabaseDamageTest, DamageMetWhileOpenStopsEveryWriteFromThen)
{
    fill();
    MaterialTextFontDao texts{databaseManager};
    ASSERT_EQ(texts.queryAll().size(), 40u);
    // Bytes of the first page that SQLite compares at the start of every transaction: it sees
    // that another program wrote, reads the page again and finds it cannot be decrypted.
    flipBytes(dbPath(), 24);
    const std::string damaged = bytesOf(dbPath());

    EXPECT_TRUE(texts.queryAll().empty());
    round(100);
    EXPECT_TRUE(bytesOf(dbPath()) == damaged) << "the file was written";
    const std::vector<DamageReport> told = reports();
    ASSERT_EQ(told.size(), 1u) << logText();
    EXPECT_EQ(told[0].kind, DamageReport::Kind::Damaged);
    EXPECT_TRUE(logged("queryAll()", "MaterialTextFontDao query error: " + told[0].error.message)) << logText();
}

// An unreadable file whose dated name is taken gets the next free one, and the journal
// left beside it goes with it, so that it is never played back into the fresh database.
TEST(DatabaseFile, SetAsideTakesAFreeNameAndTheJournalAlong)
{
    const fs::path dir = fs::temp_directory_path() / ("pravelo-aside-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string path = (dir / "Pravelo.sqlite").string();
    const auto when = std::chrono::system_clock::now();
    const std::string taken = pravelo::storage::setAsideName(path, when);
    std::ofstream(taken) << "older";
    std::ofstream(path) << "";
    std::ofstream(path + "-journal") << "journal";

    const auto kept = pravelo::storage::setAside(path, when);
    ASSERT_TRUE(kept.ok()) << kept.status().error().describe();
    EXPECT_EQ(kept.value(), taken + "-2");
    EXPECT_TRUE(fs::exists(kept.value()));
    EXPECT_EQ(bytesOf(kept.value() + "-journal"), "journal");
    EXPECT_EQ(bytesOf(taken), "older");
    EXPECT_FALSE(fs::exists(path));
    EXPECT_FALSE(fs::exists(path + "-journal"));
    fs::remove_all(dir);
}
