// The live settings of a Facebook target as a user edits them: the timeline's title, privacy and
// embedding, a page's title, minimum age, countries and embedding, each in its dialog (Save,
// Reset, close), the country chooser's clicks, and what the next live start asks the platform
// peer for after the account chooser was used end to end. With PRAVELO_SCREENSHOT_DIR set the
// chooser, both panels and the country chooser are saved in English and Chinese.

#include "support/FacebookRig.h"
#include "SimTls.h"
#include "live/FacebookCountryChoseView.h"
#include "live/FacebookSettingView.h"
#include "live/FacebookUserChoseView.h"
#include "live/LivePlatformListSearchView.h"
#include "support/MainWindowFixture.h"
#include "uikit/AlertView.h"
#include "uikit/CustomButton.h"
#include "uikit/L10n.h"
#include "uikit/Localization.h"
#include "uikit/PopoverView.h"
#include "uikit/SettingLanternCell.h"
#include "uikit/ViewUtility.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTableWidget>

using namespace pravelo;
using namespace pravelo::live;
using test::settleEvents;
using test::waitUntil;
using uikit::localized;

namespace {

// A record of the kind a sign-in or the pages list makes.
LivePlatformChoseInfoPtr target(int accountType)
{
    // Only the fields set here differ from what make() gives, so the defaults the tests expect in
    // a fresh dialog (empty title, public, age 13, all countries, embedding on) come from the code
    // under test. Type 0 is the timeline; any other value gets the page's id.
    auto record = LivePlatformChoseInfo::make();
    record->accountType = accountType;
    record->userId = accountType == 0 ? QStringLiteral("10001") : QStringLiteral("201");
    record->name = QStringLiteral("Someone");
    record->token = QStringLiteral("EAAtoken");
    return record;
}

// The panel shown in a settings dialog.
template <typename Panel>
Panel *panelOf(uikit::AlertView *alert)
{
    // Null stands both for no dialog and for a dialog holding another kind of panel, so one
    // ASSERT_TRUE on the result covers the two.
    return alert ? qobject_cast<Panel *>(alert->contentView()) : nullptr;
}

int rowWithKey(const FacebookCountryChoseView &chooser, const char *key)
{
    // The index comes from the choice's rows but is used on the chooser's row widgets, so it
    // relies on both lists having the same order. Row 0 is All; -1 means the key is absent and
    // must not be used as an index.
    const auto &rows = chooser.choice().rows();
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].key == QString::fromLatin1(key))
            return static_cast<int>(i);
    return -1;
}

QStringList keysOf(const std::vector<FacebookCountryInfo> &countries)
{
    QStringList out;
    // A country without a key becomes an empty string instead of being skipped, so the length of
    // the result still equals the number of countries and a stray entry shows up in a comparison.
    for (const auto &country : countries)
        out.append(country.key.value_or(QString()));
    return out;
}

QString countryName(const char *key)
{
    // Expected names are read from the same list the chooser loads, so the tests need no
    // spelled-out country names. A key that is not in the list gives an empty string.
    for (const auto &row : FacebookCountryChoice::load())
        if (row.key == QString::fromLatin1(key))
            return row.name.value_or(QString());
    return {};
}

// Clicks the country rows of `keys` in the chooser of `alert` and confirms it.
void chooseCountries(uikit::AlertView *alert, std::initializer_list<const char *> keys)
{
    auto *chooser = panelOf<FacebookCountryChoseView>(alert);
    // A fatal assertion leaves this helper only; the calling test goes on, and its own checks of
    // the record then fail as well.
    ASSERT_TRUE(chooser);
    for (const char *key : keys) {
        const int row = rowWithKey(*chooser, key);
        // Greater than 0 rules out two cases at once: -1 for a key that is not in the list, and 0,
        // which is All and not a country.
        ASSERT_GT(row, 0) << key;
        chooser->rows()[static_cast<std::size_t>(row)]->click();
    }
    // With no keys the loop is skipped and the chooser is confirmed untouched, which is how the
    // tests empty the countries. The events are settled so that the record and the panel can be
    // checked on return.
    chooser->addBtn()->click();
    settleEvents();
}

// The dialog opened last (each opens a window of its own).
uikit::AlertView *lastAlert()
{
    // Needed where a click opens the dialog and no pointer is handed back. It must be called
    // before another window opens, since it looks only at the last one; an empty list or a null
    // last entry gives null.
    const auto windows = uikit::ViewUtility::subWindows();
    return windows.isEmpty() || !windows.last() ? nullptr : windows.last()->findChild<uikit::AlertView *>();
}

void shoot(QWidget *window, const QString &name)
{
    // Without the variable nothing happens, not even the wait, so tests call this unconditionally
    // in the middle of their steps.
    const QString dir = qEnvironmentVariable("PRAVELO_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    settleEvents();
    QTest::qWait(100);
    // On xcb the whole screen is taken, so the dialog appears together with the windows around it.
    // On other platforms only the given window is rendered.
    const QImage picture = QGuiApplication::platformName() == "xcb"
                               ? QGuiApplication::primaryScreen()->grabWindow(0).toImage()
                               : window->grab().toImage();
    // The language becomes part of the file name, so runs in two languages do not overwrite each
    // other: for zh-Hans, "facebook-countries" is saved as facebook-countries-zh_Hans.png.
    const QString language = uikit::Localization::shared().currentLanguage().replace('-', '_');
    picture.save(QDir(dir).filePath(name + "-" + language + ".png"));
}

class FacebookSettingsTest : public test::MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        // The language is shared by the whole process, so it is set before each test, whatever an
        // earlier one that stopped halfway may have left.
        uikit::Localization::shared().setCurrentLanguage(QStringLiteral("en"));
    }
};

} // namespace

TEST_F(FacebookSettingsTest, TimelineSettingsSaveResetAndClose)
{
    const QString publicLabel = localized("facebookPublic");
    // Each row gives a stored privacy value and the label the panel must open with. The last one
    // shows the fallback: CUSTOM matches no menu entry and is displayed as public.
    const struct {
        const char *what;
        QString storedPrivacy;
        QString shownLabel;
    } opened[] = {
        {"new record", "EVERYONE", publicLabel},
        {"only yourself", "SELF", localized("facebookOnlyYourself")},
        {"a value of none of the three", "CUSTOM", publicLabel},
    };
    for (const auto &c : opened) {
        SCOPED_TRACE(c.what);
        auto record = target(0);
        record->privacy = c.storedPrivacy;
        auto *panel = panelOf<FacebookPersonSettingView>(FacebookUserChoseView::showSettings(record));
        ASSERT_TRUE(panel);
        EXPECT_EQ(panel->size(), QSize(442, 500));
        EXPECT_EQ(panel->contentInput()->contentInputTF()->text(), "");
        EXPECT_EQ(panel->privateCell()->rightBtn()->title(), c.shownLabel);
        EXPECT_TRUE(panel->insertCell()->rightBtn()->isSelected);
        uikit::AlertView::dismissAlert(panel);
        settleEvents();
    }

    // Edits, then Save: the record holds them and a new dialog shows them.
    auto record = target(0);
    // A guarded pointer, because the dialog may be deleted once it is dismissed. The check after
    // Save therefore accepts either a null pointer or a dialog that reports itself dismissed.
    QPointer<uikit::AlertView> alert = FacebookUserChoseView::showSettings(record);
    auto *panel = panelOf<FacebookPersonSettingView>(alert);
    ASSERT_TRUE(panel);
    EXPECT_EQ(alert->titleLabel()->text(), localized("baseSet"));
    EXPECT_EQ(alert->confirmBtn()->title(), localized("baseSave"));
    // The cancel button carries Reset in this dialog, so clicking it does not cancel anything;
    // closeBtn() is the way to leave without saving.
    EXPECT_EQ(alert->cancleBtn()->title(), localized("matCropReset"));
    // 608 characters: 600 non-ASCII letters and 8 more that include markup and form delimiters.
    // Coming back equal proves that the title is neither cut nor escaped on its way through the
    // field and the record.
    const QString longTitle = QString(600, QChar(u'é')) + QStringLiteral(" & <b>?=");
    panel->contentInput()->contentInputTF()->setText(longTitle);
    panel->showPrivacyMenu()->chooseItem(1);
    // The switch starts on, so a single click turns it off. The record's unInsert follows the
    // button as it stands: on is stored as true and off as false, which is why false is expected
    // after Save.
    panel->insertCell()->rightBtn()->click();
    shoot(alert->window(), "facebook-timeline-settings");
    alert->confirmBtn()->click();
    settleEvents();
    EXPECT_TRUE(!alert || alert->isDismissed());
    EXPECT_EQ(record->content, longTitle);
    EXPECT_EQ(record->privacy, "ALL_FRIENDS");
    EXPECT_FALSE(record->unInsert);

    QPointer<uikit::AlertView> again = FacebookUserChoseView::showSettings(record);
    panel = panelOf<FacebookPersonSettingView>(again);
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->contentInput()->contentInputTF()->text(), longTitle);
    EXPECT_EQ(panel->privateCell()->rightBtn()->title(), localized("facebookFriends"));
    EXPECT_FALSE(panel->insertCell()->rightBtn()->isSelected);
    // Reset shows the defaults, keeps the dialog open and writes nothing; closing writes nothing.
    again->cancleBtn()->click();
    settleEvents();
    ASSERT_TRUE(again && !again->isDismissed());
    EXPECT_EQ(panel->contentInput()->contentInputTF()->text(), "");
    EXPECT_EQ(panel->privateCell()->rightBtn()->title(), localized("facebookPublic"));
    EXPECT_TRUE(panel->insertCell()->rightBtn()->isSelected);
    // Picks an entry other than the stored one after the reset, so that closing has a real edit to
    // discard; the record must still say ALL_FRIENDS.
    panel->showPrivacyMenu()->chooseItem(2);
    again->closeBtn()->click();
    settleEvents();
    EXPECT_EQ(record->content, longTitle);
    EXPECT_EQ(record->privacy, "ALL_FRIENDS");
    EXPECT_FALSE(record->unInsert);

    // Reset then Save stores the defaults; a stored value outside the three is saved as shown.
    record->privacy = QStringLiteral("CUSTOM");
    // Before this reset all three fields differ from their defaults (608-character title, CUSTOM,
    // switch off), so a Save that left any of them alone would be noticed.
    again = FacebookUserChoseView::showSettings(record);
    again->cancleBtn()->click();
    again->confirmBtn()->click();
    settleEvents();
    EXPECT_EQ(record->content, "");
    EXPECT_EQ(record->privacy, "EVERYONE");
    EXPECT_TRUE(record->unInsert);

    // A target of neither kind has no settings.
    auto other = target(0);
    // Set after target(0) because target() treats every non-zero type as a page. Type 2 is neither
    // timeline nor page, and showSettings() answers with null instead of an empty dialog.
    other->accountType = 2;
    EXPECT_EQ(FacebookUserChoseView::showSettings(other), nullptr);
}

TEST_F(FacebookSettingsTest, PageSettingsAgeCountriesResetAndClose)
{
    auto record = target(1);
    uikit::AlertView *alert = FacebookUserChoseView::showSettings(record);
    auto *panel = panelOf<FacebookPageSettingView>(alert);
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->contentInput()->contentInputTF()->text(), "");
    EXPECT_EQ(panel->ageCell()->rightBtn()->title(), "13");
    EXPECT_EQ(panel->regionText(), localized("facebookAll"));
    EXPECT_TRUE(panel->insertCell()->rightBtn()->isSelected);
    EXPECT_FALSE(panel->countryCell()->rightBtn()->defaultImage.isNull());
    EXPECT_LE(panel->countryCell()->rightBtn()->width(), 200);

    // Two countries: in the record at once, before Save, in choosing order.
    panel->showAgeMenu()->chooseItem(3);
    // Title and age are edited in the panel but not saved, as a contrast to the countries chosen
    // next: those reach the record as soon as their own dialog is confirmed.
    panel->contentInput()->contentInputTF()->setText(QStringLiteral("Opening night"));
    uikit::AlertView *countries = panel->showCountryChooser();
    ASSERT_TRUE(countries);
    EXPECT_EQ(countries->titleLabel()->text(), localized("facebookRegion"));
    chooseCountries(countries, {"FR", "DE"});
    EXPECT_EQ(keysOf(record->country), (QStringList{"FR", "DE"}));
    EXPECT_EQ(panel->regionText(), countryName("FR") + ", " + countryName("DE"));
    // Entry 3 of the age menu is already picked (it is stored as 21 once saved further down), yet
    // the record must still hold the default at this point.
    EXPECT_EQ(record->age, "13");
    shoot(alert->window(), "facebook-page-settings");
    // Closed without Save: the countries stay, text, age and switch do not change.
    alert->closeBtn()->click();
    settleEvents();
    EXPECT_EQ(record->content, "");
    EXPECT_EQ(record->age, "13");
    EXPECT_EQ(keysOf(record->country), (QStringList{"FR", "DE"}));

    // Age and Save, reopened.
    alert = FacebookUserChoseView::showSettings(record);
    panel = panelOf<FacebookPageSettingView>(alert);
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->regionText(), countryName("FR") + ", " + countryName("DE"));
    panel->showAgeMenu()->chooseItem(3);
    panel->insertCell()->rightBtn()->click();
    alert->confirmBtn()->click();
    settleEvents();
    EXPECT_EQ(record->age, "21");
    EXPECT_FALSE(record->unInsert);

    // The chooser opens with nothing chosen; confirming at once empties the countries.
    alert = FacebookUserChoseView::showSettings(record);
    panel = panelOf<FacebookPageSettingView>(alert);
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->ageCell()->rightBtn()->title(), "21");
    countries = panel->showCountryChooser();
    auto *chooser = panelOf<FacebookCountryChoseView>(countries);
    ASSERT_TRUE(chooser);
    // Not even All is selected at the start, although the record holds FR and DE. Nothing chosen
    // and All chosen are thus two states of the rows, and both are reported as an empty list.
    for (const auto *row : chooser->rows())
        ASSERT_FALSE(row->selected());
    chooseCountries(countries, {});
    EXPECT_TRUE(record->country.empty());
    EXPECT_EQ(panel->regionText(), localized("facebookAll"));
    // Puts one country back into the record, so that the reset below has something it must leave
    // alone and the Save after it has something to remove.
    chooseCountries(panel->showCountryChooser(), {"JP"});
    EXPECT_EQ(panel->regionText(), countryName("JP")); // one name, no separator

    // Reset shows the defaults and writes nothing; Save after it also drops the countries.
    alert->cancleBtn()->click();
    settleEvents();
    EXPECT_EQ(panel->ageCell()->rightBtn()->title(), "13");
    EXPECT_EQ(panel->regionText(), localized("facebookAll"));
    EXPECT_TRUE(panel->insertCell()->rightBtn()->isSelected);
    EXPECT_EQ(record->age, "21");
    // Reset touches only what the panel shows: it reads 13 and all countries while the record
    // keeps 21 and JP. The two agree again only after Save.
    EXPECT_EQ(keysOf(record->country), (QStringList{"JP"}));
    alert->confirmBtn()->click();
    settleEvents();
    EXPECT_EQ(record->age, "13");
    EXPECT_TRUE(record->country.empty());
    EXPECT_TRUE(record->unInsert);

    // A stored age outside the five is shown and kept.
    record->age = QStringLiteral("16");
    alert = FacebookUserChoseView::showSettings(record);
    panel = panelOf<FacebookPageSettingView>(alert);
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->ageCell()->rightBtn()->title(), "16");
    alert->confirmBtn()->click();
    settleEvents();
    EXPECT_EQ(record->age, "16");

    // Many countries: the full text is kept, the button stays at most 200 wide.
    const auto all = FacebookCountryChoice::load();
    // Starts at index 1 to leave out the All row, then takes rows 1 to 10, that is ten countries.
    // The list needs at least 11 rows for this.
    record->country.assign(all.begin() + 1, all.begin() + 11);
    alert = FacebookUserChoseView::showSettings(record);
    panel = panelOf<FacebookPageSettingView>(alert);
    ASSERT_TRUE(panel);
    settleEvents();
    // The complete text must be read from regionText(), since the button's title is shortened to
    // fit and ends in an ellipsis (U+2026).
    EXPECT_EQ(panel->regionText(), FacebookCountryChoice::regionText(record->country));
    EXPECT_LE(panel->countryCell()->rightBtn()->width(), 200);
    EXPECT_TRUE(panel->countryCell()->rightBtn()->title().endsWith(QChar(0x2026)));
    alert->confirmBtn()->click();
    settleEvents();
    // Save must write back all ten countries, not something derived from the shortened title.
    EXPECT_EQ(record->country.size(), 10u);
    // Emptied so that the next step can tell whether a late confirmation wrote anything.
    record->country.clear();

    // A country choice confirmed after the settings dialog went writes nothing.
    alert = FacebookUserChoseView::showSettings(record);
    panel = panelOf<FacebookPageSettingView>(alert);
    ASSERT_TRUE(panel);
    countries = panel->showCountryChooser();
    alert->closeBtn()->click();
    settleEvents();
    // The country chooser is a dialog of its own and outlives the settings dialog that opened it.
    // Its confirmation then arrives with no settings panel left to serve, and US must not end up
    // in the record.
    ASSERT_TRUE(countries && !countries->isDismissed());
    chooseCountries(countries, {"US"});
    EXPECT_TRUE(record->country.empty());
}

TEST_F(FacebookSettingsTest, CountryChooserRowsFollowTheClicks)
{
    // The dialog is built by hand here, without a settings panel, so that the test can install its
    // own completion handler and see exactly what the chooser reports.
    QPointer<uikit::AlertView> alert = new uikit::AlertView();
    auto *chooser = new FacebookCountryChoseView();
    // The optional keeps two outcomes apart: no value means the handler was never called, an empty
    // list means it was called with no countries.
    std::optional<QStringList> result;
    chooser->completionHandler = [&](const std::vector<FacebookCountryInfo> &chosen) { result = keysOf(chosen); };
    alert->autoRemove = false;
    alert->show(localized("facebookRegion"), QString(), chooser, uikit::AlertViewTitleType::closeButtonTitle,
                uikit::AlertViewButtonType::noButton, 0);
    settleEvents();
    EXPECT_EQ(chooser->width(), 442);
    ASSERT_EQ(chooser->rows().size(), FacebookCountryChoice::load().size());
    EXPECT_EQ(chooser->rows()[0]->titleLable()->text(), localized("facebookAll"));
    EXPECT_EQ(chooser->rows()[1]->height(), 52);
    EXPECT_EQ(chooser->rows()[1]->width(), chooser->scrollView()->viewport()->width());
    // The confirm button stays inside the chooser, whatever height the dialog gives it.
    EXPECT_EQ(chooser->addBtn()->geometry().bottom() + 1, chooser->height() - 10);

    // Positions are looked up by key, so the test does not depend on where the list places these
    // countries.
    const int fr = rowWithKey(*chooser, "FR");
    const int de = rowWithKey(*chooser, "DE");
    const auto row = [&](int i) { return chooser->rows()[static_cast<std::size_t>(i)]; };
    row(fr)->click();
    row(de)->rightBtn()->click(); // the row's button clicks the row
    EXPECT_TRUE(row(fr)->selected() && row(de)->selected());
    EXPECT_FALSE(row(0)->selected());
    EXPECT_TRUE(row(de)->rightBtn()->isSelected);
    shoot(alert->window(), "facebook-countries");
    // All and the single countries exclude each other: choosing All clears FR and DE, and choosing
    // a country clears All. Once clicking has begun, some row stays selected, because removing the
    // last country brings All back.
    row(0)->click();
    EXPECT_TRUE(row(0)->selected());
    EXPECT_FALSE(row(fr)->selected() || row(de)->selected());
    row(0)->click(); // All twice stays chosen
    EXPECT_TRUE(row(0)->selected());
    row(de)->click();
    EXPECT_FALSE(row(0)->selected());
    row(de)->click(); // the last country unchosen: All again
    EXPECT_TRUE(row(0)->selected());
    row(fr)->click();

    // Closed with its close button: nobody hears of the choice.
    alert->closeBtn()->click();
    settleEvents();
    // FR was selected when the dialog closed, so an empty optional shows that closing drops a real
    // choice and does not report it as an empty list.
    EXPECT_FALSE(result.has_value());

    // Without its list the chooser offers All alone, and confirming it names no country.
    FacebookCountryChoseView bare(QStringLiteral("/nonexistent/facebookCountry.json"));
    ASSERT_EQ(bare.rows().size(), 1u);
    EXPECT_FALSE(bare.rows()[0]->rightBtn()->defaultImage.isNull());
    bare.completionHandler = [&](const std::vector<FacebookCountryInfo> &chosen) { result = keysOf(chosen); };
    bare.rows()[0]->click();
    bare.confirm();
    // The handler did run this time. All is passed on as an empty list and not as a country entry
    // of its own.
    EXPECT_EQ(result, std::optional<QStringList>(QStringList{}));
}

TEST_F(FacebookSettingsTest, ChooserFitsALowWindowAndTheSearchListToo)
{
    // A dialog in a 700-high window gets at most 600: the buttons at the bottom stay in view.
    test::TlsPlatformSim graph;
    ASSERT_TRUE(graph.started);
    test::ScriptedSignIn form;
    test::FacebookRig rig{graph, graph, &form};
    ASSERT_TRUE(rig.signIn());
    // The count is taken before the chooser opens, because signing in may already have asked for
    // the pages. The wait below looks for a rise above it, so the chooser's own request has
    // reached the peer before the dialog is dismissed.
    const int accountsAsked = graph.askedFor("/accounts");
    auto *view = panelOf<FacebookUserChoseView>(FacebookUserChoseView::showIn(*rig.manager, rig.http, &rig.pictures));
    ASSERT_TRUE(view);
    // The panel gets the window's height less 100, so 600 in a window 700 high. The fixed distance
    // of 10 below the button shows that the layout follows the reduced height.
    EXPECT_EQ(view->height(), main->centralWidget()->height() - 100);
    EXPECT_EQ(view->addBtn()->geometry().bottom() + 1, view->height() - 10);
    EXPECT_TRUE(waitUntil([&] {
        QCoreApplication::processEvents();
        return graph.askedFor("/accounts") > accountsAsked;
    }, test::kPeerWait));
    uikit::AlertView::dismissAlert(view);
    settleEvents();

    auto *list = new LivePlatformListSearchView(*rig.manager, false, std::vector<LivePlatformListInfo>{});
    auto *alert = new uikit::AlertView();
    alert->show(localized("liveStream"), QString(), list, uikit::AlertViewTitleType::closeButtonTitle,
                uikit::AlertViewButtonType::noButton);
    EXPECT_EQ(list->width(), LivePlatformListSearchView::kWidth);
    EXPECT_EQ(list->height(), main->centralWidget()->height() - 100);
    // The same limit applies to the search list, but its table ends 30 above the bottom: at a
    // height of 600 the edge is at 570.
    EXPECT_EQ(list->tableView()->geometry().bottom() + 1, list->height() - 30);
    alert->dismiss();
    settleEvents();
}

namespace {

// The account chooser against the platform peer, its live settings and the next live start.
class FacebookSettingsLiveTest : public FacebookSettingsTest {
protected:
    void SetUp() override
    {
        FacebookSettingsTest::SetUp();
        ASSERT_TRUE(graph.started);
        rig.sim.rtmpBase = QStringLiteral("rtmp://127.0.0.1:1935/live");
        ASSERT_TRUE(rig.signIn());
        // The page's token is kept to be compared later with the stored account and with the token
        // the live request carries. The second page only adds a third row to the chooser.
        pageToken = rig.sim.addPage("201", "Band page");
        rig.sim.addPage("202", "Shop page");
    }

    FacebookUserChoseView *openChooser()
    {
        auto *view = panelOf<FacebookUserChoseView>(FacebookUserChoseView::showIn(*rig.manager, rig.http, &rig.pictures));
        if (!view)
            return nullptr;
        // Three rows are the timeline and the two pages from SetUp. The view is returned even if
        // the wait runs out, so callers must check the number of items before indexing. Events are
        // processed inside the condition so that the replies can arrive.
        waitUntil([&] {
            QCoreApplication::processEvents();
            return view->items().size() == 3;
        }, test::kPeerWait);
        return view;
    }

    // What the next live start asks the peer for.
    platformsim::FacebookSim::LiveVideo nextLiveVideo()
    {
        // The account has to be marked as selected before the refresh that asks the peer for a
        // live video. If the peer saw no request, an empty LiveVideo is returned, so the caller's
        // comparisons fail instead of last() being called on an empty list.
        rig.manager->liveInfoFacebook->account.front()->isSelected = true;
        EXPECT_EQ(rig.refresh(), std::optional<bool>(true));
        return rig.sim.liveVideos().isEmpty() ? platformsim::FacebookSim::LiveVideo{} : rig.sim.liveVideos().last();
    }

    // The order of these members matters: rig is built from graph and form, and members are
    // initialized in the order they are declared.
    test::TlsPlatformSim graph;
    test::ScriptedSignIn form;
    test::FacebookRig rig{graph, graph, &form};
    QString pageToken;
};

} // namespace

TEST_F(FacebookSettingsLiveTest, ThePageOrTimelineChosenWithItsSettingsReachesTheLiveVideo)
{
    // A page: its settings from its row's button, then chosen and confirmed.
    FacebookUserChoseView *view = openChooser();
    ASSERT_TRUE(view && view->items().size() == 3u);
    ASSERT_EQ(view->settingButtons().size(), 3u);
    // Settings buttons and items share their indexes: 0 is the timeline, 1 the page 201, 2 the
    // page 202. Opening the settings does not choose the row; that takes the separate click on the
    // item below.
    view->settingButtons()[1]->click();
    uikit::AlertView *settings = lastAlert();
    auto *page = panelOf<FacebookPageSettingView>(settings);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->choseModel()->userId, "201");
    page->contentInput()->contentInputTF()->setText(QStringLiteral("Band live & more"));
    page->showAgeMenu()->chooseItem(2);
    chooseCountries(page->showCountryChooser(), {"FR", "DE"});
    settings->confirmBtn()->click();
    settleEvents();
    view->items()[1]->click();
    settleEvents();
    view->addBtn()->click();
    settleEvents();

    ASSERT_EQ(rig.manager->liveInfoFacebook->account.size(), 1u);
    // The account is checked on a reread copy and not on the manager in memory, so these values
    // have gone through storage. The token must come back too, although the settings file may not
    // contain it.
    const auto reread = rig.reread();
    ASSERT_EQ(reread->liveInfoFacebook->account.size(), 1u);
    const auto stored = reread->liveInfoFacebook->account.front();
    EXPECT_EQ(stored->userId, "201");
    EXPECT_EQ(stored->name, "Band page");
    EXPECT_EQ(stored->token, pageToken); // from the secret store
    EXPECT_EQ(stored->age, "18");
    EXPECT_EQ(keysOf(stored->country), (QStringList{"FR", "DE"}));
    EXPECT_FALSE(test::readFile(rig.settingsPath()).contains(pageToken.toUtf8()));

    auto video = nextLiveVideo();
    EXPECT_EQ(video.node, "201");
    EXPECT_EQ(video.token, pageToken);
    // Full decoding is needed because of the ampersand: by default QUrlQuery leaves an encoded one
    // as %26, and the comparison with the typed title would fail.
    EXPECT_EQ(video.form.queryItemValue("title", QUrl::FullyDecoded), "Band live & more");
    EXPECT_EQ(video.form.queryItemValue("targeting[age_min]"), "18");
    // The key is repeated once per country, so all its values are read, and they must keep the
    // order in which the countries were clicked.
    EXPECT_EQ(video.form.allQueryItemValues("targeting[geo_locations][countries][]"), (QStringList{"FR", "DE"}));
    EXPECT_FALSE(video.form.hasQueryItem("privacy[value]"));

    // The timeline with friends only replaces it.
    view = openChooser();
    ASSERT_TRUE(view && view->items().size() == 3u);
    view->settingButtons()[0]->click();
    settings = lastAlert();
    auto *timeline = panelOf<FacebookPersonSettingView>(settings);
    ASSERT_TRUE(timeline);
    timeline->contentInput()->contentInputTF()->setText(QStringLiteral("Rehearsal"));
    timeline->showPrivacyMenu()->chooseItem(1);
    settings->confirmBtn()->click();
    settleEvents();
    view->items()[0]->click();
    settleEvents();
    view->addBtn()->click();
    settleEvents();
    // Still one account: confirming the timeline replaces the page chosen before instead of adding
    // to it.
    ASSERT_EQ(rig.manager->liveInfoFacebook->account.size(), 1u);
    EXPECT_EQ(rig.manager->liveInfoFacebook->account.front()->userId, "10001");

    video = nextLiveVideo();
    EXPECT_EQ(video.node, "10001");
    EXPECT_EQ(video.token, rig.sim.user.token);
    EXPECT_EQ(video.form.queryItemValue("title"), "Rehearsal");
    EXPECT_EQ(video.form.queryItemValue("privacy[value]"), "ALL_FRIENDS");
    // Every field is checked by its prefix, so neither an age nor a country limit left from the
    // page may turn up in a timeline's request.
    for (const auto &item : video.form.queryItems())
        EXPECT_FALSE(item.first.startsWith("targeting")) << item.first.toStdString();
}

TEST_F(FacebookSettingsLiveTest, Screenshots)
{
    if (qEnvironmentVariableIsEmpty("PRAVELO_SCREENSHOT_DIR"))
        GTEST_SKIP() << "PRAVELO_SCREENSHOT_DIR is not set";
    // The language is switched before the dialogs are opened, so they are built with the right
    // texts from the start.
    for (const char *language : {"en", "zh-Hans"}) {
        uikit::Localization::shared().setCurrentLanguage(QString::fromLatin1(language));
        FacebookUserChoseView *view = openChooser();
        ASSERT_TRUE(view && view->items().size() == 3u);
        view->items()[2]->click();
        shoot(view->window(), "facebook-chooser");
        view->settingButtons()[0]->click();
        auto *settings = lastAlert();
        ASSERT_TRUE(panelOf<FacebookPersonSettingView>(settings));
        shoot(settings->window(), "facebook-timeline-settings");
        settings->closeBtn()->click();
        settleEvents();
        view->settingButtons()[1]->click();
        settings = lastAlert();
        auto *page = panelOf<FacebookPageSettingView>(settings);
        ASSERT_TRUE(page);
        page->showAgeMenu()->chooseItem(2);
        // Confirmed at once so that the settings panel shows both names in its picture. The
        // chooser opened afterwards starts blank, so the same rows are clicked again and left
        // unconfirmed for the next picture.
        chooseCountries(page->showCountryChooser(), {"FR", "DE"});
        shoot(settings->window(), "facebook-page-settings");
        uikit::AlertView *countries = page->showCountryChooser();
        auto *chooser = panelOf<FacebookCountryChoseView>(countries);
        ASSERT_TRUE(chooser);
        chooser->rows()[static_cast<std::size_t>(rowWithKey(*chooser, "FR"))]->click();
        chooser->rows()[static_cast<std::size_t>(rowWithKey(*chooser, "DE"))]->click();
        settleEvents();
        chooser->scrollView()->ensureWidgetVisible(chooser->rows()[static_cast<std::size_t>(rowWithKey(*chooser, "FR"))]);
        shoot(countries->window(), "facebook-countries");
        // Several dialogs are still open here, so windows are removed from the top until none is
        // left; otherwise they would carry over into the next language's pictures.
        while (!uikit::ViewUtility::subWindows().isEmpty())
            uikit::ViewUtility::removeLastWindow();
        settleEvents();
    }
    uikit::Localization::shared().setCurrentLanguage(QStringLiteral("en"));
}
