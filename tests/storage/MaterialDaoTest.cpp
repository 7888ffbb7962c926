/*
 * Checks the table of common material rows through MaterialDao, comparing records read back and
 * the raw rows. The caller chooses the identifiers here, usually as getMaxId() + 1, and the table
 * must keep them as given. A missing row is a normal, silent outcome, while a broken constraint is
 * logged once and undoes the whole call.
 */
#include "storage/MaterialDao.h"

#include <gtest/gtest.h>

#include "StorageTestSupport.h"

using namespace pravelo::storage;

using namespace storage_test;

namespace {

// The last argument of setCommonFields is the kind, which is stored as overlay_type. The tests
// that care about it set their own.
MaterialStorageEntity material(std::int64_t id)
{
    MaterialStorageEntity entity;
    setCommonFields(entity, id, 1);
    return entity;
}

class MaterialDaoTest : public StorageTest {};

} // namespace

TEST_F(MaterialDaoTest, MaxIdIsZeroWhenEmptyThenTheLargestAndQueryAllIsNewestFirst)
{
    MaterialDao dao{databaseManager};
    // An empty table gives 0, so the first identifier becomes 0 + 1 = 1.
    EXPECT_EQ(dao.getMaxId(), 0);
    EXPECT_TRUE(dao.queryAll().empty());
    for (std::int64_t id = 1; id <= 5; ++id)
        dao.insertWithEntity(material(dao.getMaxId() + 1));
    EXPECT_EQ(dao.getMaxId(), 5);

    std::vector<std::int64_t> ids;
    for (const auto &entity : dao.queryAll())
        ids.push_back(entity.identifier);
    // The rows were inserted in rising order, so newest first means 5 down to 1.
    EXPECT_EQ(ids, (std::vector<std::int64_t>{5, 4, 3, 2, 1}));
    EXPECT_EQ(errorLines(), 0);
}

TEST_F(MaterialDaoTest, RowsReadBackEqualWhatWasStored)
{
    MaterialDao dao{databaseManager};
    // Kinds outside 0 to 4 are stored unchanged too.
    for (std::int64_t kind : {0, 4, 9, -3}) {
        // Adding 100 gives the identifiers 100, 104, 109 and 97, which are distinct and do not
        // meet the 1 used below.
        MaterialStorageEntity entity = material(kind + 100);
        entity.overlayType = kind;
        dao.insertWithEntity(entity);
        EXPECT_EQ(dao.queryWithIdentifier(entity.identifier), entity) << "kind " << kind;
    }

    // A record written as constructed: zero frame, small graphic, unlocked, visible.
    MaterialStorageEntity fresh;
    fresh.identifier = 1;
    dao.insertWithEntity(fresh);
    EXPECT_EQ(raw().rows("SELECT x, y, width, height, super_width, super_height, overlay_type, locked, visible, "
                         "printf('%.6f', create_time) FROM material_table WHERE id = 1"),
              fmt::format("0.0|0.0|0.0|0.0|0.0|0.0|0|0|1|{:.6f}\n", pravelo::storage::toSeconds(fresh.createTime)));
    EXPECT_EQ(errorLines(), 0);
}

TEST_F(MaterialDaoTest, UpdateRewritesEveryColumnOfTheRowWithTheIdentifier)
{
    MaterialDao dao{databaseManager};
    // The second row is there to show that the update is limited to one identifier.
    const MaterialStorageEntity other = material(2);
    dao.insertWithEntity(material(1));
    dao.insertWithEntity(other);

    MaterialStorageEntity changed = material(1);
    changed.x = -4;
    changed.superWidth = 1920;
    changed.overlayType = 3;
    changed.locked = false;
    changed.visible = true;
    // The creation time is changed too, because the update rewrites it like the other columns.
    // 1234.5 has an exact double, so it reads back equal.
    changed.createTime = pravelo::storage::fromSeconds(1234.5);
    dao.updateWithEntity(changed);

    EXPECT_EQ(dao.queryWithIdentifier(1), changed);
    EXPECT_EQ(dao.queryWithIdentifier(2), other);
}

TEST_F(MaterialDaoTest, AnIdentifierWithoutARowGivesAbsentAndChangesNothingSilently)
{
    MaterialDao dao{databaseManager};
    dao.insertWithEntity(material(1));
    const std::string before = raw().rows("SELECT * FROM material_table");

    EXPECT_FALSE(dao.queryWithIdentifier(9).has_value());
    // Deleting and updating a missing row affect no rows, which SQLite does not treat as an error.
    dao.deleteWithEntity(material(9));
    dao.updateWithEntity(material(9));

    EXPECT_EQ(raw().rows("SELECT * FROM material_table"), before);
    EXPECT_EQ(errorLines(), 0);
}

TEST_F(MaterialDaoTest, DeleteRemovesOnlyTheRowWithTheIdentifier)
{
    MaterialDao dao{databaseManager};
    dao.insertWithEntity(material(1));
    dao.insertWithEntity(material(2));
    dao.deleteWithEntity(material(1));
    EXPECT_EQ(raw().rows("SELECT id FROM material_table"), "2\n");
}

TEST_F(MaterialDaoTest, InsertArrayIsAllOrNothingAndLogsOnce)
{
    MaterialDao dao{databaseManager};
    dao.insertArrayWithEntities({});
    dao.insertArrayWithEntities({material(1), material(2)});
    EXPECT_EQ(raw().rows("SELECT id FROM material_table ORDER BY id"), "1\n2\n");

    // The third record collides with the first: nothing of the call may stay.
    dao.insertArrayWithEntities({material(3), material(4), material(1), material(5)});
    // 3 and 4 come before the clash with the stored 1, so they have to be rolled back, and 5 must
    // not be stored after it.
    EXPECT_EQ(raw().rows("SELECT id FROM material_table ORDER BY id"), "1\n2\n");
    // The failure is logged once for the call, not once for each of its four records.
    EXPECT_EQ(errorLines(), 1);
    EXPECT_TRUE(logged("insertArray(entities:)", "MaterialDao insert error: UNIQUE constraint failed: material_table.id"))
        << logText();
}

TEST_F(MaterialDaoTest, TheCommonRowKeepsTheCallersIdentifierAfterTheLargestWasDeleted)
{
    // Auto-increment would hand out 3 here, while the caller (and the kind's own row) use 2.
    MaterialDao dao{databaseManager};
    dao.insertWithEntity(material(dao.getMaxId() + 1));
    dao.insertWithEntity(material(dao.getMaxId() + 1));
    dao.deleteWithEntity(material(2));
    // The identifiers were 1 and 2. With 2 deleted the largest is 1, so the caller computes 2
    // again.
    const std::int64_t next = dao.getMaxId() + 1;
    // The remaining steps make sense only if 2 is handed out a second time, so the test stops here
    // otherwise.
    ASSERT_EQ(next, 2);
    dao.insertWithEntity(material(next));
    EXPECT_EQ(raw().rows("SELECT id FROM material_table ORDER BY id"), "1\n2\n");
    EXPECT_TRUE(dao.queryWithIdentifier(2).has_value());
}
