// The download list over a real download manager: its rows, their buttons, and a picture of it.

#include "screen/SdCardDownloadManager.h"
#include "screen/SdCardRecordDownloadItem.h"
#include "screen/SdCardRecordDownloadView.h"

#include "SdCardPeer.h"
#include "support/FaultyServer.h"
#include "support/MainWindowFixture.h"
#include "uikit/AlertView.h"
#include "uikit/CustomButton.h"
#include "uikit/L10n.h"
#include "uikit/RectSlider.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

using namespace pravelo::screen;
using namespace pravelo::test;

namespace {

// Stands in for the file manager: remembers the folders the list asks to open.
class RecordsFolderOpener : public QObject {
    Q_OBJECT
public:
    // In the order asked, so a test can check both the address and that it was asked for once.
    QList<QUrl> opened;
public slots:
    // QDesktopServices calls this by its name, "open", so it has to stay a slot with a single QUrl
    // parameter.
    void open(const QUrl &url) { opened.append(url); }
};

// Over a shown application window, for the dialog to open over.
class SdCardRecordDownloadViewTest : public pravelo::test::MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        ASSERT_TRUE(SdCardPeer::shared().ready());
        folder_ = root_.filePath(QStringLiteral("records"));
        // Made here rather than left to the manager, because present() copies a file into it
        // before any download starts.
        ASSERT_TRUE(QDir().mkpath(folder_));
        SdCardDownloadManager::Options options;
        options.recordFolder = [this] { return folder_; };
        manager_ = std::make_unique<SdCardDownloadManager>(options);
        // From here on "file" addresses go to opener_ instead of the desktop. The handler is set
        // for the whole process, not for this test alone.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &opener_, "open");
    }
    void TearDown() override
    {
        // Must be taken back before the fixture dies, or the process would keep a handler pointing
        // to the destroyed opener_.
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        MainWindowFixture::TearDown();
    }

    SdCardRecordModel::Ptr record(const QString &fileName, const std::string &path, std::int64_t fileSize)
    {
        auto made = std::make_shared<SdCardRecordModel>();
        made->fileName = fileName;
        made->mp4Url = SdCardPeer::shared().url(path);
        made->cameraHost = QStringLiteral("127.0.0.1");
        made->fileSize = fileSize;
        return made;
    }
    // A record whose download stays at its start: its camera takes the request and never answers.
    SdCardRecordModel::Ptr waiting(const QString &fileName, std::int64_t fileSize)
    {
        auto made = record(fileName, "/", fileSize);
        made->mp4Url = QStringLiteral("http://127.0.0.1:%1/%2").arg(silent_.port()).arg(fileName);
        return made;
    }
    // A record whose file already lies in the folder: listed as done.
    SdCardRecordModel::Ptr present(const QString &name)
    {
        const QString source = QString::fromStdString(SdCardPeer::shared().file("plain.mp4"));
        EXPECT_TRUE(QFile::copy(source, folder_ + QLatin1Char('/') + name));
        // The size given is that of the copied file, so startDownload() finds the file complete
        // and marks the record done without a transfer.
        return record(name, "/plain.mp4", QFileInfo(source).size());
    }
    // The width in pixels of the filled part of the row's bar, which is the inner progressView()
    // of the slider.
    static int filledWidth(SdCardRecordDownloadItem *row)
    {
        QCoreApplication::processEvents(); // the bar stretches on the next loop turn
        return row->progressView()->progressView()->width();
    }

    QTemporaryDir root_;
    QString folder_;
    std::unique_ptr<SdCardDownloadManager> manager_;
    RecordsFolderOpener opener_;
    pravelo::test::FaultyServer silent_{pravelo::test::FaultyServer::Mode::NeverAnswer};
};

TEST_F(SdCardRecordDownloadViewTest, RowsAtTheStartAndAtTheEnd)
{
    // 1536 bytes / 1024 is the "1.50KB" expected below, while nothing received is written as a
    // plain "0KB". The name is shown without its folder.
    manager_->startDownload(waiting(QStringLiteral("DCIM/running.mp4"), 1536));
    manager_->startDownload(present(QStringLiteral("done.mp4")));
    SdCardRecordDownloadView list(*manager_);
    list.reload();
    EXPECT_EQ(list.size(), QSize(440, 588));
    ASSERT_EQ(list.rowCount(), 2);

    SdCardRecordDownloadItem *running = list.row(0);
    EXPECT_EQ(running->size(), QSize(376, 68));
    EXPECT_EQ(running->titleLable()->text(), QStringLiteral("running.mp4"));
    EXPECT_EQ(running->downloadLabel()->text(), QStringLiteral("0KB / 1.50KB"));
    EXPECT_EQ(filledWidth(running), 0);
    // The row's one button has two roles: unselected with a cross it cancels, selected and without
    // text it belongs to a finished download.
    EXPECT_FALSE(running->deleteBtn()->isSelected);
    EXPECT_EQ(running->deleteBtn()->title(), QStringLiteral("×"));

    SdCardRecordDownloadItem *done = list.row(1);
    const QString total = SdCardRecordDownloadItem::byteCountText(*done->model()->fileSize);
    EXPECT_EQ(done->downloadLabel()->text(), total + QStringLiteral(" / ") + total);
    // A full bar is 325 wide within the row's 376.
    EXPECT_EQ(filledWidth(done), 325);
    EXPECT_TRUE(done->deleteBtn()->isSelected);
    EXPECT_EQ(done->deleteBtn()->title(), QString());
}

TEST_F(SdCardRecordDownloadViewTest, CancellingTheFirstOfThreeKeepsTheOrder)
{
    std::vector<SdCardRecordModel::Ptr> records;
    for (const char *name : {"one.mp4", "two.mp4", "three.mp4"}) {
        // The server never answers, so all three stay unfinished for the whole test and their
        // order depends on nothing but the starts.
        records.push_back(waiting(QString::fromLatin1(name), 1 << 20));
        manager_->startDownload(records.back());
    }
    SdCardRecordDownloadView list(*manager_);
    list.reload();
    list.row(0)->deleteBtn()->click();
    // The list is read right after the click, without running events, so the row must be gone by
    // the time click() returns.
    ASSERT_EQ(list.rowCount(), 2);
    EXPECT_EQ(list.row(0)->model(), records[1]);
    EXPECT_EQ(list.row(1)->model(), records[2]);
    EXPECT_FALSE(QFileInfo::exists(folder_ + QStringLiteral("/one.mp4.part")));
    // The button of the row now first cancels only the record that row shows.
    list.row(0)->deleteBtn()->click();
    ASSERT_EQ(list.rowCount(), 1);
    EXPECT_EQ(list.row(0)->model(), records[2]);
    // The rows and the manager's list must shrink together: after two cancels the third record is
    // left in both.
    EXPECT_EQ(manager_->dataArr(), QList<SdCardRecordModel::Ptr>{records[2]});
    // Cancelling must not open the folder, which is what the same button does on a finished row.
    EXPECT_TRUE(opener_.opened.isEmpty());
}

TEST_F(SdCardRecordDownloadViewTest, FinishedRowOpensTheFolderAndStays)
{
    const auto running = record(QStringLiteral("small1.mp4"), "/small1.mp4", 0);
    // The size is unknown here, so the row cannot tell the end from a byte total and depends on
    // the transfer being reported as done.
    running->fileSize.reset();
    manager_->startDownload(running);
    SdCardRecordDownloadView list(*manager_);
    list.reload();
    // The row follows its record to the end of the transfer.
    ASSERT_TRUE(waitWithEvents([&] { return list.row(0)->deleteBtn()->isSelected; }));
    EXPECT_EQ(running->downloadProgress, 100);
    // The button now opens the recording folder, not the file itself, and neither the row, the
    // list entry nor the file is removed.
    list.row(0)->deleteBtn()->click();
    EXPECT_EQ(opener_.opened, QList<QUrl>{QUrl::fromLocalFile(folder_)});
    EXPECT_EQ(list.rowCount(), 1);
    EXPECT_EQ(manager_->dataArr().size(), 1);
    EXPECT_TRUE(QFileInfo::exists(folder_ + QStringLiteral("/small1.mp4")));
}

TEST_F(SdCardRecordDownloadViewTest, OpensInItsDialog)
{
    manager_->startDownload(present(QStringLiteral("done.mp4")));
    // A QPointer, because the dialog deletes itself when closed; a plain pointer would dangle in
    // the last check.
    QPointer<pravelo::uikit::AlertView> alert = SdCardRecordDownloadView::showDownloadList(*manager_);
    pravelo::test::settleEvents();
    ASSERT_TRUE(alert);
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(alert->titleLabel()->text(), pravelo::uikit::localized("baseDownload"));
    EXPECT_FALSE(alert->confirmBtn()->isVisible());
    const auto *list = qobject_cast<SdCardRecordDownloadView *>(alert->contentView());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->rowCount(), 1);
    alert->closeBtn()->click();
    // Runs the pending events so that a deletion put off by the close has happened before the
    // pointer is checked.
    pravelo::test::settleEvents();
    EXPECT_TRUE(alert.isNull());
}

TEST_F(SdCardRecordDownloadViewTest, PictureOfTheList)
{
    // The picture shows three states at once: a finished row, one at 42 percent and one that has
    // not begun.
    manager_->startDownload(present(QStringLiteral("TOVAN-REC-20261214-081500.mp4")));
    const auto running = waiting(QStringLiteral("DCIM/TOVAN-REC-20261214-083000.mp4"), 1 << 20);
    manager_->startDownload(running);
    manager_->startDownload(waiting(QStringLiteral("TOVAN-REC-20261214-084500.mp4"), 734003200));
    SdCardRecordDownloadView list(*manager_);
    list.reload();
    // record() sets no closure in this fixture, so the call relies on one installed since then;
    // calling an empty std::function would throw.
    running->progressClosure(42.0); // as the manager tells it
    ASSERT_TRUE(waitWithEvents([&] { return running->downloadProgress == 42.0; }));
    // 42 percent of 1 MiB is 0.42 * 1024 = 430.08 KB. A total of exactly 1 MiB is still written in
    // KB.
    EXPECT_EQ(list.row(1)->downloadLabel()->text(), QStringLiteral("430.08KB / 1024.00KB"));
    list.show();
    QCoreApplication::processEvents();
    const QImage picture = list.grab().toImage();
    // The grabbed image is in device pixels: at a ratio of 2 it measures 880x1176.
    EXPECT_EQ(picture.size(), QSize(440, 588) * picture.devicePixelRatio());
    // Falls back to the temporary folder when the variable is not set, so the test can save its
    // picture on any machine.
    const QString out = qEnvironmentVariable("PRAVELO_SCREENSHOT_DIR", QDir::tempPath());
    EXPECT_TRUE(picture.save(out + QStringLiteral("/sdcard-download-list.png")));
}

} // namespace

#include "SdCardRecordDownloadViewTest.moc"
