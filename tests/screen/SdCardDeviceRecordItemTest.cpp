// One recording cell: what it shows for a record, its choice, and its play prompt's two ways.

#include "screen/SdCardDeviceRecordItem.h"
#include "screen/SdCardDownloadManager.h"
#include "screen/SdCardThumbnailQueue.h"

#include "SdCardPeer.h"
#include "support/MainWindowFixture.h"
#include "uikit/AlertView.h"
#include "uikit/CustomButton.h"
#include "uikit/L10n.h"

#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace pravelo;
using namespace pravelo::screen;
using namespace pravelo::test;

namespace {

// Binds prepared records to a single cell and reads back its labels, buttons and strip colour.
// SetUp() builds the cell on a download manager and a thumbnail queue, and configure() then
// replaces the record shown, so one cell serves many cases in a row. The choice is kept in the
// record rather than in the cell, which is why the tests look at both after a click or a
// rebinding.
class SdCardDeviceRecordItemTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        ASSERT_TRUE(SdCardPeer::shared().ready());
        SdCardDownloadManager::Options options;
        // Hands out the temporary folder, so nothing here can touch the user's own recordings.
        options.recordFolder = [this] { return folder_.path(); };
        downloads_ = std::make_unique<SdCardDownloadManager>(options);
        cell_ = std::make_unique<SdCardDeviceRecordItem>(*downloads_, thumbnails_);
    }
    void TearDown() override
    {
        // The cell goes before the window fixture is torn down and while the manager and queue it
        // was built on still exist.
        cell_.reset();
        MainWindowFixture::TearDown();
    }

    static SdCardRecordModel::Ptr record(const QString &fileName, std::optional<std::uint64_t> duration = 5)
    {
        auto made = std::make_shared<SdCardRecordModel>();
        made->fileName = fileName;
        made->duration = duration;
        made->mp4Url = SdCardPeer::shared().url("/small.mp4");
        made->cameraHost = QStringLiteral("127.0.0.1");
        return made;
    }
    QColor stripColour() const { return cell_->titleLable()->palette().color(QPalette::Window); }

    QTemporaryDir folder_;
    std::unique_ptr<SdCardDownloadManager> downloads_;
    SdCardThumbnailQueue thumbnails_;
    std::unique_ptr<SdCardDeviceRecordItem> cell_;
};

TEST_F(SdCardDeviceRecordItemTest, LengthAndNameAsShown)
{
    // Hours are not wrapped into days: 360000 s / 3600 gives 100 hours. 3661 s is 3600 + 60 + 1, a
    // carry into each field. An unknown length shows nothing, unlike a known length of 0.
    const std::pair<std::optional<std::uint64_t>, const char *> lengths[] = {
        {0, "00:00:00"}, {59, "00:00:59"}, {3600, "01:00:00"}, {3661, "01:01:01"}, {360000, "100:00:00"},
        {std::nullopt, ""}};
    for (const auto &[seconds, text] : lengths) {
        cell_->configure(record(QStringLiteral("x.mp4"), seconds));
        EXPECT_EQ(cell_->timeLabel()->text(), QString::fromLatin1(text));
    }
    // The last part of the path is shown. A trailing slash does not count as an empty last part,
    // so "dir/" gives "dir".
    const std::pair<const char *, const char *> names[] = {
        {"a/b/c.mp4", "c.mp4"}, {"dir/", "dir"}, {"x.mp4", "x.mp4"}, {"", ""}};
    for (const auto &[name, shown] : names) {
        cell_->configure(record(QString::fromLatin1(name)));
        EXPECT_EQ(cell_->titleLable()->text(), QString::fromLatin1(shown)) << name;
    }
    // Too long for the strip: cut in the middle, both ends kept.
    const QString longName = QStringLiteral("DCIM/BEGIN_") + QString(60, QLatin1Char('x')) + QStringLiteral("_END.mp4");
    cell_->configure(record(longName));
    const QString shown = cell_->titleLable()->text();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("BEGIN_")) && shown.endsWith(QStringLiteral("_END.mp4"))) << shown.toStdString();
    // U+2026 is the single ellipsis character, not three dots.
    EXPECT_TRUE(shown.contains(QChar(0x2026)));
}

TEST_F(SdCardDeviceRecordItemTest, WhatARecordOffers)
{
    cell_->configure(record(QStringLiteral("a.mp4")));
    EXPECT_FALSE(cell_->playBtn()->isHidden());
    EXPECT_FALSE(cell_->choseBtn()->isHidden());

    auto noUrl = record(QStringLiteral("a.mp4"));
    noUrl->mp4Url.reset();
    auto fileUrl = record(QStringLiteral("a.mp4"));
    fileUrl->mp4Url = QStringLiteral("file:///etc/passwd");
    auto otherHost = record(QStringLiteral("a.mp4"));
    otherHost->cameraHost = QStringLiteral("192.0.2.7"); // the address is not the camera's
    auto noName = record(QString());
    noName->fileName.reset();
    // Each record lacks one thing needed for playing, and either one hides the button and gives no
    // prompt. The nameless record must stay last, because the check after the loop reads the cell
    // as that record left it.
    for (const auto &bare : {noUrl, fileUrl, otherHost, noName}) {
        cell_->configure(bare);
        EXPECT_TRUE(cell_->playBtn()->isHidden());
        EXPECT_EQ(cell_->showPlayPrompt(), nullptr);
    }
    EXPECT_TRUE(cell_->choseBtn()->isHidden()); // nothing to delete or download without a name
}

TEST_F(SdCardDeviceRecordItemTest, ChoosingFlipsTheRecordAndTheColours)
{
    auto chosen = record(QStringLiteral("a.mp4"));
    cell_->configure(chosen);
    const QColor plain = stripColour();
    // The click writes the choice into the bound record, and the strip colour follows it; a second
    // click brings back exactly the first colour.
    cell_->choseBtn()->click();
    EXPECT_TRUE(chosen->isSelected);
    EXPECT_EQ(stripColour(), QColor(QStringLiteral("#2D9BFF")));
    cell_->choseBtn()->click();
    EXPECT_FALSE(chosen->isSelected);
    EXPECT_EQ(stripColour(), plain);
    EXPECT_EQ(plain, QColor(QStringLiteral("#375184")));

    // Rebinding follows the record bound, not the button's last state.
    chosen->isSelected = true;
    cell_->configure(record(QStringLiteral("b.mp4")));
    EXPECT_FALSE(cell_->choseBtn()->isSelected);
    // The record was marked before it was bound again, so its flag alone must turn the button on
    // after another record had turned it off.
    cell_->configure(chosen);
    EXPECT_TRUE(cell_->choseBtn()->isSelected);
}

} // namespace
