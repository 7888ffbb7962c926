// The settings object over a settings file of the test's own, read back with a separate QSettings:
// the first start, stored values to loaded values, the delivered presets, a preset file that does
// not parse, the presets reaching tools/camera-sim in set_stream_resolution, and a reader thread
// while the main thread changes the pull quality.

#include "devices/QVDirectoryTool.h"
#include "devices/StudioSettings.h"
#include "media/stream/QVStreamUtils.h"
#include "platform/SecretStore.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <atomic>
#include <functional>
#include <thread>

using namespace pravelo::devices;

namespace {

// A settings file the test fills before the manager loads it, and reads back as the studio left it.
class SettingsFile {
public:
    // Relies on dir_ being declared before path_: members are built in that order, and the path
    // needs the folder to exist.
    SettingsFile() : path_(dir_.path() + "/Pravelo.ini") {}

    void put(const char *key, const QVariant &value)
    {
        // The temporary QSettings writes its value out when it is destroyed at the end of this
        // function, so a manager started afterwards finds it.
        QSettings raw(path_, QSettings::IniFormat);
        raw.setValue(QString::fromLatin1(key), value);
    }
    // QSettings can't be copied. Returning it works because the object is built directly in the
    // caller.
    QSettings readBack() const { return QSettings(path_, QSettings::IniFormat); }

    // A manager over the file, as a start of the studio makes it. Each start has a store of its
    // own, kept as long as the file, so that an earlier manager stays usable.
    std::unique_ptr<StudioSettings> start(const QByteArray &presets = pravelo::devices::StudioSettings::deliveredPresets())
    {
        // The manager keeps working through a reference to this store, so the vector holds
        // pointers: it may grow on a later start without moving the stores. They are destroyed
        // before the folder, which is declared first.
        stores_.push_back(std::make_unique<UserDefaults>(path_));
        return std::make_unique<StudioSettings>(*stores_.back(), presets);
    }

private:
    QTemporaryDir dir_;
    QString path_;
    std::vector<std::unique_ptr<UserDefaults>> stores_;
};

} // namespace

TEST(StudioSettings, FirstStartWritesEveryDefault)
{
    SettingsFile file;
    const auto manager = file.start();
    const QSettings stored = file.readBack();

    const std::vector<std::pair<QString, QString>> expected{
        {"directorUnify", "0"},      {"directorTime", "30"},       {"zoomSize", "2"},
        {"zoomTime", "1"},           {"zoomMoveTime", "1"},        {"pullQuality", "1"},
        {"liveQuality", "1"},        {"pullLantern", "1"},         {"recordLocalQuality", "2"},
        {"recordLocal", "false"},    {"recordDeviceQuality", "2"}, {"recordDevice", "false"},
        {"recordFileTime", "10"},    {"livingRecord", "false"},
        {"recordPath", QVDirectoryTool::moviesDirectory()},
    };
    // The exact count catches a key that is written but missing from the table above.
    EXPECT_EQ(stored.allKeys().size(), 15) << stored.allKeys().join(", ").toStdString();
    for (const auto &[key, text] : expected)
        EXPECT_EQ(stored.value(key).toString(), text) << key.toStdString();

    // Without this check, an empty folder name on both sides would let the recordPath comparisons
    // pass.
    EXPECT_FALSE(QVDirectoryTool::moviesDirectory().isEmpty());
    EXPECT_EQ(manager->recordPath(), QVDirectoryTool::moviesDirectory());
    // The recording qualities are stored one higher than they are used: the "2" in the file is
    // quality 1 here. pullQuality and liveQuality are stored as they are.
    EXPECT_EQ(manager->recordLocalQuality(), 1u);
    EXPECT_EQ(manager->outputSize(), QSize(1280, 720)); // the "720p" preset
    EXPECT_EQ(manager->liveFPS(), 25u);
    EXPECT_FALSE(manager->directorOpen());
}

TEST(StudioSettings, LoadsStoredValuesAndWritesBackWhatItLoaded)
{
    // A row gives the value put in the file, a check on the loaded manager and the text the file
    // must hold afterwards. The last one shows that a corrected value is written back as well as
    // used.
    struct Case {
        const char *key;
        QVariant stored;
        std::function<bool(const StudioSettings &)> loaded;
        QString storedBack;
    };
    // A stored recording quality of 1 loads as 0. A stored 0 would fall below the range, so it
    // loads as the default 1 and is written back as "2". Recording times of 0 and 5 both end up as
    // 10 while 45 stays, and text that is no usable number, such as "junk" or "nan", gives the
    // default.
    const Case cases[] = {
        {"pullQuality", 0, [](auto &m) { return m.pullQuality() == 0 && m.outputSize() == QSize(1920, 1080); }, "0"},
        {"pullQuality", 3, [](auto &m) { return m.pullQuality() == 3 && m.outputSize() == QSize(640, 360); }, "3"},
        {"pullQuality", "junk", [](auto &m) { return m.pullQuality() == 1; }, "1"},
        {"liveQuality", 0, [](auto &m) { return m.liveQuality() == 0; }, "0"},
        {"recordLocalQuality", 1, [](auto &m) { return m.recordLocalQuality() == 0; }, "1"},
        {"recordLocalQuality", 0, [](auto &m) { return m.recordLocalQuality() == 1; }, "2"},
        {"recordDeviceQuality", 4, [](auto &m) { return m.recordDeviceQuality() == 3; }, "4"},
        {"recordFileTime", 0, [](auto &m) { return m.recordFileTime() == 10; }, "10"},
        {"recordFileTime", 5, [](auto &m) { return m.recordFileTime() == 10; }, "10"},
        {"recordFileTime", 45, [](auto &m) { return m.recordFileTime() == 45; }, "45"},
        {"directorTime", 0, [](auto &m) { return m.directorTime() == 30; }, "30"},
        {"directorTime", 12, [](auto &m) { return m.directorTime() == 12; }, "12"},
        {"pullLantern", 3, [](auto &m) { return m.pullLantern() == 3; }, "3"},
        {"zoomSize", 0, [](auto &m) { return m.zoomSize() == 2.0; }, "2"},
        {"zoomTime", "nan", [](auto &m) { return m.zoomTime() == 1.0; }, "1"},
        {"recordLocal", true, [](auto &m) { return m.recordLocal(); }, "true"},
        {"livingRecord", true, [](auto &m) { return m.livingRecord(); }, "true"},
        {"recordPath", "/srv/recordings", [](auto &m) { return m.recordPath() == "/srv/recordings"; },
         "/srv/recordings"},
        {"recordPath", "", [](auto &m) { return m.recordPath() == QVDirectoryTool::moviesDirectory(); },
         QVDirectoryTool::moviesDirectory()},
    };
    for (const Case &c : cases) {
        // A new file for each row, so that no value corrected in one row reaches the next. The
        // value has to be put in before the start, because loading happens there.
        SettingsFile file;
        file.put(c.key, c.stored);
        const auto manager = file.start();
        const std::string label = std::string(c.key) + " = " + c.stored.toString().toStdString();
        EXPECT_TRUE(c.loaded(*manager)) << label;
        EXPECT_EQ(file.readBack().value(c.key).toString(), c.storedBack) << label;
    }
}

TEST(StudioSettings, EverySetterWritesItsKeyAtOnce)
{
    SettingsFile file;
    const auto manager = file.start();
    // 1.3 has no exact binary form. The running manager keeps the double, but the file keeps a
    // float, so after a restart the value is about 1.29999995. The checks below compare with 1.3,
    // 1.3f and the widened float accordingly.
    manager->setZoomSize(1.3);
    // Quality 0 goes into the file as "1", one higher, like the value loaded at the start.
    manager->setRecordLocalQuality(0);
    manager->setRecordFileTime(3); // setters take what they are given; the bound is the loader's
    manager->setRecordDevice(true);
    manager->setLiveQuality(2);
    manager->setRecordPath("/media/card/clips");

    // Read while the manager is still alive, so the values can't have been written by its
    // destructor.
    const QSettings stored = file.readBack();
    EXPECT_EQ(stored.value("zoomSize").toFloat(), 1.3f);
    EXPECT_EQ(stored.value("recordLocalQuality").toString(), "1");
    EXPECT_EQ(stored.value("recordFileTime").toString(), "3");
    EXPECT_EQ(stored.value("recordDevice").toString(), "true");
    EXPECT_EQ(stored.value("liveQuality").toString(), "2");
    EXPECT_EQ(stored.value("recordPath").toString(), "/media/card/clips");
    EXPECT_EQ(manager->zoomSize(), 1.3);

    // A second manager over the same file stands for a restart. The recording time of 3 that the
    // setter accepted now meets the loader's bound and becomes 10.
    const auto restarted = file.start();
    EXPECT_EQ(restarted->zoomSize(), static_cast<double>(1.3f)); // the float nearest 1.3
    EXPECT_EQ(restarted->recordLocalQuality(), 0u);
    EXPECT_EQ(restarted->recordFileTime(), 10);
    EXPECT_TRUE(restarted->recordDevice());
    EXPECT_EQ(restarted->liveQuality(), 2u);
    EXPECT_EQ(restarted->recordPath(), "/media/card/clips");
}

TEST(StudioSettings, TheChosenWiFiNetworkIsKeptInMemoryAndItsPasswordNeverStored)
{
    SettingsFile file;
    const auto manager = file.start();
    EXPECT_FALSE(manager->netConfig().has_value());

    QVNetworkConfigModel chosen;
    chosen.type = 3;
    // Six raw bytes, not the hexadecimal text.
    chosen.bssid = QByteArray::fromHex("a0b1c2d3e4f5");
    chosen.ssid = QStringLiteral("Studio 5G");
    chosen.password = QStringLiteral("s3cret-pass");
    manager->setNetConfig(chosen);
    ASSERT_TRUE(manager->netConfig().has_value());
    EXPECT_EQ(manager->netConfig()->ssid, chosen.ssid);
    EXPECT_EQ(manager->netConfig()->bssid, chosen.bssid);
    EXPECT_EQ(manager->netConfig()->password, chosen.password);

    manager->setZoomSize(1.5); // any write syncs the file
    // Searches the raw bytes of the file and not single keys, so the password would be found under
    // whatever name it had been written.
    QFile stored(file.readBack().fileName());
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_FALSE(stored.readAll().contains("s3cret-pass"));
    // A new start knows nothing of the network, not even its name: the choice lasts only as long
    // as the manager.
    EXPECT_FALSE(file.start()->netConfig().has_value());

    // Passing no value clears the choice, password included.
    manager->setNetConfig(std::nullopt);
    EXPECT_FALSE(manager->netConfig().has_value());
}

TEST(StudioSettings, PullQualityPicksTheOutputSizeFromTheRealtimePresets)
{
    SettingsFile file;
    const auto manager = file.start();
    // Quality 7 lies past the last preset and gets the smallest one, 360p, instead of an error or
    // an empty size.
    const std::pair<std::uint64_t, QSize> sizes[] = {
        {0, {1920, 1080}}, {1, {1280, 720}}, {2, {864, 486}}, {3, {640, 360}}, {7, {640, 360}}};
    for (const auto &[quality, size] : sizes) {
        manager->setPullQuality(quality);
        EXPECT_EQ(manager->outputSize(), size) << quality;
        EXPECT_EQ(manager->videoWidth(), size.width());
        EXPECT_EQ(manager->videoHeight(), size.height());
    }
    EXPECT_EQ(StudioSettings::qualityKey(7), "360p");

    // A document without a "480p" entry, and one whose entry lacks the height.
    SettingsFile other;
    // The two gaps act differently. Without a "480p" entry there is no preset at all and the size
    // is 0 x 0; a missing height turns only that number into 0 and leaves the width at 640. Code
    // that uses the size has to expect zeros. Qt calls QSize(0, 0) valid, so isValid() won't catch
    // it, but isEmpty() will.
    const auto partial = other.start(R"({"realtime":{"720p":{"videoWidth":1280,"videoHeight":720},
                                                     "360p":{"videoWidth":640}},"record":{}})");
    partial->setPullQuality(2);
    EXPECT_EQ(partial->outputSize(), QSize(0, 0));
    EXPECT_FALSE(partial->presetFor("480p").has_value());
    partial->setPullQuality(3);
    EXPECT_EQ(partial->outputSize(), QSize(640, 0));
}

TEST(StudioSettings, TheDeliveredPresetsHoldEveryMemberInBothSections)
{
    QJsonParseError error{};
    // Parsed here independently of the manager, so that the manager's own reading can be compared
    // with it at the end.
    const QJsonObject document = QJsonDocument::fromJson(pravelo::devices::StudioSettings::deliveredPresets(), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();

    struct Entry {
        const char *key;
        int width, height, videoKbps, audioKbps;
    };
    const Entry entries[] = {{"1080p", 1920, 1080, 8000, 128},
                             {"720p", 1280, 720, 4000, 128},
                             {"480p", 864, 486, 2000, 96},
                             {"360p", 640, 360, 1000, 96}};
    for (const char *section : {"realtime", "record"}) {
        const QJsonObject presets = document.value(section).toObject();
        EXPECT_EQ(presets.size(), 4) << section;
        for (const Entry &e : entries) {
            const QJsonObject entry = presets.value(e.key).toObject();
            // QJsonObject returns its keys in alphabetical order, so the expected list is sorted
            // too. Comparing the full list also catches an extra or misspelt member, which the
            // number checks would miss.
            EXPECT_EQ(entry.keys(), QStringList({"audioBitrate", "videoBitrate", "videoHeight", "videoWidth"}))
                << section << " " << e.key;
            EXPECT_EQ(entry.value("videoWidth").toInt(), e.width) << section << " " << e.key;
            EXPECT_EQ(entry.value("videoHeight").toInt(), e.height) << section << " " << e.key;
            EXPECT_EQ(entry.value("videoBitrate").toInt(), e.videoKbps) << section << " " << e.key;
            EXPECT_EQ(entry.value("audioBitrate").toInt(), e.audioKbps) << section << " " << e.key;
        }
    }

    // Every quality's picture is the size the encoder makes for it.
    for (std::uint64_t quality = 0; quality < 4; ++quality) {
        // The sizes exist in two places, the preset document and the encoder's own table. Changing
        // one without the other makes this loop fail; quality 2, for example, has to be 864 x 486
        // in both.
        const auto size = pravelo::media::QVStreamUtils::videoQualityResolution(static_cast<std::int64_t>(quality));
        for (const char *section : {"realtime", "record"}) {
            const QJsonObject entry =
                document.value(section).toObject().value(StudioSettings::qualityKey(quality)).toObject();
            EXPECT_EQ(entry.value("videoWidth").toInt(), size.width) << section << " " << quality;
            EXPECT_EQ(entry.value("videoHeight").toInt(), size.height) << section << " " << quality;
        }
    }

    SettingsFile file;
    const auto manager = file.start();
    EXPECT_EQ(manager->liveStreamInfo(), document.value("realtime").toObject());
    EXPECT_EQ(manager->recordStreamInfo(), document.value("record").toObject());
    // presetFor hands out the realtime entry as it stands, with all four members.
    EXPECT_EQ(manager->presetFor("720p"), document.value("realtime").toObject().value("720p").toObject());
}

TEST(StudioSettings, APresetFileThatDoesNotParseIsLoggedAsAnError)
{
    // One document cut short, one empty, and one that is valid JSON but has an array where an
    // object is needed. All three have to be reported and leave the manager without presets.
    const QByteArray documents[] = {"{\"realtime\": {\"720p\": ", "", "[1, 2]"};
    for (const QByteArray &document : documents) {
        // Taken before the start, because the presets are read and the error logged while the
        // manager is built.
        pravelo::test::LogMark mark;
        SettingsFile file;
        const auto manager = file.start(document);
        EXPECT_TRUE(mark.text().contains("[error]")) << document.toStdString();
        EXPECT_TRUE(mark.text().contains("encoder presets")) << mark.text().toStdString();
        EXPECT_TRUE(manager->liveStreamInfo().isEmpty());
        EXPECT_TRUE(manager->recordStreamInfo().isEmpty());
        // With no presets the size is 0 x 0, although the pull quality itself loads as 1.
        EXPECT_EQ(manager->outputSize(), QSize(0, 0));
        EXPECT_EQ(file.readBack().value("pullQuality").toString(), "1"); // the settings still load
    }
}

TEST(StudioSettings, CameraSessionsSendTheRealtimePresetInTheirStreamRequests)
{
    SettingsFile file;
    const auto manager = file.start();
    // The session gets plain pointers to these settings and to the secrets, so both are declared
    // before it and outlive it.
    pravelo::test::TestSettings settings;
    pravelo::platform::SecretStore secrets;

    // A session given this manager's look-up.
    auto camera = pravelo::test::startCamera();
    QVTcpDevice::Options options;
    options.secrets = &secrets;
    options.defaults = &settings.store();
    // The session gets a look-up function and not the manager itself, which ties the numbers in
    // its requests to the presets checked above.
    options.streamPreset = manager->presetLookup();
    // Accepts every port, so that ports in use on the test machine can't change the outcome.
    options.portIsFree = [](quint16) { return true; };
    QVTcpDevice device(pravelo::test::cameraAddress(), camera->port(), "studio-net", camera->profile().deviceId, options);
    QSignalSpy connected(&device, &QVTcpDevice::tcpDeviceConnected);
    // Waiting runs the event loop, which the connection needs to make progress. Without a
    // connection the request below would have nowhere to go.
    ASSERT_TRUE(connected.wait(pravelo::test::kWaitLimitMs));

    // The 720 selects the "720p" preset, which gives 1280 x 720 at 4000 and 128, and the 1 arrives
    // as the request's protocol.
    device.resolution(720, 1, device.pullRistUrl(), nullptr);
    // The request reaches the camera some time after the call returns. Reading its state at once
    // could find an empty object, in which every number reads as 0.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !camera->state().streamRequest.isEmpty(); }, pravelo::test::kWaitLimitMs));
    const QJsonObject request = camera->state().streamRequest;
    EXPECT_EQ(request.value("videoWidth").toInt(), 1280);
    EXPECT_EQ(request.value("videoHeight").toInt(), 720);
    EXPECT_EQ(request.value("videoBitrate").toInt(), 4000);
    EXPECT_EQ(request.value("audioBitrate").toInt(), 128);
    EXPECT_EQ(request.value("protocol").toInt(), 1);
}

TEST(StudioSettings, AReaderThreadSeesWholeSizesWhileThePullQualityChanges)
{
    SettingsFile file;
    const auto manager = file.start();
    // Set before the reader starts: the default quality would give 1280 x 720, which the reader
    // counts as a torn size.
    manager->setPullQuality(0);
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    // The writing loop goes on until there have been at least 30 changes and 10 reads. Without the
    // second condition it could finish before the reader had run at all, and the test would prove
    // nothing.
    std::atomic<int> reads{0};
    std::thread reader([&] {
        while (!done.load()) {
            const QSize size = manager->outputSize();
            // Only the two sizes the main thread switches between are allowed. A mixture such as
            // 1920 x 360 means that the width and the height came from different qualities.
            if (size != QSize(1920, 1080) && size != QSize(640, 360))
                torn.fetch_add(1);
            // The quality may change between the two calls, but 0 and 3 both have a preset, so an
            // empty answer is always an error.
            if (!manager->presetFor(StudioSettings::qualityKey(manager->pullQuality())))
                torn.fetch_add(1);
            reads.fetch_add(1);
        }
    });
    // Every change is written to the file too, so a few dozen changes are plenty.
    for (int i = 0; i < 30 || reads.load() < 10; ++i)
        manager->setPullQuality(i % 2 == 0 ? 3 : 0);
    // The reader checks this flag on each round, so it has to be set before the join or the join
    // would never return. The reader only counts its findings; the check on the count comes after
    // the join, on the main thread.
    done.store(true);
    reader.join();
    EXPECT_EQ(torn.load(), 0);
}
