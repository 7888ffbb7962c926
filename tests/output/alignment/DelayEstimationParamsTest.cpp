/*
 * Checks the path from option text to parameter field, and the report made from those fields. A
 * DelayOptionTable is bound to a DelayEstimationParams block and writes its default texts into
 * that block while it is being built. Later texts, whether from arguments, a configuration file or
 * a direct setValue call, go through the same records, which convert them by type and raise a set
 * mark. The tests read results from the block and marks from the table, so both sides of a change
 * are seen. The last test needs no table: it sends a fresh block's settings to a MessageSink and
 * compares the text.
 */
#include "output/alignment/DelayEstimationParams.h"
#include "output/alignment/DelayOptionTable.h"
#include "output/alignment/MessageSink.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace pravelo::alignment;
namespace fs = std::filesystem;

namespace {

class DelayOptionTableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test name keep test programs running side by side, and tests
        // within one program, out of each other's directories.
        dir_ = fs::temp_directory_path() / ("pravelo-options-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Writes text as is (no newline added).
    std::string writeFile(const std::string &text)
    {
        // Each call replaces the previous options.cfg, so a test reads one file before writing the
        // next. The temporary stream closes at the end of its statement, which puts the text on
        // disk before the path is returned.
        const fs::path path = dir_ / "options.cfg";
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }

    bool readArguments(std::vector<const char *> args)
    {
        // The table takes an argument list in the form main receives it, so a program name has to
        // fill position 0 ahead of the options under test.
        args.insert(args.begin(), "estimator");
        return table_.readArguments(static_cast<int>(args.size()), args.data());
    }

    // Must stay declared before table_: members are built in declaration order, and the table
    // writes its defaults into this block as it is constructed.
    DelayEstimationParams params_;
    DelayOptionTable table_{params_};
    fs::path dir_;
};

} // namespace

TEST_F(DelayOptionTableTest, BuildingTheTableAppliesTheDefaultTextsWithMarksClear)
{
    // The table's defaults differ from the fixed run values where the run overrides them.
    EXPECT_EQ(params_.reference_channel, 1);
    EXPECT_EQ(params_.source_dir, "./");
    EXPECT_EQ(params_.print_features, 1);
    EXPECT_EQ(params_.nbest_amount, 4u);
    EXPECT_FLOAT_EQ(params_.min_xcorr, 0.1f);
    EXPECT_FLOAT_EQ(params_.ref_adapt_ratio, 0.05f);

    const char *names[] = {"scroll_size", "r", "window_size", "w", "show_id", "s", "result_dir", "o", "channels_file",
                           "c", "source_dir", "i", "help", "h", "config_file", "C", "delays_margin", "nbest_amount",
                           "extra_delays_padding"};
    // Long and short names are both looked up. A default text fills the field but leaves the mark
    // clear, so the mark tells a given option from a defaulted one.
    for (const char *name : names) {
        const OptionRecord *record = table_.find(name);
        ASSERT_NE(record, nullptr) << name;
        EXPECT_FALSE(record->set) << name;
    }
    EXPECT_EQ(table_.find("w")->name, "window_size");
    EXPECT_EQ(table_.find("nbest_amount")->type, "unsigned int");
    EXPECT_EQ(table_.find("help")->type, "flag");
    EXPECT_EQ(table_.find("unknown"), nullptr);

    // A block that no table was built on keeps its own initial values: reference_channel is 0 here
    // but 1 after the table's defaults, and source_dir is empty rather than "./".
    DelayEstimationParams fixed;
    EXPECT_EQ(fixed.reference_channel, 0) << "a fresh block holds the run's values";
    EXPECT_TRUE(fixed.source_dir.empty());
}

// Each spelling gives window_size the value 200 and raises its set mark.
TEST_F(DelayOptionTableTest, ArgumentAndConfigurationSpellingsAllSetTheOption)
{
    // A row with a null file goes through readArguments; otherwise its text is written out and
    // read as a configuration file.
    struct Spelling {
        const char *label;
        std::vector<const char *> args;
        const char *file;
    };
    const Spelling spellings[] = {
        {"--name=value", {"--window_size=200"}, nullptr},
        {"-short value", {"-w", "200"}, nullptr},
        {"-short=value", {"-w=200"}, nullptr},
        {"--name value", {"--window_size", "200"}, nullptr},
        {"config with comment", {}, "window_size = 200 # the analysis window\n"},
        {"config without spaces", {}, "window_size=200\n"},
        {"config, last line without newline", {}, "# settings\n\nwindow_size = 200"},
    };
    for (const Spelling &spelling : spellings) {
        SCOPED_TRACE(spelling.label);
        // A new block and table for each spelling, so a value or mark left by an earlier row
        // cannot satisfy the checks of a later one.
        DelayEstimationParams params;
        DelayOptionTable table(params);
        if (spelling.file != nullptr)
            EXPECT_TRUE(table.readConfigFile(writeFile(spelling.file)));
        else {
            std::vector<const char *> args = spelling.args;
            args.insert(args.begin(), "estimator");
            EXPECT_TRUE(table.readArguments(static_cast<int>(args.size()), args.data()));
        }
        EXPECT_EQ(params.window_size, 200);
        EXPECT_TRUE(table.find("window_size")->set);
    }
}

TEST_F(DelayOptionTableTest, FlagTakesNoValueArgument)
{
    // If -h consumed the next argument, "-w" would be lost as its value and 300 would be left
    // without an option.
    EXPECT_TRUE(readArguments({"-h", "-w", "300", "--scroll_size=25"}));
    EXPECT_TRUE(table_.find("help")->set);
    EXPECT_EQ(params_.window_size, 300);
    EXPECT_EQ(params_.scroll_size, 25);
}

TEST_F(DelayOptionTableTest, ValueTextsConvertByTypeLikeTheCConversions)
{
    // Starts at 5 so that the write of 0 for the default text "false" can be seen. A bool option
    // is backed by an int32_t field.
    int32_t flagField = 5;
    uint64_t wideField = 0;
    double doubleField = 0.0;
    ASSERT_TRUE(table_.registerOption("verbose", "", "bool", &flagField, "false", "test"));
    ASSERT_TRUE(table_.registerOption("wide", "", "unsigned long", &wideField, "0", "test"));
    ASSERT_TRUE(table_.registerOption("precise", "", "double", &doubleField, "0", "test"));
    EXPECT_EQ(flagField, 0) << "the default text applies at registration";

    struct Case {
        const char *option;
        const char *text;
        bool converts;
    };
    // Numbers follow the C rules: leading digits count and the rest is dropped, so "42abc" gives
    // 42, and "abc" gives 0 yet still converts. "-1" wraps to the largest unsigned value, and
    // "1e300" exceeds float and becomes infinity. Of these rows, only the bool and the flag refuse
    // their text.
    const Case cases[] = {{"delay_variance", "42abc", true}, {"ovl_variance", "abc", true},
                          {"bad_frames_ratio", "-7", true},  {"skew_margin", "99999999999", true},
                          {"nbest_amount", "-1", true},      {"noise_percent", "12.5", true},
                          {"min_xcorr", "1e300", true},      {"show_id", "meeting 7", true},
                          {"wide", "-1", true},              {"precise", "0.1", true},
                          {"verbose", "yes", false},         {"help", "maybe", false}};
    for (const Case &c : cases) {
        OptionRecord *record = table_.find(c.option);
        ASSERT_NE(record, nullptr) << c.option;
        EXPECT_EQ(table_.setValue(*record, c.text), c.converts) << c.option;
        // A refused text must leave the mark clear, or the option would look as if it had been
        // given.
        EXPECT_EQ(record->set, c.converts) << c.option;
    }
    EXPECT_EQ(params_.delay_variance, 42);
    EXPECT_EQ(params_.ovl_variance, 0);
    EXPECT_EQ(params_.bad_frames_ratio, -7);
    EXPECT_EQ(params_.skew_margin, INT32_MAX) << "an overflowing number is clamped, not undefined";
    EXPECT_EQ(params_.nbest_amount, 4294967295u);
    EXPECT_FLOAT_EQ(params_.noise_percent, 12.5f);
    EXPECT_TRUE(std::isinf(params_.min_xcorr));
    EXPECT_EQ(params_.show_id, "meeting 7");
    EXPECT_EQ(wideField, UINT64_MAX);
    EXPECT_DOUBLE_EQ(doubleField, 0.1);
    EXPECT_EQ(flagField, 0) << "\"yes\" leaves a bool unchanged";

    EXPECT_TRUE(table_.setValue(*table_.find("verbose"), "true"));
    EXPECT_EQ(flagField, 1);
}

TEST_F(DelayOptionTableTest, RegistrationRefusesDuplicatesAndMismatchedFields)
{
    int32_t field = 0;
    float wrong = 0.0f;
    // The refusals in turn: a long name already taken, a short name taken under a new long name, a
    // field whose type does not match, and a type name the table does not know.
    EXPECT_FALSE(table_.registerOption("window_size", "", "int", &field, "1", "again"));
    EXPECT_FALSE(table_.registerOption("other", "w", "int", &field, "1", "short name taken"));
    EXPECT_FALSE(table_.registerOption("mismatch", "", "int", &wrong, "1", "float field for an int"));
    EXPECT_FALSE(table_.registerOption("strange", "", "complex", &field, "1", "unknown type"));
    EXPECT_EQ(params_.window_size, 100) << "a refused registration applies nothing";
    EXPECT_EQ(table_.find("other"), nullptr);
}

TEST_F(DelayOptionTableTest, UnknownNamesAndMissingValuesFailButTheRestApplies)
{
    // Reading goes on after a failure: the unknown --bogus makes the result false, yet -w 250
    // behind it applies. The final -r has nothing after it, so its mark stays clear.
    EXPECT_FALSE(readArguments({"--bogus=1", "-w", "250", "-r"}));
    EXPECT_EQ(params_.window_size, 250);
    EXPECT_FALSE(table_.find("scroll_size")->set) << "-r had no value";

    // The same holds for files: the unknown name on the first line fails the read, but the second
    // line still sets scroll_size.
    EXPECT_FALSE(table_.readConfigFile(writeFile("nonsense = 3\nscroll_size = 40\n")));
    EXPECT_EQ(params_.scroll_size, 40);
    EXPECT_FALSE(table_.readConfigFile((dir_ / "absent.cfg").string()));
}

TEST_F(DelayOptionTableTest, CommentsAndEmptyLinesChangeNothingAndLongLinesAreCut)
{
    EXPECT_TRUE(table_.readConfigFile(writeFile("# window_size = 1\n\n#scroll_size=2\n")));
    EXPECT_EQ(params_.window_size, 100);
    EXPECT_FALSE(table_.find("window_size")->set);

    // A value running past the 511th character keeps only what fits.
    const std::string prefix = "show_id = ";
    // The prefix takes 10 characters of the line, so the value keeps kMaxLineLength - 10 of its
    // 600.
    const std::string longValue(600, 'x');
    EXPECT_TRUE(table_.readConfigFile(writeFile(prefix + longValue + "\n")));
    EXPECT_EQ(params_.show_id.size(), DelayOptionTable::kMaxLineLength - prefix.size());
}

TEST(DelayEstimationParamsTest, SettingsDumpSendsTheMainSettingsAtLevelOne)
{
    DelayEstimationParams params;
    params.show_id = "talk";
    MessageSink sink;
    std::string text;
    std::vector<int> levels;
    sink.setObserver([&](int32_t level, const std::string &message) {
        levels.push_back(level);
        text += message;
    });
    dumpSettings(params, sink);
    EXPECT_EQ(text, "Parameters settings(some of them):\n Mandatory parameters:\n"
                    "  scroll_size: 50\n  window_size: 100\n  source_dir: \n  show_id: talk\n  result_dir: \n"
                    "  channels_file: \n Optional parameters:\n  uem_file: \n  delay_variance: 5\n"
                    "  ovl_variance: 20\n  do_optimum delays: 1\n  do_indiv_channels: 0\n  output_format: 0\n"
                    "  do_xcorr_reference: 1\n  nbest_amount: 4\n  reference_channel: 0\n"
                    "  Transition nbest probability: 25.000000\n  Percentage of noisy xcorr values: 10.000000\n");
    // The text has 20 lines but arrives in 19 messages, so lines and messages do not match one to
    // one; changing how the dump is split changes this count.
    EXPECT_EQ(levels, std::vector<int>(19, 1));
}
