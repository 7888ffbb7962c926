/*
 * Feeds made-up platform replies to FetchOutcome::fromReply and checks the cause, the platform's
 * own message and the action offered to the user, with no network involved.
 */
#include "live/FetchOutcome.h"
#include "live/PlatformHttpClient.h"

#include <gtest/gtest.h>

#include <cerrno>

using namespace pravelo::live;
using Cause = FetchOutcome::Cause;
using Action = FetchOutcome::Action;

TEST(FetchOutcome, ARefusedReplyIsClassedByItsCause)
{
    struct Case {
        const char *what;
        int status;
        QByteArray body;
        QString transferError;
        bool certificate;
        Cause cause;
        QString message;
        Action action;
    };
    // Status alone does not decide: a 400 with code 190 or invalid_grant asks for a new sign-in,
    // while a 400 with code 100 is a refusal to retry. A 200 whose body lacks what was wanted also
    // counts as refused. Status 0 means no answer, and the certificate flag separates the last two
    // rows.
    const Case cases[] = {
        {"Graph token expired", 400, R"({"error":{"message":"Session has expired","code":190}})", {}, false,
         Cause::SignInExpired, {}, Action::SignInAgain},
        {"OAuth refresh revoked", 400, R"({"error":"invalid_grant","error_description":"Token has been revoked."})", {},
         false, Cause::SignInExpired, {}, Action::SignInAgain},
        {"Helix unauthorised", 401, R"({"error":"Unauthorized","status":401,"message":"Invalid OAuth token"})", {}, false,
         Cause::SignInExpired, {}, Action::SignInAgain},
        {"Graph refusal keeps its words", 400, R"({"error":{"message":"Live videos are limited for this page","code":100}})",
         {}, false, Cause::PlatformRefused, "Live videos are limited for this page", Action::Retry},
        {"Helix refusal", 403, R"({"error":"Forbidden","status":403,"message":"Streaming is disabled"})", {}, false,
         Cause::PlatformRefused, "Streaming is disabled", Action::Retry},
        {"200 without an address", 200, R"({"items":[]})", {}, false, Cause::PlatformRefused, {}, Action::Retry},
        {"no answer", 0, {}, "Connection refused", false, Cause::Network, {}, Action::Retry},
        {"untrusted certificate", 0, {}, "SSL handshake failed", true, Cause::Certificate, {}, Action::Retry},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        PlatformReply reply;
        reply.status = c.status;
        reply.body = c.body;
        reply.transferError = c.transferError;
        reply.certificateRefused = c.certificate;
        const FetchOutcome outcome = FetchOutcome::fromReply(reply);
        EXPECT_EQ(outcome.cause, c.cause);
        // The platform's words are kept for refusals; for an expired sign-in the message stays
        // empty even though the body has one.
        EXPECT_EQ(outcome.platformMessage, c.message);
        EXPECT_EQ(outcome.action(), c.action);
    }
}
