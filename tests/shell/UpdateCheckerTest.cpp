/*
 * Runs the update checker against a feed server whose status and body each test sets, then judges
 * the reported result and what the server saw. The single-check tests go through `check`, which
 * turns the `checkFinished` signal into a return value by spinning the event loop. The repeating
 * test instead watches the server's request count, since there the checker starts the checks
 * itself.
 */
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

#include "shell/UpdateChecker.h"
#include "support/FeedServer.h"
#include "support/Wait.h"

using namespace pravelo::shell;
using pravelo::test::FeedServer;
using pravelo::test::feedOf;

namespace {

class UpdateCheckerTest : public ::testing::Test {
protected:
    // Runs one check against the server and returns its result.
    std::optional<UpdateCheckResult> check(UpdateChecker &checker, bool userInitiated)
    {
        std::optional<UpdateCheckResult> result;
        // Connected before the check starts, so an answer given at once is caught too. The slot
        // writes into this call's local variable, so each test passes a checker here just once.
        QObject::connect(&checker, &UpdateChecker::checkFinished, &checker,
                         [&result](const UpdateCheckResult &r) { result = r; });
        userInitiated ? checker.checkForUpdates() : checker.checkForUpdatesInBackground();
        // A timeout records a failure yet still returns, leaving the optional empty; callers
        // therefore assert `has_value()` before they read it.
        if (!QTest::qWaitFor([&result] { return result.has_value(); }, pravelo::test::kWaitLimitMs))
            ADD_FAILURE() << "no answer";
        return result;
    }

    FeedServer server;
};

TEST_F(UpdateCheckerTest, ComparesTheNewestVersionOfTheFeedWithTheRunningOne)
{
    using Outcome = UpdateCheckResult::Outcome;
    struct Case {
        const char *running;
        int status;
        QByteArray body;
        Outcome outcome;
        const char *newest;
    };
    // In the first row the newest version stands in the middle, so neither the first nor the last
    // item can pass for it. The 404 row carries a good feed, so only the status can make it fail.
    const Case cases[] = {
        {"1.0.0", 200, feedOf({"0.9.0", "1.2.0", "1.1.5"}), Outcome::updateAvailable, "1.2.0"},
        {"1.2.0", 200, feedOf({"1.2.0", "1.1.0"}), Outcome::upToDate, "1.2.0"},
        {"1.10.0", 200, feedOf({"1.9.9"}), Outcome::upToDate, "1.9.9"}, // numeric, not text, order
        {"1.0.0", 404, feedOf({"2.0.0"}), Outcome::failed, ""},
        {"1.0.0", 200, "<rss><channel><item><title>no version</title></item></channel></rss>", Outcome::failed, ""},
        {"1.0.0", 200, "this is not < xml", Outcome::failed, ""},
    };
    for (const Case &c : cases) {
        server.status = c.status;
        server.body = c.body;
        // A new checker for each row keeps results apart, while the server is shared and its
        // answer replaced.
        UpdateChecker checker(QVersionNumber::fromString(QString::fromLatin1(c.running)));
        checker.setFeedURL(server.url());
        const auto result = check(checker, true);
        ASSERT_TRUE(result.has_value()) << c.body.toStdString();
        EXPECT_EQ(result->outcome, c.outcome) << c.body.toStdString();
        EXPECT_TRUE(result->userInitiated);
        if (c.outcome != Outcome::failed) {
            EXPECT_EQ(result->newest.versionText, QString::fromLatin1(c.newest));
            EXPECT_EQ(result->newest.link, QUrl(QStringLiteral("https://example.org/pravelo/%1").arg(c.newest)));
        } else {
            EXPECT_FALSE(result->error.isEmpty());
        }
    }
    EXPECT_EQ(server.lastRequestLine, QByteArray("GET /Pravelo/macOS_Pravelo_Update.xml HTTP/1.1"));
}

TEST_F(UpdateCheckerTest, RefusesAnOversizedFeed)
{
    // The feed offers a newer version and spaces may follow an XML root, so size alone can turn
    // this into a failure.
    server.body = feedOf({"9.0.0"}) + QByteArray(UpdateChecker::kMaxFeedBytes + 1024, ' ');
    UpdateChecker checker(QVersionNumber(1, 0, 0));
    checker.setFeedURL(server.url());
    const auto result = check(checker, false);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->outcome, UpdateCheckResult::Outcome::failed);
    EXPECT_FALSE(result->userInitiated);
}

TEST_F(UpdateCheckerTest, WithoutAUsableFeedNothingIsFetched)
{
    UpdateChecker checker(QVersionNumber(1, 0, 0));
    // A plain http feed is refused too: the feed tells the user where the new release is.
    QUrl plain = server.url();
    // Only the scheme differs from the address the other tests use.
    plain.setScheme(QStringLiteral("http"));
    for (const QString &text : {QString(), QStringLiteral("not a url with spaces ::"), QStringLiteral("ftp://127.0.0.1/feed.xml"),
                                QStringLiteral("https://"), QStringLiteral("http://update.tovan.example/feed.xml"),
                                plain.toString()}) {
        checker.setFeedURL(UpdateChecker::feedURLFromText(text));
        EXPECT_TRUE(checker.feedURL().isEmpty()) << text.toStdString();
    }
    const auto result = check(checker, true);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->outcome, UpdateCheckResult::Outcome::failed);
    // The failure must come without a request, which an error from the network would not show.
    EXPECT_EQ(server.requests, 0);
}

TEST_F(UpdateCheckerTest, AutomaticChecksRepeatAtTheIntervalUntilSwitchedOff)
{
    server.body = feedOf({"1.0.0"});
    UpdateChecker checker(QVersionNumber(1, 0, 0));
    EXPECT_EQ(checker.updateCheckInterval(), std::chrono::milliseconds(UpdateChecker::kDefaultCheckInterval));
    checker.setFeedURL(server.url());
    checker.setUpdateCheckInterval(std::chrono::milliseconds(150));
    checker.setAutomaticallyChecksForUpdates(true);
    // One request could come from switching on alone; the second proves the repeat.
    QTRY_VERIFY_WITH_TIMEOUT(server.requests >= 2, 10000);

    checker.setAutomaticallyChecksForUpdates(false);
    // A check already under way may still reach the server, so the count is taken after it ends.
    QTRY_VERIFY_WITH_TIMEOUT(!checker.isChecking(), 5000);
    const int requests = server.requests;
    // Longer than three intervals of 150 ms, so a timer still running would show.
    QTest::qWait(500);
    EXPECT_EQ(server.requests, requests);
}

} // namespace
