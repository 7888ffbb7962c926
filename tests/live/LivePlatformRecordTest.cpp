/*
 * Checks the account records, their storage and the rules for push addresses without any window. A
 * record becomes JSON and is read back. The store splits such a record, with the plain members
 * going to the settings under the platform's name and the tokens and keys to the secret store, and
 * joins both halves again on load. The store tests save or plant a value and then load it by
 * platform name, each in a rig of its own. One of them also searches the settings file and the
 * logs on disk for secrets.
 */
#include "live/LivePlatformChoseInfo.h"
#include "live/LivePlatformStore.h"
#include "live/PushAddress.h"
#include "platform/AppPaths.h"
#include "platform/Log.h"
#include "platform/SecretStore.h"
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

using namespace pravelo::live;
using pravelo::platform::SecretStore;
using pravelo::platform::UserDefaults;

namespace {

// Text that is not a JSON object gives an empty object, with no error. A slip in a test's text
// therefore looks like a record with all its members missing.
QJsonObject parse(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// Every file under a folder, read whole, concatenated.
QByteArray allBytesUnder(const QString &folder)
{
    QByteArray out;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        // A file that cannot be opened adds nothing, so the absence of a text proves little by
        // itself. The caller also looks for a log line that has to be there.
        if (f.open(QIODevice::ReadOnly))
            out += f.readAll();
    }
    return out;
}

// Members are built from top to bottom and each needs those above it: the path needs the folder,
// the defaults need the path, and the store needs the defaults and the secrets. They go in
// reverse, so the folder is removed last. Reordering them would use a member before it exists.
struct StoreRig {
    QTemporaryDir dir;
    QString ini = dir.path() + "/settings.ini";
    UserDefaults defaults{ini};
    SecretStore secrets{std::chrono::milliseconds(200)};
    LivePlatformStore store{defaults, secrets};
};

} // namespace

TEST(LivePlatformRecord, NewRecordHasTheDefaultsAndTypeSetsTypeName)
{
    auto r = LivePlatformChoseInfo::make();
    EXPECT_EQ(r->privacy, "EVERYONE");
    EXPECT_EQ(r->age, "13");
    EXPECT_TRUE(r->unInsert);
    EXPECT_FALSE(r->isSelected);
    EXPECT_FALSE(r->type());
    EXPECT_FALSE(r->livingInfo->isPushing());
    const QJsonObject o = r->toJson();
    // Unset members are written out as empty text, empty arrays or 0 and are not left out, so a
    // new record already has its full shape in JSON.
    EXPECT_EQ(o.value("name"), QJsonValue(""));
    EXPECT_EQ(o.value("content"), QJsonValue(""));
    EXPECT_TRUE(o.value("account").isArray());
    EXPECT_TRUE(o.value("country").isArray());
    EXPECT_EQ(o.value("maxSupported"), QJsonValue(0));
    // The type is absent until it is set, and setting it also sets the type name. Callers do not
    // have to keep the two in step.
    r->setType(QString("Twitch"));
    EXPECT_EQ(r->typeName(), QString("Twitch"));
}

TEST(LivePlatformRecord, ReadsWhatItWritesAndDefaultsMissingOrWrongMembers)
{
    // Round trip of the non-secret members, and texts whose members are missing or mistyped.
    auto r = LivePlatformChoseInfo::make("Facebook");
    auto a = LivePlatformChoseInfo::make();
    a->userId = QString("u1");
    a->name = "Page";
    a->accountType = 1;
    a->isSelected = true;
    a->country.push_back(FacebookCountryInfo::fromJson(parse(R"({"name":"France","key":"FR"})")));
    a->platformModel = LivePlatformListInfo::fromJson(parse(R"({"name":"Svc","servers":[{"name":"A","url":"rtmp://h/a"}]})"));
    r->account.push_back(a);
    const QJsonObject written = r->toJson();
    // JSON is compared with JSON, which covers the nested account, country and service in one
    // check. A member that the reader loses is missing from the second text.
    EXPECT_EQ(LivePlatformChoseInfo::fromJson(written)->toJson(), written);

    const struct {
        const char *text;
        const char *member;
        QJsonValue expected;
    } cases[] = {
        {R"({})", "privacy", "EVERYONE"},
        {R"({"privacy":7})", "privacy", "EVERYONE"},
        {R"({"age":null})", "age", "13"},
        {R"({"unInsert":"no"})", "unInsert", true},
        {R"({"audienceNum":2.5})", "audienceNum", 0},
        {R"({"account":"x"})", "account", QJsonArray()},
        {R"({"isSelected":true})", "isSelected", true},
    };
    // A member of the wrong kind counts as missing and is not converted: 2.5 for a whole number
    // gives 0 rather than 2, and "no" for a flag gives the default true.
    for (const auto &c : cases)
        EXPECT_EQ(LivePlatformChoseInfo::fromJson(parse(c.text))->toJson().value(c.member), c.expected) << c.text;

    const auto country = FacebookCountryInfo::fromJson(parse(R"({"name":"F","key":"FR"})"));
    // An absent cellTag stays unset, while an absent supportsCity is written as false. The two
    // kinds of missing member must not be mixed up.
    EXPECT_FALSE(country.cellTag);
    EXPECT_EQ(country.toJson().value("supportsCity"), QJsonValue(false));
    EXPECT_EQ(LivePlatformListInfo::fromJson(parse(R"({"name":"S"})")).stream_key_link,
              QString(LivePlatformListInfo::kDefaultStreamKeyLink));
}

TEST(LivePlatformStore, KeepsAccountsInOrderWithSecretsOutOfTheSettingsAndLog)
{
    StoreRig rig;
    auto yt = LivePlatformChoseInfo::make("YouTube");
    // "chan-b" goes in before "chan-a" on purpose: a store that sorted by id would swap them and
    // fail the order checks below.
    for (const char *id : {"chan-b", "chan-a"}) {
        auto a = LivePlatformChoseInfo::make();
        a->userId = QString(id);
        a->token = QString("tok-secret-%1").arg(id);
        a->refreshToken = QString("refresh-secret-%1").arg(id);
        yt->account.push_back(a);
    }
    auto rtmp = LivePlatformChoseInfo::make("RTMP");
    auto target = LivePlatformChoseInfo::makeCustomTarget();
    // The address ends in the stream key, so the whole address is a secret and not only the
    // streamKey member.
    target->url = QString("rtmp://127.0.0.1/live/key-secret-1");
    target->streamKey = QString("key-secret-1");
    rtmp->account.push_back(target);
    ASSERT_TRUE(rig.store.saveJsonToLocal(*rtmp));
    ASSERT_TRUE(rig.store.saveJsonToLocal(*yt));
    // Kept as text so that a later save of another platform can be shown to leave this value
    // exactly as it was.
    const QString rtmpText = rig.defaults.stringValue("RTMP");

    // Saving YouTube again leaves the RTMP value as it was.
    yt->account[0]->isSelected = true;
    ASSERT_TRUE(rig.store.saveJsonToLocal(*yt));
    EXPECT_EQ(rig.defaults.stringValue("RTMP"), rtmpText);

    auto loaded = rig.store.getDataFormLocalJson("YouTube");
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->account.size(), 2u);
    EXPECT_EQ(loaded->account[0]->userId, QString("chan-b"));
    EXPECT_EQ(loaded->account[0]->token, QString("tok-secret-chan-b"));
    EXPECT_EQ(loaded->account[1]->refreshToken, QString("refresh-secret-chan-a"));
    EXPECT_TRUE(loaded->account[0]->isSelected);
    // livingInfo is held by pointer. A loaded record has one of its own, so changes to its live
    // state do not reach the record that was saved.
    EXPECT_NE(loaded->account[0]->livingInfo, yt->account[0]->livingInfo);
    auto loadedRtmp = rig.store.getDataFormLocalJson("RTMP");
    ASSERT_TRUE(loadedRtmp);
    EXPECT_EQ(loadedRtmp->account.at(0)->url, target->url);

    // The settings and the log are pushed to disk before their files are read. Without this, a
    // secret still held in memory would escape the search.
    rig.defaults.sync();
    pravelo::log::flush();
    QFile ini(rig.ini);
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QByteArray settings = ini.readAll();
    const QByteArray logs = allBytesUnder(QFileInfo(QString::fromStdString(pravelo::log::currentFile())).path());
    // Shows that the right log files were read and that they hold the save. Only then does the
    // absence of secrets below mean something.
    EXPECT_TRUE(logs.contains("saveJsonToLocal type: YouTube"));
    // Each secret above was built around one of these three markers, so a search for the marker
    // finds it whatever account id follows.
    for (const QByteArray &haystack : {settings, logs})
        for (const char *secret : {"tok-secret", "refresh-secret", "key-secret"})
            EXPECT_FALSE(haystack.contains(secret)) << secret;
}

TEST(LivePlatformStore, AnswersNothingForMissingOrUnreadableValuesAndKeepsTheUnreadableOne)
{
    StoreRig rig;
    EXPECT_FALSE(rig.store.getDataFormLocalJson("Twitch"));
    rig.defaults.setValue("Twitch", "{not json");
    EXPECT_FALSE(rig.store.getDataFormLocalJson("Twitch"));
    // The unreadable text is copied under the platform's name with "-unreadable" added, so a later
    // save under "Twitch" cannot destroy the only copy.
    EXPECT_EQ(rig.defaults.stringValue("Twitch-unreadable"), "{not json");
}

TEST(LivePlatformStore, MovesSecretsOfAnOldTextToTheSecretStore)
{
    StoreRig rig;
    rig.defaults.setValue("Facebook", R"({"type":"Facebook","token":"old-platform-secret","userId":"me",)"
                                      R"("account":[{"userId":"p1","token":"old-page-secret","name":"Page"}]})");
    // The first load does the move: it returns the tokens found in the text, puts them in the
    // secret store and writes the text back without them.
    auto loaded = rig.store.getDataFormLocalJson("Facebook");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->token, QString("old-platform-secret"));
    EXPECT_EQ(loaded->account.at(0)->token, QString("old-page-secret"));
    // Both planted tokens contain "secret", so this one search covers the platform's token and the
    // account's.
    EXPECT_FALSE(rig.defaults.stringValue("Facebook").contains("secret"));
    // The settings text holds no token any more, so this second load can only get them from the
    // secret store. It shows that they were moved and not just removed.
    auto again = rig.store.getDataFormLocalJson("Facebook");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->token, QString("old-platform-secret"));
    EXPECT_EQ(again->account.at(0)->token, QString("old-page-secret"));
}

TEST(PushAddress, AcceptsOnlyRtmpAndRedactsTheKey)
{
    const struct {
        const char *url;
        bool pushable;
    } cases[] = {{"rtmp://h/app/key", true},   {"RTMPS://h:443/app/key", true}, {"file:/tmp/x.flv", false},
                 {"pipe:1", false},            {"127.0.0.1/live/k", false},     {"rist://h:1", false},
                 {"rtmp:///app/key", false}};
    for (const auto &c : cases)
        EXPECT_EQ(isPushableAddress(c.url), c.pushable) << c.url;
    // Only the last path segment, the key, is replaced. Host, port and application stay readable
    // in a log.
    EXPECT_EQ(redactedAddress("rtmp://host:1935/live/abc123"), "rtmp://host:1935/live/<redacted>");
}
