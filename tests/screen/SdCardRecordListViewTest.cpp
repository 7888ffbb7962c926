// The recording list against a connected camera played by tools/camera-sim: paging, the choice,
// deleting on the camera and downloading through the download manager.

#include "SdCardBrowseBench.h"
#include "support/MainWindowFixture.h"

#include "camera-sim/SimFrame.h"
#include "screen/SdCardDeviceRecordItem.h"
#include "screen/SdCardRecordDownloadView.h"
#include "uikit/AlertView.h"
#include "uikit/CustomButton.h"
#include "uikit/L10n.h"

#include <QFileInfo>
#include <QLabel>
#include <QJsonArray>

#include <gtest/gtest.h>

using namespace pravelo;
using namespace pravelo::screen;
using namespace pravelo::test;
using pravelo::test::waitFor;

namespace {

// Drives the recording list through its paging, choosing, deleting and downloading, and checks
// both what it shows and what the simulated camera received. The fixture gives a test a connected
// camera and a list bound to it. Tests script the camera's replies through sim->control, act on
// the list as a user would, then poll with waitFor, because replies arrive asynchronously. A page
// must have arrived before its cells can be chosen. Cell index n holds recording n + 1 until
// something is deleted, so index 0 is REC_0001.mp4.
QString recordName(int number) { return QStringLiteral("REC_%1.mp4").arg(number, 4, 10, QLatin1Char('0')); }

class SdCardRecordListViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::tie(sim, camera) = bench.cameraWithCard(0, QStringLiteral("A"));
        // A fatal failure here leaves SetUp before a list is built on a null camera.
        ASSERT_TRUE(camera);
        list = std::make_unique<SdCardRecordListView>(bench.listOptions());
        list->setDevice(camera);
        list->show();
    }
    void TearDown() override
    {
        // The list goes first, while the bench that supplied its options and the camera it was
        // bound to still exist.
        list.reset();
        settleEvents();
    }

    // The count alone is not enough: loading must have ended too, or the next scroll would ask for
    // nothing. The match is exact, so a page appended twice runs into the time-out instead of
    // passing.
    bool pageArrives(int records) { return waitFor([&] { return list->dataArr().size() == records && !list->loading(); }); }
    QStringList listedNames() const
    {
        // The directory part is cut off, so DCIM/2024-05-01/REC_0004.mp4 compares as REC_0004.mp4.
        // A record without a name yields an empty entry and keeps its place in the order.
        QStringList names;
        for (const SdCardRecordModel::Ptr &record : list->dataArr())
            names << QFileInfo(record->fileName.value_or(QString())).fileName();
        return names;
    }
    // Clicks toggle, so calling this twice with the same indexes undoes the choice.
    void choose(std::initializer_list<int> indexes)
    {
        for (int index : indexes)
            list->cell(index)->choseBtn()->click();
    }

    // Declared first and so destroyed last, after the list and the camera handle. The sim pointer
    // below owns nothing.
    SdCardBench bench;
    pravelo::test::SimCamera *sim = nullptr;
    devices::EntityPtr camera;
    std::unique_ptr<SdCardRecordListView> list;
};

TEST_F(SdCardRecordListViewTest, PagesComeInOrderOneAtATimeUntilAnEmptyPage)
{
    // Each page comes late, so the user scrolls while it is out.
    sim->control->behaviour().replyScript.insert(QStringLiteral("get_file_list"), camsim::ReplyMode::Late);
    sim->control->behaviour().lateBy = std::chrono::milliseconds(400);
    list->loadNextPage();
    // Page 0 is still out for these three scrolls, so none of them may add a request.
    for (int i = 0; i < 3; ++i)
        list->checkScrolledToBottom();
    // A full exchange with the camera gives a wrongly sent request time to show up before its
    // absence is checked.
    ASSERT_TRUE(SdCardBench::roundTrip(camera, *sim));
    EXPECT_EQ(SdCardBench::pagesAsked(*sim), QList<int>{0});
    ASSERT_TRUE(pageArrives(kPageSize));
    EXPECT_EQ(list->cellCount(), kPageSize);
    EXPECT_EQ(list->cell(0)->title(), QStringLiteral("REC_0001.mp4"));

    // The doubled scroll tries to provoke a duplicate request for the same page. The first pass
    // ends at two full pages, the second at the shorter total of the card.
    for (int expected : {2 * kPageSize, kFixtureFiles}) {
        SdCardBench::scrollToEnd(*list);
        SdCardBench::scrollToEnd(*list);
        ASSERT_TRUE(pageArrives(expected));
    }
    EXPECT_EQ(SdCardBench::pagesAsked(*sim), (QList<int>{0, 1, 2}));
    EXPECT_EQ(listedNames().first(), recordName(1));
    EXPECT_EQ(listedNames().last(), recordName(kFixtureFiles));

    // Page 3 is empty: the paging ends, and scrolling asks for nothing more.
    SdCardBench::scrollToEnd(*list);
    // Two waits are needed: the first sees the request for page 3 reach the camera, the second
    // sees its empty reply handled.
    ASSERT_TRUE(waitFor([&] { return SdCardBench::pagesAsked(*sim).size() == 4; }));
    ASSERT_TRUE(waitFor([&] { return !list->pageRequested(); }));
    // Loading deliberately stays true after an empty page. That is the end mark which holds back
    // further scrolls, while pageRequested tells whether a request is out.
    EXPECT_TRUE(list->loading());
    SdCardBench::scrollToEnd(*list);
    SdCardBench::scrollToEnd(*list);
    ASSERT_TRUE(SdCardBench::roundTrip(camera, *sim));
    EXPECT_EQ(SdCardBench::pagesAsked(*sim), (QList<int>{0, 1, 2, 3}));
    EXPECT_EQ(list->dataArr().size(), kFixtureFiles);
    // The index counts the pages that brought records, here 0, 1 and 2, so the empty page did not
    // advance it.
    EXPECT_EQ(list->pageIndex(), 3);
    // Each record knows the camera's address, the only host its media is fetched from.
    for (const SdCardRecordModel::Ptr &record : list->dataArr())
        EXPECT_EQ(record->cameraHost, pravelo::test::cameraAddress(0));
}

TEST_F(SdCardRecordListViewTest, AnUnansweredPageIsGivenUpAndItsLateReplyIgnored)
{
    // Replaces the fixture's list with one that gives a page up after 1.5 seconds.
    list = std::make_unique<SdCardRecordListView>(bench.listOptions(std::chrono::milliseconds(1500)));
    list->setDevice(camera);
    list->show();
    // Asked again whenever a request was given up (a loaded machine may answer late).
    const auto pageArrivesRetrying = [&](int records) {
        // The state is checked before asking, so once the wanted count is there no further page is
        // requested and the count cannot overshoot.
        return waitFor([&] {
            if (list->dataArr().size() == records && !list->loading())
                return true;
            list->loadNextPage(); // nothing while a request is out
            return false;
        });
    };
    list->loadNextPage();
    ASSERT_TRUE(pageArrivesRetrying(kPageSize));
    sim->control->behaviour().replyScript.insert(QStringLiteral("get_file_list"), camsim::ReplyMode::Silent);
    // Counted before the unanswered request, so that everything from this position on belongs to
    // the second page.
    const qsizetype asked = SdCardBench::pagesAsked(*sim).size();
    SdCardBench::scrollToEnd(*list);
    ASSERT_TRUE(list->pageRequested());
    // Unlike an empty page, a time-out sets loading back to false, which leaves the list able to
    // ask again.
    ASSERT_TRUE(waitFor([&] { return !list->loading(); })); // the page time-out
    // The camera's late reply finds the request given up.
    QJsonArray late;
    // One valid entry: were the reply accepted, the list would grow to kPageSize + 1.
    late.append(QJsonObject{{QStringLiteral("fileName"), QStringLiteral("late.mp4")}});
    sim->control->pushNotice(QStringLiteral("get_file_list_resp"), {{QStringLiteral("files"), late}});
    ASSERT_TRUE(SdCardBench::roundTrip(camera, *sim));
    settleEvents();
    EXPECT_EQ(list->dataArr().size(), kPageSize);

    // A later scroll asks for the same page again.
    sim->control->behaviour().replyScript.remove(QStringLiteral("get_file_list"));
    SdCardBench::scrollToEnd(*list);
    EXPECT_TRUE(list->pageRequested());
    // Two more than before: the request that was given up and its repetition.
    ASSERT_TRUE(waitFor([&] { return SdCardBench::pagesAsked(*sim).size() >= asked + 2; }));
    ASSERT_TRUE(pageArrivesRetrying(2 * kPageSize));
    const QList<int> pages = SdCardBench::pagesAsked(*sim).mid(asked);
    EXPECT_GE(pages.size(), 2);
    // On a slow machine there may be more than two requests, so the length is left open, but each
    // must name page 1. A given-up request must not move the index on.
    EXPECT_EQ(pages, QList<int>(pages.size(), 1));
    // Index kPageSize is the first record of the second page. REC_0017 there shows that the page
    // was appended once and without a gap.
    EXPECT_EQ(list->dataArr()[kPageSize]->fileName, QStringLiteral("DCIM/2024-05-02/REC_0017.mp4"));
}

TEST_F(SdCardRecordListViewTest, WhatTheFilesValueMayBe)
{
    // The 7 in the middle is no object and is skipped, so this text gives two records.
    const QString listText = QStringLiteral(R"([{"fileName": "a.mp4"}, 7, {"fileName": "b.mp4"}])");
    struct Case {
        const char *name;
        QJsonObject reply;
        int records;      // appended
        // False means the reply ends the paging: loading stays true and the page index stays at 0.
        bool pagingGoesOn;
        bool besideHead = false; // the list beside the reply's head instead of in its body
    };
    const Case cases[] = {
        {"the JSON text of a list", {{QStringLiteral("files"), listText}}, 2, true},
        {"the JSON text of a list beside the head", {{QStringLiteral("files"), listText}}, 2, true, true},
        {"text that is no list", {{QStringLiteral("files"), QStringLiteral("{\"a\": 1}")}}, 0, false},
        {"a number", {{QStringLiteral("files"), 5}}, 0, false},
        {"no files at all", {{QStringLiteral("code"), 32}}, 0, false},
        {"an empty list", {{QStringLiteral("files"), QJsonArray()}}, 0, false},
    };
    // The camera itself stays silent, so the reply pushed by each case is the one that answers the
    // request.
    sim->control->behaviour().replyScript.insert(QStringLiteral("get_file_list"), camsim::ReplyMode::Silent);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new list for each case, since an ended paging or an advanced index would spoil the
        // next one.
        auto fresh = std::make_unique<SdCardRecordListView>(bench.listOptions());
        fresh->setDevice(camera);
        fresh->loadNextPage();
        if (c.besideHead) {
            QJsonObject message = c.reply;
            message.insert(QStringLiteral("head"), QJsonObject{{QStringLiteral("msg"), QStringLiteral("get_file_list_resp")}});
            // Sent as a raw frame, because the files key has to sit at the top level next to head.
            sim->control->sendRaw(camsim::frameOf(message));
        } else {
            sim->control->pushNotice(QStringLiteral("get_file_list_resp"), c.reply);
        }
        // Waiting on loading would not do here: in the cases that end the paging it never turns
        // false.
        ASSERT_TRUE(waitFor([&] { return !fresh->pageRequested(); }));
        EXPECT_EQ(fresh->dataArr().size(), c.records);
        EXPECT_EQ(fresh->loading(), !c.pagingGoesOn);
        EXPECT_EQ(fresh->pageIndex(), c.pagingGoesOn ? 1 : 0);
    }
    // A camera that lists its files as text is read the same way.
    sim->control->behaviour().replyScript.remove(QStringLiteral("get_file_list"));
    sim->control->behaviour().filesAsText = true;
    list->loadNextPage();
    // The fixture's list had no request out while the cases ran, so exactly one page also shows
    // that none of their replies was added to it.
    ASSERT_TRUE(pageArrives(kPageSize));
}

TEST_F(SdCardRecordListViewTest, TheChoiceIsCountedAndKeptAcrossReloads)
{
    list->loadNextPage();
    ASSERT_TRUE(pageArrives(kPageSize));
    EXPECT_TRUE(list->bottomBar()->isHidden());
    choose({1, 3});
    EXPECT_FALSE(list->bottomBar()->isHidden());
    EXPECT_EQ(list->deleteBtn()->title(), uikit::L10n::baseDelete.text() + QStringLiteral("(2)"));
    EXPECT_EQ(list->downloadBtn()->title(), uikit::L10n::baseDownload.text() + QStringLiteral("(2)"));
    // The second click on both cells takes the choice back, and the bar hides with the last one.
    choose({1, 3});
    EXPECT_TRUE(list->bottomBar()->isHidden());
    EXPECT_FALSE(list->dataArr()[1]->isSelected);

    // A chosen record stays chosen when the grid reloads its cells for the next page.
    choose({2});
    SdCardBench::scrollToEnd(*list);
    ASSERT_TRUE(pageArrives(2 * kPageSize));
    // The button and the record are checked separately: the reloaded cell has to take its state
    // from the record.
    EXPECT_TRUE(list->cell(2)->choseBtn()->isSelected);
    EXPECT_TRUE(list->dataArr()[2]->isSelected);
    EXPECT_EQ(list->deleteBtn()->title(), uikit::L10n::baseDelete.text() + QStringLiteral("(1)"));
    // The cells in view show their thumbnails.
    list->scrollView()->verticalScrollBar()->setValue(0);
    // Thumbnails are fetched in the background, so the first eight cells are polled until none is
    // without a picture.
    EXPECT_TRUE(waitFor([&] {
        for (int i = 0; i < 8; ++i)
            if (list->cell(i)->imgView()->pixmap().isNull())
                return false;
        return true;
    }));
    keepScreenshot(list.get(), QStringLiteral("sdcard-recording-grid.png"));
}

TEST_F(SdCardRecordListViewTest, DeletingSendsOneCommandPerFileThenAsksForTheCardAndKeepsWhatWasRefused)
{
    list->loadNextPage();
    ASSERT_TRUE(pageArrives(kPageSize));
    // Forgets the paging traffic, so the counts below cover the deletes alone.
    sim->control->clearReceived();
    const std::int64_t usedBefore = sim->control->profile().usedSpace;

    choose({1, 4, 6});
    uikit::AlertView *confirm = list->askDelete();
    // The deletion starts from this confirmation.
    confirm->confirmBtn()->click();
    // The card query comes after the deletes, so once it has been received the delete commands
    // before it are in the record too.
    ASSERT_TRUE(waitFor([&] { return SdCardBench::receivedCommand(*sim, "get_device_info").size() == 1; }));
    QStringList sent;
    // Keeps the order of arrival across both commands and ignores other messages, so the
    // comparison proves that the query came last.
    for (const QJsonObject &message : sim->control->received()) {
        const QJsonObject head = message.value(QStringLiteral("head")).toObject();
        const QString name = head.value(QStringLiteral("msg")).toString();
        if (name == QStringLiteral("delete_file"))
            sent << QFileInfo(head.value(QStringLiteral("fileName")).toString()).fileName();
        else if (name == QStringLiteral("get_device_info"))
            sent << name;
    }
    EXPECT_EQ(sent, (QStringList{recordName(2), recordName(5), recordName(7), QStringLiteral("get_device_info")}));
    ASSERT_TRUE(waitFor([&] { return list->dataArr().size() == kPageSize - 3; }));
    QStringList expected;
    for (int number = 1; number <= kPageSize; ++number)
        if (number != 2 && number != 5 && number != 7)
            expected << recordName(number);
    EXPECT_EQ(listedNames(), expected);
    EXPECT_TRUE(list->bottomBar()->isHidden());
    // Each deleted file frees 4096 bytes in the simulator, 12288 for the three.
    EXPECT_TRUE(waitFor([&] { return camera->baseInfo().usedSpace == usedBefore - 3 * 4096; }));

    // One refused: it stays, still chosen, and the user is told.
    ToastRecorder toasts;
    sim->control->sdCard().refusedDeletes.insert(QStringLiteral("DCIM/2024-05-01/REC_0004.mp4"));
    choose({0, 1, 2}); // REC_0001, REC_0003, REC_0004
    list->deleteSelected();
    // Three were already gone; of the three chosen now two go and one is refused, which leaves
    // kPageSize - 5.
    ASSERT_TRUE(waitFor([&] { return list->dataArr().size() == kPageSize - 5; }));
    EXPECT_EQ(listedNames().first(), recordName(4));
    EXPECT_TRUE(list->dataArr().first()->isSelected);
    EXPECT_TRUE(list->cell(0)->choseBtn()->isSelected);
    EXPECT_FALSE(list->bottomBar()->isHidden());
    const QString name = camera->deviceShortName();
    EXPECT_TRUE(waitFor([&] { return toasts.alerts.contains("Operation failed: " + name + " refused it"); }))
        << toasts.alerts.join('|').toStdString();
    // The received messages were not cleared in between, so this is the second query. A refusal
    // does not keep the card from being asked.
    EXPECT_TRUE(waitFor([&] { return SdCardBench::receivedCommand(*sim, "get_device_info").size() == 2; }));

    // Silent: once the indicator's time is out, the delete ends, the record stays chosen and the
    // silence is told; the next delete is not held back by it.
    SdCardRecordListView::Options brief = bench.listOptions();
    brief.deleteTimeoutSeconds = 0.3;
    list = std::make_unique<SdCardRecordListView>(brief);
    list->setDevice(camera);
    list->show();
    list->loadNextPage();
    ASSERT_TRUE(pageArrives(kPageSize));
    // Lifts the refusal, so that the last delete below can succeed.
    sim->control->sdCard().refusedDeletes.clear();
    sim->control->behaviour().replyScript.insert(QStringLiteral("delete_file"), camsim::ReplyMode::Silent);
    choose({0});
    list->deleteSelected();
    EXPECT_TRUE(waitFor([&] { return toasts.alerts.contains("Operation failed: " + name + " did not answer"); }))
        << toasts.alerts.join('|').toStdString();
    EXPECT_EQ(list->dataArr().size(), kPageSize);
    EXPECT_TRUE(list->dataArr().first()->isSelected);
    sim->control->behaviour().replyScript.remove(QStringLiteral("delete_file"));
    // No new choice is made: the record left chosen by the unanswered delete is what this one
    // sends.
    list->deleteSelected();
    EXPECT_TRUE(waitFor([&] { return list->dataArr().size() == kPageSize - 1; }));
}

TEST_F(SdCardRecordListViewTest, DownloadingASelectionFillsTheRecordingFolderOnce)
{
    list->loadNextPage();
    ASSERT_TRUE(pageArrives(kPageSize));
    choose({0, 2});
    uikit::AlertView *shown = list->downloadSelected();
    ASSERT_TRUE(shown);
    // The choice is cleared as soon as the download list opens, without waiting for the files.
    EXPECT_TRUE(list->bottomBar()->isHidden());
    EXPECT_FALSE(list->dataArr()[0]->isSelected);
    EXPECT_FALSE(list->cell(2)->choseBtn()->isSelected);
    auto *rows = qobject_cast<SdCardRecordDownloadView *>(shown->contentView());
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->rowCount(), 2);
    const QString first = QDir(bench.folder).filePath(recordName(1));
    const QString third = QDir(bench.folder).filePath(recordName(3));
    const qint64 size = QFileInfo(QString::fromStdString(SdCardPeer::shared().file("small.mp4"))).size();
    // Both files must reach their full size; existence would already hold for a partly written
    // one.
    EXPECT_TRUE(waitFor([&] { return QFileInfo(first).size() == size && QFileInfo(third).size() == size; }));

    // A record that is listed already is not added again.
    choose({0, 1});
    shown = list->downloadSelected();
    rows = qobject_cast<SdCardRecordDownloadView *>(shown->contentView());
    ASSERT_TRUE(rows);
    // Index 0 is listed from the first round and index 1 is new, so two rows become three, in the
    // view as well as in the manager.
    EXPECT_EQ(rows->rowCount(), 3);
    EXPECT_EQ(bench.downloads->dataArr().size(), 3);
}

} // namespace
