// The streaming-service list's entries (order, pins, device-living filter, search), the delivered
// resource and damaged ones, and the push-address rules of the RTMP editor.

#include "live/LivePlatformServiceList.h"
#include "live/PushAddress.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace pravelo::live;
namespace list = pravelo::live::LivePlatformServiceList;

namespace {

// Without addresses the server list stays unset, which is not the same as a list that is there but
// empty. A test that wants the empty one has to create it itself.
LivePlatformListInfo service(const QString &name, QStringList urls = {}, std::optional<QString> type = {})
{
    LivePlatformListInfo s;
    s.name = name;
    s.type = type;
    if (!urls.isEmpty()) {
        // The optional has to hold a list before anything can be appended to it.
        s.servers.emplace();
        for (const QString &url : urls) {
            // A server is the same type as the service that holds it, with just a name and an
            // address filled in.
            LivePlatformListInfo server;
            server.name = QStringLiteral("srv");
            server.url = url;
            s.servers->push_back(server);
        }
    }
    return s;
}

QStringList names(const std::vector<LivePlatformListInfo> &entries)
{
    QStringList out;
    for (const auto &e : entries)
        out.append(e.name.value_or(QStringLiteral("<none>")));
    return out;
}

} // namespace

TEST(LivePlatformServiceList, OrdersByCodePointsWithPinsAndEntriesInFront)
{
    const std::vector<LivePlatformListInfo> services{
        service("apple"),  service("Aardvark"), service(" Alpha"), service("  Two spaces"), service("Zebra"),
        service("Yout"),   service("YouT"),     service("Émile"),   service("Eve"),          service("dup", {"rtmp://a/1"}),
        service("dup", {"rtmp://b/2"}),
    };
    const auto entries = list::buildEntries(services, false, "Custom");
    // Four fixed entries lead. Leading spaces pin a name to the front of the services; sorting
    // sees them all and one is then removed, so "  Two spaces" sorts before " Alpha" and is shown
    // as " Two spaces". The rest follow by code point: capitals before small letters, hence "YouT"
    // before "Yout" and "Zebra" before "apple", and "Émile" after all ASCII names.
    EXPECT_EQ(names(entries), (QStringList{"Facebook", "YouTube", "Twitch", "Custom", " Two spaces", "Alpha",
                                           "Aardvark", "Eve", "YouT", "Yout", "Zebra", "apple", "dup", "dup", "Émile"}));
    // Equal names keep the file's order.
    EXPECT_EQ(*entries[12].servers->front().url, "rtmp://a/1");
    // Indexes 12 and 13 are the two "dup" entries, told apart only by their addresses. An unstable
    // sort could swap them.
    EXPECT_EQ(*entries[13].servers->front().url, "rtmp://b/2");
    // The front entries: login words with their pictures, then the custom entry.
    EXPECT_EQ(*entries[0].type, "Facebook");
    EXPECT_EQ(*entries[0].platformIcon, "live_platform_fcbk");
    EXPECT_EQ(*entries[1].platformIcon, "live_platform_youtube");
    EXPECT_EQ(*entries[2].platformIcon, "live_platform_twich");
    EXPECT_EQ(*entries[3].type, "RTMP");
    // The custom entry has neither a picture nor servers, so code that walks the entries must
    // check both before reading them.
    EXPECT_FALSE(entries[3].platformIcon.has_value());
    EXPECT_FALSE(entries[3].servers.has_value());
}

TEST(LivePlatformServiceList, DeviceLivingDropsLoginsAndServicesACameraCannotReach)
{
    const std::vector<LivePlatformListInfo> services{
        service("NoServers"), service("Second", {"rtmp://a/live", "rtmps://b/live"}), service("Caps", {"RTMPS://c/live"}),
        service("Plain", {"rtmp://d/live"}), service("EmptyList"),
    };
    auto withEmptyList = services;
    // Index 4 is "EmptyList", which now has a list with nothing in it, beside "NoServers" with no
    // list at all. Both are kept, as they name no server that would rule them out.
    withEmptyList[4].servers.emplace();
    // The three logins go and the custom entry stays. "Second" is dropped although its first
    // server is plain rtmp, because an rtmps server stands behind it.
    EXPECT_EQ(names(list::buildEntries(withEmptyList, true, "Custom")),
              (QStringList{"Custom", "Caps", "EmptyList", "NoServers", "Plain"}));
    // Even without a single service the custom entry remains, so the user can still give an
    // address by hand.
    EXPECT_EQ(names(list::buildEntries({}, true, "Custom")), QStringList{"Custom"});
    EXPECT_EQ(names(list::buildEntries({}, false, "Custom")), (QStringList{"Facebook", "YouTube", "Twitch", "Custom"}));
}

TEST(LivePlatformServiceList, SearchIsACaseFreeSubstringOfTheName)
{
    std::vector<LivePlatformListInfo> services{service("MyTube live"), service("Other"), service("tubeless")};
    const auto entries = list::buildEntries(services, false, "Custom");
    auto nameless = entries;
    // An entry with no name at all must be passed over by the search and not read as text.
    nameless.push_back(LivePlatformListInfo{});
    // Matches keep the order of the entries, so the fixed "YouTube" comes before the services
    // found. The query is matched anywhere in a name, without regard to case.
    EXPECT_EQ(names(list::search(nameless, "TUBE")), (QStringList{"YouTube", "MyTube live", "tubeless"}));
    // An empty query filters nothing and gives the full list back.
    EXPECT_EQ(names(list::search(entries, "")), names(entries));
    EXPECT_TRUE(list::search(entries, "zzz").empty());
}

TEST(LivePlatformServiceList, DamagedTextKeepsTheSoundServicesAndNamesTheProblem)
{
    struct Case {
        const char *text;
        QStringList names;
        // Services and a problem can come together: in the first case the nameless middle entry is
        // dropped and reported, while "A" and "B" are kept. An empty service list is no problem,
        // but a missing one is. A name that is a number counts as no name.
        bool problem;
    };
    const Case cases[] = {
        {R"({"services":[{"name":"A"},{"url":"x"},{"name":"B","type":"Twitch"}]})", {"A", "B"}, true},
        {R"({"services":[]})", {}, false},
        {R"({"other":[]})", {}, true},
        {R"([1,2])", {}, true},
        {"not json", {}, true},
        {"", {}, true},
        {R"({"services":[{"name":5}]})", {}, true},
    };
    for (const Case &c : cases) {
        const auto loaded = list::parseServices(QByteArray(c.text));
        EXPECT_EQ(names(loaded.services), c.names) << c.text;
        // The problem is a text, and an empty one means that there was none.
        EXPECT_EQ(!loaded.problem.isEmpty(), c.problem) << c.text;
    }
}

TEST(LivePlatformServiceList, DeliveredResourceIsSound)
{
    QFile file(list::kServicesResource);
    // Reads the real list built into the program, so a damaged edit of that resource fails here.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto loaded = list::parseServices(file.readAll());
    EXPECT_TRUE(loaded.problem.isEmpty()) << loaded.problem.toStdString();
    ASSERT_FALSE(loaded.services.empty());
    const auto normal = list::buildEntries(loaded.services, false, "Custom");
    const auto device = list::buildEntries(loaded.services, true, "Custom");
    // The device list always lacks the three logins, and adding 3 takes them out of the
    // comparison. With 100 services the normal list has 104 entries; if none were dropped, 101 + 3
    // would equal 104 and fail.
    EXPECT_LT(device.size() + 3, normal.size()); // some services are rtmps only
    // Indexes 0 to 3 are the fixed entries, so 4 is the first service.
    EXPECT_FALSE(normal[4].name->startsWith(' ')); // the pinned one leads, without its space
    for (const auto &s : loaded.services) {
        // Asserted before the loop below, which reads through the server list and would have
        // nothing to read if it were unset.
        ASSERT_TRUE(s.servers && !s.servers->empty()) << s.name->toStdString();
        for (const auto &server : *s.servers)
            EXPECT_TRUE(isPushableAddress(*server.url)) << server.url->toStdString();
    }
}

TEST(PushAddress, ComposesServerAndKey)
{
    struct Case {
        const char *server, *key, *address;
    };
    const Case cases[] = {
        {"rtmp://h/app", "k", "rtmp://h/app/k"},
        {"rtmp://h/app/", "k", "rtmp://h/app/k"},
        {"rtmp://h/app", "", "rtmp://h/app"},
        {"rtmp://h/app/", "", "rtmp://h/app/"},
        {"", "k", "/k"},
        {"", "", ""},
    };
    // Exactly one slash joins server and key, whether or not the server already ends in one. An
    // empty key leaves the server untouched, trailing slash included. An empty server still gives
    // "/k", which the address check below refuses.
    for (const Case &c : cases)
        EXPECT_EQ(composePushAddress(c.server, c.key), c.address) << c.server << " + " << c.key;
}

TEST(PushAddress, OnlyRtmpReachesAStudioAndOnlyPlainRtmpACamera)
{
    struct Case {
        const char *url;
        // A camera takes a narrower set than the studio: every address here that suits a camera is
        // also pushable, while the rtmps ones are only pushable.
        bool pushable, camera;
    };
    const Case cases[] = {
        {"rtmp://127.0.0.1:1935/live/k", true, true}, {"RTMP://h/live/k", true, true},
        {"rtmps://h:443/live/k", true, false},        {"RtMpS://h/live", true, false},
        {"file:///etc/passwd", false, false},         {"http://h/live/k", false, false},
        {"pipe:1", false, false},                     {"/k", false, false},
        {"rtmp:///nohost", false, false},             {"", false, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(isPushableAddress(c.url), c.pushable) << c.url;
        EXPECT_EQ(isDeviceReachableAddress(c.url), c.camera) << c.url;
    }
}
