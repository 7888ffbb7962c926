// The shared handle and its layer: opening with the key, table creation, the path log,
// savepoints, the lock, and what every data-access object does when the file cannot be read.

#include "storage/DatabaseManager.h"
#include "storage/DeviceDao.h"
#include "storage/MaterialDao.h"
#include "storage/MaterialFullFrameGraphicsDao.h"
#include "storage/MaterialPictureInPictureDao.h"
#include "storage/MaterialSlideshowDao.h"
#include "storage/MaterialSmallGraphicsDao.h"
#include "storage/MaterialTextFontDao.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "StorageTestSupport.h"
#include "support/Wait.h"

using namespace pravelo::storage;

using namespace storage_test;
using pravelo::storage::Session;
using pravelo::storage::Transaction;

namespace {

class DatabaseManagerTest : public StorageTest {};

// The tests of the key use a passphrase like the application's.
class DatabaseKeyTest : public StorageTest {
protected:
    // The passphrase is put into key_ before the base SetUp() runs, so a base set-up that reads
    // key_ finds it there. With the two steps swapped, the assignment would come too late for
    // anything the base derives from it.
    void SetUp() override
    {
        key_ = kPassphrase;
        StorageTest::SetUp();
    }
};

// Joins the first column of each row, read as an integer and followed by a comma: rows 1 and 3
// give "1,3,", and no rows give an empty string. The query runs in the caller's session, so it
// sees changes of a transaction that is still open and takes no second lock.
std::string valuesOf(Session &session, const std::string &sql)
{
    std::string out;
    auto statement = session.prepare(sql);
    // The loop ends on whatever result is not Row, so a failed step also ends it and leaves the
    // values read so far.
    while (statement.step() == pravelo::storage::Statement::Step::Row)
        out += std::to_string(statement.int64(0)) + ",";
    return out;
}

} // namespace

TEST_F(DatabaseManagerTest, ThePathIsLoggedOnceWhenTheHandleIsMade)
{
    // Three data-access objects share one manager. A count of 1 below shows that the line belongs
    // to making the handle and not to building each object on it.
    MaterialDao materials{databaseManager};
    MaterialTextFontDao texts{databaseManager};
    DeviceDao devices{databaseManager};
    EXPECT_EQ(countOf(logText(), "getDatabase() | Database path = " + dbPath().string()), 1) << logText();
    EXPECT_EQ(databaseManager.getDatabase()->path(), dbPath().string());
    EXPECT_TRUE(fs::exists(dbPath()));
}

TEST_F(DatabaseManagerTest, AnExistingTableIsNeverAltered)
{
    // The table is made by hand before any MaterialDao exists, so the constructor meets a table of
    // the right name that has only two columns.
    ASSERT_EQ(raw().exec("CREATE TABLE material_table (id INTEGER PRIMARY KEY, x REAL)"), "");
    MaterialDao dao{databaseManager};
    // SQLite keeps the text of the CREATE statement in sqlite_master, so an exact comparison would
    // also reveal a column added later.
    EXPECT_EQ(raw().rows("SELECT sql FROM sqlite_master WHERE name = 'material_table'"),
              "CREATE TABLE material_table (id INTEGER PRIMARY KEY, x REAL)\n");
    MaterialStorageEntity entity;
    entity.identifier = 1;
    // The insert names columns that the small table does not have. The failure is logged with
    // SQLite's own message and does not lead to a repair of the table.
    dao.insertWithEntity(entity);
    EXPECT_TRUE(logged("insert(entity:)", "MaterialDao insert error: table material_table has no column named y"))
        << logText();
}

TEST_F(DatabaseManagerTest, SavepointsNestInsideTheEnclosingTransaction)
{
    auto database = databaseManager.getDatabase();
    {
        // The session lives only in this block, so its lock is given back before the second block
        // asks for one.
        Session session = database->lock();
        ASSERT_TRUE(session.exec("CREATE TABLE t (v INTEGER)").ok());
        Transaction outer(session);
        ASSERT_TRUE(session.exec("INSERT INTO t VALUES (1)").ok());
        {
            // A Transaction begun while another is open on the same session covers only its own
            // statements. Rolling it back removes 2 and leaves the 1 that the outer one inserted.
            Transaction inner(session);
            ASSERT_TRUE(session.exec("INSERT INTO t VALUES (2)").ok());
            inner.rollback();
        }
        {
            Transaction inner(session);
            ASSERT_TRUE(session.exec("INSERT INTO t VALUES (3)").ok());
            ASSERT_TRUE(inner.commit().ok());
        }
        { Transaction dropped(session); ASSERT_TRUE(session.exec("INSERT INTO t VALUES (4)").ok()); }
        // 2 went with the explicit rollback, and 4 went when its Transaction left scope without a
        // commit. What stays is the 1 of the outer transaction and the 3 of the committed inner
        // one.
        EXPECT_EQ(valuesOf(session, "SELECT v FROM t ORDER BY v"), "1,3,");
        ASSERT_TRUE(outer.commit().ok());
    }
    {
        Session session = database->lock();
        Transaction outer(session);
        {
            Transaction inner(session);
            ASSERT_TRUE(session.exec("INSERT INTO t VALUES (5)").ok());
            // An inner commit is not final: it only hands the row 5 over to the outer transaction.
            ASSERT_TRUE(inner.commit().ok());
        }
        // The outer rollback takes 5 away although its inner transaction was committed, so the
        // table reads as it did after the first block.
        outer.rollback();
        EXPECT_EQ(valuesOf(session, "SELECT v FROM t ORDER BY v"), "1,3,");
    }
}

TEST_F(DatabaseManagerTest, ASessionKeepsOtherThreadsOutUntilItEnds)
{
    // The proof rests on order: the holder sets released while it still has the session, so a
    // thread that gets the lock afterwards must read true. If lock() let both in, this thread
    // would read false during the holder's sleep.
    auto database = databaseManager.getDatabase();
    std::atomic<bool> held{false};
    std::atomic<bool> released{false};
    std::atomic<bool> otherSawRelease{false};
    std::thread holder([&] {
        // Being a local of the thread function, the session ends only after released has been set.
        Session session = database->lock();
        held = true;
        // The pause keeps the session open long enough for the main thread to reach its own lock()
        // and have to wait there.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        released = true;
    });
    // Without this wait the main thread could lock first and read false although the lock works. A
    // plain EXPECT is needed here: an ASSERT would leave the test before join(), and destroying a
    // joinable std::thread ends the program.
    EXPECT_TRUE(pravelo::test::waitUntil([&held] { return held.load(); }));
    {
        Session session = database->lock();
        // The flag is read while this session is held, so the value belongs to the moment at which
        // the lock was obtained.
        otherSawRelease = released.load();
    }
    // The thread uses the three flags by reference, so it has to finish before they go out of
    // scope.
    holder.join();
    EXPECT_TRUE(otherSawRelease);
}

TEST_F(DatabaseManagerTest, DateTimesReadBackToTheMicrosecond)
{
    using pravelo::storage::DateTime;
    // The third sample is 1700000000.123457 seconds. Doubles of that size lie about 0.24
    // microseconds apart, and near the last sample about 0.48, so the nearest microsecond can
    // still be recovered. A conversion back that truncated instead of rounding could land one
    // microsecond short.
    const DateTime samples[] = {DateTime{}, pravelo::storage::now(), DateTime(std::chrono::microseconds(1'700'000'000'123'457)),
                                DateTime(std::chrono::microseconds(4'102'444'799'999'999))};
    auto database = databaseManager.getDatabase();
    Session session = database->lock();
    for (const DateTime time : samples) {
        // The value goes through SQLite as a bound parameter and comes back as a result column, so
        // no table is needed. Parameters count from 1, columns from 0.
        auto statement = session.prepare("SELECT ?1");
        statement.bind(1, pravelo::storage::toSeconds(time));
        ASSERT_EQ(statement.step(), pravelo::storage::Statement::Step::Row);
        EXPECT_EQ(pravelo::storage::fromSeconds(statement.real(0)), time);
    }
}

TEST_F(DatabaseKeyTest, WithoutAKeyNothingIsOpenedAndEveryOperationFails)
{
    // The key source can answer with no value or with an empty one, and both must be treated as
    // having no key.
    for (std::optional<std::string> key : {std::optional<std::string>(), std::optional<std::string>("")}) {
        SCOPED_TRACE(key ? "empty key" : "no key");
        // The callback holds its own copy of the key, so it does not depend on the loop variable
        // staying alive.
        databaseManager.configure(dir_.string(), [key] { return key; });
        MaterialDao dao{databaseManager};
        MaterialStorageEntity entity;
        entity.identifier = 1;
        dao.insertWithEntity(entity);
        // -1 stands for a failed query, while an empty table gives 0, so the two can be told
        // apart.
        EXPECT_EQ(dao.getMaxId(), -1);
        EXPECT_TRUE(logged("insert(entity:)", "MaterialDao insert error: the database key is not available")) << logText();
        // Never a plain file in place of an encrypted one.
        EXPECT_FALSE(fs::exists(dbPath()));
    }
}

// A file written with another passphrase: no table is made, no row is ever returned, and
// every operation of every data-access object fails and is logged. The file is untouched:
// it cannot be told from a file whose first page is damaged, so it is left where it is.
TEST_F(DatabaseKeyTest, AWrongKeyReturnsNoRowAndLogsEveryOperation)
{
    {
        // This block fills the file under the right key with one text, one device and one
        // slideshow. They are looked up again at the end of the test.
        MaterialTextFontDao texts{databaseManager};
        MaterialStorageTextFontEntity text;
        text.identifier = 1;
        texts.insertWithEntity(text);
        DeviceDao devices{databaseManager};
        DeviceStorageEntity device;
        device.deviceName = "Cam A";
        devices.insertWithDevice(device);
        MaterialSlideshowDao slideshows{databaseManager};
        MaterialStorageSlideshowEntity slideshow;
        slideshow.identifier = 2;
        slideshows.insertWithEntity(slideshow);
    }
    // With no error so far, every error line counted at the end comes from the operations under
    // the other key.
    ASSERT_EQ(errorLines(), 0);

    configureKey("another passphrase");
    struct Expectation {
        std::string function;
        std::string text;
    };
    std::vector<Expectation> expected;
    const std::string reason = "file is encrypted or is not a database";
    // Each entry joins a head such as "MaterialDao insert error: " with the one reason that all
    // the failures share. Every operation tried below needs its entry, because the total is
    // compared as well.
    auto expect = [&](const std::string &function, const std::string &head) {
        expected.push_back({function, head + reason});
    };

    MaterialDao materials{databaseManager};
    MaterialStorageEntity common;
    common.identifier = 5;
    materials.insertWithEntity(common);
    materials.insertArrayWithEntities({common});
    materials.deleteWithEntity(common);
    materials.updateWithEntity(common);
    EXPECT_TRUE(materials.queryAll().empty());
    EXPECT_FALSE(materials.queryWithIdentifier(1).has_value());
    EXPECT_EQ(materials.getMaxId(), -1);
    // Seven calls above, seven entries here. The array insert differs from the single one only in
    // the function name, since both report an "insert" error.
    for (const auto &[function, kind] : std::vector<std::pair<std::string, std::string>>{
             {"insert(entity:)", "insert"}, {"insertArray(entities:)", "insert"}, {"delete(entity:)", "delete"},
             {"update(entity:)", "update"}, {"queryAll()", "query"}, {"query(identifier:)", "query"},
             {"getMaxId()", "query"}})
        expect(function, "MaterialDao " + kind + " error: ");

    // The entity is taken by value, so the identifier can be set on a copy, and the object by
    // forwarding reference, so that temporaries can be passed. Five calls add five entries, which
    // makes 20 for the four kinds below.
    auto exercise = [&](auto &&dao, auto entity, const std::string &name) {
        entity.identifier = 1;
        dao.insertWithEntity(entity);
        dao.updateWithEntity(entity);
        dao.deleteWithIdentifier(1);
        EXPECT_FALSE(dao.queryWithIdentifier(1).has_value()) << name;
        EXPECT_TRUE(dao.queryAll().empty()) << name;
        expect("insert(entity:)", name + " insert error: ");
        expect("update(entity:)", name + " update error: ");
        expect("delete(identifier:)", name + " delete error: ");
        expect("query(identifier:)", name + " query error: ");
        expect("queryAll()", name + " query error: ");
    };
    exercise(MaterialTextFontDao(databaseManager), MaterialStorageTextFontEntity(), "MaterialTextFontDao");
    exercise(MaterialSmallGraphicsDao(databaseManager), MaterialStorageSmallGraphicsEntity(), "MaterialSmallGraphicsDao");
    exercise(MaterialFullFrameGraphicsDao(databaseManager), MaterialStorageFullFrameGraphicsEntity(), "MaterialFullFrameGraphicsDao");
    exercise(MaterialPictureInPictureDao(databaseManager), MaterialStoragePictureInPictureEntity(), "MaterialPictureInPictureDao");

    MaterialSlideshowDao slideshows{databaseManager};
    MaterialStorageSlideshowEntity slideshow;
    slideshow.identifier = 2;
    slideshows.insertWithEntity(slideshow);
    slideshows.updateWithEntity(slideshow);
    slideshows.deleteWithIdentifier(2);
    EXPECT_FALSE(slideshows.queryWithIdentifier(2).has_value());
    expect("insert(entity:)", "MaterialSlideshowDao insert error: ");
    expect("update(entity:)", "MaterialSlideshowDao update error: ");
    expect("delete(identifier:)", "MaterialSlideshowDao delete error: ");
    expect("query(identifier:)", "MaterialSlideshowDao query error: ");

    MaterialSlideshowImageDao images{databaseManager};
    MaterialStorageSlideshowImageEntity image;
    image.mid = 2;
    // The image table refuses a NULL path, so a path is given to leave the unreadable file as the
    // only cause of failure.
    image.path = "file:///a.png";
    image.setOcID(1);
    images.insertWithEntity(image);
    images.insertsWithEntities({image});
    images.updateWithEntity(image);
    images.deleteWithMid(2);
    EXPECT_TRUE(images.queryWithMid(2).empty());
    expect("insert(entity:)", "MaterialSlideshowImageDao insert error: ");
    expect("inserts(entities:)", "MaterialSlideshowImageDao insert error: ");
    expect("update(entity:)", "MaterialSlideshowImageDao update error: ");
    expect("delete(mid:)", "MaterialSlideshowImageDao delete error: ");
    expect("query(mid:)", "MaterialSlideshowImageDao query error: ");

    DeviceDao devices{databaseManager};
    DeviceStorageEntity device;
    device.deviceName = "Cam A";
    // The update finds its row by identifier, so the record is given one.
    device.setOcID(1);
    devices.insertWithDevice(device);
    devices.insertArrayWithDevices({device});
    devices.updateWithDevice(device);
    devices.deleteWithDevice(device);
    EXPECT_TRUE(devices.queryAll().empty());
    EXPECT_FALSE(devices.queryWithName("Cam A").has_value());
    expect("insert(device:)", "Device insert error: ");
    expect("insertArray(devices:)", "Devices insert error: ");
    expect("update(device:)", "Device update error: ");
    expect("delete(device:)", "Device delete error: ");
    expect("queryAll()", "Device query error: ");
    expect("query(name:)", "Device query error: ");

    // The log is read once, after the last operation, so the searches and counts below all look at
    // the same text.
    const std::string log = logText();
    for (const Expectation &e : expected)
        EXPECT_NE(log.find(e.function + " | " + e.text), std::string::npos) << e.function << " | " << e.text;
    // One line more says once that the file cannot be read and is no longer written.
    EXPECT_EQ(countOf(log, "is damaged or cannot be read (" + reason), 1) << log;
    // The searches alone would miss an operation that logged twice. The entries are 7 for the
    // common table, 20 for the four kinds, 4 for slideshows, 5 for images and 6 for devices, so 42
    // and the single extra line make 43.
    EXPECT_EQ(countOf(log, "[error]"), static_cast<int>(expected.size()) + 1) << log;
    // Building the objects on the unreadable file must not add failures of its own for the tables.
    EXPECT_EQ(log.find("Create table error"), std::string::npos);
    EXPECT_EQ(log.find(kPassphrase), std::string::npos) << "the key is never logged";

    // The right key finds everything as it was.
    configureKey(kPassphrase);
    EXPECT_TRUE(MaterialTextFontDao(databaseManager).queryWithIdentifier(1).has_value());
    EXPECT_TRUE(MaterialSlideshowDao(databaseManager).queryWithIdentifier(2).has_value());
    EXPECT_EQ(DeviceDao(databaseManager).queryAll().size(), 1u);
    // The stored slideshow has identifier 2. Had the insert of record 5 under the other key
    // reached the file, the answer would be 5.
    EXPECT_EQ(MaterialDao(databaseManager).getMaxId(), 2);
}
