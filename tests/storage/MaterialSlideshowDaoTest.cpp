/*
 * Checks slideshows, whose data is spread over a common row, a slideshow row and one image row for
 * each picture, tied together by the slideshow's identifier. Writes must change all three tables
 * or none, and a query needs the common row and the slideshow row before it gives a record. The
 * image table is then tested on its own, including the calls that run inside a session and
 * transaction owned by the caller. Failures are provoked with images that have no path, a repeated
 * identifier, a trigger and a dropped table. The state before and after is compared as text.
 */
#include "storage/MaterialSlideshowDao.h"
#include "storage/MaterialSlideshowImageDao.h"

#include <gtest/gtest.h>

#include "StorageTestSupport.h"

using namespace pravelo::storage;

using namespace storage_test;

namespace {

// The identifier is left unset, so the image table assigns one. The mid is what ties the image to
// its slideshow.
MaterialStorageSlideshowImageEntity image(std::int64_t mid, const std::string &name)
{
    MaterialStorageSlideshowImageEntity entity;
    entity.mid = mid;
    entity.path = "file:///home/user/Pictures/" + name;
    return entity;
}

// Every image gets the slideshow's own identifier as its mid, and the common part is given kind 3.
MaterialStorageSlideshowEntity slideshow(std::int64_t id, std::vector<std::string> names)
{
    MaterialStorageSlideshowEntity entity;
    setCommonFields(entity, id, 3);
    for (const std::string &name : names)
        entity.images.push_back(image(id, name));
    return entity;
}

// Lists are compared by path and order alone, since stored images carry identifiers that freshly
// built ones lack. A missing path becomes a visible marker.
std::vector<std::string> pathsOf(const std::vector<MaterialStorageSlideshowImageEntity> &images)
{
    std::vector<std::string> paths;
    for (const auto &entity : images)
        paths.push_back(entity.path.value_or("<none>"));
    return paths;
}

class MaterialSlideshowDaoTest : public StorageTest {
protected:
    // The three tables, every column, in id order.
    std::string snapshot()
    {
        // The separators keep a row of one table from being taken for a row of the next, and the
        // fixed order makes two snapshots of the same content equal.
        return raw().rows("SELECT * FROM material_table ORDER BY id") + "--\n" +
               raw().rows("SELECT * FROM material_slideshow_table ORDER BY id") + "--\n" +
               raw().rows("SELECT * FROM material_slideshow_image_table ORDER BY id");
    }
};

} // namespace

TEST_F(MaterialSlideshowDaoTest, BuildingOneCreatesItsThreeTablesInOrder)
{
    // Constructing the object is enough to create the tables. Ordering sqlite_master by rowid
    // lists them in the order they were made, with the image table ahead of the slideshow table.
    MaterialSlideshowDao dao{databaseManager};
    EXPECT_EQ(raw().rows("SELECT name FROM sqlite_master WHERE type = 'table' AND name LIKE 'material%' ORDER BY rowid"),
              "material_table\nmaterial_slideshow_image_table\nmaterial_slideshow_table\n");
}

TEST_F(MaterialSlideshowDaoTest, InsertWritesThreeTablesAndQueryReadsThemBack)
{
    MaterialSlideshowDao dao{databaseManager};
    const auto entity = slideshow(7, {"a.png", "b.png"});
    dao.insertWithEntity(entity);

    // slideshow() sets no play values, so 1, 1 and 30 are those of a newly built record.
    EXPECT_EQ(raw().rows("SELECT id, printf('%.6f', create_time), play_model, play_setting, duration "
                         "FROM material_slideshow_table"),
              fmt::format("7|{:.6f}|1|1|30\n", pravelo::storage::toSeconds(entity.createTime)));
    EXPECT_EQ(raw().rows("SELECT mid, path FROM material_slideshow_image_table ORDER BY id"),
              "7|file:///home/user/Pictures/a.png\n7|file:///home/user/Pictures/b.png\n");
    EXPECT_EQ(raw().rows("SELECT id, x, width, overlay_type, locked, visible FROM material_table"),
              "7|87.5|300.25|3|1|0\n");

    const auto read = dao.queryWithIdentifier(7);
    // The later lines read through the optional and index the list, so the test must stop here if
    // either is not as expected.
    ASSERT_TRUE(read.has_value());
    ASSERT_EQ(read->images.size(), 2u);
    // The image records come back with their row identifiers, in list order.
    EXPECT_LT(read->images[0].ocID(), read->images[1].ocID());
    // The built images have no identifiers, and their creation times are taken over from the
    // stored rows as well. The comparison then covers the slideshow's own fields and each image's
    // mid, path and place in the list.
    auto expected = entity;
    for (std::size_t i = 0; i < expected.images.size(); ++i) {
        expected.images[i].identifier = read->images[i].identifier;
        expected.images[i].createTime = read->images[i].createTime;
    }
    EXPECT_EQ(*read, expected);
    EXPECT_EQ(errorLines(), 0);
}

TEST_F(MaterialSlideshowDaoTest, PlaySettingsAreStoredAsGiven)
{
    MaterialSlideshowDao dao{databaseManager};
    auto manual = slideshow(1, {});
    manual.playModel = 0;
    manual.playSetting = 0;
    manual.duration = 5;
    auto odd = slideshow(2, {});
    // 2 is neither of the values used elsewhere here and must still come back unchanged. Both
    // slideshows have no images, which is a valid record and not an absent one.
    odd.playModel = 2;
    dao.insertWithEntity(manual);
    dao.insertWithEntity(odd);
    EXPECT_EQ(dao.queryWithIdentifier(1), manual);
    EXPECT_EQ(dao.queryWithIdentifier(2), odd);
}

TEST_F(MaterialSlideshowDaoTest, QueryIsAbsentWithoutTheCommonRowOrTheSlideshowRow)
{
    MaterialSlideshowDao dao{databaseManager};
    MaterialDao common{databaseManager};
    dao.insertWithEntity(slideshow(1, {"a.png"}));
    dao.insertWithEntity(slideshow(2, {"b.png"}));
    // Each slideshow loses a different row: 1 its common row, 2 its slideshow row. Either gap
    // makes the query give nothing, without an error line.
    common.deleteWithEntity(MaterialStorageEntity::commonOf(slideshow(1, {})));
    ASSERT_EQ(raw().exec("DELETE FROM material_slideshow_table WHERE id = 2"), "");

    EXPECT_FALSE(dao.queryWithIdentifier(1).has_value());
    EXPECT_FALSE(dao.queryWithIdentifier(2).has_value());
    EXPECT_EQ(errorLines(), 0);
}

TEST_F(MaterialSlideshowDaoTest, UpdateReplacesTheImagesWithNewRowsInTheNewOrder)
{
    MaterialSlideshowDao dao{databaseManager};
    dao.insertWithEntity(slideshow(1, {"a.png", "b.png"}));
    dao.insertWithEntity(slideshow(2, {"other.png"}));
    // The images stored so far have the identifiers 1 to 3, so the result is "3" and a newline.
    // std::stoll stops at the newline when the text is converted below.
    const std::string largestBefore = raw().rows("SELECT max(id) FROM material_slideshow_image_table");

    auto changed = slideshow(1, {"c.png", "a.png", "d.png"});
    changed.duration = 10;
    changed.x = 1;
    dao.updateWithEntity(changed);

    const auto read = dao.queryWithIdentifier(1);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(pathsOf(read->images), pathsOf(changed.images));
    // a.png is in both lists, yet it must also get a fresh row: the update deletes the old images
    // and inserts the new list instead of matching paths.
    for (const auto &entity : read->images)
        EXPECT_GT(entity.ocID(), std::stoll(largestBefore));
    EXPECT_EQ(read->duration, 10);
    EXPECT_EQ(read->x, 1);
    // The other slideshow's image shows that the removal is limited to one mid.
    EXPECT_EQ(pathsOf(dao.queryWithIdentifier(2)->images), pathsOf(slideshow(2, {"other.png"}).images));
    EXPECT_EQ(errorLines(), 0);
}

TEST_F(MaterialSlideshowDaoTest, AnUpdateWhoseImagesFailKeepsTheStoredSlideshow)
{
    MaterialSlideshowDao dao{databaseManager};
    dao.insertWithEntity(slideshow(1, {"a.png", "b.png"}));
    const std::string before = snapshot();

    auto changed = slideshow(1, {"c.png", "d.png"});
    // Only the second image is faulty, so the update has already begun to replace rows when it
    // fails. All of that has to be undone, together with the changed duration.
    changed.images[1].path.reset();
    changed.duration = 99;
    dao.updateWithEntity(changed);

    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(pathsOf(dao.queryWithIdentifier(1)->images), pathsOf(slideshow(1, {"a.png", "b.png"}).images));
    EXPECT_EQ(errorLines(), 1) << logText();
    EXPECT_TRUE(logged("update(entity:)", "MaterialSlideshowDao update error: NOT NULL constraint failed: "
                                          "material_slideshow_image_table.path"))
        << logText();
}

TEST_F(MaterialSlideshowDaoTest, AFailedInsertOrDeleteLeavesAllThreeTablesAsTheyWere)
{
    MaterialSlideshowDao dao{databaseManager};
    dao.insertWithEntity(slideshow(1, {"a.png"}));

    // Each case holds an operation that must fail and the function and text it must log. The
    // operations capture by reference and run later in the loop, so what they use has to outlive
    // the table of cases.
    struct Case {
        const char *name;
        std::function<void()> operation;
        const char *function;
        const char *text;
    };
    // Identifier 2 is free, so the missing path is the only thing wrong. The common and slideshow
    // rows of this insert may not stay behind either.
    auto imageless = slideshow(2, {"x.png"});
    imageless.images[0].path.reset();
    const Case cases[] = {
        {"an identifier that is stored", [&] { dao.insertWithEntity(slideshow(1, {"z.png"})); }, "insert(entity:)",
         "MaterialSlideshowDao insert error: "},
        {"an image without a path", [&] { dao.insertWithEntity(imageless); }, "insert(entity:)",
         "MaterialSlideshowDao insert error: NOT NULL constraint failed"},
        {"a failing slideshow-row delete", [&] {
             // SQLite runs the trigger before it deletes the slideshow row, and RAISE(ABORT) makes
             // that statement fail with the given text. Rows of the other tables must survive as
             // well. The trigger is dropped inside the operation, so it does not outlast the case.
             ASSERT_EQ(raw().exec("CREATE TRIGGER inject BEFORE DELETE ON material_slideshow_table BEGIN "
                                  "SELECT RAISE(ABORT, 'injected fault'); END"),
                       "");
             dao.deleteWithIdentifier(1);
             ASSERT_EQ(raw().exec("DROP TRIGGER inject"), "");
         },
         "delete(identifier:)", "MaterialSlideshowDao delete error: injected fault"},
    };
    int errors = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Taken anew for each case, so a case is measured against the state it started from.
        const std::string before = snapshot();
        c.operation();
        EXPECT_EQ(snapshot(), before);
        // The log keeps growing through the loop, so the expected totals are 1, 2 and 3: one line
        // for each failing call.
        EXPECT_EQ(errorLines(), ++errors) << logText();
        EXPECT_TRUE(logged(c.function, c.text)) << logText();
    }
}

TEST_F(MaterialSlideshowDaoTest, DeleteRemovesEveryRowOfTheIdentifierAndNoOther)
{
    MaterialSlideshowDao dao{databaseManager};
    dao.insertWithEntity(slideshow(1, {"a.png", "b.png"}));
    dao.insertWithEntity(slideshow(2, {"c.png"}));
    const std::string before = snapshot();
    // No row belongs to 5, so nothing changes and, as the last check shows, nothing is logged.
    dao.deleteWithIdentifier(5);
    EXPECT_EQ(snapshot(), before);

    dao.deleteWithIdentifier(1);
    EXPECT_EQ(raw().rows("SELECT id FROM material_table"), "2\n");
    EXPECT_EQ(raw().rows("SELECT id FROM material_slideshow_table"), "2\n");
    EXPECT_EQ(raw().rows("SELECT mid FROM material_slideshow_image_table"), "2\n");
    EXPECT_EQ(errorLines(), 0);
}

TEST_F(MaterialSlideshowDaoTest, AnUnreadableImageListIsAFailureNotAnEmptySlideshow)
{
    MaterialSlideshowDao dao{databaseManager};
    dao.insertWithEntity(slideshow(1, {"a.png"}));
    // The common and slideshow rows are still there, so the query gets as far as the images and
    // fails on them. Returning the record with an empty list would hide the loss.
    ASSERT_EQ(raw().exec("DROP TABLE material_slideshow_image_table"), "");

    EXPECT_FALSE(dao.queryWithIdentifier(1).has_value());
    EXPECT_EQ(errorLines(), 1);
    EXPECT_TRUE(logged("query(identifier:)",
                       "MaterialSlideshowDao query error: no such table: material_slideshow_image_table"))
        << logText();
}

// --- The image table on its own ------------------------------------------------------------

namespace {
class MaterialSlideshowImageDaoTest : public StorageTest {};
} // namespace

TEST_F(MaterialSlideshowImageDaoTest, InsertsKeepListOrderAndQueryReturnsIt)
{
    MaterialSlideshowImageDao dao{databaseManager};
    EXPECT_TRUE(dao.queryWithMid(5).empty());
    dao.insertsWithEntities({});
    // The rows are numbered in list order, which is what lets a query give the pictures back in
    // the order they were passed.
    dao.insertsWithEntities({image(5, "1.png"), image(5, "2.png"), image(5, "3.png")});
    dao.insertWithEntity(image(6, "other.png"));

    const auto read = dao.queryWithMid(5);
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(pathsOf(read), pathsOf({image(5, "1.png"), image(5, "2.png"), image(5, "3.png")}));
    // The optionals are tested before the order is compared, because ocID() would show a missing
    // identifier as -1.
    EXPECT_TRUE(read[0].identifier && read[1].identifier && read[2].identifier);
    EXPECT_LT(read[0].ocID(), read[1].ocID());
    EXPECT_LT(read[1].ocID(), read[2].ocID());
    EXPECT_EQ(errorLines(), 0);
}

TEST_F(MaterialSlideshowImageDaoTest, AListWithAPathlessImageStoresNothing)
{
    MaterialSlideshowImageDao dao{databaseManager};
    // The faulty image stands between two good ones, so the first has to be taken back and the
    // third must not be stored.
    auto pathless = image(5, "2.png");
    pathless.path.reset();
    dao.insertsWithEntities({image(5, "1.png"), pathless, image(5, "3.png")});
    EXPECT_EQ(raw().count("material_slideshow_image_table"), 0);
    EXPECT_EQ(errorLines(), 1);
    EXPECT_TRUE(logged("inserts(entities:)", "MaterialSlideshowImageDao insert error: NOT NULL constraint failed"))
        << logText();
}

TEST_F(MaterialSlideshowImageDaoTest, DeleteByMidAndIdentifiersAreNeverReused)
{
    MaterialSlideshowImageDao dao{databaseManager};
    dao.insertsWithEntities({image(5, "1.png"), image(5, "2.png"), image(6, "3.png")});
    // No image has mid 7, so all three rows stay.
    dao.deleteWithMid(7);
    EXPECT_EQ(raw().count("material_slideshow_image_table"), 3);
    dao.deleteWithMid(5);
    EXPECT_EQ(raw().rows("SELECT mid FROM material_slideshow_image_table"), "6\n");

    // This empties the table after the identifiers 1 to 3 were used.
    dao.deleteWithMid(6);
    dao.insertWithEntity(image(8, "4.png"));
    // The next image gets 4 although no row is left, so numbering does not restart from the rows
    // present.
    EXPECT_EQ(dao.queryWithMid(8).at(0).ocID(), 4);
    EXPECT_EQ(errorLines(), 0);
}

TEST_F(MaterialSlideshowImageDaoTest, OcIdViewsTheOptionalIdentifier)
{
    MaterialSlideshowImageDao dao{databaseManager};
    auto entity = image(5, "1.png");
    EXPECT_EQ(entity.ocID(), -1);
    // Setting ocID fills the optional identifier itself. An insert then uses the given 12 instead
    // of letting the table assign one.
    entity.setOcID(12);
    EXPECT_EQ(entity.identifier, 12);
    dao.insertWithEntity(entity);
    EXPECT_EQ(dao.queryWithMid(5).at(0).ocID(), 12);
}

TEST_F(MaterialSlideshowImageDaoTest, UpdateChangesOnlyTheRowWithTheIdentifier)
{
    MaterialSlideshowImageDao dao{databaseManager};
    dao.insertsWithEntities({image(5, "1.png"), image(5, "2.png")});
    auto images = dao.queryWithMid(5);
    ASSERT_EQ(images.size(), 2u);

    // The record comes from a query and so carries its identifier. Comparing the whole list
    // afterwards also shows that the second image and the order are untouched.
    images[0].path = "file:///home/user/Pictures/replaced.png";
    dao.updateWithEntity(images[0]);
    EXPECT_EQ(dao.queryWithMid(5), images);

    // No row with that identifier: nothing changes, nothing is logged.
    auto unknown = image(5, "nowhere.png");
    // The mid 5 does exist, but only the identifier decides which row is updated.
    unknown.setOcID(99);
    dao.updateWithEntity(unknown);
    EXPECT_EQ(dao.queryWithMid(5), images);
    EXPECT_EQ(errorLines(), 0);
}

TEST_F(MaterialSlideshowImageDaoTest, NestedInsertsUndoOnlyTheirOwnRowsUntilTheOuterRollback)
{
    MaterialSlideshowImageDao dao{databaseManager};
    auto database = databaseManager.getDatabase();
    auto pathless = image(5, "bad.png");
    pathless.path.reset();
    {
        // insertsIn and queryIn work in the session passed to them and return their outcome to the
        // caller, so they can be part of a larger transaction.
        pravelo::storage::Session session = database->lock();
        pravelo::storage::Transaction outer(session);
        ASSERT_TRUE(outer.status().ok());
        EXPECT_TRUE(dao.insertsIn(session, {image(5, "1.png")}).ok());
        // 2.png is good but shares a call with an image that has no path, so both are undone.
        // 1.png from the earlier call stays and the outer transaction can go on.
        EXPECT_FALSE(dao.insertsIn(session, {image(5, "2.png"), pathless}).ok());
        // Read in the same session, the row is visible before the outer commit.
        auto inside = dao.queryIn(session, 5);
        ASSERT_TRUE(inside.ok());
        EXPECT_EQ(pathsOf(inside.value()), pathsOf({image(5, "1.png")}));
        outer.commit();
    }
    // The block has ended the session, so this ordinary query shows what the commit left behind.
    EXPECT_EQ(pathsOf(dao.queryWithMid(5)), pathsOf({image(5, "1.png")}));

    {
        pravelo::storage::Session session = database->lock();
        pravelo::storage::Transaction outer(session);
        EXPECT_TRUE(dao.insertsIn(session, {image(6, "3.png")}).ok());
        // The insert reported success, but its row depends on the outer transaction and disappears
        // with it.
        outer.rollback();
    }
    EXPECT_TRUE(dao.queryWithMid(6).empty());
}
