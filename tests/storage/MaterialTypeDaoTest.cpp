// The material kinds with one row of their own beside the common row: text, small graphic,
// full-frame graphic and picture-in-picture. Shared behaviour runs as typed tests; what is
// particular to a kind follows.

#include "storage/MaterialFullFrameGraphicsDao.h"
#include "storage/MaterialPictureInPictureDao.h"
#include "storage/MaterialSmallGraphicsDao.h"
#include "storage/MaterialTextFontDao.h"

#include <gtest/gtest.h>

#include "StorageTestSupport.h"

using namespace pravelo::storage;

using namespace storage_test;

namespace {

// Runs one set of database tests over four record kinds. A case struct names the data-access class
// and the entity of a kind, supplies a filled sample for an identifier, and changes one field that
// lives in the kind's own table. The typed fixture takes both types from the case, so a shared
// test body is compiled once per kind and works on the database manager, raw connection and log of
// the storage fixture. Results are checked by reading back through the data-access object, through
// MaterialDao for the common row, or through raw SQL. The closing tests use a plain fixture and
// spell out columns and messages.
struct TextCase {
    using Dao = MaterialTextFontDao;
    using Entity = MaterialStorageTextFontEntity;
    // The style values set here differ from those of a new record (size 22 against 14, alphas 0.5
    // and 0.75 against 1), and the two colours and alphas differ from each other, so a column that
    // is lost or swapped shows up when the entity is compared.
    static Entity sample(std::int64_t id)
    {
        Entity e;
        // The last argument differs per kind: 1 here, 0 for the small graphic, 2 for full frame
        // and 4 for picture-in-picture.
        setCommonFields(e, id, 1);
        e.bgType = 2;
        e.bgColorHex = "101010";
        e.bgColorAlpha = 0.5;
        e.fontName = "DejaVu Sans";
        e.fontSize = 22;
        e.fontColorHex = "ff0000";
        e.fontColorAlpha = 0.75;
        e.bold = false;
        e.italic = false;
        e.alinment = 2;
        // The identifier is part of the text, so samples 7 and 8 have different own rows and a
        // query that returns the wrong one compares unequal.
        e.contentText = "Live from the studio " + std::to_string(id);
        e.outline = 1.5;
        e.convertCase = 1;
        return e;
    }
    // The changed field must belong to the kind's own table. The update test without a common row
    // resets the common fields of its expected value, and a change made there would be lost.
    static void change(Entity &e) { e.contentText = "changed"; }
};

struct SmallGraphicsCase {
    using Dao = MaterialSmallGraphicsDao;
    using Entity = MaterialStorageSmallGraphicsEntity;
    static Entity sample(std::int64_t id)
    {
        Entity e;
        setCommonFields(e, id, 0);
        e.bgType = 1;
        // Identifier 7 gives pravelo_materia_small_graphics_uid=7.png, which again makes the own
        // rows of two samples distinct.
        e.bgImageName = fmt::format("pravelo_materia_small_graphics_uid={}.png", id);
        e.contentText = "lower third";
        e.underline = false;
        e.convertCase = 2;
        return e;
    }
    static void change(Entity &e) { e.bgImageName = "changed.png"; }
};

struct FullFrameCase {
    using Dao = MaterialFullFrameGraphicsDao;
    using Entity = MaterialStorageFullFrameGraphicsEntity;
    static Entity sample(std::int64_t id)
    {
        Entity e;
        setCommonFields(e, id, 2);
        // Besides identifier and creation time the own row holds just this name, so it is the one
        // value that can show a mix-up or a lost update.
        e.bgImageName = fmt::format("full_frame_{}.png", id);
        return e;
    }
    static void change(Entity &e) { e.bgImageName = "changed.png"; }
};

struct PictureInPictureCase {
    using Dao = MaterialPictureInPictureDao;
    using Entity = MaterialStoragePictureInPictureEntity;
    static Entity sample(std::int64_t id)
    {
        Entity e;
        setCommonFields(e, id, 4);
        // A name has to be set, because the device_name column is NOT NULL and the insert of a
        // sample without one would fail.
        e.deviceName = "Camera " + std::to_string(id);
        return e;
    }
    static void change(Entity &e) { e.deviceName = "Other camera"; }
};

// In the typed tests this class is a dependent base, which is why their bodies reach its members
// through this-> and its types through TestFixture.
template <class Case>
class MaterialTypeDaoTest : public StorageTest {
protected:
    using Dao = typename Case::Dao;
    using Entity = typename Case::Entity;

    // Both tables, every column, in id order.
    std::string snapshot()
    {
        // The result is compared as one string, before and after an operation. The separator line
        // keeps a row of the common table from being taken for a row of the own table.
        RawDatabase &db = this->raw();
        return db.rows("SELECT * FROM material_table ORDER BY id") + "--\n" +
               db.rows("SELECT * FROM " + std::string(Dao::kTableName) + " ORDER BY id");
    }
};

using Kinds = ::testing::Types<TextCase, SmallGraphicsCase, FullFrameCase, PictureInPictureCase>;
// The suite has to be registered before the first TYPED_TEST that uses it. A further kind joins
// the shared tests by adding its case struct to Kinds.
TYPED_TEST_SUITE(MaterialTypeDaoTest, Kinds);

} // namespace

// Record 8 is stored as well so that a join that ignores the identifier cannot pass by finding a
// single row.
TYPED_TEST(MaterialTypeDaoTest, QueryJoinsTheCommonRowAndTheOwnRowOfOneIdentifier)
{
    typename TestFixture::Dao dao{this->databaseManager};
    MaterialDao common{this->databaseManager};
    const auto entity = TypeParam::sample(7);
    dao.insertWithEntity(entity);
    dao.insertWithEntity(TypeParam::sample(8));

    // An empty optional is unequal to any entity, so this one comparison covers both presence and
    // content.
    EXPECT_EQ(dao.queryWithIdentifier(7), entity);
    // The common row carries the record's frame, kind, lock and visibility under its id.
    const auto stored = common.queryWithIdentifier(7);
    ASSERT_TRUE(stored.has_value());
    MaterialStorageEntity expected = MaterialStorageEntity::commonOf(entity);
    // The creation time is copied from the row that was read, which leaves it out of the
    // comparison while the remaining common fields must match.
    expected.createTime = stored->createTime;
    EXPECT_EQ(*stored, expected);
    EXPECT_EQ(this->errorLines(), 0);
}

// Follows the caller's numbering: the empty table gives 0 + 1 = 1, then 1 + 1 = 2, and after 2 is
// deleted the maximum is 1 again and the next identifier is 2. The common table's key is
// AUTOINCREMENT, which does not hand out a used number again. Left to itself it would choose 3 and
// part the two rows, so the insert has to pass the identifier on.
TYPED_TEST(MaterialTypeDaoTest, BothRowsCarryTheCallersIdentifierWhenAnIdIsReused)
{
    typename TestFixture::Dao dao{this->databaseManager};
    MaterialDao common{this->databaseManager};
    dao.insertWithEntity(TypeParam::sample(common.getMaxId() + 1));
    dao.insertWithEntity(TypeParam::sample(common.getMaxId() + 1));
    dao.deleteWithIdentifier(2);

    // The largest material is gone, so the next one takes its identifier again.
    const auto entity = TypeParam::sample(common.getMaxId() + 1);
    // Stops the test if the number was not reused, since the checks below would then prove
    // nothing.
    ASSERT_EQ(entity.identifier, 2);
    dao.insertWithEntity(entity);

    EXPECT_EQ(this->raw().rows("SELECT id FROM material_table ORDER BY id"), "1\n2\n");
    EXPECT_EQ(dao.queryWithIdentifier(2), entity);
}

// Breaks the pair from either side: identifier 1 loses its common row, identifier 2 its own row,
// and 3 had neither.
TYPED_TEST(MaterialTypeDaoTest, QueryIsAbsentUnlessBothRowsExist)
{
    typename TestFixture::Dao dao{this->databaseManager};
    MaterialDao common{this->databaseManager};
    dao.insertWithEntity(TypeParam::sample(1));
    dao.insertWithEntity(TypeParam::sample(2));
    common.deleteWithEntity(MaterialStorageEntity::commonOf(TypeParam::sample(1)));
    // Raw SQL is used because deleting through the data-access object would remove both rows.
    EXPECT_EQ(this->raw().exec("DELETE FROM " + std::string(TestFixture::Dao::kTableName) + " WHERE id = 2"), "");

    EXPECT_FALSE(dao.queryWithIdentifier(1).has_value()) << "own row only";
    EXPECT_FALSE(dao.queryWithIdentifier(2).has_value()) << "common row only";
    EXPECT_FALSE(dao.queryWithIdentifier(3).has_value()) << "no row";
    // A missing half is an ordinary empty result and must not be logged as an error.
    EXPECT_EQ(this->errorLines(), 0);
}

TYPED_TEST(MaterialTypeDaoTest, QueryAllReadsOnlyTheOwnRows)
{
    typename TestFixture::Dao dao{this->databaseManager};
    EXPECT_TRUE(dao.queryAll().empty());
    dao.insertWithEntity(TypeParam::sample(1));
    dao.insertWithEntity(TypeParam::sample(2));

    const auto all = dao.queryAll();
    ASSERT_EQ(all.size(), 2u);
    // The expected value is built from the identifier that was read, so the test does not depend
    // on the order of the rows.
    for (const auto &entity : all) {
        typename TestFixture::Entity expected = TypeParam::sample(entity.identifier);
        // The common fields keep a new record's values, whatever the common rows hold.
        static_cast<MaterialBaseEntity &>(expected) = typename TestFixture::Entity();
        // The base assignment also replaced the identifier and the creation time. Both are put
        // back from the row that was read, so the comparison decides on the kind's own fields and
        // on common fields left at their initial values.
        expected.identifier = entity.identifier;
        expected.createTime = entity.createTime;
        EXPECT_EQ(entity, expected);
    }
}

TYPED_TEST(MaterialTypeDaoTest, UpdateAndDeleteChangeBothRowsOfTheIdentifierOnly)
{
    typename TestFixture::Dao dao{this->databaseManager};
    const auto other = TypeParam::sample(2);
    dao.insertWithEntity(TypeParam::sample(1));
    dao.insertWithEntity(other);

    // Record 1 was inserted just above, so the optional holds a value. Starting from the stored
    // record keeps its creation time as it was read.
    auto changed = *dao.queryWithIdentifier(1);
    TypeParam::change(changed);
    // These two fields are in the common row, while change() touches the own row. The record reads
    // back equal only if the update wrote both tables.
    changed.x = 99;
    changed.visible = true;
    dao.updateWithEntity(changed);
    EXPECT_EQ(dao.queryWithIdentifier(1), changed);
    // Record 2 shows that the update was limited to its identifier; the deletes below are checked
    // the same way by the remaining id.
    EXPECT_EQ(dao.queryWithIdentifier(2), other);

    dao.deleteWithIdentifier(1);
    EXPECT_EQ(this->raw().rows("SELECT id FROM material_table"), "2\n");
    EXPECT_EQ(this->raw().rows("SELECT id FROM " + std::string(TestFixture::Dao::kTableName)), "2\n");
    EXPECT_EQ(this->errorLines(), 0);
}

// Identifier 5 was not stored. The update must not turn into an insert, and neither call may log
// an error for matching no row.
TYPED_TEST(MaterialTypeDaoTest, AnIdentifierWithoutRowsChangesNothingSilently)
{
    typename TestFixture::Dao dao{this->databaseManager};
    dao.insertWithEntity(TypeParam::sample(1));
    const std::string before = this->snapshot();
    dao.updateWithEntity(TypeParam::sample(5));
    dao.deleteWithIdentifier(5);
    EXPECT_EQ(this->snapshot(), before);
    EXPECT_EQ(this->errorLines(), 0);
}

// The two halves are updated independently: a missing common row neither stops the own row from
// being written nor gets created by the update.
TYPED_TEST(MaterialTypeDaoTest, UpdateWithoutACommonRowChangesOnlyTheOwnRow)
{
    typename TestFixture::Dao dao{this->databaseManager};
    MaterialDao common{this->databaseManager};
    auto entity = TypeParam::sample(1);
    dao.insertWithEntity(entity);
    common.deleteWithEntity(MaterialStorageEntity::commonOf(entity));

    TypeParam::change(entity);
    dao.updateWithEntity(entity);
    EXPECT_EQ(this->raw().count("material_table"), 0);
    // queryWithIdentifier gives nothing without a common row, so the own row is read through
    // queryAll.
    const auto own = dao.queryAll();
    ASSERT_EQ(own.size(), 1u);
    typename TestFixture::Entity expected = entity;
    static_cast<MaterialBaseEntity &>(expected) = typename TestFixture::Entity();
    expected.identifier = 1;
    // Unlike in the queryAll test, the time comes from the entity that was written, so the own row
    // must hold that creation time.
    expected.createTime = entity.createTime;
    EXPECT_EQ(own.front(), expected);
    EXPECT_EQ(this->errorLines(), 0);
}

// The second record has the same identifier but a changed own field, so an insert that replaced
// the stored row would alter the snapshot.
TYPED_TEST(MaterialTypeDaoTest, InsertingAStoredIdentifierChangesNothingAndLogsOnce)
{
    typename TestFixture::Dao dao{this->databaseManager};
    dao.insertWithEntity(TypeParam::sample(3));
    const std::string before = this->snapshot();

    auto again = TypeParam::sample(3);
    TypeParam::change(again);
    dao.insertWithEntity(again);

    EXPECT_EQ(this->snapshot(), before);
    // One failed call gives one log line, although the operation concerns two tables.
    EXPECT_EQ(this->errorLines(), 1) << this->logText();
    EXPECT_TRUE(this->logged("insert(entity:)", std::string(TestFixture::Dao::kClassName) + " insert error: "))
        << this->logText();
}

// A statement that fails anywhere inside an insert, update or delete leaves both tables as
// they were, whichever of the two rows it was writing, and is logged once.
TYPED_TEST(MaterialTypeDaoTest, AFailedStatementRollsBackTheWholeOperation)
{
    using Dao = typename TestFixture::Dao;
    Dao dao{this->databaseManager};
    const auto stored = TypeParam::sample(1);
    dao.insertWithEntity(stored);
    auto changed = stored;
    TypeParam::change(changed);
    // The changed record differs from the stored one in the common row through x and in the own
    // row through change(), so a write that was left in either table is visible in the snapshot.
    changed.x = -1;

    // One row of the table below: which statement is made to fail, and the function name and
    // message part expected in the log.
    struct Case {
        const char *event;   // the statement that fails
        const char *table;   // on which table
        const char *function;
        const char *kind;
    };
    // Kept in a named string because the cases store pointers into it through c_str(); it has to
    // outlive the loop.
    const std::string own = Dao::kTableName;
    // Both tables are tried for each operation. Whichever row is written second, one of the two
    // cases fails after the first write has succeeded and so needs that write undone.
    const Case cases[] = {
        {"INSERT", "material_table", "insert(entity:)", " insert error: "},
        {"INSERT", own.c_str(), "insert(entity:)", " insert error: "},
        {"UPDATE", "material_table", "update(entity:)", " update error: "},
        {"UPDATE", own.c_str(), "update(entity:)", " update error: "},
        {"DELETE", "material_table", "delete(identifier:)", " delete error: "},
        {"DELETE", own.c_str(), "delete(identifier:)", " delete error: "},
    };
    int expectedErrors = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.event) + " on " + c.table);
        // RAISE(ABORT) fails the statement with the given message and undoes that statement alone;
        // an open transaction stays open. Undoing the other table's write is therefore left to the
        // data-access object.
        ASSERT_EQ(this->raw().exec(fmt::format("CREATE TRIGGER inject BEFORE {} ON \"{}\" BEGIN "
                                               "SELECT RAISE(ABORT, 'injected fault'); END",
                                               c.event, c.table)),
                  "");
        const std::string before = this->snapshot();
        // SQLite triggers fire per affected row, so the update and the delete aim at stored record
        // 1, while the insert takes the unused identifier 2 so that the trigger is what fails it.
        if (std::string(c.event) == "INSERT")
            dao.insertWithEntity(TypeParam::sample(2));
        else if (std::string(c.event) == "UPDATE")
            dao.updateWithEntity(changed);
        else
            dao.deleteWithIdentifier(1);

        EXPECT_EQ(this->snapshot(), before);
        // The log is not cleared between cases, so the expected count grows by one per case and
        // reaches 6 at the end.
        EXPECT_EQ(this->errorLines(), ++expectedErrors) << this->logText();
        EXPECT_TRUE(this->logged(c.function, std::string(Dao::kClassName) + c.kind + "injected fault")) << this->logText();
        // The next case creates a trigger of the same name, and one left behind would also make
        // later statements fail.
        ASSERT_EQ(this->raw().exec("DROP TRIGGER inject"), "");
    }
    // After six failed operations the record is still whole. The loop relies on this too, as its
    // later cases update and delete record 1.
    EXPECT_EQ(dao.queryWithIdentifier(1), stored);
}

// --- What is particular to a kind --------------------------------------------------------

namespace {
class MaterialKindTest : public StorageTest {};
} // namespace

// Sets nothing but the identifier, so the row shows the entity's initial values: size 14, white
// colours, full alphas and the four style flags on. The two empty places in the expected line are
// font_name and contentText.
TEST_F(MaterialKindTest, ANewTextRecordIsStoredWithItsInitialStyle)
{
    MaterialTextFontDao dao{this->databaseManager};
    MaterialStorageTextFontEntity entity;
    entity.identifier = 7;
    dao.insertWithEntity(entity);
    // The time is printed with six decimals on both sides, so the comparison does not depend on
    // how SQLite would write out the floating-point number.
    EXPECT_EQ(raw().rows("SELECT id, bg_type, bg_color_hex, bg_color_alpha, font_name, font_size, font_color_hex, "
                         "font_color_alpha, bold, italic, underline, strikeline, alinment, contentText, outline, "
                         "printf('%.6f', create_time) FROM material_text_font_table"),
              fmt::format("7|0|ffffff|1.0||14.0|ffffff|1.0|1|1|1|1|0||0.0|{:.6f}\n",
                          pravelo::storage::toSeconds(entity.createTime)));
}

// A database written before the case had a column: its text tables gain the column when their
// data-access object is built, the stored rows read back whole in case 0, and the case of new
// or updated rows is kept.
TEST_F(MaterialKindTest, TextTablesWithoutTheCaseColumnGainItAndKeepTheirRows)
{
    // The two old tables differ in one column, so they share this list, with a slot where the
    // image name may go.
    const std::string oldColumns =
        "id INTEGER PRIMARY KEY, create_time REAL, bg_type INTEGER, bg_color_hex TEXT, bg_color_alpha REAL, "
        "%IMAGE%font_name TEXT, font_size REAL, font_color_hex TEXT, font_color_alpha REAL, bold INTEGER, "
        "italic INTEGER, underline INTEGER, strikeline INTEGER, alinment INTEGER, contentText TEXT, outline REAL";
    const std::pair<std::string, std::string> oldTables[] = {{"material_text_font_table", ""},
                                                             {"material_small_graphic_table", "bg_image_name TEXT, "}};
    for (const auto &[table, image] : oldTables) {
        std::string columns = oldColumns;
        // 7 is the length of the slot's text. For the text table the slot disappears, for the
        // small graphic it becomes the bg_image_name column.
        columns.replace(columns.find("%IMAGE%"), 7, image);
        ASSERT_EQ(raw().exec("CREATE TABLE " + table + " (" + columns + ")"), "");
        // The image column and its value are added under the same condition; otherwise names and
        // values would no longer line up.
        ASSERT_EQ(raw().exec("INSERT INTO " + table + " (id, create_time, bg_type, bg_color_hex, bg_color_alpha, " +
                             (image.empty() ? "" : "bg_image_name, ") +
                             "font_name, font_size, font_color_hex, font_color_alpha, bold, italic, underline, "
                             "strikeline, alinment, contentText, outline) VALUES (5, 0, 1, '#102030', 0.4, " +
                             (image.empty() ? "" : "'old.png', ") +
                             "'DejaVu Sans', 32, '#FFFFFF', 1, 0, 1, 0, 0, 1, 'KEPT', 20)"),
                  "");
    }
    // A query by identifier joins both tables, so old text row 5 needs a common row before it can
    // be read back.
    MaterialDao common{this->databaseManager};
    MaterialStorageEntity row;
    setCommonFields(row, 5, 1);
    common.insertWithEntity(row);

    // The old tables have to exist before these two objects are built, because building them is
    // what adds the column.
    MaterialTextFontDao texts{this->databaseManager};
    MaterialSmallGraphicsDao graphics{this->databaseManager};
    for (const char *table : {"material_text_font_table", "material_small_graphic_table"})
        EXPECT_EQ(raw().rows(std::string("SELECT convert_case FROM ") + table), "0\n") << table;
    const auto old = texts.queryWithIdentifier(5);
    ASSERT_TRUE(old.has_value());
    EXPECT_EQ(old->contentText, "KEPT");
    EXPECT_EQ(old->fontSize, 32);
    EXPECT_TRUE(old->italic);
    EXPECT_EQ(old->alinment, 1);
    EXPECT_EQ(old->outline, 20);
    EXPECT_EQ(old->convertCase, 0);
    EXPECT_TRUE(logged("createTable(name:withClass:)", "Added column convert_case to material_text_font_table"))
        << logText();

    // Starts from the migrated row, so the comparison after the update also shows that its older
    // values were kept.
    MaterialStorageTextFontEntity edited = *old;
    edited.convertCase = 1;
    texts.updateWithEntity(edited);
    EXPECT_EQ(texts.queryWithIdentifier(5), edited);
    MaterialStorageSmallGraphicsEntity graphic;
    setCommonFields(graphic, 6, 0);
    graphic.convertCase = 2;
    graphics.insertWithEntity(graphic);
    EXPECT_EQ(graphics.queryWithIdentifier(6), graphic);

    // Built again, nothing is added twice.
    MaterialTextFontDao again{this->databaseManager};
    // The count covers the whole log, so 1 means that the second construction found the column in
    // place and added nothing.
    EXPECT_EQ(countOf(logText(), "Added column convert_case to material_text_font_table"), 1);
    EXPECT_FALSE(logged("createTable(name:withClass:)", "Create table error")) << logText();
}

TEST_F(MaterialKindTest, SmallGraphicStoresThePictureNameAndDeletingLeavesThePicture)
{
    MaterialSmallGraphicsDao dao{this->databaseManager};
    MaterialStorageSmallGraphicsEntity entity;
    entity.identifier = 4;
    entity.bgImageName = "pravelo_materia_small_graphics_uid=4.png";
    // The file is put in the test directory under exactly the name the row stores, so that a
    // delete that followed the name would find it.
    const fs::path picture = dir_ / entity.bgImageName;
    std::ofstream(picture) << "png";
    dao.insertWithEntity(entity);
    EXPECT_EQ(raw().rows("SELECT bg_image_name, bg_color_hex, font_size, bold, italic, underline, strikeline "
                         "FROM material_small_graphic_table"),
              "pravelo_materia_small_graphics_uid=4.png|ffffff|14.0|1|1|1|1\n");

    dao.deleteWithIdentifier(4);
    EXPECT_EQ(raw().count("material_small_graphic_table"), 0);
    // Removing the record removes the rows alone; the image file has a life of its own.
    EXPECT_TRUE(fs::exists(picture));
}

// The whole own row fits in one line: for identifier 12 it is 12, the time with six decimals, and
// full_frame_12.png.
TEST_F(MaterialKindTest, FullFrameRowHoldsIdentifierTimeAndImageName)
{
    MaterialFullFrameGraphicsDao dao{this->databaseManager};
    const auto entity = FullFrameCase::sample(12);
    dao.insertWithEntity(entity);
    EXPECT_EQ(raw().rows("SELECT id, printf('%.6f', create_time), bg_image_name FROM material_full_frame_graphics_table"),
              fmt::format("12|{:.6f}|full_frame_12.png\n", pravelo::storage::toSeconds(entity.createTime)));
}

// Uses one nameless record for three failures or near-failures: an insert, an update of a stored
// material and an update that matches nothing.
TEST_F(MaterialKindTest, PictureInPictureWithoutADeviceNameIsNeverStored)
{
    MaterialPictureInPictureDao dao{this->databaseManager};
    MaterialStoragePictureInPictureEntity nameless;
    nameless.identifier = 3;
    dao.insertWithEntity(nameless);
    // The constraint is on the own table, yet the common table must be empty as well: the insert
    // is undone as a whole.
    EXPECT_EQ(raw().count("material_table"), 0);
    EXPECT_EQ(raw().count("material_picture_in_picture_table"), 0);
    EXPECT_TRUE(logged("insert(entity:)", "MaterialPictureInPictureDao insert error: NOT NULL constraint failed: "
                                          "material_picture_in_picture_table.device_name"))
        << logText();

    // Two materials may show the same camera.
    auto first = PictureInPictureCase::sample(3);
    auto second = PictureInPictureCase::sample(4);
    // The device_name column is NOT NULL but not unique, so a shared name must be accepted.
    second.deviceName = first.deviceName;
    dao.insertWithEntity(first);
    dao.insertWithEntity(second);
    EXPECT_EQ(raw().count("material_picture_in_picture_table"), 2);

    // Updating a stored material with a nameless record changes neither row.
    nameless.x = 500;
    dao.updateWithEntity(nameless);
    EXPECT_EQ(dao.queryWithIdentifier(3), first);
    // One line from the failed insert and one from this update; the two good inserts between them
    // add none.
    EXPECT_EQ(errorLines(), 2);
    EXPECT_TRUE(logged("update(entity:)", "MaterialPictureInPictureDao update error: ")) << logText();

    // Nothing matches an unknown identifier: nothing to violate, nothing logged.
    nameless.identifier = 30;
    // NOT NULL is checked when a row is written. With no row 30 the update writes nothing, so the
    // count stays at 2.
    dao.updateWithEntity(nameless);
    EXPECT_EQ(errorLines(), 2);
}
