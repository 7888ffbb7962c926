// The database file checked with the command-line tools: the sqlcipher tool opens it with
// the key and 4096-byte pages and sees the tables, the schema and the rows the code wrote;
// rows it writes are read by the code; plain SQLite cannot read the file at all.

#include "storage/DeviceDao.h"
#include "storage/MaterialDao.h"
#include "storage/MaterialFullFrameGraphicsDao.h"
#include "storage/MaterialPictureInPictureDao.h"
#include "storage/MaterialSlideshowDao.h"
#include "storage/MaterialSmallGraphicsDao.h"
#include "storage/MaterialTextFontDao.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "StorageTestSupport.h"

using namespace pravelo::storage;

using namespace storage_test;

namespace {

// Exercises one encrypted database file from two sides, the data-access classes inside the test
// process and separate command-line programs. Building the data-access objects creates the tables,
// after which scripts are run on the same file and their printed output is compared, or rows
// inserted by script are read back as entities. Creation-time defaults vary between runs, so the
// schema test masks them and checks them on their own. The last test turns the setup round and
// expects opening to fail with a wrong passphrase, other page settings or plain SQLite.
class SqlcipherPeerTest : public StorageTest {
protected:
    // The key has to be assigned before the base set-up runs, because the database manager the
    // tests use comes from there.
    void SetUp() override
    {
        key_ = kPassphrase; // the tool derives the page key from it as the application does
        StorageTest::SetUp();
    }

    // The objects are dropped at once; what counts is that constructing them creates their tables,
    // which stay in the file. The seven objects account for the eight tables the first test lists.
    void buildEveryDao()
    {
        MaterialDao materials{databaseManager};
        MaterialTextFontDao texts{databaseManager};
        MaterialSmallGraphicsDao smallGraphics{databaseManager};
        MaterialPictureInPictureDao pictureInPicture{databaseManager};
        MaterialSlideshowDao slideshows{databaseManager};
        MaterialFullFrameGraphicsDao fullFrames{databaseManager};
        DeviceDao devices{databaseManager};
    }

    // Replaces each "DEFAULT <number>" with "DEFAULT <time>" and collects the numbers.
    static std::string withTimeDefaultsHidden(std::string schema, std::vector<double> &times)
    {
        const std::string key = "DEFAULT ";
        // For example, DEFAULT 1700000000.25 becomes DEFAULT <time> and the number is collected,
        // while DEFAULT 0 of convert_case has no point and stays as it is. Searching on from at +
        // 1 moves past the current match whether or not it was replaced.
        for (auto at = schema.find(key); at != std::string::npos; at = schema.find(key, at + 1)) {
            const auto start = at + key.size();
            // The number ends at the first character that is neither a digit nor a point, such as
            // the comma or bracket after it. If the text ends there, the substring simply runs to
            // the end.
            const auto end = schema.find_first_not_of("0123456789.", start);
            if (schema.substr(start, end - start).find('.') == std::string::npos)
                continue; // a whole number is a constant default, not a time
            times.push_back(std::strtod(schema.substr(start, end - start).c_str(), nullptr));
            schema.replace(start, end - start, "<time>");
        }
        return schema;
    }

    // The tool's output for `script`, which must succeed.
    std::string tool(const std::string &script)
    {
        const ToolRun run = sqlcipher(script);
        // A function that returns a value cannot use ASSERT, so a failing tool is recorded here
        // and its output is still handed to the caller.
        EXPECT_EQ(run.exitCode, 0) << run.output;
        return run.output;
    }
};

} // namespace

TEST_F(SqlcipherPeerTest, TheToolListsEveryTableWithTheSchemaOfItsRecord)
{
    buildEveryDao();
    std::string tables = tool(".tables\n");
    std::vector<std::string> names;
    std::istringstream words(tables);
    // The tool lays the names out in columns, so they are split at white space and sorted before
    // being compared.
    for (std::string word; words >> word;)
        names.push_back(word);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"device_table", "material_full_frame_graphics_table",
                                               "material_picture_in_picture_table", "material_slideshow_image_table",
                                               "material_slideshow_table", "material_small_graphic_table",
                                               "material_table", "material_text_font_table"}));

    // The style columns are common to the text and small-graphic tables; the slot marks where the
    // latter has its image name.
    const std::string textStyle =
        R"("bg_type" INTEGER, "bg_color_hex" TEXT, "bg_color_alpha" REAL, %IMAGE%"font_name" TEXT, "font_size" REAL, )"
        R"("font_color_hex" TEXT, "font_color_alpha" REAL, "bold" INTEGER, "italic" INTEGER, "underline" INTEGER, )"
        R"("strikeline" INTEGER, "alinment" INTEGER, "contentText" TEXT, "outline" REAL, )"
        R"("convert_case" INTEGER NOT NULL DEFAULT 0)";
    // Works on a copy, so the shared list keeps its slot for the next call.
    auto withImage = [&](const std::string &image) {
        std::string columns = textStyle;
        return columns.replace(columns.find("%IMAGE%"), 7, image);
    };
    // The text is compared character by character, so column order, quoting and spacing all count.
    // Adjacent raw strings join without a space, which is why the breaks carry their own.
    const std::pair<std::string, std::string> schemas[] = {
        {"material_table",
         R"(CREATE TABLE "material_table" ("id" INTEGER PRIMARY KEY AUTOINCREMENT, "x" REAL, "y" REAL, "width" REAL, )"
         R"("height" REAL, "super_width" REAL, "super_height" REAL, "overlay_type" INTEGER, "create_time" REAL )"
         R"(DEFAULT <time>, "locked" INTEGER, "visible" INTEGER);)"},
        {"material_text_font_table",
         R"(CREATE TABLE "material_text_font_table" ("id" INTEGER PRIMARY KEY, "create_time" REAL DEFAULT <time>, )" +
             withImage("") + ");"},
        {"material_small_graphic_table",
         R"(CREATE TABLE "material_small_graphic_table" ("id" INTEGER PRIMARY KEY, "create_time" REAL DEFAULT <time>, )" +
             withImage(R"("bg_image_name" TEXT, )") + ");"},
        {"material_full_frame_graphics_table",
         R"(CREATE TABLE "material_full_frame_graphics_table" ("id" INTEGER PRIMARY KEY, "create_time" REAL )"
         R"(DEFAULT <time>, "bg_image_name" TEXT);)"},
        {"material_picture_in_picture_table",
         R"(CREATE TABLE "material_picture_in_picture_table" ("id" INTEGER PRIMARY KEY, "device_name" TEXT NOT NULL, )"
         R"("create_time" REAL DEFAULT <time>);)"},
        {"material_slideshow_table",
         R"(CREATE TABLE "material_slideshow_table" ("id" INTEGER PRIMARY KEY, "create_time" REAL DEFAULT <time>, )"
         R"("play_model" INTEGER, "play_setting" INTEGER, "duration" INTEGER);)"},
        {"material_slideshow_image_table",
         R"(CREATE TABLE "material_slideshow_image_table" ("id" INTEGER PRIMARY KEY AUTOINCREMENT, "mid" INTEGER NOT )"
         R"(NULL, "path" TEXT NOT NULL, "create_time" REAL DEFAULT <time>);)"},
        {"device_table",
         R"(CREATE TABLE "device_table" ("id" INTEGER PRIMARY KEY AUTOINCREMENT, "connect_type" INTEGER, "device_name" )"
         R"(TEXT NOT NULL UNIQUE, "serial" TEXT, "ip" TEXT, "port" INTEGER, "ssid" TEXT, "create_time" REAL DEFAULT )"
         R"(<time>, "director_time" INTEGER, "director_open" INTEGER);)"},
    };
    // Taken after the tables were created, so a default creation time cannot be later than this.
    const double now = pravelo::storage::toSeconds(pravelo::storage::now());
    for (const auto &[table, expected] : schemas) {
        std::string schema = tool(".schema " + table + "\n");
        // The tool ends its output with a line break that the expected text does not have.
        while (!schema.empty() && schema.back() == '\n')
            schema.pop_back();
        std::vector<double> times;
        EXPECT_EQ(withTimeDefaultsHidden(schema, times), expected);
        // The default creation time is the moment this process first built the bindings.
        ASSERT_EQ(times.size(), 1u) << schema;
        EXPECT_LE(times[0], now);
        // One day leaves ample room for a long test run and still rejects zero or a time counted
        // from another starting point.
        EXPECT_GT(times[0], now - 24 * 3600);
    }
}

TEST_F(SqlcipherPeerTest, RowsWrittenByTheCodeAreReadByTheTool)
{
    MaterialTextFontDao texts{databaseManager};
    MaterialStorageTextFontEntity text;
    text.identifier = 3;
    text.overlayType = 1;
    text.x = 12.5;
    // The quotes inside the text would end a string literal if the value were pasted into the SQL,
    // so this also shows that it arrives unchanged.
    text.contentText = "Hello 'studio'";
    texts.insertWithEntity(text);
    DeviceDao devices{databaseManager};
    DeviceStorageEntity device;
    device.deviceName = "Cam A";
    device.ip = "192.168.1.40";
    device.connectType = 1;
    devices.insertWithDevice(device);

    // The three queries print one line each, in this order. Values not set above show the records'
    // initial state: unlocked, visible, size 14, bold on and port -1. The device has identifier 1,
    // generated by its table.
    EXPECT_EQ(tool("SELECT id, x, overlay_type, locked, visible FROM material_table;\n"
                   "SELECT id, contentText, font_size, bold FROM material_text_font_table;\n"
                   "SELECT id, device_name, ip, port, connect_type FROM device_table;\n"),
              "3|12.5|1|0|1\n3|Hello 'studio'|14.0|1\n1|Cam A|192.168.1.40|-1|1\n");
}

TEST_F(SqlcipherPeerTest, RowsWrittenByTheToolAreReadByTheCode)
{
    // The tool's inserts need the tables, and building the data-access objects is what creates
    // them.
    buildEveryDao();
    // The slideshow insert names no columns and so relies on their order in the table: id,
    // create_time, play_model, play_setting, duration. The common row and the slideshow row are
    // given different times on purpose of the check below.
    tool("INSERT INTO material_table (id, x, y, width, height, super_width, super_height, overlay_type, create_time, "
         "locked, visible) VALUES (20, 1.5, 2.5, 100, 50, 1920, 1080, 3, 1700000000.25, 1, 0);\n"
         "INSERT INTO material_slideshow_table VALUES (20, 1700000001.5, 0, 1, 8);\n"
         "INSERT INTO material_slideshow_image_table (mid, path, create_time) VALUES (20, 'file:///a.png', 1.0);\n"
         "INSERT INTO material_slideshow_image_table (mid, path, create_time) VALUES (20, 'file:///b.png', 2.0);\n"
         "INSERT INTO device_table (connect_type, device_name, serial, ip, port, ssid, create_time, director_time, "
         "director_open) VALUES (2, 'USB Cam', 'SN9', NULL, -1, NULL, 1700000002, 30, 1);\n");

    const auto slideshow = MaterialSlideshowDao(databaseManager).queryWithIdentifier(20);
    ASSERT_TRUE(slideshow.has_value());
    EXPECT_EQ(slideshow->x, 1.5);
    EXPECT_EQ(slideshow->superHeight, 1080);
    EXPECT_TRUE(slideshow->locked);
    EXPECT_FALSE(slideshow->visible);
    EXPECT_EQ(slideshow->playModel, 0);
    EXPECT_EQ(slideshow->duration, 8);
    // The common row says 1700000000.25 and the slideshow row 1700000001.5, so this shows that the
    // time is read from the slideshow's own row.
    EXPECT_EQ(slideshow->createTime, pravelo::storage::fromSeconds(1700000001.5));
    ASSERT_EQ(slideshow->images.size(), 2u);
    // The second picture has both the higher id and the later time, and it must come second in the
    // list.
    EXPECT_EQ(slideshow->images[1].path, "file:///b.png");
    EXPECT_EQ(MaterialDao(databaseManager).getMaxId(), 20);

    const auto device = DeviceDao(databaseManager).queryWithName("USB Cam");
    ASSERT_TRUE(device.has_value());
    EXPECT_EQ(device->connectType, 2);
    EXPECT_EQ(device->serial, "SN9");
    // SQL NULL comes back as an absent value, not as an empty string.
    EXPECT_FALSE(device->ip.has_value());
    // The script writes a whole number into a REAL column, and it must convert to the same moment
    // as a fractional one would.
    EXPECT_EQ(device->createTime, pravelo::storage::fromSeconds(1700000002));
    EXPECT_EQ(errorLines(), 0);
}

TEST_F(SqlcipherPeerTest, TheFileIsUnreadableWithoutTheKeyAndTheFourKibibytePages)
{
    buildEveryDao();
    std::ifstream file(dbPath(), std::ios::binary);
    // An unencrypted SQLite file starts with these 16 bytes, the last of them a zero. The length
    // is given explicitly because a plain literal would stop before that zero.
    std::string header(16, '\0');
    file.read(header.data(), 16);
    EXPECT_NE(header, std::string("SQLite format 3\0", 16));
    // A database file consists of whole pages, so its size has to be a multiple of the page size.
    EXPECT_EQ(fs::file_size(dbPath()) % 4096, 0u);

    EXPECT_NE(sqlcipher(".tables\n", "another passphrase", true).exitCode, 0);
    // Here the passphrase is the right one and only the last argument differs from the call above,
    // which separates the effect of the page setting from that of the key.
    const ToolRun smallPages = sqlcipher("SELECT count(*) FROM sqlite_master;\n", kPassphrase, false);
    EXPECT_NE(smallPages.output.find("not a database"), std::string::npos) << smallPages.output;

    // Plain SQLite: the sqlite3 tool, or Python's module, which links plain SQLite too.
    ToolRun plain;
    // The sqlite3 tool is tried first and Python is the fallback. If neither is found the test
    // fails, so the check cannot be left out unnoticed.
    if (const auto sqlite3 = findTool("sqlite3")) {
        plain = runWithInput({sqlite3->string(), dbPath().string()}, ".tables\n", dir_);
    } else if (const auto python = findTool("python3")) {
        // The dash makes Python read the script from its input, and the database path then becomes
        // sys.argv[1]. Connecting alone does not read the file, so the script runs a query to
        // force it.
        plain = runWithInput({python->string(), "-", dbPath().string()},
                             "import sqlite3, sys\n"
                             "sqlite3.connect(sys.argv[1]).execute('SELECT * FROM sqlite_master').fetchall()\n",
                             dir_);
    } else {
        FAIL() << "neither the sqlite3 tool nor python3 is on PATH";
    }
    EXPECT_NE(plain.exitCode, 0);
    // Both routes report the error with SQLite's own wording, so one check serves for either.
    EXPECT_NE(plain.output.find("file is not a database"), std::string::npos) << plain.output;
}
