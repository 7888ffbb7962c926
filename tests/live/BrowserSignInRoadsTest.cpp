// The YouTube and Twitch roads against the platform peer over TLS, signed in through the
// system-browser form with a test browser: the sign-ins and their refusals, the loopback listener
// (bound to loopback only, deaf to other local programs, closed whenever an attempt ends), the
// token refresh and stream lookup at every start and their failures, and a log free of secrets.

#include "support/BrowserRoadsRig.h"
#include "SimTls.h"
#include "platform/Log.h"
#include "uikit/L10n.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QUrlQuery>

using namespace pravelo;
using namespace pravelo::live;
using platformsim::GoogleSim;
using platformsim::TwitchSim;
using test::BrowserRoadsRig;
using test::waitUntil;

namespace {

// Runs the manager's YouTube and Twitch sign-ins and stream lookups against a simulated platform
// peer over TLS, with a test browser visiting the consent pages. The rig ties the manager, sign-in
// form, browser, dialogs and simulators together; a test sets how a simulator behaves, signs in or
// refreshes, and then compares the account, the toasts and the requests the peer recorded. Holding
// the browser stops an attempt between the opening of the consent page and its visit, which is
// when the loopback listener can be examined. A refresh works on selected accounts, so a test
// signs in and sets isSelected before it refreshes.
const QString kYouTubeType = QStringLiteral("YouTube");
const QString kTwitchType = QStringLiteral("Twitch");

// GoogleTest builds a new fixture for each test, so accounts, toasts and simulator switches do not
// carry over from one to the next.
class BrowserSignInRoadsTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp skips the test body, so no test waits on a peer that did not start.
    void SetUp() override { ASSERT_TRUE(peer.started); }

    // A request of the listener made by another program on this computer.
    test::TestBrowser::Page fetchFromListener(const QUrl &url)
    {
        test::TestBrowser other;
        other.open(url);
        // The condition pumps Qt's events itself; without that neither the request nor its answer
        // would move while the test waits.
        waitUntil([&] {
            QCoreApplication::processEvents();
            return !other.pages.isEmpty();
        }, test::kPeerWait);
        // value(0) yields a default page if none arrived in time, so a timeout shows up in the
        // caller's check instead of as a read past the end of the list.
        return other.pages.value(0);
    }

    // Waits for the held browser to be sent to the consent page of the attempt `index`.
    QUrl heldConsentPage(int index = 0)
    {
        // The index counts the pages opened since the rig was made, not since the last call: index
        // 1 waits until two pages have been opened.
        waitUntil([&] {
            QCoreApplication::processEvents();
            return rig.browser.opened.size() > index;
        }, test::kPeerWait);
        return rig.browser.opened.value(index);
    }

    // The peer must stay declared before the rig. Members are built in this order and destroyed in
    // reverse, so the peer the rig is given outlives it.
    test::TlsPlatformSim peer;
    BrowserRoadsRig rig{peer};
};

QString queryValue(const QUrl &url, const char *name)
{
    return QUrlQuery(url).queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded);
}

TEST_F(BrowserSignInRoadsTest, YouTubeSignsInWithPkceAndASecondSignInRenewsTheTokens)
{
    QList<QHostAddress> listened;
    // With the browser held, the listener is still open when its addresses are read below; once
    // the sign-in has ended it has none to show.
    rig.browser.hold = true;
    const int toasts = static_cast<int>(rig.dialogs.toasts.size());
    bool succeeded = false;
    rig.manager->platformLogin(kYouTubeType, [&] { succeeded = true; });
    const QUrl consent = heldConsentPage();
    listened = rig.signInForm.listener().addresses();
    rig.browser.open(consent);
    // A new toast ends the wait as well, so a failed sign-in is seen at once and not after the
    // whole timeout. The assertion that follows tells the two endings apart.
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::processEvents();
        return succeeded || rig.dialogs.toasts.size() > toasts;
    }, test::kPeerWait));
    ASSERT_TRUE(succeeded);

    // The items in their order, then the attempt's state and proof.
    const QString query = consent.query(QUrl::FullyEncoded);
    // The expected prefix stops at the colon before the port, because the port belongs to this
    // attempt's listener and is not known in advance.
    EXPECT_TRUE(query.startsWith("response_type=code&client_id=" + rig.google.clientId + "&scope=" +
                                 GoogleSim::kScopes + "&redirect_uri=http%3A%2F%2F127.0.0.1%3A"))
        << query.toStdString();
    EXPECT_EQ(queryValue(consent, "code_challenge_method"), "S256");
    // An S256 challenge is a SHA-256 digest in base64url without padding: 32 bytes are 256 bits,
    // and at 6 bits a character that takes 43 characters.
    EXPECT_EQ(queryValue(consent, "code_challenge").size(), 43);
    EXPECT_EQ(queryValue(consent, "state").size(), 32);
    // Comparing the whole list also fails if the listener took a further address besides
    // 127.0.0.1.
    ASSERT_EQ(listened, QList<QHostAddress>{QHostAddress(QHostAddress::LocalHost)});
    EXPECT_FALSE(rig.signInForm.listener().isListening());
    EXPECT_TRUE(rig.browser.pages.last().body.contains("You can close this tab"));

    const auto account = rig.only(rig.manager->liveInfoYoutube);
    ASSERT_TRUE(account);
    EXPECT_EQ(account->userId, rig.google.userId);
    EXPECT_EQ(account->name, rig.google.userName);
    const auto firstToken = account->token;
    ASSERT_TRUE(firstToken && account->refreshToken);

    // Released so that the second sign-in can run through without the test opening the page by
    // hand.
    rig.browser.hold = false;
    ASSERT_TRUE(rig.signIn(kYouTubeType));
    // The same user signing in again must renew the existing entry; a second entry would make this
    // 2.
    ASSERT_EQ(rig.manager->liveInfoYoutube->account.size(), 1u);
    EXPECT_NE(rig.only(rig.manager->liveInfoYoutube)->token, firstToken);

    // Kept for the next launch: both tokens in the secret store, neither in the settings file.
    const auto renewed = rig.only(rig.manager->liveInfoYoutube);
    const auto reread = rig.reread();
    const auto kept = rig.only(reread->liveInfoYoutube);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->token, renewed->token);
    EXPECT_EQ(kept->refreshToken, renewed->refreshToken);
    const QByteArray file = test::readFile(rig.settingsPath());
    EXPECT_FALSE(file.contains(renewed->token->toUtf8()));
    EXPECT_FALSE(file.contains(renewed->refreshToken->toUtf8()));
}

TEST_F(BrowserSignInRoadsTest, TwitchSignsInWithTheTokenOfTheFragment)
{
    rig.twitch.tokenWithSeparators = true; // "=" and "&" in the token itself
    ASSERT_TRUE(rig.signIn(kTwitchType));
    const auto account = rig.only(rig.manager->liveInfoTwitch);
    ASSERT_TRUE(account);
    // The account keeps the token with its "Bearer " prefix, while the simulator lists the bare
    // token.
    EXPECT_EQ(account->token, QStringLiteral("Bearer ") + rig.twitch.secretsHandedOut().value(0));
    // This holds only if the fragment is split into its items before the values are decoded.
    // Decoding first would turn the token's own "&" into a separator and cut the token short.
    EXPECT_TRUE(account->token->contains("=b&c=="));
    EXPECT_EQ(account->userId, rig.twitch.userId);
    EXPECT_EQ(account->name, rig.twitch.displayName);
    const QUrl consent = rig.browser.opened.value(0);
    // Here the redirect address and the colons of the scope stand unescaped, unlike in the YouTube
    // query, and the state follows as a later item.
    EXPECT_TRUE(consent.query(QUrl::FullyEncoded)
                    .startsWith("response_type=token&client_id=" + rig.twitch.clientId + "&redirect_uri=" +
                                rig.twitch.redirectUri + "&scope=channel:read:stream_key&state="));
    EXPECT_FALSE(rig.signInForm.listener().isListening());

    rig.twitch.tokenWithSeparators = false;
    ASSERT_TRUE(rig.signIn(kTwitchType));
    ASSERT_EQ(rig.manager->liveInfoTwitch->account.size(), 1u);
    // The simulator's list grows with each sign-in, so index 1 is the token of the second one.
    EXPECT_EQ(rig.only(rig.manager->liveInfoTwitch)->token, QStringLiteral("Bearer ") + rig.twitch.secretsHandedOut().value(1));

    // Kept for the next launch in the secret store, not in the settings file.
    const auto reread = rig.reread();
    ASSERT_TRUE(rig.only(reread->liveInfoTwitch));
    EXPECT_EQ(rig.only(reread->liveInfoTwitch)->token, rig.only(rig.manager->liveInfoTwitch)->token);
    EXPECT_FALSE(test::readFile(rig.settingsPath()).contains(rig.twitch.secretsHandedOut().value(1).toUtf8()));
}

// With the client secret configured, Twitch signs in with a code exchanged for an access and a
// refresh token; each start renews the access token first, so an expired one goes live again and
// the renewed pair is kept; a refused renewal asks for a new sign-in of Twitch alone while YouTube
// goes on. The secret travels only in the token endpoint's form bodies.
TEST(TwitchCodeSignInTest, EveryStartRenewsTheTokenAndARefusedRenewalAsksForASignInOfTwitchOnly)
{
    test::TlsPlatformSim peer;
    ASSERT_TRUE(peer.started);
    // A rig of its own, because the fixture's rig asks Twitch for response_type=token, while this
    // one must ask for a code.
    BrowserRoadsRig rig(peer, {}, false, true);
    rig.google.rtmpBase = QStringLiteral("rtmp://127.0.0.1:1935/live");
    rig.twitch.rtmpBase = QStringLiteral("rtmp://127.0.0.1:1935/app");
    ASSERT_TRUE(rig.signIn(kYouTubeType));
    ASSERT_TRUE(rig.signIn(kTwitchType));
    const auto twitch = rig.only(rig.manager->liveInfoTwitch);
    ASSERT_TRUE(twitch);
    EXPECT_EQ(queryValue(rig.browser.opened.last(), "response_type"), QStringLiteral("code"));
    EXPECT_EQ(twitch->token, QStringLiteral("Bearer ") + rig.twitch.secretsHandedOut().value(0));
    // A refresh token that is missing and one that is empty both fail here; without one the
    // renewal below could not happen.
    ASSERT_FALSE(twitch->refreshToken.value_or(QString()).isEmpty());
    // Copied now, because the refresh changes this same account object in place.
    const auto signInRefresh = twitch->refreshToken;
    twitch->isSelected = true;
    rig.only(rig.manager->liveInfoYoutube)->isSelected = true;

    // Expired before the start, so a lookup with the stored access token would be refused; only a
    // renewal beforehand lets the refresh succeed.
    rig.twitch.expireAccessTokens();
    ASSERT_EQ(rig.refresh(), std::optional<bool>(true));
    EXPECT_TRUE(rig.manager->lastFailedAccounts().isEmpty());
    EXPECT_EQ(twitch->url, rig.twitch.rtmpBase + "/" + rig.twitch.streamKeys().last());
    EXPECT_NE(twitch->refreshToken, signInRefresh);
    EXPECT_EQ(rig.only(rig.reread()->liveInfoTwitch)->refreshToken, twitch->refreshToken); // kept for the next launch
    // The list also holds tokens that have since been replaced, so an old one left behind in the
    // file is noticed too.
    for (const QString &secret : rig.twitch.secretsHandedOut() + QStringList{rig.twitch.clientSecret})
        EXPECT_FALSE(test::readFile(rig.settingsPath()).contains(secret.toUtf8())) << secret.toStdString();
    int tokenRequests = 0;
    for (const auto &request : peer.requests()) {
        // Form bodies are percent-encoded, so the secret is searched for in that form; the plain
        // text might not match.
        const QByteArray secret = QUrl::toPercentEncoding(rig.twitch.clientSecret);
        const bool tokenEndpoint = request.method == "POST" && request.path == "/oauth2/token";
        // The bool adds 1 or 0. The code exchange of the sign-in posts to the same endpoint but is
        // not counted, as its grant type differs.
        tokenRequests += tokenEndpoint && request.body.contains("grant_type=refresh_token");
        // The equality works both ways: a token endpoint body without the secret fails, and so
        // does any other body with it. The YouTube requests are checked as well, since both
        // simulators share the peer.
        EXPECT_EQ(request.body.contains(secret), tokenEndpoint) << request.path.toStdString();
        EXPECT_FALSE(request.query.toUtf8().contains(secret)) << request.path.toStdString();
    }
    EXPECT_EQ(tokenRequests, 1);

    // From here the renewal itself is refused, which no stored token can make up for.
    rig.twitch.revokeRefreshTokens();
    ASSERT_EQ(rig.refresh(), std::optional<bool>(true)); // YouTube goes on
    // The refresh reports true while one selected account still has an address, so the one left
    // out has to be looked up here.
    const auto offAir = rig.manager->offAirTargets();
    ASSERT_EQ(offAir.size(), 1u);
    EXPECT_EQ(offAir[0].type, kTwitchType);
    EXPECT_EQ(offAir[0].outcome.cause, FetchOutcome::Cause::SignInExpired);
    rig.manager->livingFailAlert({});
    ASSERT_FALSE(rig.dialogs.alerts.empty());
    EXPECT_EQ(rig.dialogs.alerts.back().confirmTitle, uikit::localized("liveActionSignInButton"));
}

TEST_F(BrowserSignInRoadsTest, RefusedOrForgedSignInsEndWithAMessageAndNoAccount)
{
    rig.signInForm.setGiveUpTime(std::chrono::seconds(2)); // a redirect that is ignored ends here
    ASSERT_TRUE(rig.signIn(kYouTubeType)); // a code for the replay below
    // Removes the account of that successful sign-in; otherwise the check for no accounts would
    // fail in each case below.
    rig.manager->liveInfoYoutube->account.clear();
    // The fields are filled by position, so a Twitch row has to spell out the Google consent,
    // while a YouTube row can leave the Twitch one at its default.
    struct Case {
        const char *name;
        QString type;
        GoogleSim::Consent google = GoogleSim::Consent::Code;
        TwitchSim::Consent twitch = TwitchSim::Consent::Token;
    };
    const Case cases[] = {
        {"wrong state", kYouTubeType, GoogleSim::Consent::WrongState},
        {"no state", kYouTubeType, GoogleSim::Consent::NoState},
        {"access denied", kYouTubeType, GoogleSim::Consent::Denied},
        {"replayed code", kYouTubeType, GoogleSim::Consent::UsedCode},
        {"verifier of another challenge", kYouTubeType, GoogleSim::Consent::OtherVerifier},
        {"Twitch wrong state", kTwitchType, GoogleSim::Consent::Code, TwitchSim::Consent::WrongState},
        {"Twitch access denied", kTwitchType, GoogleSim::Consent::Code, TwitchSim::Consent::Denied},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both consents are set for each case, so a setting from the row before cannot linger.
        rig.google.consent = c.google;
        rig.twitch.consent = c.twitch;
        const auto toasts = rig.dialogs.toasts.size();
        EXPECT_FALSE(rig.signIn(c.type));
        // Exactly one message: the old count is also the index of the new toast, so with 3 toasts
        // before, the new one is number 3 counted from zero.
        EXPECT_EQ(rig.dialogs.toasts.size(), toasts + 1);
        EXPECT_EQ(rig.dialogs.toasts.value(toasts), uikit::localized("liveLoginFailed"));
        EXPECT_TRUE(rig.manager->liveInfoYoutube->account.empty());
        EXPECT_TRUE(rig.manager->liveInfoTwitch->account.empty());
        EXPECT_FALSE(rig.signInForm.listener().isListening());
    }
}

TEST_F(BrowserSignInRoadsTest, TheListenerIgnoresOtherLocalRequestsAndClosesWhenTheAttemptEnds)
{
    rig.browser.hold = true;
    bool succeeded = false;
    rig.manager->platformLogin(kYouTubeType, [&] { succeeded = true; });
    const QUrl consent = heldConsentPage();
    // The port is taken from the consent page's own redirect address, so the forged request
    // reaches the listener that is open now.
    QUrl forged(queryValue(consent, "redirect_uri"));
    forged.setQuery(QStringLiteral("code=intruder&state=0123"));
    // The right path with a foreign state is answered 400, and an unknown path 404.
    EXPECT_EQ(fetchFromListener(forged).status, 400);
    QUrl elsewhere(forged);
    elsewhere.setPath(QStringLiteral("/favicon.ico"));
    // A null string removes the query altogether, where an empty one would leave a bare "?".
    elsewhere.setQuery(QString());
    EXPECT_EQ(fetchFromListener(elsewhere).status, 404);
    // Stray requests must leave the attempt open; if one closed the listener, another local
    // program could end a sign-in.
    ASSERT_TRUE(rig.signInForm.listener().isListening());

    // The true redirect still succeeds after the two stray requests, so they did not use up the
    // attempt.
    rig.browser.open(consent);
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::processEvents();
        return succeeded;
    }, test::kPeerWait));
    EXPECT_EQ(fetchFromListener(forged).status, 0); // nobody listens any more

    // Closed by hand: nothing is said, nothing listens.
    rig.manager->platformLogin(kTwitchType, [] { FAIL() << "no sign-in was completed"; });
    // Index 1, because the YouTube page above was index 0. Only the wait matters, as the browser
    // stays held and the page is not visited.
    heldConsentPage(1);
    ASSERT_TRUE(rig.signInForm.listener().isListening());
    const QList<QHostAddress> twitchAddresses = rig.signInForm.listener().addresses();
    for (const QHostAddress &address : twitchAddresses)
        EXPECT_TRUE(address.isLoopback()) << address.toString().toStdString();
    const auto toasts = rig.dialogs.toasts.size();
    rig.signInForm.cancel();
    // Checked before events are processed, so cancel itself must close the listener. The events
    // are pumped afterwards to let a queued toast appear before the toasts are counted.
    EXPECT_FALSE(rig.signInForm.listener().isListening());
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.dialogs.toasts.size(), toasts);
}

TEST_F(BrowserSignInRoadsTest, ABusyRedirectPortEndsTheTwitchSignInWithAMessage)
{
    QTcpServer squatter;
    // Twitch's redirect address names a set port, so holding that port leaves the listener nothing
    // to bind to.
    ASSERT_TRUE(squatter.listen(QHostAddress::LocalHost, static_cast<quint16>(QUrl(rig.twitch.redirectUri).port())));
    EXPECT_FALSE(rig.signIn(kTwitchType));
    EXPECT_EQ(rig.dialogs.toasts, QStringList{uikit::localized("liveLoginPortBusy")});
    // The port is tried before the browser opens; the other order would send the user's redirect
    // to whichever program holds it.
    EXPECT_TRUE(rig.browser.opened.isEmpty());
}

TEST_F(BrowserSignInRoadsTest, EveryStartRenewsTheYouTubeTokenAndFindsANewStream)
{
    rig.google.rtmpBase = QStringLiteral("rtmp://127.0.0.1:1935/live");
    ASSERT_TRUE(rig.signIn(kYouTubeType));
    const auto account = rig.only(rig.manager->liveInfoYoutube);
    account->isSelected = true;
    QStringList urls;
    for (int start = 0; start < 2; ++start) {
        // A copy, since the refresh replaces the token in this same account.
        const auto tokenBefore = account->token;
        ASSERT_EQ(rig.refresh(), std::optional<bool>(true));
        EXPECT_NE(account->token, tokenBefore);
        urls.append(*account->url);
    }
    // The first start must use stream name 0 and the second name 1, so an address kept from the
    // first start would fail.
    EXPECT_EQ(urls, (QStringList{rig.google.rtmpBase + "/" + rig.google.streamNames().value(0),
                                 rig.google.rtmpBase + "/" + rig.google.streamNames().value(1)}));
    // The peer saw a refresh before each lookup, which carried the renewed token in its header.
    QStringList steps;
    // The grant type filter drops the sign-in's own code exchange, which also goes to /token, and
    // leaves just the requests the two starts made.
    for (const auto &request : peer.requests())
        if (request.path == "/youtube/v3/liveStreams" ||
            (request.path == "/token" && request.body.contains("grant_type=refresh_token")))
            steps.append(request.path);
    EXPECT_EQ(steps, (QStringList{"/token", "/youtube/v3/liveStreams", "/token", "/youtube/v3/liveStreams"}));
    EXPECT_FALSE(peer.requests().last().query.contains("access_token"));
}

TEST_F(BrowserSignInRoadsTest, ATwitchStartFetchesTheKeyAndTheFirstIngestServer)
{
    rig.twitch.rtmpBase = QStringLiteral("rtmp://127.0.0.1:1935/app");
    ASSERT_TRUE(rig.signIn(kTwitchType));
    const auto account = rig.only(rig.manager->liveInfoTwitch);
    account->isSelected = true;
    ASSERT_EQ(rig.refresh(), std::optional<bool>(true));
    EXPECT_EQ(account->url, rig.twitch.rtmpBase + "/" + rig.twitch.streamKeys().value(0)); // no bandwidth test
    ASSERT_EQ(rig.refresh(), std::optional<bool>(true));
    // The key is fetched again at the second start; reusing the first would still give key 0.
    EXPECT_EQ(account->url, rig.twitch.rtmpBase + "/" + rig.twitch.streamKeys().value(1));
}

TEST_F(BrowserSignInRoadsTest, AStartWithoutAnAddressFailsNamingTheAccount)
{
    rig.google.rtmpBase = QStringLiteral("rtmp://127.0.0.1:1935/live");
    rig.twitch.rtmpBase = QStringLiteral("rtmp://127.0.0.1:1935/app");
    ASSERT_TRUE(rig.signIn(kYouTubeType));
    ASSERT_TRUE(rig.signIn(kTwitchType));
    const auto youTube = rig.only(rig.manager->liveInfoYoutube);
    const auto twitch = rig.only(rig.manager->liveInfoTwitch);
    struct Case {
        const char *name;
        std::function<void()> spoil;
        LivePlatformChoseInfoPtr account;
        // False for the rows that remove something the account itself must supply: those starts
        // have to fail before anything is sent.
        bool sendsRequest = true;
    };
    const Case cases[] = {
        {"no live stream", [&] { rig.google.streams = GoogleSim::Streams::NoItems; }, youTube},
        {"no cdn", [&] { rig.google.streams = GoogleSim::Streams::NoCdn; }, youTube},
        {"refresh refused", [&] { rig.google.refreshRefused = true; }, youTube},
        {"no refresh token", [&] { youTube->refreshToken.reset(); }, youTube, false},
        {"no stream key", [&] { rig.twitch.noStreamKey = true; }, twitch},
        {"no url template", [&] { rig.twitch.noTemplate = true; }, twitch},
        {"no user id", [&] { twitch->userId.reset(); }, twitch, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // These copy the account objects, not the pointers. Assigning them back at the end of the
        // round mends the very objects the manager holds.
        const auto restoreYouTube = *youTube;
        const auto restoreTwitch = *twitch;
        c.spoil();
        // Only the spoiled account is selected, since a second one that worked would turn the
        // result to true.
        youTube->isSelected = c.account == youTube;
        twitch->isSelected = c.account == twitch;
        const auto url = c.account->url;
        const auto requests = peer.requests().size();
        EXPECT_EQ(rig.refresh(), std::optional<bool>(false));
        EXPECT_EQ(rig.manager->lastFailedAccounts(), QStringList{c.account->displayName()});
        // A failed start leaves the earlier address as it was, even if there was none yet.
        EXPECT_EQ(c.account->url, url);
        EXPECT_EQ(peer.requests().size() > requests, c.sendsRequest);
        // The simulator switches outlast a round, so each is put back before the next case runs.
        rig.google.streams = GoogleSim::Streams::Stream;
        rig.google.refreshRefused = rig.twitch.noStreamKey = rig.twitch.noTemplate = false;
        *youTube = restoreYouTube;
        *twitch = restoreTwitch;
    }
}

TEST_F(BrowserSignInRoadsTest, NoTokenCodeOrStreamKeyReachesTheLog)
{
    rig.google.rtmpBase = QStringLiteral("rtmp://127.0.0.1:1935/live");
    rig.twitch.rtmpBase = QStringLiteral("rtmp://127.0.0.1:1935/app");
    ASSERT_TRUE(rig.signIn(kYouTubeType));
    ASSERT_TRUE(rig.signIn(kTwitchType));
    for (const auto &platform : {rig.manager->liveInfoYoutube, rig.manager->liveInfoTwitch})
        rig.only(platform)->isSelected = true;
    ASSERT_EQ(rig.refresh(), std::optional<bool>(true));

    // Writes out what is still buffered; otherwise the files read below could lack the latest
    // lines.
    log::flush();
    const QString current = QString::fromStdString(log::currentFile());
    const QDir logs(current.left(current.lastIndexOf('/')));
    QByteArray all;
    // All files of the folder are joined, so a secret in an older log file counts as well.
    for (const QString &name : logs.entryList(QDir::Files))
        all += test::readFile(logs.filePath(name));
    // These three lines must be present first, because a search for secrets in an empty log would
    // pass without proving anything. They also show the forms that are logged: an address with its
    // key cut out, and a reply reduced to its field names.
    ASSERT_TRUE(all.contains("getYouTubeStreamURL: rtmp://127.0.0.1:1935/live/<redacted>"));
    ASSERT_TRUE(all.contains("getTwitchStreamURL urlString: rtmp://127.0.0.1:1935/app/<redacted>"));
    ASSERT_TRUE(all.contains("refreshYouTubeAccessToken Success with response JSON: {access_token, expires_in, token_type}"));
    for (const QString &secret : rig.google.secretsHandedOut() + rig.twitch.secretsHandedOut())
        EXPECT_FALSE(all.contains(secret.toUtf8())) << secret.toStdString();
}

} // namespace
