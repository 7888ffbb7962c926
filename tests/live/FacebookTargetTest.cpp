// Choosing the Facebook target and its audience: the delivered countries and the clicks of the
// country choice, the user's pages from the platform peer (paged, token in a header, damaged
// entries skipped, damaged replies logged), the one-target choice and what the next live start
// sends for a page.

#include "support/FacebookRig.h"
#include "SimTls.h"
#include "live/FacebookCountryChoice.h"
#include "live/FacebookPagesRequest.h"
#include "live/FacebookUserChoice.h"
#include "live/FacebookUserChoseView.h"
#include "support/MainWindowFixture.h"
#include "uikit/AlertView.h"
#include "uikit/RemoteImage.h"
#include "uikit/CustomButton.h"
#include "platform/Log.h"
#include "uikit/L10n.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

using namespace pravelo;
using namespace pravelo::live;
using platformsim::PlatformSim;
using test::waitUntil;

namespace {

// Puts the All row first, with a name but no key, then one row per name, so countries({"A", "B"})
// has three rows and a click on row 1 means A.
std::vector<FacebookCountryInfo> countries(std::initializer_list<const char *> names)
{
    FacebookCountryInfo all;
    all.name = uikit::localized("facebookAll");
    std::vector<FacebookCountryInfo> rows{all};
    for (const char *name : names) {
        FacebookCountryInfo c;
        c.name = QString::fromLatin1(name);
        // The key is just the first letter, so names passed in one call should start with
        // different letters.
        c.key = QString::fromLatin1(name).left(1);
        rows.push_back(c);
    }
    return rows;
}

// A row without a name gives an empty string, which keeps positions in the result equal to rows in
// the list.
QStringList names(const std::vector<FacebookCountryInfo> &list)
{
    QStringList out;
    for (const auto &c : list)
        out.append(c.name.value_or(QString()));
    return out;
}

// Flushes first so that lines still buffered reach the file. The file may hold lines from earlier
// tests in the same run, so callers compare counts from before and after a step.
std::string logText()
{
    log::flush();
    return test::readFile(QString::fromStdString(log::currentFile())).toStdString();
}

int countIn(const std::string &text, const std::string &needle)
{
    int n = 0;
    // Steps one character past each hit, so overlapping hits count too: "aa" is found twice in
    // "aaa".
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++n;
    return n;
}

} // namespace

// An empty selection has two forms, which the table keeps apart: with no click the All row is
// unmarked, but unchoosing the last country marks it, just as clicking All does.
TEST(FacebookCountryChoice, ClicksFollowTheAllRowRules)
{
    const struct {
        const char *what;
        std::vector<int> clicks; // rows: 0 All, 1 A, 2 B, 3 C
        QStringList result;
        bool allChosen;
    } cases[] = {
        {"nothing clicked", {}, {}, false},
        {"B then C", {2, 3}, {"B", "C"}, false},
        {"C then B keeps the choosing order", {3, 2}, {"C", "B"}, false},
        {"B then All", {2, 0}, {}, true},
        {"B chosen and unchosen", {2, 2}, {}, true},
        {"All then A", {0, 1}, {"A"}, false},
        {"All twice", {0, 0}, {}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        FacebookCountryChoice choice(countries({"A", "B", "C"}));
        for (int row : c.clicks)
            choice.click(row);
        // List equality depends on order, so clicks {3, 2} must give C before B and not the order
        // of the rows.
        EXPECT_EQ(names(choice.selected()), c.result);
        EXPECT_EQ(choice.isChosen(0), c.allChosen);
        // Row 1 stands for 'A' + 0, row 2 for 'B' and row 3 for 'C', so each country's mark must
        // agree with the selected list.
        for (int row = 1; row < 4; ++row)
            EXPECT_EQ(choice.isChosen(row), c.result.contains(QString(QChar('A' + row - 1))));
    }
    FacebookCountryChoice choice(countries({"A"}));
    // The tag is the row number plus 100, and the All row is counted as row 0.
    EXPECT_EQ(choice.rows()[0].cellTag, 100);
    EXPECT_EQ(choice.rows()[1].cellTag, 101);
    choice.click(7); // out of range: nothing
    EXPECT_TRUE(choice.selected().empty());

    EXPECT_EQ(FacebookCountryChoice::regionText({}), uikit::localized("facebookAll"));
    // The helper's list starts with the All row, so section drops that first field and compares
    // the rest, "A, B".
    EXPECT_EQ(FacebookCountryChoice::regionText(countries({"A", "B"})).section(", ", 1), "A, B");
}

TEST(FacebookCountryChoice, TheDeliveredListHasRealCountriesAndADamagedOneOnlyAll)
{
    const auto rows = FacebookCountryChoice::load();
    ASSERT_GT(rows.size(), 200u);
    EXPECT_EQ(rows[0].name, uikit::localized("facebookAll"));
    EXPECT_FALSE(rows[0].key.has_value());
    QStringList keys;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        // The key is tested before it is read, and the fatal assertion leaves the test before the
        // append below could read a missing one.
        ASSERT_TRUE(rows[i].key && rows[i].key->size() == 2 && *rows[i].key == rows[i].key->toUpper())
            << rows[i].name.value_or("?").toStdString();
        keys.append(*rows[i].key);
    }
    for (const char *key : {"DE", "FR", "JP", "US", "BR", "CN"})
        EXPECT_TRUE(keys.contains(key)) << key;
    // removeDuplicates returns how many entries it took out, so 0 means that no two countries
    // share a key.
    EXPECT_EQ(keys.removeDuplicates(), 0);

    // The count starts here because an earlier load in the same run may already have written the
    // single line. Two failing loads may therefore add one line or none, but not two.
    const int before = countIn(logText(), "facebookCountry:");
    EXPECT_EQ(FacebookCountryChoice::load("/nonexistent/facebookCountry.json").size(), 1u);
    EXPECT_EQ(FacebookCountryChoice::load("/nonexistent/facebookCountry.json").size(), 1u);
    EXPECT_LE(countIn(logText(), "facebookCountry:") - before, 1); // once per run
}

// Signs in and plants five page entries, of which three are usable. The damaged ones sit between
// good ones, so the reader has to skip them and carry on. pageTokens holds just the usable tokens:
// index 0 is page 201, 1 is 202 and 2 is 205.
class FacebookTargetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(graph.started);
        rig.sim.rtmpBase = QStringLiteral("rtmp://127.0.0.1:1935/live");
        ASSERT_TRUE(rig.signIn());
        pageTokens << rig.sim.addPage("201", "Band page") << rig.sim.addPage("202", "Shop page");
        rig.sim.pageEntries.append({{"id", "203"}, {"name", "No token"}});
        rig.sim.pageEntries.append({{"id", 204}, {"name", "Numeric id"}, {"access_token", "EAAnumeric"}});
        pageTokens << rig.sim.addPage("205", "Club page");
    }

    // Turns the asynchronous request into a blocking call. An empty optional means that no
    // callback came in time, while an empty list means that the request finished without usable
    // pages; the damaged-reply test depends on this difference. Without an owner, the fixture's
    // scope object is used.
    std::optional<std::vector<LivePlatformChoseInfoPtr>> pages(QObject *owner = nullptr)
    {
        std::optional<std::vector<LivePlatformChoseInfoPtr>> out;
        auto *request = new FacebookPagesRequest(rig.http, owner ? owner : &scope);
        request->start(QUrl(graph.origin()), *rig.manager->liveInfoFacebook->userId,
                       *rig.manager->liveInfoFacebook->token, [&](auto list) { out = std::move(list); });
        // The reply arrives through the event loop, so the condition runs it on each check. The
        // result of the wait is not needed, because out itself shows whether the callback ran.
        waitUntil([&] {
            QCoreApplication::processEvents();
            return out.has_value();
        }, test::kPeerWait);
        return out;
    }

    // Members are built in this order and destroyed in reverse. The rig is constructed from graph
    // and form, so it must stay below them.
    test::TlsPlatformSim graph;
    test::ScriptedSignIn form;
    test::FacebookRig rig{graph, graph, &form};
    QStringList pageTokens;
    QObject scope;
};

TEST_F(FacebookTargetTest, PagesComeInTwoRepliesWithTheTokenInAHeader)
{
    const auto list = pages();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 3u);
    const QStringList expected{"201", "202", "205"};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ((*list)[i]->userId, expected[static_cast<int>(i)]);
        EXPECT_EQ((*list)[i]->token, pageTokens[static_cast<int>(i)]);
        EXPECT_EQ((*list)[i]->accountType, 1);
    }
    EXPECT_EQ((*list)[2]->name, "Club page");
    // Sign-in talks to the same peer, so the requests are filtered by path before they are
    // counted.
    QList<platformsim::SimRequest> asked;
    for (const auto &r : graph.requests())
        if (r.path.endsWith("/accounts"))
            asked.append(r);
    ASSERT_EQ(asked.size(), 2);
    // The empty first query shows that no token travels in the address. The second request adds
    // just the paging position.
    EXPECT_EQ(asked[0].query, "");
    EXPECT_EQ(asked[1].query, "after=3");
    // Both requests carry the user's token; the page tokens are what the replies bring back.
    for (const auto &r : asked)
        EXPECT_EQ(r.headers.value("authorization"), "Bearer " + rig.manager->liveInfoFacebook->token->toUtf8());
    // The log names pages by id and name, never by token.
    const std::string text = logText();
    // At least one, not exactly one, since other tests in the same run may have logged this page
    // too.
    EXPECT_GE(countIn(text, "获取到的用户信息：201 Band page"), 1);
    for (const QString &token : pageTokens)
        EXPECT_EQ(countIn(text, token.toStdString()), 0);
}

TEST_F(FacebookTargetTest, DamagedPagesRepliesLeaveTheTimelineAlone)
{
    // A null log means that nothing may be logged. The third body has a data key holding an object
    // instead of an array, and it is reported like a missing key. The last body is a valid empty
    // list, which is no error.
    const struct {
        QByteArray body;
        const char *log;
    } cases[] = {
        {"<html>down</html>", "页面数据获取 Failed to extract data from JSON"},
        {"{\"paging\":{}}", "页面数据获取 JSON 中没有 'data' 键"},
        {"{\"data\":{\"id\":\"1\"}}", "页面数据获取 JSON 中没有 'data' 键"},
        {"{\"data\":[]}", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.body.constData());
        rig.sim.accountsBody = c.body;
        const int before = c.log ? countIn(logText(), c.log) : 0;
        // Counts the prefix shared by the messages, so the valid empty list is checked against
        // every message that starts with it.
        const int errorsBefore = countIn(logText(), "页面数据获取");
        const auto list = pages();
        // Damaged replies must still call back, or a caller waiting for the pages would wait until
        // its timeout.
        ASSERT_TRUE(list);
        EXPECT_TRUE(list->empty());
        if (c.log)
            EXPECT_EQ(countIn(logText(), c.log), before + 1);
        else
            EXPECT_EQ(countIn(logText(), "页面数据获取"), errorsBefore);
        FacebookUserChoice choice(*rig.manager);
        choice.addPages(*list);
        EXPECT_EQ(choice.userInfos().size(), 1u);
    }
    // Here the connection fails instead of the content. That has its own log line, and the
    // callback still has to come.
    graph.setFault("GET", "/v18.0/10001/accounts", platformsim::Fault::Close);
    const int before = countIn(logText(), "页面数据获取 error: ");
    ASSERT_TRUE(pages());
    EXPECT_EQ(countIn(logText(), "页面数据获取 error: "), before + 1);
}

TEST_F(FacebookTargetTest, ALateReplyAfterTheOwnerWentDoesNothing)
{
    graph.setFault("GET", "/v18.0/10001/accounts", platformsim::Fault::Delay, 300);
    bool told = false;
    auto owner = std::make_unique<QObject>();
    auto *request = new FacebookPagesRequest(rig.http, owner.get());
    const int accountsAsked = graph.askedFor("/accounts");
    request->start(QUrl(graph.origin()), "10001", *rig.manager->liveInfoFacebook->token, [&](auto) { told = true; });
    // Waits until the peer has received the request, so the owner is destroyed while an answer is
    // pending and not before anything was sent.
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::processEvents();
        return graph.askedFor("/accounts") > accountsAsked;
    }, test::kPeerWait));
    owner.reset();
    // The delayed answer still comes; a later request on the same client shows it was handled.
    graph.setFault("GET", "/v18.0/10001/accounts", platformsim::Fault::None);
    ASSERT_TRUE(pages());
    EXPECT_FALSE(told);
}

TEST_F(FacebookTargetTest, ChoosingAPageThenTheTimelineKeepsOneStoredTarget)
{
    {
        FacebookUserChoice choice(*rig.manager);
        ASSERT_EQ(choice.userInfos().size(), 1u);
        EXPECT_EQ(choice.userInfos()[0]->userId, "10001");
        // Compares pointers: the chooser shows the stored object itself and not a copy.
        EXPECT_EQ(choice.userInfos()[0], rig.manager->liveInfoFacebook->account.front()); // the stored timeline
        // The timeline stays at row 0 and the three usable pages follow, so row 2 below is page
        // 202, whose token is pageTokens[1].
        choice.addPages(*pages());
        ASSERT_EQ(choice.userInfos().size(), 4u);
        choice.choose(2);
        choice.choose(2); // clicking the chosen row keeps it
        ASSERT_TRUE(choice.confirm());
    }
    ASSERT_EQ(rig.manager->liveInfoFacebook->account.size(), 1u);
    // Shares the stored object, so the age, country and selection set on it further down are what
    // the live start reads.
    auto page = rig.manager->liveInfoFacebook->account.front();
    EXPECT_EQ(page->userId, "202");
    {
        const auto reread = rig.reread();
        ASSERT_EQ(reread->liveInfoFacebook->account.size(), 1u);
        EXPECT_EQ(reread->liveInfoFacebook->account[0]->userId, "202");
        EXPECT_EQ(reread->liveInfoFacebook->account[0]->name, "Shop page");
        EXPECT_EQ(reread->liveInfoFacebook->account[0]->token, pageTokens[1]);
        // The token comes back when the settings are read again, yet its plain text must not
        // appear in the file.
        EXPECT_FALSE(test::readFile(rig.settingsPath()).contains(pageTokens[1].toUtf8()));
    }

    // The page's audience, then a live start: created on the page with the page's token.
    page->age = "18";
    FacebookCountryChoice countriesChoice(FacebookCountryChoice::load());
    // The outer loop fixes the click order as FR, then DE, and the request must list them in that
    // order. The All row has no key, so it cannot match.
    for (const char *key : {"FR", "DE"})
        for (std::size_t i = 0; i < countriesChoice.rows().size(); ++i)
            if (countriesChoice.rows()[i].key == QString::fromLatin1(key))
                countriesChoice.click(static_cast<int>(i));
    page->country = countriesChoice.selected();
    page->isSelected = true;
    ASSERT_EQ(rig.refresh(), std::optional<bool>(true));
    const auto video = rig.sim.liveVideos().last();
    EXPECT_EQ(video.node, "202");
    EXPECT_EQ(video.token, pageTokens[1]);
    EXPECT_EQ(video.form.queryItemValue("targeting[age_min]"), "18");
    EXPECT_EQ(video.form.allQueryItemValues("targeting[geo_locations][countries][]"), (QStringList{"FR", "DE"}));
    // A page's live video is sent without the privacy field.
    EXPECT_FALSE(video.form.hasQueryItem("privacy[value]"));

    // Opened again: the stored page is shown as itself, chosen; the timeline then replaces it.
    FacebookUserChoice again(*rig.manager);
    again.addPages(*pages());
    // Four rows and not five: the stored page 202 takes the place of the fetched one instead of
    // appearing twice.
    ASSERT_EQ(again.userInfos().size(), 4u);
    EXPECT_EQ(again.userInfos()[2], page);
    EXPECT_EQ(again.choseModel(), page);
    EXPECT_EQ(again.userInfos()[2]->age, "18");
    again.choose(0);
    ASSERT_TRUE(again.confirm());
    ASSERT_EQ(rig.manager->liveInfoFacebook->account.size(), 1u);
    EXPECT_EQ(rig.manager->liveInfoFacebook->account[0]->userId, "10001");
    // Going back to the timeline must bring back the user's token, or the next start would still
    // use the page's.
    EXPECT_EQ(rig.manager->liveInfoFacebook->account[0]->token, rig.sim.user.token);
}

namespace {

class FacebookChooserViewTest : public test::MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        ASSERT_TRUE(graph.started);
        ASSERT_TRUE(rig.signIn());
        rig.sim.addPage("201", "Band page");
        rig.sim.addPage("202", "Shop page");
    }
    test::TlsPlatformSim graph;
    test::ScriptedSignIn form;
    test::FacebookRig rig{graph, graph, &form};
};

} // namespace

TEST_F(FacebookChooserViewTest, ShowsTheTimelineAndPagesAndConfirmsTheChosenOne)
{
    // A guarded pointer, because the dialog may be deleted once it closes; the check near the end
    // accepts either a deleted or a dismissed dialog.
    QPointer<uikit::AlertView> alert = FacebookUserChoseView::showIn(*rig.manager, rig.http, &rig.pictures);
    auto *view = qobject_cast<FacebookUserChoseView *>(alert->contentView());
    ASSERT_TRUE(view);
    // The height is the window content less 100, capped at 672: content 700 high gives 600, and
    // 900 gives 672.
    EXPECT_EQ(view->size(), QSize(442, std::min(672, main->centralWidget()->height() - 100)));
    EXPECT_EQ(alert->titleLabel()->text(), "Facebook");
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::processEvents();
        return view->items().size() == 3;
    }, test::kPeerWait));
    EXPECT_EQ(view->items()[0]->size(), QSize(382, 72));
    bool completed = false;
    view->completionHandler = [&] { completed = true; };
    view->items()[2]->click();
    test::settleEvents();
    // The rows are read again after the click instead of being kept from before it, so the check
    // also holds if choosing rebuilds them.
    ASSERT_EQ(view->items().size(), 3u);
    EXPECT_TRUE(view->items()[2]->styleSheet().contains("#3BABF5"));
    EXPECT_FALSE(view->items()[0]->styleSheet().contains("#3BABF5"));
    if (const char *shot = std::getenv("PRAVELO_SCREENSHOT_DIR"))
        view->grab().save(QString::fromLocal8Bit(shot) + "/facebook-chooser.png");
    view->addBtn()->click();
    // Checked straight after the click with no events run between, so the handler must be called
    // during the click.
    EXPECT_TRUE(completed);
    ASSERT_EQ(rig.manager->liveInfoFacebook->account.size(), 1u);
    EXPECT_EQ(rig.manager->liveInfoFacebook->account[0]->name, "Shop page");
    // No picture address carries a token.
    for (const auto &r : graph.requests()) {
        if (r.path.endsWith("/picture")) {
            EXPECT_TRUE(r.query.isEmpty());
        }
    }
    test::settleEvents();
    EXPECT_TRUE(!alert || alert->isDismissed());
    // The avatars are fetched before the peer goes, so no request is left open at the end.
    EXPECT_TRUE(waitUntil([this] {
        QCoreApplication::processEvents();
        return rig.pictures.requestsPending() == 0;
    }, test::kPeerWait));
}

TEST_F(FacebookChooserViewTest, PagesArrivingAfterTheDialogClosedChangeNothing)
{
    graph.setFault("GET", "/v18.0/10001/accounts", platformsim::Fault::Delay, 300);
    const int accountsAsked = graph.askedFor("/accounts");
    uikit::AlertView *alert = FacebookUserChoseView::showIn(*rig.manager, rig.http, &rig.pictures);
    // The dialog may be closed only once its request is with the peer; otherwise no late reply
    // would be tested.
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::processEvents();
        return graph.askedFor("/accounts") > accountsAsked;
    }, test::kPeerWait));
    alert->dismiss();
    test::settleEvents();
    graph.setFault("GET", "/v18.0/10001/accounts", platformsim::Fault::None);
    // A second request on the same client gives the delayed reply time to arrive before the stored
    // target is checked.
    FacebookPagesRequest after(rig.http);
    bool done = false;
    after.start(QUrl(graph.origin()), "10001", *rig.manager->liveInfoFacebook->token, [&](auto) { done = true; });
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::processEvents();
        return done;
    }, test::kPeerWait));
    ASSERT_EQ(rig.manager->liveInfoFacebook->account.size(), 1u); // the timeline, untouched
}
