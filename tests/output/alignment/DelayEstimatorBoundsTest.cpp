// The bounds on every size that reaches an allocation of the estimator's run: option values
// outside their ranges are refused by the parameter check, with a log line, before anything
// is allocated for the run, and the store is left untouched.

#include "AlignmentTestSignals.h"
#include "DelayEstimatorTestPeer.h"
#include "output/alignment/DelayEstimationParams.h"
#include "output/alignment/DelayOptionTable.h"
#include "output/alignment/DelayEstimator.h"
#include "platform/Log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace pravelo::alignment;
using pravelo::alignment::DelayEstimatorTestPeer;
using alignment_test::kBatch;
namespace fs = std::filesystem;

namespace {

// Sends the log to a file of its own for the test's life.
class LogFile {
public:
    LogFile()
        : dir_(fs::temp_directory_path() / ("pravelo-align-bounds-" + std::to_string(::getpid())))
    {
        fs::remove_all(dir_);
        pravelo::log::LogConfig config;
        config.directory = dir_.string();
        config.level = pravelo::log::Level::Warn;
        EXPECT_TRUE(pravelo::log::init(config));
    }
    ~LogFile()
    {
        pravelo::log::shutdown();
        fs::remove_all(dir_);
    }
    std::string text() const
    {
        pravelo::log::flush();
        std::ifstream in(dir_ / "Pravelo.log");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    const fs::path &dir() const { return dir_; }

private:
    fs::path dir_;
};

alignment_test::Channels twoChannels(size_t length = kBatch)
{
    const std::vector<float> source = alignment_test::whiteNoise(length + 8000, 3);
    alignment_test::Channels channels;
    channels.add(alignment_test::lagged(source, 0, 4000, length)).add(alignment_test::lagged(source, 300, 4000, length));
    return channels;
}

bool untouched(const MultiChannelAudio &store)
{
    return std::all_of(store.data(), store.data() + store.capacity(), [](float v) { return v == 0.0f; });
}

} // namespace

// Each row sets options through their value texts, as an argument list or a configuration file
// would, then runs a mixer batch. Accepted rows run; refused rows name the option in the log
// and leave the store as it was.
TEST(DelayEstimatorBoundsTest, SizeOptionsOutsideTheirRangesAreRefusedBeforeTheRun)
{
    struct Row {
        std::vector<std::pair<const char *, const char *>> options;
        bool accepted;
    };
    const Row rows[] = {
        // window_size: 1 .. 1000 ms (a 1 ms window needs a lag range that fits its correlation)
        {{{"window_size", "1"}, {"delays_margin", "1"}}, true},
        {{{"window_size", "1000"}}, true},
        {{{"window_size", "1001"}}, false},
        {{{"window_size", "0"}}, false},
        {{{"window_size", "-100"}}, false},
        {{{"window_size", "2147483647"}}, false},
        // scroll_size: 1 .. 1000 ms
        {{{"scroll_size", "1"}}, true},
        {{{"scroll_size", "1000"}}, true},
        {{{"scroll_size", "1001"}}, false},
        {{{"scroll_size", "0"}}, false},
        {{{"scroll_size", "-50"}}, false},
        {{{"scroll_size", "2147483647"}}, false},
        // delays_margin: 1 .. 1000 ms (1000 ms of lag fits the correlation of a 1000 ms window)
        {{{"delays_margin", "1"}}, true},
        {{{"delays_margin", "1000"}, {"window_size", "1000"}}, true},
        {{{"delays_margin", "1001"}, {"window_size", "1000"}}, false},
        {{{"delays_margin", "0"}}, false},
        {{{"delays_margin", "-50"}}, false},
        {{{"delays_margin", "2147483647"}}, false},
        // nbest_amount: 1 .. 64 candidates
        {{{"nbest_amount", "1"}}, true},
        {{{"nbest_amount", "64"}}, true},
        {{{"nbest_amount", "65"}}, false},
        {{{"nbest_amount", "0"}}, false},
        {{{"nbest_amount", "-1"}}, false}, // 4294967295 once converted
        {{{"nbest_amount", "2147483647"}}, false},
    };
    const alignment_test::Channels channels = twoChannels();
    for (const Row &row : rows) {
        std::string label;
        for (const auto &[name, value] : row.options)
            label += std::string(name) + " = " + value + "; ";
        SCOPED_TRACE(label);

        DelayEstimationParams params;
        DelayOptionTable table(params);
        params = DelayEstimationParams{}; // the run's values; the table converts the row's texts
        for (const auto &[name, value] : row.options)
            ASSERT_TRUE(table.setValue(*table.find(name), value));

        const LogFile log;
        auto store = MultiChannelAudio::create(channels.list(), 44100, kBatch);
        DelayHistories histories;
        DelayEstimator estimator(params);
        EXPECT_EQ(estimator.run(*store, histories), row.accepted);
        EXPECT_EQ(store->config(), nullptr);
        if (row.accepted) {
            EXPECT_FALSE(untouched(*store));
            continue;
        }
        EXPECT_TRUE(untouched(*store));
        EXPECT_EQ(DelayEstimatorTestPeer(estimator).frameBuffer(), nullptr) << "refused before the frame buffer";
        EXPECT_EQ(estimator.frameCount(), 0);
        const std::string first = row.options.front().first;
        EXPECT_NE(log.text().find("DelayEstimationParams: " + first + " = "), std::string::npos) << log.text();
    }
}

// The sample rate turns the options into sample counts: 1000 Hz (1 sample per ms) to 192 kHz.
// The store's capacity is bounded where it is allocated.
TEST(DelayEstimatorBoundsTest, SampleRatesAndStoreCapacitiesOutsideTheBoundsAreRefused)
{
    const alignment_test::Channels channels = twoChannels();
    const struct {
        int32_t rate;
        bool accepted;
    } rates[] = {{1000, true}, {192000, true}, {999, false}, {192001, false}, {2147483647, false}};
    for (const auto &[rate, accepted] : rates) {
        SCOPED_TRACE("rate " + std::to_string(rate));
        const LogFile log;
        auto store = MultiChannelAudio::create(channels.list(), rate, kBatch);
        ASSERT_NE(store, nullptr);
        DelayHistories histories;
        DelayEstimator estimator;
        EXPECT_EQ(estimator.run(*store, histories), accepted);
        EXPECT_EQ(untouched(*store), !accepted);
        if (!accepted) {
            EXPECT_NE(log.text().find("DelayEstimator::prepare: rate " + std::to_string(rate) + " Hz"),
                      std::string::npos);
        }
    }

    const LogFile log;
    for (int32_t capacity : {MultiChannelAudio::kMaxCapacity + 1, 2147483647, -1}) {
        EXPECT_EQ(MultiChannelAudio::create(channels.list(), 44100, capacity), nullptr) << capacity;
        EXPECT_NE(log.text().find("invalid capacity " + std::to_string(capacity)), std::string::npos) << capacity;
    }
}

// The candidate tables hold at most 2^24 entries (channels x windows x candidates): with 64
// candidates and 8 channels, 32768 windows fit and one more is refused before it is allocated.
TEST(DelayEstimatorBoundsTest, CandidateTablesBeyondTheirBoundAreRefused)
{
    DelayEstimationParams params;
    params.nbest_amount = 64;
    DelayEstimator estimator(params);
    DelayEstimatorTestPeer peer(estimator);
    const LogFile log;
    ASSERT_EQ(pravelo::alignment::DelayCandidates::kMaxEntries, 8 * 32768 * 64);
    EXPECT_FALSE(peer.allocateTables(8, 32769));
    EXPECT_FALSE(peer.allocateTables(8, 2147483647));
    EXPECT_EQ(estimator.frameCount(), 0) << "nothing allocated";
    EXPECT_NE(log.text().find("DelayEstimator::allocateTables: 8 channels, 32769 frames, 64 candidates"),
              std::string::npos);
    EXPECT_TRUE(peer.allocateTables(8, 32768));
    EXPECT_EQ(estimator.frameCount(), 32768);
}

// A configuration file that sets a size option far beyond what the buffers can hold: the run
// is refused with a log line and the store keeps its zeros; nothing tries to allocate it.
// (Unbounded, a 2147483647 ms scroll made the sum's shift buffers some 750 GB, and a window
// just below the old sample bound made spectra of several gigabytes.)
TEST(DelayEstimatorBoundsTest, HugeValuesFromAConfigurationFileNeverReachAnAllocation)
{
    const alignment_test::Channels channels = twoChannels();
    const char *lines[] = {"scroll_size = 2147483647\n", "window_size = 6000000\n", "window_size = 2147483647\n",
                           "delays_margin = 2147483647\n", "nbest_amount = -1\n"};
    for (const char *line : lines) {
        SCOPED_TRACE(line);
        const LogFile log;
        const fs::path config = log.dir() / "estimator.cfg";
        std::ofstream(config) << "# from a user's file\n" << line;

        DelayEstimationParams read;
        DelayOptionTable table(read);
        ASSERT_TRUE(table.readConfigFile(config.string())) << "the reader takes the value as written";
        DelayEstimationParams params; // the run's values, with the file's size option
        params.scroll_size = read.scroll_size;
        params.window_size = read.window_size;
        params.delays_margin = read.delays_margin;
        params.nbest_amount = read.nbest_amount;

        auto store = MultiChannelAudio::create(channels.list(), 44100, kBatch);
        DelayHistories histories;
        DelayEstimator estimator(params);
        EXPECT_FALSE(estimator.run(*store, histories));
        EXPECT_TRUE(untouched(*store));
        EXPECT_TRUE(histories.history(1).empty());
        EXPECT_NE(log.text().find("outside"), std::string::npos) << log.text();
    }
}
