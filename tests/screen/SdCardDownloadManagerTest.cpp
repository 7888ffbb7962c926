// Downloads of recordings from the loopback peer into a recording folder of the test's own.

#include "screen/SdCardDownloadManager.h"

#include "SdCardPeer.h"
#include "support/FaultyServer.h"
#include "support/LogFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace pravelo::screen;
using namespace pravelo::test;

namespace {

// Starts downloads of prepared records and judges them from four sides: the state of the record's
// request, the files in the folder, the log lines and the requests the peer counted. The usual
// path is record(), startDownload(), a wait for ended(), then the checks. The waits run the event
// loop, which the transfers and progress calls need to move on. The peer is shared by the whole
// test program, so tests that expect new requests compare its counts with a value read beforehand.
class SdCardDownloadManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SdCardPeer::shared().ready());
        // A subfolder that is not created here: the manager has to make it, and a file written one
        // level too high would show up in root_.
        folder_ = root_.filePath(QStringLiteral("records"));
        SdCardDownloadManager::Options options;
        options.recordFolder = [this] { return folder_; };
        // Shortens the wait for a camera that stops sending; the timeout test finds this value in
        // the log as "2 s".
        options.transfer.transferTimeoutMs = 2'000;
        manager_ = std::make_unique<SdCardDownloadManager>(options);
    }

    SdCardRecordModel::Ptr record(const QString &fileName, const std::string &path,
                                  std::optional<std::int64_t> fileSize = std::nullopt)
    {
        auto made = std::make_shared<SdCardRecordModel>();
        made->fileName = fileName;
        made->mp4Url = peer_.url(path);
        made->cameraHost = QStringLiteral("127.0.0.1");
        made->fileSize = fileSize;
        // The closure is stored in the record itself, so it captures a raw pointer: a shared one
        // would make the record own itself and never be freed. The pointer also serves as the key
        // under which the percentages are collected.
        made->progressClosure = [this, raw = made.get()](double percent) { progress_[raw].push_back(percent); };
        return made;
    }
    QString local(const QString &name) const { return folder_ + QLatin1Char('/') + name; }
    // False as long as there is no request, so waiting on a record that was refused or was already
    // complete would run into the time limit. Success and failure both count as ended.
    bool ended(const SdCardRecordModel::Ptr &made) const
    {
        return made->downloadRequest && made->downloadRequest->state() != SdCardFileDownload::State::running;
    }
    // Only what the test expects lies in the folder: no part file, nothing else.
    QStringList folderFiles() const
    {
        return QDir(folder_).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }
    // The true size of the peer's file, which makes a record's fileSize match what is sent.
    std::int64_t plainSize() const { return QFileInfo(QString::fromStdString(peer_.file("plain.mp4"))).size(); }

    const SdCardPeer &peer_ = SdCardPeer::shared();
    LogFile log_;
    QTemporaryDir root_;
    QString folder_;
    std::unique_ptr<SdCardDownloadManager> manager_;
    std::map<SdCardRecordModel *, std::vector<double>> progress_;
};

TEST_F(SdCardDownloadManagerTest, CompleteDownloadIsTheCamerasFile)
{
    // The camera's folder is dropped from the local name: "DCIM/plain.mp4" is stored as
    // "plain.mp4".
    const auto made = record(QStringLiteral("DCIM/plain.mp4"), "/plain.mp4", plainSize());
    manager_->startDownload(made);
    ASSERT_TRUE(waitWithEvents([&] { return ended(made); }));
    ASSERT_EQ(made->downloadRequest->state(), SdCardFileDownload::State::succeeded);
    EXPECT_EQ(fileBytes(local(QStringLiteral("plain.mp4"))), fileBytes(QString::fromStdString(peer_.file("plain.mp4"))));
    // Comparing the complete listing also proves that the part file is gone once the download has
    // succeeded.
    EXPECT_EQ(folderFiles(), QStringList{QStringLiteral("plain.mp4")});
    const auto probe = pravelo::test::probe(local(QStringLiteral("plain.mp4")).toStdString());
    ASSERT_TRUE(probe.stream("video"));
    EXPECT_EQ(probe.stream("video")->at("codec_name"), "h264");
    // Decoding the frames shows that the stored file is a playable recording to its end, beyond
    // having the right bytes.
    EXPECT_EQ(pravelo::test::decodedVideoFrames(local(QStringLiteral("plain.mp4")).toStdString()), 90);
    EXPECT_EQ(log_.count("File downloaded successfully to: " + local(QStringLiteral("plain.mp4")).toStdString()), 1);

    // Percent that only grows, below 100 while bytes arrive, and 100 once, at the end.
    ASSERT_TRUE(waitWithEvents([&] { return !progress_[made.get()].empty(); }));
    const std::vector<double> &told = progress_[made.get()];
    EXPECT_EQ(told.back(), 100.0);
    EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
    EXPECT_EQ(std::count(told.begin(), told.end(), 100.0), 1);
    // A finished download stays in the list.
    EXPECT_EQ(manager_->dataArr().size(), 1);
}

TEST_F(SdCardDownloadManagerTest, DuplicatesExistingAndShorterFiles)
{
    // A second request for the same local name is refused with the line, whatever its folder.
    const auto slow = record(QStringLiteral("slow.mp4"), "/slow.mp4");
    const int before = peer_.http().gets("/slow.mp4");
    manager_->startDownload(slow);
    manager_->startDownload(slow);
    manager_->startDownload(record(QStringLiteral("other/slow.mp4"), "/slow.mp4"));
    // Two refusals: the same record again, and "other/slow.mp4", which would be stored under the
    // same local name "slow.mp4".
    EXPECT_EQ(log_.count("Download already in progress or file already exists."), 2);
    EXPECT_EQ(manager_->dataArr().size(), 1);
    // Waits until the request has reached the peer, so that the cancel meets a download under way.
    ASSERT_TRUE(waitWithEvents([&] { return peer_.http().gets("/slow.mp4") > before; }));
    manager_->cancelDownload(slow);

    // A complete file already there: done at once, no request.
    ASSERT_TRUE(QDir().mkpath(folder_));
    ASSERT_TRUE(QFile::copy(QString::fromStdString(peer_.file("plain.mp4")), local(QStringLiteral("kept.mp4"))));
    // Read before both of the following cases: the final count of one more then proves that the
    // complete file caused no request and the short one caused exactly one.
    const int plainGets = peer_.http().gets("/plain.mp4");
    const auto kept = record(QStringLiteral("kept.mp4"), "/plain.mp4", plainSize());
    manager_->startDownload(kept);
    // The file's size equals the record's fileSize, so the record goes straight to 100 without a
    // request object. ended() would stay false for it.
    EXPECT_EQ(kept->downloadProgress, 100);
    EXPECT_FALSE(kept->downloadRequest);

    // A shorter one (an earlier broken copy): downloaded again and replaced.
    QFile shorter(local(QStringLiteral("short.mp4")));
    ASSERT_TRUE(shorter.open(QIODevice::WriteOnly));
    // The first 1000 bytes of the real file: its size falls short of fileSize, which is what marks
    // it as incomplete.
    shorter.write(fileBytes(QString::fromStdString(peer_.file("plain.mp4"))).left(1000));
    shorter.close();
    const auto again = record(QStringLiteral("short.mp4"), "/plain.mp4", plainSize());
    manager_->startDownload(again);
    ASSERT_TRUE(waitWithEvents([&] { return ended(again); }));
    EXPECT_EQ(fileBytes(local(QStringLiteral("short.mp4"))), fileBytes(QString::fromStdString(peer_.file("plain.mp4"))));
    EXPECT_EQ(peer_.http().gets("/plain.mp4"), plainGets + 1);
    // The complete one and the replaced one; the cancelled slow download has left the list.
    EXPECT_EQ(manager_->dataArr().size(), 2);
}

TEST_F(SdCardDownloadManagerTest, FailuresLeaveNoFile)
{
    struct Case {
        const char *path;
        std::optional<std::int64_t> fileSize;
        // Null where the wording of the error is left open; the failure is still counted.
        const char *description;
    };
    // A camera that answers with an error, cuts the transfer short, or tells a larger size than
    // it sends.
    const std::vector<Case> cases{{"/missing.mp4", std::nullopt, "the camera answered 404 Not Found"},
                                  {"/broken.mp4", std::nullopt, "the camera answered 500"},
                                  {"/cut.mp4", std::nullopt, nullptr},
                                  {"/plain.mp4", plainSize() + 1, "the transfer ended after"}};
    // The log keeps growing through the loop, so the expected number of error lines rises by one
    // per case, from 1 to 4.
    int errors = 0;
    for (const Case &c : cases) {
        // Skips the leading slash for the file name: "/cut.mp4" is stored as "cut.mp4".
        const auto made = record(QString::fromLatin1(c.path + 1), c.path, c.fileSize);
        manager_->startDownload(made);
        ASSERT_TRUE(waitWithEvents([&] { return ended(made); })) << c.path;
        EXPECT_EQ(made->downloadRequest->state(), SdCardFileDownload::State::failed) << c.path;
        EXPECT_EQ(log_.count("Download error: "), ++errors) << c.path;
        if (c.description) {
            EXPECT_NE(log_.text().find(std::string("Download error: ") + c.description), std::string::npos)
                << log_.text();
        }
        EXPECT_TRUE(folderFiles().isEmpty()) << c.path << ": " << folderFiles().join(' ').toStdString();
        // Holds for the last case too, where the whole file arrives but is one byte less than the
        // record told: 100 is for a verified download.
        EXPECT_LT(made->downloadProgress, 100);
    }
    EXPECT_EQ(log_.count("File downloaded successfully"), 0);
    // Failed downloads stay listed until the user removes them.
    EXPECT_EQ(manager_->dataArr().size(), static_cast<int>(cases.size()));
}

// A camera that sends the download on: to its own address it is followed, to another machine never.
TEST_F(SdCardDownloadManagerTest, RedirectsAreFollowedOnlyOnTheCamera)
{
    // The peer answers with a redirect to "/plain.mp4" on its own address. The size is that of the
    // target, and the file keeps the record's name, near.mp4.
    const auto near = record(QStringLiteral("near.mp4"), "/near.mp4", plainSize());
    manager_->startDownload(near);
    ASSERT_TRUE(waitWithEvents([&] { return ended(near); }));
    EXPECT_EQ(near->downloadRequest->state(), SdCardFileDownload::State::succeeded) << log_.text();
    EXPECT_EQ(fileBytes(local(QStringLiteral("near.mp4"))), fileBytes(QString::fromStdString(peer_.file("plain.mp4"))));

    const auto away = record(QStringLiteral("away.mp4"), "/away.mp4");
    manager_->startDownload(away);
    ASSERT_TRUE(waitWithEvents([&] { return ended(away); }));
    EXPECT_EQ(away->downloadRequest->state(), SdCardFileDownload::State::failed);
    EXPECT_EQ(log_.count(std::string("Download error: the camera at http://127.0.0.1 sent the recording on to http://") +
                         SdCardPeer::kElsewhereHost),
              1)
        << log_.text();
    // The other machine was not even asked, so the redirect is refused before a request goes out
    // rather than after the reply.
    EXPECT_EQ(peer_.elsewhere().gets("/plain.mp4"), 0);
    EXPECT_EQ(folderFiles(), QStringList{QStringLiteral("near.mp4")});
}

TEST_F(SdCardDownloadManagerTest, CameraThatStopsSendingTimesOut)
{
    // Takes the connection and never answers, so nothing but the transfer timeout can end the
    // download.
    pravelo::test::FaultyServer silent(pravelo::test::FaultyServer::Mode::NeverAnswer);
    // Built by hand because record() would give it an address on the shared peer instead of on
    // this server's port.
    auto made = std::make_shared<SdCardRecordModel>();
    made->fileName = QStringLiteral("silent.mp4");
    made->mp4Url = QStringLiteral("http://127.0.0.1:%1/silent.mp4").arg(silent.port());
    made->cameraHost = QStringLiteral("127.0.0.1");
    manager_->startDownload(made);
    ASSERT_TRUE(waitWithEvents([&] { return ended(made); }));
    // The 2 s come from transferTimeoutMs = 2'000 in SetUp().
    EXPECT_EQ(log_.count("Download error: the camera sent nothing for 2 s"), 1) << log_.text();
    EXPECT_TRUE(folderFiles().isEmpty());
}

TEST_F(SdCardDownloadManagerTest, CancelDuringATransferLeavesNothing)
{
    const auto slow = record(QStringLiteral("slow.mp4"), "/slow.mp4");
    manager_->startDownload(slow);
    // Bytes are collected in a ".part" file beside the final name. Waiting until it has content
    // makes sure that the cancel interrupts writing, not just a request.
    const QString part = local(QStringLiteral("slow.mp4.part"));
    ASSERT_TRUE(waitWithEvents([&] { return QFileInfo(part).size() > 0; }));
    manager_->cancelDownload(slow);
    // No events run between the cancel and these checks: the list entry, the progress closure and
    // the part file must be gone when cancelDownload() returns.
    EXPECT_TRUE(manager_->dataArr().isEmpty());
    EXPECT_FALSE(slow->progressClosure);
    EXPECT_TRUE(folderFiles().isEmpty());
    // Whatever was under way when it was cancelled writes nothing later.
    waitWithEvents([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_TRUE(folderFiles().isEmpty());

    // Asked again, it starts afresh.
    const int gets = peer_.http().gets("/slow.mp4");
    // The same record object is used again, so cancelling must not leave it in a state that makes
    // a new start look like a duplicate.
    manager_->startDownload(slow);
    EXPECT_EQ(manager_->dataArr().size(), 1);
    ASSERT_TRUE(waitWithEvents([&] { return peer_.http().gets("/slow.mp4") > gets; }));
}

TEST_F(SdCardDownloadManagerTest, CameraNamesNeverWriteOutsideTheFolder)
{
    struct Case {
        const char *camera;
        const char *local; // null: refused
    };
    // Folders are stripped, so "../evil.mp4" and "/etc/x.mp4" end up inside the folder as evil.mp4
    // and x.mp4. A name that is empty, begins with a dot or holds a backslash is refused, which
    // gives the four refusals counted below.
    for (const Case c : {Case{"../evil.mp4", "evil.mp4"}, Case{"/etc/x.mp4", "x.mp4"}, Case{"..", nullptr},
                         Case{"", nullptr}, Case{".bashrc", nullptr}, Case{"a\\b.mp4", nullptr}}) {
        const auto made = record(QString::fromUtf8(c.camera), "/plain.mp4", plainSize());
        manager_->startDownload(made);
        // A refused record gets no request, so there is nothing to wait for; it must simply be
        // absent from the list.
        if (!c.local) {
            EXPECT_FALSE(manager_->dataArr().contains(made)) << c.camera;
            continue;
        }
        ASSERT_TRUE(waitWithEvents([&] { return ended(made); })) << c.camera;
        EXPECT_TRUE(QFileInfo::exists(local(QString::fromLatin1(c.local)))) << c.camera;
    }
    EXPECT_EQ(log_.count("Download refused: "), 4);
    EXPECT_EQ(folderFiles(), (QStringList{QStringLiteral("evil.mp4"), QStringLiteral("x.mp4")}));
    // Looks one level above the recording folder, where "../evil.mp4" would have landed had it
    // been used as it stands.
    EXPECT_EQ(QDir(root_.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/etc/x.mp4")));

    // Without an http address, with another scheme, or on a host that is not the camera's,
    // nothing is listed or fetched.
    const size_t requests = peer_.http().requests().size();
    auto noAddress = std::make_shared<SdCardRecordModel>();
    noAddress->fileName = QStringLiteral("none.mp4");
    auto fileAddress = record(QStringLiteral("passwd.mp4"), "/plain.mp4");
    fileAddress->mp4Url = QStringLiteral("file:///etc/passwd");
    auto otherHost = record(QStringLiteral("elsewhere.mp4"), "/plain.mp4");
    otherHost->cameraHost = QStringLiteral("192.0.2.7");
    manager_->startDownload(noAddress);
    manager_->startDownload(fileAddress);
    manager_->startDownload(otherHost);
    // Still the two downloads from the loop above; none of the three new records was added.
    EXPECT_EQ(manager_->dataArr().size(), 2);
    EXPECT_EQ(peer_.http().requests().size(), requests);
    // The four refused names plus these three addresses.
    EXPECT_EQ(log_.count("Download refused: "), 7);
    EXPECT_EQ(log_.count("Download refused: elsewhere.mp4: 127.0.0.1 is not the camera's address 192.0.2.7"), 1);
}

} // namespace
