// A camera's file-list entries as records, and their thumbnails fetched from the loopback peer.

#include "screen/SdCardRecordModel.h"
#include "screen/SdCardThumbnailQueue.h"

#include "SdCardPeer.h"
#include "support/LogFile.h"

#include <QJsonDocument>
#include <QLabel>
#include <QPixmap>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>

using namespace pravelo::screen;
using namespace pravelo::test;

namespace {

SdCardRecordModel::Ptr recordFrom(const char *json)
{
    return SdCardRecordModel::fromJson(QJsonDocument::fromJson(json).object());
}

TEST(SdCardRecordModelMapping, KeysTypesAndDefaults)
{
    const auto full = recordFrom(R"({"isSelected": true, "duration": 61, "fileName": "DCIM/a.mp4",
        "fileSize": 1048576, "height": 1080, "width": 1920, "jpegUrl": "http://c/a.jpg",
        "mp4Url": "http://c/a.mp4", "downloadProgress": 12.5})");
    EXPECT_TRUE(full->isSelected);
    EXPECT_EQ(full->duration, 61u);
    EXPECT_EQ(full->fileName, QStringLiteral("DCIM/a.mp4"));
    EXPECT_EQ(full->fileSize, 1048576);
    EXPECT_EQ(full->height, 1080u);
    EXPECT_EQ(full->width, 1920u);
    EXPECT_EQ(full->jpegUrl, QStringLiteral("http://c/a.jpg"));
    EXPECT_EQ(full->mp4Url, QStringLiteral("http://c/a.mp4"));
    EXPECT_DOUBLE_EQ(full->downloadProgress, 12.5);

    // Missing keys keep the defaults; the file name's default is present and empty.
    const auto empty = recordFrom("{}");
    EXPECT_FALSE(empty->isSelected);
    EXPECT_FALSE(empty->duration);
    ASSERT_TRUE(empty->fileName);
    EXPECT_EQ(*empty->fileName, QString());
    EXPECT_FALSE(empty->fileSize);
    EXPECT_FALSE(empty->height);
    EXPECT_FALSE(empty->width);
    EXPECT_FALSE(empty->jpegUrl);
    EXPECT_FALSE(empty->mp4Url);
    EXPECT_EQ(empty->downloadProgress, 0);

    // Numbers as strings, exactly also beyond a double's precision.
    const auto strings = recordFrom(R"({"duration": "42", "fileSize": "9007199254740993", "height": " 720 ",
        "width": "1280", "downloadProgress": "99.5"})");
    EXPECT_EQ(strings->duration, 42u);
    EXPECT_EQ(strings->fileSize, 9007199254740993LL);
    EXPECT_EQ(strings->height, 720u);
    EXPECT_EQ(strings->width, 1280u);
    EXPECT_DOUBLE_EQ(strings->downloadProgress, 99.5);

    // Values of another type, or that the field cannot hold, leave the default.
    const auto wrong = recordFrom(R"({"isSelected": 1, "duration": -5, "fileName": 17, "fileSize": "big",
        "height": [720], "width": {"v": 1}, "jpegUrl": false, "mp4Url": null, "downloadProgress": "n/a"})");
    EXPECT_FALSE(wrong->isSelected);
    EXPECT_FALSE(wrong->duration);
    EXPECT_EQ(wrong->fileName, QString());
    EXPECT_FALSE(wrong->fileSize);
    EXPECT_FALSE(wrong->height);
    EXPECT_FALSE(wrong->width);
    EXPECT_FALSE(wrong->jpegUrl);
    EXPECT_FALSE(wrong->mp4Url);
    EXPECT_EQ(wrong->downloadProgress, 0);
}

TEST(SdCardRecordModelMapping, FileListSkipsElementsThatAreNoObjects)
{
    const QJsonArray files =
        QJsonDocument::fromJson(R"([{"fileName": "a.mp4"}, 3, "b.mp4", null, [], {"fileName": "c.mp4"}])").array();
    const std::vector<SdCardRecordModel::Ptr> records = SdCardRecordModel::fromJsonArray(files);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0]->fileName, QStringLiteral("a.mp4"));
    EXPECT_EQ(records[1]->fileName, QStringLiteral("c.mp4"));
    // Two records are two objects, whatever their fields.
    EXPECT_NE(SdCardRecordModel::fromJson({}), SdCardRecordModel::fromJson({}));
}

class SdCardThumbnailTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SdCardPeer::shared().ready()); }

    static SdCardRecordModel::Ptr recordAt(const QString &url)
    {
        auto record = std::make_shared<SdCardRecordModel>();
        record->mp4Url = url;
        record->cameraHost = QStringLiteral("127.0.0.1");
        return record;
    }
    static bool shows(const QLabel &label) { return !label.pixmap().isNull(); }
    // Threads of this process that run or ran a thumbnail fetch.
    static int fetchThreads()
    {
        int count = 0;
        for (const auto &task : std::filesystem::directory_iterator("/proc/self/task")) {
            std::ifstream comm(task.path() / "comm");
            std::string name;
            count += std::getline(comm, name) && name == "thumb-fetch" ? 1 : 0;
        }
        return count;
    }

    const SdCardPeer &peer_ = SdCardPeer::shared();
    LogFile log_;
};

TEST_F(SdCardThumbnailTest, ViewAttachedDuringTheFetchGetsTheImageFromOneFetch)
{
    SdCardThumbnailQueue queue;
    const auto record = recordAt(peer_.url("/small1.mp4"));
    const int before = peer_.http().fetchesFromStart("/small1.mp4");
    QLabel first, second;
    record->loadThumbnail(&first, queue);
    ASSERT_TRUE(waitWithEvents([&] { return peer_.http().fetchesFromStart("/small1.mp4") > before; }));
    record->loadThumbnail(&second, queue); // the first view is still alive: no new fetch
    ASSERT_TRUE(waitWithEvents([&] { return shows(second); }));
    EXPECT_FALSE(shows(first));
    EXPECT_EQ(record->image().size(), QSize(256, 192));
    EXPECT_EQ(second.pixmap().size(), QSize(256, 192));
    EXPECT_EQ(peer_.http().fetchesFromStart("/small1.mp4"), before + 1);

    // Attached again while a view lives: the stored image at once, no request.
    QLabel third;
    record->loadThumbnail(&third, queue);
    EXPECT_TRUE(shows(third));
    EXPECT_EQ(peer_.http().fetchesFromStart("/small1.mp4"), before + 1);
}

TEST_F(SdCardThumbnailTest, NoRequestWithoutAnHttpAddressAndAFailureIsLogged)
{
    SdCardThumbnailQueue queue;
    const size_t before = peer_.http().requests().size();
    QLabel view;
    for (const auto &record : {std::make_shared<SdCardRecordModel>(), recordAt("file:///etc/passwd"),
                               recordAt("concat:/etc/passwd|/etc/hosts"), recordAt("not an address"),
                               recordAt(peer_.url("/small.mp4").replace(QStringLiteral("127.0.0.1"), QStringLiteral("localhost")))}) {
        QLabel fresh;
        record->loadThumbnail(&fresh, queue);
        EXPECT_EQ(record->imgView, &fresh);
    }
    // The addresses of another scheme or host are worth a line naming the cause; no address, or
    // none at all, is not.
    EXPECT_EQ(log_.count("Failed to get thumbnail image: refused: only http and https addresses of the camera are fetched"), 2);
    EXPECT_EQ(log_.count("Failed to get thumbnail image: refused: localhost is not the camera's address 127.0.0.1"), 1);
    EXPECT_EQ(peer_.http().requests().size(), before);

    const auto unreachable =
        recordAt(QStringLiteral("http://127.0.0.1:%1/a.mp4").arg(pravelo::test::freeTcpPort()));
    unreachable->loadThumbnail(&view, queue);
    ASSERT_TRUE(waitWithEvents([&] { return log_.count("Failed to get thumbnail image: ") == 4; }));
    EXPECT_NE(log_.text().find("Connection refused"), std::string::npos);
    EXPECT_TRUE(unreachable->image().isNull());
    EXPECT_FALSE(shows(view));
    EXPECT_EQ(peer_.http().requests().size(), before);
}

// A thumbnail follows no redirect: the log says where the camera sent it and why it was not
// followed, where FFmpeg alone says only "Input/output error"; nothing is asked of the other machine.
TEST_F(SdCardThumbnailTest, ARedirectIsNotFollowedAndTheLogSaysWhereItLed)
{
    SdCardThumbnailQueue queue;
    const size_t elsewhere = peer_.elsewhere().requests().size();
    const struct {
        const char *path;
        std::string said;
    } cases[] = {
        {"/away.mp4", std::string("sent the recording on to http://") + SdCardPeer::kElsewhereHost +
                          ", which is not followed: a camera's recordings are fetched only from the camera itself"},
        {"/near.mp4", "/plain.mp4, which is not followed: a thumbnail is read only from the address the camera listed"},
    };
    for (const auto &c : cases) {
        const auto record = recordAt(peer_.url(c.path));
        QLabel view;
        record->loadThumbnail(&view, queue);
        ASSERT_TRUE(waitWithEvents([&] { return log_.text().find(c.said) != std::string::npos; })) << c.path << "\n" << log_.text();
        EXPECT_TRUE(record->image().isNull()) << c.path;
    }
    EXPECT_EQ(log_.text().find("Input/output error"), std::string::npos) << "the bare FFmpeg error gives way to the cause";
    EXPECT_EQ(peer_.elsewhere().requests().size(), elsewhere);
}

TEST_F(SdCardThumbnailTest, AtMostThreeFetchesAtOnceAndWaitingOnesAreDropped)
{
    std::vector<SdCardRecordModel::Ptr> records;
    std::vector<std::unique_ptr<QLabel>> views;
    int mostThreads = 0;
    {
        SdCardThumbnailQueue queue;
        for (int i = 1; i <= SdCardPeer::kSmallCount; ++i) {
            records.push_back(recordAt(peer_.url("/small" + std::to_string(i) + ".mp4")));
            views.push_back(std::make_unique<QLabel>());
            records.back()->loadThumbnail(views.back().get(), queue);
        }
        // Each fetch blocks the worker it runs on: never more workers, never more fetches at once.
        ASSERT_TRUE(waitWithEvents([&] {
            mostThreads = std::max(mostThreads, fetchThreads());
            return std::all_of(views.begin(), views.end(), [](const auto &view) { return shows(*view); });
        }));
    }
    EXPECT_GE(mostThreads, 1);
    EXPECT_LE(mostThreads, SdCardThumbnailQueue::kMaxFetches);
    EXPECT_EQ(records[0]->image().size(), QSize(256, 192));

    // The list closes while all of them wait or run: the waiting ones never reach the camera, and
    // the running ones give up with the queue.
    const size_t before = peer_.http().requests().size();
    std::vector<SdCardRecordModel::Ptr> late;
    {
        SdCardThumbnailQueue queue;
        for (int i = 1; i <= SdCardPeer::kSmallCount; ++i) {
            late.push_back(recordAt(peer_.url("/small" + std::to_string(i) + ".mp4")));
            QLabel view;
            late.back()->loadThumbnail(&view, queue);
        }
        queue.dropPending();
    }
    QCoreApplication::processEvents();
    std::set<std::string> asked;
    const std::vector<std::string> requests = peer_.http().requests();
    for (size_t i = before; i < requests.size(); ++i)
        asked.insert(requests[i].substr(0, requests[i].find(" range=")));
    EXPECT_LE(asked.size(), static_cast<size_t>(SdCardThumbnailQueue::kMaxFetches));
}

} // namespace
