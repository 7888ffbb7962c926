// The live-platform chooser and its account rows over real records and storage: the list and its
// count, choosing up to four targets, deleting, the quality and record-while-live rules, a
// Facebook row's tags, viewer count and share address, and one start at a time.

#include "support/LiveChooserFixture.h"
#include "output/jobs/OutputStudio.h"
#include "live/LivePlatformChoseInfoCell.h"
#include "live/LivePlatformChoseView.h"
#include "support/Wait.h"
#include "uikit/AppImage.h"
#include "uikit/CustomButton.h"
#include "uikit/L10n.h"
#include "uikit/PopoverView.h"
#include "uikit/RemoteImage.h"
#include "uikit/SettingLanternCell.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QScrollArea>
#include <QSignalSpy>

using namespace pravelo;
using live::LivePlatformChoseInfo;
using live::LivePlatformChoseInfoCell;
using live::LivePlatformChoseView;
using uikit::localized;

namespace {

// Tests fill the manager's records first and open the panel afterwards, so what it shows at
// opening comes from records that are already in place. The helpers read the panel through its own
// widgets, which lets a test compare the screen with the record and its stored copy.
class ChooserTest : public test::LiveChooserFixture {
protected:
    // The panel is the content of an alert, so it is reached through that alert. Events are
    // settled first so that sizes and rows are final when a test measures them. The cast gives
    // null if the content is of another type.
    LivePlatformChoseView *open()
    {
        uikit::AlertView *alert = LivePlatformChoseView::showIn(services());
        test::settleEvents();
        return qobject_cast<LivePlatformChoseView *>(alert->contentView());
    }
    // The count is the title of a button, written with a space after the slash only, as in "1/ 4".
    // Comparisons have to keep that spacing.
    static QString countShown(LivePlatformChoseView *view) { return view->selectPlatfromCell()->rightBtn()->title(); }
    // Titles come in display order, so comparing the list checks the order of the platforms as
    // well as their presence.
    static QStringList headerTitles(LivePlatformChoseView *view)
    {
        QStringList titles;
        for (auto *header : view->headers())
            titles.append(header->title());
        return titles;
    }
};

TEST_F(ChooserTest, EmptyListsShowNoEntryAndNoStart)
{
    LivePlatformChoseView *view = open();
    ASSERT_NE(view, nullptr);
    // 442 x 700 at most: a window with less room shortens the list, and start stays in view.
    EXPECT_EQ(view->width(), 442);
    EXPECT_LE(view->height(), 700);
    // The panel takes the central widget's height less 100 and stops at 700: a widget 600 high
    // gives 500, one 900 high gives 700.
    EXPECT_EQ(view->height(), std::min(700, main->centralWidget()->height() - 100));
    EXPECT_TRUE(view->headers().empty());
    EXPECT_TRUE(view->cells().empty());
    EXPECT_EQ(countShown(view), "0/ 4");
    EXPECT_FALSE(view->livingBtn()->isEnabled());
    EXPECT_EQ(view->outQualityCell()->rightBtn()->geometry(), QRect(300, 17, 120, 32));
    // Start is placed from the bottom edge. With 44 of height at an offset of 54 it leaves 10
    // below it, so in a panel 500 high it spans 446 to 490.
    EXPECT_EQ(view->livingBtn()->geometry(), QRect(142, view->height() - 54, 270, 44));
    // QRect::bottom() is top + height - 1, hence the + 1. The list ends 90 above the panel's
    // bottom, which is 36 above the top of the start button.
    EXPECT_EQ(view->scrollView()->geometry().bottom() + 1, view->height() - 90);
    EXPECT_TRUE(view->livingBtn()->isVisible());
}

TEST_F(ChooserTest, EachPlatformWithAccountsGetsOneHeaderAndItsRows)
{
    addAccount(manager.liveInfoYoutube, "channel");
    // Only "b" is added as chosen, which is the 1 in "1/ 4" below. Wrapping one side in
    // std::string compares the texts; two plain char pointers would compare addresses.
    for (const char *name : {"a", "b", "c"})
        addAccount(manager.liveInfoCustom, name, name == std::string("b"));
    LivePlatformChoseView *view = open();
    EXPECT_EQ(headerTitles(view), (QStringList{"YouTube", "RTMP"}));
    ASSERT_EQ(view->cells().size(), 4u);
    // The first row of each platform has no line above it.
    const std::vector<bool> lines{false, false, true, true};
    // Row 0 is the YouTube account and rows 1 to 3 are RTMP a, b and c, so 0 and 1 are the first
    // of their platforms. isVisibleTo asks whether the line would show if its row did, which holds
    // even for a row scrolled out of view.
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(view->cells()[i]->lineV()->isVisibleTo(view->cells()[i]), lines[i]) << i;
    EXPECT_EQ(view->cells()[0]->height(), 40);
    EXPECT_EQ(view->cells()[1]->height(), 60);
    EXPECT_EQ(countShown(view), "1/ 4");
    EXPECT_TRUE(view->livingBtn()->isEnabled());
    // Not live: no row shows a push state.
    for (auto *cell : view->cells())
        EXPECT_FALSE(cell->stateBtn()->isVisibleTo(cell));
}

// The type text is matched whole and by case. "YouTube" gives the low row, while "youtube" and a
// record without a type fall back to the layout of "RTMP". A change that compares without case
// would break the fifth entry.
TEST_F(ChooserTest, RowsLayOutByTheirExactType)
{
    struct Case {
        std::optional<QString> type;
        int height;
        bool avatarAndEdit;
        // The tag and the detail label exclude each other: true expects the tag and no detail,
        // false the reverse.
        bool kindTag;
    };
    const std::vector<Case> cases{
        {"Facebook", 60, true, true}, {"YouTube", 40, false, false}, {"Twitch", 40, false, false},
        {"RTMP", 60, true, false},    {"youtube", 60, true, false},  {std::nullopt, 60, true, false},
    };
    for (const Case &c : cases) {
        auto record = LivePlatformChoseInfo::make();
        record->setType(c.type);
        record->name = "n";
        // The row is built without a panel and is never shown, so visibility has to be asked
        // relative to the row. isVisible() would be false for all its parts.
        LivePlatformChoseInfoCell cell(services());
        cell.configure(record);
        const std::string label = c.type.value_or("(none)").toStdString();
        EXPECT_EQ(cell.height(), c.height) << label;
        EXPECT_EQ(cell.iconView()->isVisibleTo(&cell), c.avatarAndEdit) << label;
        EXPECT_EQ(cell.editBtn()->isVisibleTo(&cell), c.avatarAndEdit) << label;
        EXPECT_EQ(cell.typeBtn()->isVisibleTo(&cell), c.kindTag) << label;
        EXPECT_EQ(cell.detailLable()->isVisibleTo(&cell), !c.kindTag) << label;
        EXPECT_TRUE(cell.deleteBtn()->isVisibleTo(&cell)) << label;
    }
}

TEST_F(ChooserTest, ChoosingCountsStoresThatPlatformAndStopsAtFour)
{
    const auto facebook = addAccount(manager.liveInfoFacebook, "page");
    for (const char *name : {"a", "b", "c", "d"})
        addAccount(manager.liveInfoCustom, name);
    defaults.remove("Facebook"); // so a write of it would show
    LivePlatformChoseView *view = open();
    // Facebook's account is row 0 and the RTMP accounts a to d are rows 1 to 4, so a row's index
    // is one more than its index in the RTMP record.
    ASSERT_EQ(view->cells().size(), 5u);
    QSignalSpy counts(&manager, &live::LivePlatformsManager::totalSelectedNumChanged);

    // The mark and the row itself both choose.
    view->cells()[1]->choseBtn()->click();
    view->cells()[2]->click();
    EXPECT_EQ(countShown(view), "2/ 4");
    // The choice has to reach storage at the click itself; nothing in this test saves or closes
    // the panel in between.
    ASSERT_TRUE(stored("RTMP"));
    EXPECT_TRUE(stored("RTMP")->account[0]->isSelected);
    EXPECT_TRUE(stored("RTMP")->account[1]->isSelected);
    EXPECT_FALSE(defaults.contains("Facebook")); // another platform is not rewritten

    view->cells()[3]->click();
    view->cells()[4]->click();
    EXPECT_EQ(countShown(view), "4/ 4");
    // A fifth is refused and changes nothing, in memory or stored.
    const int published = counts.count();
    view->cells()[0]->click();
    EXPECT_EQ(dialogs.toasts, QStringList{localized("livePlatformCount")});
    EXPECT_FALSE(facebook->isSelected);
    // The row and its mark each keep a selected state, and a refused click must leave both off.
    // Otherwise the row would claim a choice that the record does not hold.
    EXPECT_FALSE(view->cells()[0]->selected());
    EXPECT_FALSE(view->cells()[0]->choseBtn()->isSelected);
    EXPECT_FALSE(defaults.contains("Facebook"));
    // The signal count was taken just before the refused click. An equal count shows that a
    // refusal announces no total, so listeners are not told of a change that did not happen.
    EXPECT_EQ(counts.count(), published);
    // Un-choosing is never refused.
    view->cells()[4]->choseBtn()->click();
    // The signal carries the new total as its first argument: four chosen less one is 3.
    EXPECT_EQ(counts.last().at(0).toInt(), 3);
    EXPECT_EQ(countShown(view), "3/ 4");
    EXPECT_FALSE(stored("RTMP")->account[3]->isSelected);
}

TEST_F(ChooserTest, DeletingTheOnlyChosenAccountDisablesStart)
{
    addAccount(manager.liveInfoCustom, "kept");
    const auto gone = addAccount(manager.liveInfoCustom, "gone", true);
    LivePlatformChoseView *view = open();
    EXPECT_TRUE(view->livingBtn()->isEnabled());
    // Row 1 is "gone", the only chosen account, so removing it takes the total from 1 to 0.
    view->cells()[1]->deleteBtn()->click();
    ASSERT_EQ(dialogs.alerts.size(), 1u);
    EXPECT_EQ(dialogs.alerts[0].title, localized("baseTip"));
    EXPECT_EQ(dialogs.alerts[0].message, localized("liveTipDeleteRtmp"));
    EXPECT_EQ(manager.liveInfoCustom->account.size(), 2u); // nothing before the confirm
    // The alert was recorded together with its callback, and calling that stands for the user's
    // confirm. Only this step removes the account, from the record in memory, from storage and
    // from the rows.
    dialogs.alerts[0].onConfirm();
    ASSERT_EQ(manager.liveInfoCustom->account.size(), 1u);
    EXPECT_EQ(stored("RTMP")->account.size(), 1u);
    EXPECT_EQ(stored("RTMP")->account[0]->name, "kept");
    EXPECT_EQ(view->cells().size(), 1u);
    EXPECT_EQ(countShown(view), "0/ 4");
    // Start follows the number of chosen accounts, not the number of rows: "kept" is still listed
    // but was never chosen.
    EXPECT_FALSE(view->livingBtn()->isEnabled());
}

TEST_F(ChooserTest, DeletingAPlatformAccountAsksAboutThatAccount)
{
    addAccount(manager.liveInfoFacebook, "Ada Example");
    LivePlatformChoseView *view = open();
    view->cells()[0]->deleteBtn()->click();
    ASSERT_EQ(dialogs.alerts.size(), 1u);
    // An RTMP target is asked about with a fixed text. A Facebook account's text is filled with
    // the platform and the account name, joined by a middle dot.
    EXPECT_EQ(dialogs.alerts[0].message, localized("liveTipDeleteAccount").arg("Facebook · Ada Example"));
}

TEST_F(ChooserTest, DeletingAnAccountForgetsEverySecretOfItsSignIn)
{
    // A Facebook sign-in leaves the user's token on the platform record (for listing pages) and
    // the target's own token on the account.
    const auto facebook = addAccount(manager.liveInfoFacebook, "Ada Example");
    facebook->userId = QStringLiteral("10001");
    facebook->token = QStringLiteral("EAAfbTargetToken");
    // The account and the platform record carry the same user id, and this is the platform's only
    // account. Removing it therefore ends the whole sign-in and must clear the platform record's
    // token as well as its own.
    manager.liveInfoFacebook->userId = QStringLiteral("10001");
    manager.liveInfoFacebook->name = QStringLiteral("Ada Example");
    manager.liveInfoFacebook->token = QStringLiteral("EAAfbUserToken");
    ASSERT_TRUE(manager.saveJsonToLocal(*manager.liveInfoFacebook));
    // Returns only the status of the lookup, where Ok means that a value was found. Keys are built
    // from the platform and then either "platform" or the account's user id.
    const auto keyring = [&](const char *key) { return secrets.readSync(QString::fromLatin1(key)).status; };
    // Both secrets must be there before the delete. Without these two checks the test would also
    // pass if saving had never stored them.
    ASSERT_EQ(keyring("live/Facebook/platform/token"), platform::SecretStatus::Ok);
    ASSERT_EQ(keyring("live/Facebook/10001/token"), platform::SecretStatus::Ok);

    LivePlatformChoseView *view = open();
    view->cells()[0]->deleteBtn()->click();
    ASSERT_EQ(dialogs.alerts.size(), 1u);
    dialogs.alerts[0].onConfirm();
    EXPECT_TRUE(manager.liveInfoFacebook->account.empty());
    // Gone: no place that answers holds it.
    EXPECT_NE(keyring("live/Facebook/platform/token"), platform::SecretStatus::Ok);
    EXPECT_NE(keyring("live/Facebook/10001/token"), platform::SecretStatus::Ok);
    // The platform record itself stays in storage after its last account is gone; only the user id
    // and token are emptied.
    const auto restarted = stored("Facebook");
    ASSERT_NE(restarted, nullptr);
    EXPECT_FALSE(restarted->token.has_value());
    EXPECT_FALSE(restarted->userId.has_value());
}

TEST_F(ChooserTest, QualityBetterThanThePulledStreamIsRefused)
{
    // Quality is an index in which a smaller number is better: 1 shows as 720P and 2 as 480P. With
    // the pulled stream at 1, index 0 asks for more than the stream delivers.
    global.settings().setPullQuality(1);
    global.settings().setLiveQuality(1);
    LivePlatformChoseView *view = open();
    EXPECT_EQ(view->outQualityCell()->rightBtn()->title(), "720P");

    view->outQualityCell()->rightBtn()->click();
    // The click returns nothing, so the menu is looked up among the main window's children.
    auto *menu = main->findChild<uikit::PopoverView *>();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->itemWidth(), 120);
    ASSERT_EQ(menu->items().size(), 4);
    menu->chooseItem(0);
    test::settleEvents();
    ASSERT_EQ(dialogs.alerts.size(), 1u);
    EXPECT_EQ(dialogs.alerts[0].message, localized("recordQualityNoSelect"));
    // A refusal leaves the setting and the button's label alone, so the two still agree.
    EXPECT_EQ(global.settings().liveQuality(), 1u);
    EXPECT_EQ(view->outQualityCell()->rightBtn()->title(), "720P");
    dialogs.alerts[0].onConfirm();
    // Confirming this alert does more than close it: it asks for settings page 2, once.
    EXPECT_EQ(settingsPages, std::vector<int>{2});

    // Index 2 is no better than the pulled stream's 1, so it is taken without an alert. The call
    // goes to the method that makes the choice, without the menu.
    view->chooseLiveQuality(2);
    EXPECT_EQ(global.settings().liveQuality(), 2u);
    EXPECT_EQ(view->outQualityCell()->rightBtn()->title(), "480P");
    // The preset of the chosen quality is found under its lower-case key.
    EXPECT_TRUE(global.settings().presetFor(pravelo::devices::StudioSettings::qualityKey(global.settings().liveQuality())).has_value());
}

// The four choices are indexes 0 to 3, so a stored 7 is shown as 3, which is 360P. The nearest
// index is for display only: opening the panel must not write it back, and both the settings
// object and the store beneath it still give 7.
TEST_F(ChooserTest, AStoredQualityOutsideTheFourShowsTheNearestAndStaysStored)
{
    global.settings().setLiveQuality(7);
    LivePlatformChoseView *view = open();
    EXPECT_EQ(view->outQualityCell()->rightBtn()->title(), "360P");
    EXPECT_EQ(global.settings().liveQuality(), 7u);
    EXPECT_EQ(settings->value(pravelo::devices::StudioSettings::kLiveQuality).toULongLong(), 7u);
}

TEST_F(ChooserTest, RecordWhileLiveFollowsWhatCanRecord)
{
    struct Case {
        bool recordLocal;
        bool recordDevice; // no camera here: never enough card room
        bool storedLivingRecord;
        // On needs both the stored wish and something that can record. The third entry stores true
        // but has only the device option without card room, so it shows off.
        bool shownOn;
        bool clickAsks; // a click from the shown state opens "recordSetNoOpen"
    };
    const std::vector<Case> cases{
        {false, false, false, false, true},
        {false, true, false, false, true},
        {false, true, true, false, true}, // stored on, shown off: the setting is kept
        {true, false, false, false, false},
        {true, false, true, true, false}, // switching off never asks
    };
    for (const Case &c : cases) {
        global.settings().setRecordLocal(c.recordLocal);
        global.settings().setRecordDevice(c.recordDevice);
        global.settings().setLivingRecord(c.storedLivingRecord);
        dialogs.alerts.clear();
        // Each case builds a new panel after its settings are in place, because the button's first
        // state is worked out when the panel is made.
        LivePlatformChoseView view(services());
        EXPECT_EQ(view.recoderBtn()->isSelected, c.shownOn);
        // The button and the setting are compared separately since they may differ. Building the
        // panel must not save the shown state over the stored wish.
        EXPECT_EQ(global.settings().livingRecord(), c.storedLivingRecord);
        view.recoderBtn()->click();
        if (c.clickAsks) {
            ASSERT_EQ(dialogs.alerts.size(), 1u);
            EXPECT_EQ(dialogs.alerts[0].message, localized("recordSetNoOpen"));
            EXPECT_FALSE(view.recoderBtn()->isSelected);
            dialogs.alerts[0].onConfirm();
        } else {
            // Where recording is possible, a click flips the button and the setting together: the
            // fourth case goes from off to on, the fifth from on to off.
            EXPECT_TRUE(dialogs.alerts.empty());
            EXPECT_EQ(view.recoderBtn()->isSelected, !c.shownOn);
            EXPECT_EQ(global.settings().livingRecord(), !c.shownOn);
        }
    }
    // Three of the five cases ask, and each of those alerts is confirmed once.
    EXPECT_EQ(recorderOpened, 3);
}

TEST_F(ChooserTest, FacebookRowsTagTheirKindAndAskNothingWithoutALiveStream)
{
    int viewRequests = 0;
    // The request is replaced by a counter that never answers, because the test only cares whether
    // a row asks at all.
    manager.setFacebookViewNumber([&](const auto &, auto) { ++viewRequests; });
    // Taken as a baseline, so requests begun before the rows exist do not count against them.
    const int picturesBefore = pictures.requestsStarted();
    struct Case {
        qint64 accountType;
        const char *tag;
    };
    // Account type 1 is tagged as a page; 0 and 2 both get the profile tag.
    for (const Case &c : {Case{1, "facebookPage"}, Case{0, "facebookProfile"}, Case{2, "facebookProfile"}}) {
        auto record = LivePlatformChoseInfo::make("Facebook");
        record->accountType = c.accountType;
        record->livingInfo->setPushing(true); // pushing, but no live stream runs
        LivePlatformChoseInfoCell cell(services());
        cell.configure(record);
        EXPECT_EQ(cell.typeBtn()->title(), localized(c.tag));
        // The pushing flag on the record is not enough for the share button or the viewer count.
        // Both also depend on a running live stream.
        EXPECT_FALSE(cell.shareBtn()->isVisibleTo(&cell));
        EXPECT_FALSE(cell.audienceNumBtn()->isVisibleTo(&cell));
        // Without a user id and token there is no picture address: the delivered picture stays.
        EXPECT_EQ(cell.iconView()->pixmap().cacheKey() != 0, true);
    }
    EXPECT_EQ(viewRequests, 0);
    EXPECT_EQ(pictures.requestsStarted(), picturesBefore);
}

TEST_F(ChooserTest, ShareWithoutAnAddressStillToastsAndLeavesEmptyText)
{
    // Known text goes in first, so that a clipboard set to empty can be told from one that was
    // never touched.
    QGuiApplication::clipboard()->setText("before");
    auto record = LivePlatformChoseInfo::make("Facebook");
    LivePlatformChoseInfoCell cell(services());
    cell.configure(record);
    cell.shareBtn()->click();
    EXPECT_EQ(dialogs.successToasts, QStringList{localized("liveCopyedShareNow")});
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString());
}

TEST_F(ChooserTest, ASecondPressWhileAStartIsUnderWayDoesNothing)
{
    // The account's address fetch does not answer: the start stays under way.
    int fetches = 0;
    manager.setAccountFetch("YouTube", [&](const auto &, auto) { ++fetches; });
    addAccount(manager.liveInfoYoutube, "channel", true);
    // The panel starts through the jobs object, which needs the manager to reach the chosen
    // accounts and their address fetch.
    global.jobs().setLivePlatforms(&manager);
    LivePlatformChoseView *view = open();
    QSignalSpy finished(view, &LivePlatformChoseView::liveStartFinished);
    view->livingBtn()->click();
    EXPECT_TRUE(view->startInFlight());
    EXPECT_FALSE(view->livingBtn()->isEnabled());
    // The button is disabled by now and would swallow a click, so the method is called directly.
    // This shows that the guard against a second start sits in the method and not only in the
    // button.
    view->startLiving();
    test::settleEvents();
    EXPECT_EQ(fetches, 1);
    // Given up (the user stops): the panel stays, and start is offered again.
    global.jobs().stopLiving();
    // A stopped start still reports its end, once and with false. The in-flight mark is cleared as
    // well; if it stayed set, no further start could be made.
    ASSERT_EQ(finished.count(), 1);
    EXPECT_FALSE(finished.at(0).at(0).toBool());
    EXPECT_FALSE(view->startInFlight());
    EXPECT_TRUE(view->livingBtn()->isEnabled());
    EXPECT_TRUE(view->isVisible());
}

TEST_F(ChooserTest, EditAndAddOpenTheirDialogsTitledAsTheAccount)
{
    const auto named = addAccount(manager.liveInfoCustom, "Studio relay");
    const auto nameless = addAccount(manager.liveInfoCustom, "");
    const auto facebook = addAccount(manager.liveInfoFacebook, "Ada");
    LivePlatformChoseView *view = open();
    struct Case {
        live::LivePlatformChoseInfoPtr platform;
        live::LivePlatformChoseInfoPtr account;
        QString title;
    };
    // An RTMP target is titled with its own name, or with a general word when the name is empty. A
    // Facebook account takes the platform's name, although this one is called "Ada".
    for (const Case &c : {Case{manager.liveInfoCustom, named, "Studio relay"},
                          Case{manager.liveInfoCustom, nameless, localized("baseCustom")},
                          Case{manager.liveInfoFacebook, facebook, "Facebook"}}) {
        // QPointer turns null when the dialog is deleted, so nothing is left dangling after
        // dismiss().
        QPointer<uikit::AlertView> dialog = view->editAccount(c.platform, c.account);
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->titleLabel()->text(), c.title);
        dialog->dismiss();
        // Lets the dismissed dialog finish closing before the next one opens.
        test::settleEvents();
    }
    QPointer<uikit::AlertView> add = view->addPlatform();
    ASSERT_TRUE(add);
    EXPECT_EQ(add->titleLabel()->text(), localized("liveStream"));
    EXPECT_FALSE(add->autoRemove);
}

} // namespace
