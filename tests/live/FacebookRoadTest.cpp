// The Facebook road against the platform peer over TLS: the callback check, the sign-in and its
// refusals, a new live video at every start (and what its form carries), a revoked token, the
// viewer count and share address, and that no token, code, secret or stream key reaches the log.

#include "support/FacebookRig.h"
#include "SimTls.h"
#include "live/OAuthSignIn.h"
#include "live/WebViewSignIn.h"
#include "platform/Log.h"
#include "uikit/L10n.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <dlfcn.h>

using namespace pravelo;
using namespace pravelo::live;
using platformsim::FacebookSim;
using platformsim::PlatformSim;
using test::FacebookRig;
using test::waitUntil;

namespace {

// Exercises the Facebook sign-in, live start and viewer lookups against a simulated platform peer
// over TLS, with a scripted form standing in for the sign-in page. The form records the requests
// it is given, the rig's simulator plays the platform, and the manager keeps the resulting
// account; the peer and the form are declared first because the rig is built from both. A start
// needs a sign-in and a selected account before it, and its outcome is read from the account and
// from the live videos the simulator recorded. Other tests need no sign-in: they check redirect
// matching, the fields of the live video form, and a browser module that cannot load.
class FacebookRoadTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(graph.started); }
    test::TlsPlatformSim graph;
    test::ScriptedSignIn form;
    FacebookRig rig{graph, graph, &form};
};

// Gives null for no account and for several, so one ASSERT_TRUE on the result rules out duplicates
// too. The pointer is the manager's own, so a change made through it reaches the stored account.
LivePlatformChoseInfoPtr onlyAccount(const LivePlatformsManager &manager)
{
    return manager.liveInfoFacebook->account.size() == 1 ? manager.liveInfoFacebook->account.front() : nullptr;
}

} // namespace

TEST(OAuthRedirect, OnlyThisAttemptsCallbackWithOneCodeEndsTheSignIn)
{
    // The trailing slash is part of the match: the last address in the table lacks it and counts
    // as an ordinary page.
    const QUrl callback("https://portal.example/authuser/api/facebook/authorize/callback/");
    using Kind = RedirectMatch::Kind;
    // Code needs the callback address, this attempt's state and a single code that is not empty.
    // Refused is the callback address with anything else in it, and Other is a different scheme,
    // host, port or path. The second row still matches, because host names ignore case, 443 is the
    // default port of https, and the "#_=_" fragment is not part of the code.
    const struct {
        const char *url;
        Kind kind;
    } cases[] = {
        {"https://portal.example/authuser/api/facebook/authorize/callback/?code=abc&state=s1", Kind::Code},
        {"https://PORTAL.example:443/authuser/api/facebook/authorize/callback/?state=s1&code=abc#_=_", Kind::Code},
        {"https://portal.example/authuser/api/facebook/authorize/callback/?code=abc&state=s2", Kind::Refused},
        {"https://portal.example/authuser/api/facebook/authorize/callback/?code=abc", Kind::Refused},
        {"https://portal.example/authuser/api/facebook/authorize/callback/?code=a&code=b&state=s1", Kind::Refused},
        {"https://portal.example/authuser/api/facebook/authorize/callback/?code=&state=s1", Kind::Refused},
        {"https://portal.example/authuser/api/facebook/authorize/callback/?error=access_denied&state=s1", Kind::Refused},
        {"https://portal.example/authuser/api/facebook/authorize/callback/?error=x&code=abc&state=s1", Kind::Refused},
        // Not the callback: ordinary navigations.
        {"https://evil.example/?next=https://portal.example/authuser/api/facebook/authorize/callback/?code=abc&state=s1",
         Kind::Other},
        {"https://portal.example.evil.example/authuser/api/facebook/authorize/callback/?code=abc&state=s1", Kind::Other},
        {"http://portal.example/authuser/api/facebook/authorize/callback/?code=abc&state=s1", Kind::Other},
        {"https://portal.example:8443/authuser/api/facebook/authorize/callback/?code=abc&state=s1", Kind::Other},
        {"https://portal.example/authuser/api/facebook/authorize/callback/x?code=abc&state=s1", Kind::Other},
        {"https://portal.example/authuser/api/facebook/authorize/callback?code=abc&state=s1", Kind::Other},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url);
        const RedirectMatch match = matchRedirect(QUrl(QString::fromLatin1(c.url)), callback, QStringLiteral("s1"));
        EXPECT_EQ(match.kind, c.kind);
        // A refused redirect must not hand its code on, even where the address holds one, as with
        // the wrong state s2.
        EXPECT_EQ(match.code, c.kind == Kind::Code ? QStringLiteral("abc") : QString());
    }
    // No state was sent: nothing is accepted.
    EXPECT_EQ(matchRedirect(QUrl(QString::fromLatin1(cases[0].url)), callback, QString()).kind, Kind::Refused);

    const QString a = randomOAuthState(), b = randomOAuthState();
    // 32 lowercase hex digits, at 4 bits each, have room for 128 bits.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(a).hasMatch()) << a.toStdString();
    EXPECT_NE(a, b);
}

TEST_F(FacebookRoadTest, SignInAddsTheAccountAndASecondOneOnlyRenewsItsToken)
{
    ASSERT_TRUE(rig.signIn()) << rig.dialogs.toasts.join(", ").toStdString();
    // The prompt, then one attempt with its own state, in the platform's order, fully encoded.
    ASSERT_EQ(rig.dialogs.alerts.size(), 1u);
    EXPECT_EQ(rig.dialogs.alerts[0].title, "Facebook");
    ASSERT_EQ(form.requests.size(), 1u);
    const SignInRequest request = form.requests[0];
    // The whole address is compared, so a change in the order of the items or in their escaping
    // fails here.
    EXPECT_EQ(request.authorizeUrl.toString(QUrl::FullyEncoded),
              graph.origin() + "/v18.0/dialog/oauth?client_id=" + rig.sim.clientId +
                  "&redirect_uri=https%3A%2F%2Fportal.pravelo.invalid%2Fauthuser%2Fapi%2Ffacebook%2Fauthorize%2Fcallback%2F"
                  "&state=" + request.expectedState +
                  "&scope=publish_video%2Copenid%2Cpublic_profile%2Cpages_show_list%2Cpages_manage_posts"
                  "&default_audience=everyone");
    // Two steps to a token: the code is exchanged once, and the token it gives is exchanged once
    // more for the long-lived one.
    EXPECT_EQ(rig.sim.exchanges(), 1);
    EXPECT_EQ(rig.sim.longLivedExchanges(), 1);

    auto account = onlyAccount(*rig.manager);
    ASSERT_TRUE(account);
    // The account keeps the long-lived token, not the code's, whose hour soon ends.
    EXPECT_TRUE(account->token->startsWith("EAAfbLongLived"));
    EXPECT_EQ(account->name, "Ada Example");
    EXPECT_EQ(account->userId, "10001");
    EXPECT_EQ(account->token, rig.sim.user.token);
    // Type 0 is the user's own timeline; the form test below shows that type 1 swaps the privacy
    // field for page targeting.
    EXPECT_EQ(account->accountType, 0);
    // The platform entry holds the user's token and id beside the account's own copies, so both
    // places must be set.
    EXPECT_EQ(rig.manager->liveInfoFacebook->token, rig.sim.user.token);
    EXPECT_EQ(rig.manager->liveInfoFacebook->userId, "10001");
    // The profile request carries the token in its body, never in its address.
    const auto &me = graph.requests().last();
    EXPECT_EQ(me.path, "/v18.0/me");
    EXPECT_FALSE(me.query.contains("access_token"));
    // The first 33 characters are exactly the media type, so a charset added after it does not
    // matter.
    EXPECT_EQ(me.headers.value("content-type").left(33), "application/x-www-form-urlencoded");

    // Choices the user makes after signing in; the second sign-in must leave them alone.
    account->content = "My show";
    account->privacy = "SELF";
    account->isSelected = true;
    // The text is copied, because the second sign-in writes the new token into this same account.
    const QString firstToken = *account->token;
    ASSERT_TRUE(rig.signIn());
    EXPECT_NE(form.requests[1].expectedState, request.expectedState);
    // This compares pointers: the entry must be the same object and not an equal new one, so that
    // whoever holds it sees the renewed token.
    ASSERT_EQ(onlyAccount(*rig.manager), account);
    EXPECT_NE(account->token, firstToken);
    EXPECT_EQ(account->token, rig.sim.user.token);
    EXPECT_EQ(account->content, "My show");
    EXPECT_EQ(account->privacy, "SELF");
    EXPECT_TRUE(account->isSelected);

    // Stored: the token in the secret store, not in the settings file.
    const auto reread = rig.reread();
    ASSERT_TRUE(onlyAccount(*reread));
    EXPECT_EQ(onlyAccount(*reread)->token, rig.sim.user.token);
    EXPECT_EQ(onlyAccount(*reread)->name, "Ada Example");
    EXPECT_FALSE(test::readFile(rig.settingsPath()).contains(rig.sim.user.token.toUtf8()));

    // A code is good once: replaying the first attempt's exchange adds nothing.
    bool replayed = false;
    const int toasts = rig.dialogs.toasts.size();
    // The callback runs only on success, so the refusal has to be recognised by the new toast that
    // ends the wait below.
    rig.road->getFacebookAccessToken(QStringLiteral("fb-code-1-AQD"), [&] { replayed = true; });
    waitUntil([&] {
        QCoreApplication::processEvents();
        return rig.dialogs.toasts.size() > toasts;
    }, test::kPeerWait);
    EXPECT_FALSE(replayed);
}

TEST_F(FacebookRoadTest, ForgedOrFailedSignInsEndWithAMessageAndAddNothing)
{
    const struct {
        const char *what;
        FacebookSim::Dialog dialog;
        FacebookSim::TokenReply token;
        bool noName;
        // The code exchanges this case adds: 0 where the redirect is turned down before its code
        // is used, and 1 where the exchange went out and the token reply or the profile was bad.
        int exchanges;
    } cases[] = {
        {"wrong state", FacebookSim::Dialog::WrongState, FacebookSim::TokenReply::Token, false, 0},
        {"two codes", FacebookSim::Dialog::TwoCodes, FacebookSim::TokenReply::Token, false, 0},
        {"access denied", FacebookSim::Dialog::Error, FacebookSim::TokenReply::Token, false, 0},
        {"token reply without a token", FacebookSim::Dialog::Code, FacebookSim::TokenReply::NoToken, false, 1},
        {"token reply not JSON", FacebookSim::Dialog::Code, FacebookSim::TokenReply::NotJson, false, 1},
        {"profile without a name", FacebookSim::Dialog::Code, FacebookSim::TokenReply::Token, true, 1},
    };
    // A running sum, because the simulator's counter is not reset between cases: the expected
    // totals are 0, 0, 0, 1, 2 and 3.
    int exchanges = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        rig.sim.dialog = c.dialog;
        rig.sim.tokenReply = c.token;
        rig.sim.profileWithoutName = c.noName;
        // Emptied so that the comparison with a list of one proves that a single message was
        // shown.
        rig.dialogs.toasts.clear();
        EXPECT_FALSE(rig.signIn());
        EXPECT_EQ(rig.dialogs.toasts, QStringList{uikit::localized("liveLoginFailed")});
        exchanges += c.exchanges;
        EXPECT_EQ(rig.sim.exchanges(), exchanges);
        // In the last case a token was already obtained, yet no account may appear while the
        // profile has no name.
        EXPECT_TRUE(rig.manager->liveInfoFacebook->account.empty());
    }
}

// The embedded sign-in without its browser engine (the module missing from the install, or not
// one the studio can use): no window opens, an alert names the cause, nothing is exchanged or
// added, and the next attempt tries the module again.
TEST(FacebookSignInPage, AModuleThatCannotLoadIsToldInAnAlert)
{
    test::TlsPlatformSim graph;
    ASSERT_TRUE(graph.started);
    QTemporaryDir dir;
    QFile garbage(dir.path() + "/not-a-module.so");
    // Text with the right file ending: the file exists, but the loader cannot read it as a shared
    // object.
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly) && garbage.write("not an ELF object") > 0);
    garbage.close();
    Dl_info qtCore{};
    // dladdr finds the file that qVersion was loaded from. That gives a real library that loads
    // but offers no sign-in factory, the third way to fail.
    ASSERT_NE(dladdr(reinterpret_cast<void *>(&qVersion), &qtCore), 0); // a library without the factory
    const struct {
        const char *what;
        QString path;
    } cases[] = {{"missing", dir.path() + "/pravelo-sign-in-browser.so"},
                 {"not a shared object", garbage.fileName()},
                 {"another library", QString::fromLocal8Bit(qtCore.dli_fname)}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Module, form and rig are made anew for each case, so the counts checked at the end start
        // from zero.
        SignInBrowserModule module(c.path);
        WebViewSignIn form(module);
        FacebookRig rig(graph, graph, &form);
        // The second round shows that a failed load does not block the next attempt: it must end
        // in the same alert again.
        for (int attempt = 0; attempt < 2; ++attempt) {
            // Cleared for each attempt, because the wait below looks for exactly two alerts.
            rig.dialogs.alerts.clear();
            rig.manager->platformLogin(QStringLiteral("Facebook"), [] {});
            ASSERT_TRUE(waitUntil([&] {
                QCoreApplication::processEvents();
                return rig.dialogs.alerts.size() == 2; // the sign-in prompt, then the cause
            }));
            EXPECT_EQ(rig.dialogs.alerts.back().title, QStringLiteral("Facebook"));
            EXPECT_EQ(rig.dialogs.alerts.back().message, uikit::localized("liveFailSignInPageMissing"));
            // The module keeps its own account of the failure, while the alert shows only the
            // general message.
            EXPECT_FALSE(module.error().isEmpty());
            EXPECT_FALSE(form.window());
        }
        // The alert stands in place of the usual failure toast, so the user is not told twice.
        EXPECT_TRUE(rig.dialogs.toasts.isEmpty());
        EXPECT_EQ(rig.sim.exchanges(), 0);
        EXPECT_TRUE(rig.manager->liveInfoFacebook->account.empty());
    }
}

TEST(FacebookLiveVideo, FormCarriesPrivacyForTheTimelineAndTargetingForAPage)
{
    auto account = LivePlatformChoseInfo::make();
    account->content = "Show & tell";
    account->privacy = "ALL_FRIENDS";
    // The "&" in the title becomes %26, as a bare one would start a new field. Spaces become %20
    // and brackets %5B and %5D.
    EXPECT_EQ(PlatformHttpClient::encodeForm(FacebookRoad::liveVideoFields(*account)),
              "privacy%5Bvalue%5D=ALL_FRIENDS&title=Show%20%26%20tell");
    // The privacy value stays set on the account but must vanish from the form, because the type
    // decides which fields are sent.
    account->accountType = 1;
    account->age = "18";
    EXPECT_EQ(PlatformHttpClient::encodeForm(FacebookRoad::liveVideoFields(*account)),
              "targeting%5Bage_min%5D=18&title=Show%20%26%20tell");
    // An entry with an empty key is put between two real ones: it must be skipped without ending
    // the list.
    for (const char *key : {"US", "", "DE"}) {
        FacebookCountryInfo country;
        country.key = QString::fromLatin1(key);
        account->country.push_back(country);
    }
    account->country.push_back(FacebookCountryInfo{}); // the All row has no key
    // Four entries give two fields, US and DE, under one repeated name whose ending "[]" marks it
    // as a list.
    EXPECT_EQ(PlatformHttpClient::encodeForm(FacebookRoad::liveVideoFields(*account)),
              "targeting%5Bage_min%5D=18&targeting%5Bgeo_locations%5D%5Bcountries%5D%5B%5D=US"
              "&targeting%5Bgeo_locations%5D%5Bcountries%5D%5B%5D=DE&title=Show%20%26%20tell");
    // For type 2 the age, countries and privacy are all still set, yet only the title is sent.
    account->accountType = 2;
    EXPECT_EQ(PlatformHttpClient::encodeForm(FacebookRoad::liveVideoFields(*account)),
              "title=Show%20%26%20tell");
}

TEST_F(FacebookRoadTest, EveryStartCreatesANewLiveVideoAndARevokedTokenFailsNamingTheAccount)
{
    rig.sim.rtmpBase = QStringLiteral("rtmp://127.0.0.1:1935/live");
    ASSERT_TRUE(rig.signIn());
    auto account = onlyAccount(*rig.manager);
    ASSERT_TRUE(account);
    // Only selected accounts take part in a refresh, and this test has just the one.
    account->isSelected = true;
    account->privacy = "ALL_FRIENDS";
    account->content = "Evening";

    ASSERT_EQ(rig.refresh(), std::optional<bool>(true));
    ASSERT_EQ(rig.sim.liveVideos().size(), 1u);
    const auto first = rig.sim.liveVideos()[0];
    // The node is the user's own id, so the video goes to the timeline and not to a page.
    EXPECT_EQ(first.node, "10001");
    EXPECT_EQ(first.token, account->token);
    EXPECT_EQ(first.form.queryItemValue("privacy[value]"), "ALL_FRIENDS");
    EXPECT_EQ(first.form.queryItemValue("title"), "Evening");
    EXPECT_FALSE(first.form.toString().contains("targeting"));
    // The push address is the platform's base with the stream key behind it.
    EXPECT_EQ(account->url, rig.sim.rtmpBase + "/" + first.streamKey);
    // The account keeps the id of its newest video, which the viewer count later asks about.
    EXPECT_EQ(account->liveId, first.id);
    // Made unpublished under a mark of its own, then published without it.
    const QString mark = first.form.queryItemValue("description");
    EXPECT_EQ(mark.size(), 32) << mark.toStdString();
    // The create request says nothing of a status; the simulator shows LIVE_NOW only through the
    // later publishing step.
    EXPECT_FALSE(first.form.hasQueryItem("status"));
    EXPECT_EQ(rig.sim.liveVideos()[0].status, "LIVE_NOW");
    EXPECT_TRUE(rig.sim.liveVideos()[0].description.isEmpty());

    // The secure address wins when the platform offers one.
    rig.sim.rtmpsBase = QStringLiteral("rtmps://127.0.0.1:443/rtmp");
    // The plain address is still on offer here, so the result shows which of the two is preferred.
    ASSERT_EQ(rig.refresh(), std::optional<bool>(true));
    ASSERT_EQ(rig.sim.liveVideos().size(), 2u);
    const auto second = rig.sim.liveVideos()[1];
    EXPECT_NE(second.streamKey, first.streamKey);
    // Each video gets a mark of its own; with a shared one, two videos could not be told apart by
    // it.
    EXPECT_NE(second.form.queryItemValue("description"), mark);
    EXPECT_EQ(account->url, rig.sim.rtmpsBase + "/" + second.streamKey);
    for (const auto &request : graph.requests())
        EXPECT_FALSE(request.query.contains("access_token")) << request.path.toStdString();

    // A video the platform made but would not publish fails the start and is ended at once.
    rig.sim.publishRefused = true;
    const QString published = *account->url;
    // Creating the video is not enough: the start counts as failed when the publishing step is
    // refused.
    ASSERT_EQ(rig.refresh(), std::optional<bool>(false));
    ASSERT_EQ(rig.sim.liveVideos().size(), 3u);
    // The refused video is ended by a further request that may still be under way when the start
    // reports its failure, so its status is waited for.
    EXPECT_TRUE(waitUntil([&] {
        QCoreApplication::processEvents();
        return rig.sim.liveVideos()[2].status == "VOD";
    }));
    // The address of the second start stays; the key of the refused video must not be taken over.
    EXPECT_EQ(account->url, published);
    // Switched back so that the next failure can only come from the revoked token.
    rig.sim.publishRefused = false;

    // A revoked token: the start fails at once, the alert names the account, the old address stays unused.
    rig.sim.revokeTokens();
    const QString before = *account->url;
    ASSERT_EQ(rig.refresh(), std::optional<bool>(false));
    EXPECT_EQ(rig.manager->lastFailedAccounts(), QStringList{"Ada Example"});
    EXPECT_EQ(account->url, before);
    // The alert takes the failed names from the refresh just made, so it has to follow it.
    rig.manager->livingFailAlert({});
    EXPECT_TRUE(rig.dialogs.alerts.back().message.contains("Ada Example"));

    // A reply without a usable push address fails the same way.
    rig.sim.rtmpBase.clear();
    rig.sim.rtmpsBase.clear();
    // A new sign-in replaces the revoked token, which leaves the missing address as the only
    // reason to fail.
    ASSERT_TRUE(rig.signIn());
    ASSERT_EQ(rig.refresh(), std::optional<bool>(false));
}

TEST_F(FacebookRoadTest, ViewerCountAndShareAddress)
{
    ASSERT_TRUE(rig.signIn());
    auto account = onlyAccount(*rig.manager);
    // Set by hand, because no start was made here that would have given the account a video id.
    account->liveId = QStringLiteral("555");
    const auto count = [&] {
        // An optional keeps a reported 0 apart from no report at all, and both occur below.
        std::optional<qint64> told;
        rig.road->getFacebookViewNumber(account, [&](qint64 n) { told = n; });
        waitUntil([&] {
            QCoreApplication::processEvents();
            return told.has_value();
        }, test::kPeerWait);
        return told;
    };
    EXPECT_EQ(count(), std::optional<qint64>(7));
    EXPECT_EQ(account->audienceNum, 7);
    EXPECT_EQ(graph.requests().last().path, "/v18.0/555/");
    EXPECT_EQ(graph.requests().last().query, "fields=live_views");
    EXPECT_TRUE(graph.requests().last().body.contains("live_video_id=555"));
    // A count that is not a whole number changes nothing and tells nobody; the next good one counts.
    for (const QJsonValue &odd : {QJsonValue("9"), QJsonValue(9.5), QJsonValue()}) {
        // Must stay false: a text "9", a fraction 9.5 and a null are not taken for counts.
        bool oddTold = false;
        const int before = graph.requests().size();
        rig.sim.liveViews = odd;
        rig.road->getFacebookViewNumber(account, [&](qint64) { oddTold = true; });
        // There will be no callback to wait for, so the arrival of the request at the peer has to
        // serve instead.
        waitUntil([&] {
            QCoreApplication::processEvents();
            return graph.requests().size() > before; // answered as soon as it arrived
        }, test::kPeerWait);
        rig.sim.liveViews = 8;
        // The good count is asked for after the odd one, which also gives the odd reply time to be
        // handled before oddTold is checked.
        EXPECT_EQ(count(), std::optional<qint64>(8));
        EXPECT_FALSE(oddTold);
        EXPECT_EQ(account->audienceNum, 8);
    }
    graph.setFault("POST", "/v18.0/555/", platformsim::Fault::Close);
    // A broken connection differs from an odd value: the caller is told 0, while the account keeps
    // its last good count of 8.
    EXPECT_EQ(count(), std::optional<qint64>(0));
    EXPECT_EQ(account->audienceNum, 8);

    graph.setFault("POST", "/v18.0/555/", platformsim::Fault::None);
    std::optional<QString> permalink;
    rig.road->getFacebookViewAddress(account, [&](const QString &p) { permalink = p; });
    waitUntil([&] {
        QCoreApplication::processEvents();
        return permalink.has_value();
    }, test::kPeerWait);
    // The callback gets the path as the platform sent it, while the account stores it with the
    // site in front, ready to share.
    EXPECT_EQ(permalink, std::optional<QString>("/x/videos/1"));
    EXPECT_EQ(account->viewAddress, std::optional<QString>(QString::fromLatin1(test::kSite) + "/x/videos/1"));
}

TEST_F(FacebookRoadTest, NoTokenCodeSecretOrStreamKeyReachesTheLog)
{
    rig.sim.rtmpBase = QStringLiteral("rtmp://127.0.0.1:1935/live");
    ASSERT_TRUE(rig.signIn());
    onlyAccount(*rig.manager)->isSelected = true;
    ASSERT_EQ(rig.refresh(), std::optional<bool>(true));
    // A second sign-in that fails after the code exchange, so that the log also holds the lines of
    // the failing path.
    rig.sim.tokenReply = FacebookSim::TokenReply::NoToken;
    EXPECT_FALSE(rig.signIn());

    // Without the flush, lines still in memory would be missing from the files read next.
    log::flush();
    const QDir logs(QString::fromStdString(log::currentFile())
                        .left(QString::fromStdString(log::currentFile()).lastIndexOf('/')));
    // Collects the whole log folder and not only the current file, so lines in older files are
    // searched as well.
    QByteArray all;
    for (const QString &name : logs.entryList(QDir::Files))
        all += test::readFile(logs.filePath(name));
    // Both lines have to be there before the search for secrets means anything, since an empty log
    // would pass it. The second one shows that a reply is logged by its field names only.
    ASSERT_TRUE(all.contains("getFacebookStreamURL: rtmp://127.0.0.1:1935/live/<redacted>"));
    ASSERT_TRUE(all.contains("getFacebookAccessToken Success with response JSON: {token_type}"));
    for (const QString &secret : rig.sim.secretsHandedOut())
        EXPECT_FALSE(all.contains(secret.toUtf8())) << secret.toStdString();
}
