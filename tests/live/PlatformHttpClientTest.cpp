/*
 * Runs the HTTP client against a simulated platform over real TLS and checks both what reaches the
 * server and what comes back to the caller. The network tests go through a rig that owns one
 * server and one client and turns the asynchronous request into a blocking call. The server's
 * request log grows over the rig's life, so an index into it counts the calls made so far. Faults
 * are set on the server just before the call meant to meet them.
 */
#include "live/PlatformHttpClient.h"
#include "platform-sim/PlatformSim.h"
#include "SimTls.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QSslConfiguration>
#include <QUrlQuery>

using namespace pravelo::live;
using namespace pravelo::platformsim;

namespace {

struct HttpsRig {
    PlatformSim sim;
    PlatformHttpClient client;
    explicit HttpsRig(const QString &certificate = "web")
    {
        // EXPECT, because ASSERT returns from the function and cannot be used in a constructor; a
        // failed start is recorded and the test goes on.
        EXPECT_TRUE(pravelo::test::startTls(sim, certificate));
    }
    PlatformReply call(const QByteArray &method, const QString &path, const QVariantMap &params = {},
                       const PlatformHttpClient::Headers &headers = {}, const QString &host = "127.0.0.1")
    {
        std::optional<PlatformReply> reply;
        QUrl url(sim.origin() + path);
        // Only the host changes; scheme, port and path stay, so the same server is reached under
        // another name for its certificate to match.
        url.setHost(host);
        // The 7 is an arbitrary attempt number that must come back in the reply's attempt field.
        client.request(method, url, params, headers, 7, [&](const PlatformReply &r) { reply = r; });
        pravelo::test::waitUntil([&] {
            // No event loop runs inside a test body, so events are pumped by hand between checks.
            QCoreApplication::processEvents();
            return reply.has_value();
        });
        return reply.value_or(PlatformReply{});
    }
};

} // namespace

TEST(PlatformHttpClient, EncodesFormsKeyByKey)
{
    // QVariantMap sorts its keys, so "list" and "on" come out before "targeting" whatever the
    // order here. Nesting becomes brackets: targeting, geo, c gives targeting[geo][c],
    // percent-encoded.
    const QVariantMap params{{"a", "x+y z&"},
                             {"targeting", QVariantMap{{"age_min", 18}, {"geo", QVariantMap{{"c", "FR"}}}}},
                             {"list", QVariantList{"1", "2"}},
                             {"on", true}};
    EXPECT_EQ(PlatformHttpClient::encodeForm(params),
              "a=x%2By%20z%26&list%5B%5D=1&list%5B%5D=2&on=true&targeting%5Bage_min%5D=18&targeting%5Bgeo%5D%5Bc%5D=FR");
}

TEST(PlatformHttpClient, SendsOverVerifiedTlsAndReadsBodiesWhateverTheStatus)
{
    HttpsRig rig;
    // GET: parameters in the query, "+" kept; POST: in a form body, a road's header unchanged.
    PlatformReply get = rig.call("GET", "/record", {{"q", "a+b"}});
    ASSERT_TRUE(get.answered()) << get.transferError.toStdString();
    EXPECT_EQ(get.attempt, 7u);
    EXPECT_EQ(rig.sim.requests().at(0).query, "q=a%2Bb");
    EXPECT_EQ(QUrlQuery(rig.sim.requests().at(0).query).queryItemValue("q", QUrl::FullyDecoded), "a+b");
    // The JSON type contradicts the form body on purpose: it shows that the client does not
    // overwrite a caller's header.
    PlatformReply post = rig.call("POST", "/record", {{"k", "v w"}}, {{"Content-Type", "application/json"}});
    ASSERT_TRUE(post.object());
    EXPECT_EQ(rig.sim.requests().at(1).body, "k=v%20w");
    EXPECT_EQ(rig.sim.requests().at(1).headers.value("content-type"), "application/json");

    const struct {
        Fault fault;
        int status;
        // NotJson comes with status 200, so a good status alone does not promise an object.
        bool isObject;
    } cases[] = {{Fault::Status500, 500, true}, {Fault::PlatformError, 400, true}, {Fault::NotJson, 200, false}};
    for (const auto &c : cases) {
        rig.sim.setFault("GET", "/record", c.fault);
        const PlatformReply r = rig.call("GET", "/record");
        EXPECT_EQ(r.status, c.status);
        EXPECT_FALSE(r.body.isEmpty());
        EXPECT_EQ(r.object().has_value(), c.isObject);
    }
    rig.sim.setFault("GET", "/record", Fault::Close);
    EXPECT_FALSE(rig.call("GET", "/record").answered());
}

TEST(PlatformHttpClient, RefusesACertificateForAnotherNameAndGivesUpOnSilence)
{
    HttpsRig rig;
    // The web certificate also covers localhost, so this call must succeed.
    EXPECT_TRUE(rig.call("GET", "/record", {}, {}, "localhost").answered());
    // A certificate of the same authority that does not name this host is refused before any request.
    HttpsRig stranger("camera");
    EXPECT_FALSE(stranger.call("GET", "/record").answered());
    EXPECT_TRUE(stranger.sim.requests().isEmpty());

    rig.sim.setFault("GET", "/record", Fault::Silence);
    // Must precede the call, which would otherwise wait out the client's usual timeout.
    rig.client.setTransferTimeout(std::chrono::milliseconds(300));
    const PlatformReply silent = rig.call("GET", "/record");
    EXPECT_FALSE(silent.answered());
    EXPECT_EQ(silent.status, 0);
}
