/*
 * Checks how device records are stored, found, changed and removed, mostly by acting through
 * DeviceDao and then reading the table with plain SQL. Two keys are at work: inserts, deletes and
 * lookups go by the device name, updates by the identifier that the table assigned. The tests
 * count on a table that starts empty, since several expect the first row to get identifier 1. The
 * error count covers the whole test, so a zero at the end speaks for every call before it.
 */
#include "storage/DeviceDao.h"

#include <gtest/gtest.h>

#include "StorageTestSupport.h"

using namespace pravelo::storage;

using namespace storage_test;

namespace {

// The values differ from those of a new record, for example port 2020 against -1 and directorTime
// 12 against 30, so a column that is not written shows up in a comparison. The identifier stays
// unset.
DeviceStorageEntity camera(const std::string &name)
{
    DeviceStorageEntity device;
    device.connectType = 1;
    device.deviceName = name;
    device.serial = "SN-" + name;
    device.ssid = "Studio WiFi";
    device.ip = "192.168.1.23";
    device.port = 2020;
    device.directorTime = 12;
    device.directorOpen = 0;
    return device;
}

class DeviceDaoTest : public StorageTest {};

} // namespace

TEST_F(DeviceDaoTest, ANewRecordIsStoredWithItsInitialValuesAndNulls)
{
    DeviceDao dao{databaseManager};
    DeviceStorageEntity device;
    // -1 is how ocID() shows an identifier that is not set. It is not stored: the row below gets 1
    // from the table.
    EXPECT_EQ(device.ocID(), -1);
    device.deviceName = "Cam A";
    dao.insertWithDevice(device);
    EXPECT_EQ(raw().rows("SELECT id, connect_type, device_name, serial, ip, port, ssid, director_time, director_open, "
                         "printf('%.6f', create_time) FROM device_table"),
              fmt::format("1|0|Cam A|NULL|NULL|-1|NULL|30|1|{:.6f}\n", pravelo::storage::toSeconds(device.createTime)));
    EXPECT_EQ(errorLines(), 0);
}

TEST_F(DeviceDaoTest, QueryByNameGivesTheWholeRecordOrNothing)
{
    DeviceDao dao{databaseManager};
    EXPECT_TRUE(dao.queryAll().empty());
    EXPECT_FALSE(dao.queryWithName("Cam A").has_value());

    const auto device = camera("Cam A");
    dao.insertWithDevice(device);
    dao.insertWithDevice(camera("Cam B"));

    auto expected = device;
    // The insert does not fill in the caller's record, so the identifier given by the table is
    // added before the whole records are compared.
    expected.identifier = 1;
    EXPECT_EQ(dao.queryWithName("Cam A"), expected);
    EXPECT_FALSE(dao.queryWithName("Cam C").has_value());
    EXPECT_EQ(dao.queryAll().size(), 2u);
    EXPECT_EQ(errorLines(), 0);
}

TEST_F(DeviceDaoTest, InsertingAStoredNameLeavesTheRowAlone)
{
    DeviceDao dao{databaseManager};
    dao.insertWithDevice(camera("Cam A"));
    const std::string before = raw().rows("SELECT * FROM device_table");
    auto again = camera("Cam A");
    again.ip = "10.0.0.9";
    dao.insertWithDevice(again);
    // The whole row is compared, so neither the new address nor a new identifier may appear, and
    // the ignored insert is no error.
    EXPECT_EQ(raw().rows("SELECT * FROM device_table"), before);
    EXPECT_EQ(errorLines(), 0);
}

TEST_F(DeviceDaoTest, IdentifiersOfDeletedRowsAreNeverHandedOutAgain)
{
    DeviceDao dao{databaseManager};
    dao.insertWithDevice(camera("Cam A"));
    dao.insertWithDevice(camera("Cam B"));
    // This record has no identifier, so the row can only be found by its name.
    dao.deleteWithDevice(camera("Cam B"));
    dao.deleteWithDevice(camera("Cam Z")); // not stored: no change, no log
    dao.insertWithDevice(camera("Cam C"));
    // Cam B had identifier 2. After its deletion the largest stored one is 1, yet Cam C gets 3 and
    // not 2.
    EXPECT_EQ(raw().rows("SELECT id, device_name FROM device_table ORDER BY id"), "1|Cam A\n3|Cam C\n");
    EXPECT_EQ(errorLines(), 0);
}

TEST_F(DeviceDaoTest, UpdateWritesEveryColumnOfTheRowWithTheIdentifier)
{
    DeviceDao dao{databaseManager};
    dao.insertWithDevice(camera("Cam A"));
    dao.insertWithDevice(camera("Cam B"));

    // The queried copy carries the identifier, which is what lets the update find the row although
    // the name changes.
    auto device = *dao.queryWithName("Cam A");
    device.deviceName = "Cam A renamed";
    device.serial.reset();
    device.directorTime = 45;
    device.directorOpen = 1;
    dao.updateWithDevice(device);
    EXPECT_EQ(dao.queryWithName("Cam A renamed"), device);
    EXPECT_FALSE(dao.queryWithName("Cam A").has_value());

    // An identifier that no row has, or none at all: nothing changes, nothing is logged.
    const std::string before = raw().rows("SELECT * FROM device_table");
    // No row has 40. The second call has no identifier, and the stored name Cam B is not used in
    // its place.
    device.setOcID(40);
    dao.updateWithDevice(device);
    dao.updateWithDevice(camera("Cam B"));
    EXPECT_EQ(raw().rows("SELECT * FROM device_table"), before);
    EXPECT_EQ(errorLines(), 0);
}

TEST_F(DeviceDaoTest, InsertArrayReplacesStoredNamesAndIsAllOrNothing)
{
    DeviceDao dao{databaseManager};
    dao.insertArrayWithDevices({});
    dao.insertWithDevice(camera("Cam A"));
    auto replacement = camera("Cam A");
    replacement.ip = "10.0.0.9";
    dao.insertArrayWithDevices({replacement, camera("Cam B")});
    EXPECT_EQ(raw().rows("SELECT device_name, ip FROM device_table ORDER BY device_name"),
              "Cam A|10.0.0.9\nCam B|192.168.1.23\n");
    EXPECT_EQ(errorLines(), 0);

    DeviceStorageEntity nameless;
    // Cam C is valid and comes first, but it must vanish with the record that has no name.
    dao.insertArrayWithDevices({camera("Cam C"), nameless});
    EXPECT_FALSE(dao.queryWithName("Cam C").has_value());
    EXPECT_EQ(errorLines(), 1);
    EXPECT_TRUE(logged("insertArray(devices:)", "Devices insert error: NOT NULL constraint failed: device_table.device_name"))
        << logText();
}

TEST_F(DeviceDaoTest, NamesAreValuesNotSql)
{
    DeviceDao dao{databaseManager};
    // Pasted into the SQL text, the quote would end the literal early. As a bound value the name
    // is stored whole, so a lookup of "x" finds nothing.
    const std::string hostile = "x'); DROP TABLE device_table; --\"";
    dao.insertWithDevice(camera(hostile));
    dao.insertWithDevice(camera("Cam B"));
    EXPECT_TRUE(dao.queryWithName(hostile).has_value());
    EXPECT_FALSE(dao.queryWithName("x").has_value());
    dao.deleteWithDevice(camera(hostile));
    EXPECT_EQ(raw().rows("SELECT device_name FROM device_table"), "Cam B\n");
    EXPECT_EQ(errorLines(), 0);
}
