/*
 * Feeds the JSON helper texts and values of many shapes and checks both what comes back and what
 * is logged. The small model below can refuse an object, which lets the tests tell three outcomes
 * apart: no result, an empty list, and a list holding a gap. Log lines are counted along with each
 * result, since some bad inputs are reported and others pass silently.
 */
#include "uikit/JsonTool.h"

#include "support/LogFile.h"

#include <QJsonDocument>

#include <gtest/gtest.h>


using namespace pravelo;
using pravelo::test::LogFile;
using pravelo::uikit::JsonTool;

namespace {

// The helper turns objects into models through the static fromJson, where nullopt means that the
// object is refused.
struct Channel {
    QString name;
    int id = 0;
    // A channel needs a numeric id.
    static std::optional<Channel> fromJson(const QJsonObject &object)
    {
        // JSON numbers count as doubles here, so a missing id or one written as a string refuses
        // the object. A missing name is accepted and becomes an empty string.
        if (!object.value(QStringLiteral("id")).isDouble())
            return std::nullopt;
        return Channel{object.value(QStringLiteral("name")).toString(), object.value(QStringLiteral("id")).toInt()};
    }
};

} // namespace

TEST(JsonTool, OneModelFromAText)
{
    LogFile logs;
    EXPECT_FALSE(JsonTool::jsonToModel<Channel>(QString()));
    EXPECT_EQ(logs.count("jsonToModel:字符串为空"), 1);

    const auto channel = JsonTool::jsonToModel<Channel>(QStringLiteral(R"({"name":"News","id":7})"));
    ASSERT_TRUE(channel);
    EXPECT_EQ(channel->name, QStringLiteral("News"));
    EXPECT_EQ(channel->id, 7);

    // Wrong shape or a refused object: nothing, and no further log line.
    EXPECT_FALSE(JsonTool::jsonToModel<Channel>(QStringLiteral(R"({"name":"News"})")));
    EXPECT_FALSE(JsonTool::jsonToModel<Channel>(QStringLiteral("[1,2]")));
    EXPECT_FALSE(JsonTool::jsonToModel<Channel>(QStringLiteral("{broken")));
    // Still the single line from the empty text: the prefix would match any further message.
    EXPECT_EQ(logs.count("jsonToModel"), 1);
}

TEST(JsonTool, ListsOfModels)
{
    const QString three = QStringLiteral(R"([{"id":1},{"name":"no id"},{"id":3}])");
    struct Case {
        const char *name;
        QJsonValue value;
        int entries; // -1: nothing
        const char *logLine;
    };
    // Absent and null values give no list at all. Other unsuitable values give an empty list, and
    // of those only broken text is logged.
    const Case cases[] = {
        {"absent", QJsonValue(QJsonValue::Undefined), -1, "jsonArrayToModel:jsonArray字符串为空"},
        {"null", QJsonValue(QJsonValue::Null), -1, "jsonArrayToModel:jsonArray字符串为空"},
        {"empty list text", QStringLiteral("[]"), 0, nullptr},
        {"one object, not a list", QStringLiteral(R"({"id":1})"), 0, nullptr},
        {"list of numbers", QStringLiteral("[1,2]"), 0, nullptr},
        {"a number", QJsonValue(5), 0, nullptr},
        {"text that is no JSON", QStringLiteral("[{\"id\":"), 0, "jsonArrayToModel: the text is not JSON"},
        {"three objects as text", three, 3, nullptr},
        {"three objects parsed", QJsonDocument::fromJson(three.toUtf8()).array(), 3, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case so that the counts below belong to that case alone.
        LogFile logs;
        const auto models = JsonTool::jsonArrayToModel<Channel>(c.value);
        if (c.entries < 0) {
            EXPECT_FALSE(models);
        } else {
            ASSERT_TRUE(models);
            EXPECT_EQ(models->size(), c.entries);
        }
        // Counting by prefix also catches an unexpected second message; the next check then pins
        // the exact text.
        EXPECT_EQ(logs.count("jsonArrayToModel"), c.logLine ? 1 : 0) << logs.text();
        if (c.logLine)
            EXPECT_EQ(logs.count(c.logLine), 1);
        if (c.entries == 3) {
            ASSERT_TRUE((*models)[0] && (*models)[2]);
            EXPECT_EQ((*models)[0]->id, 1);
            // A refused object keeps its place as an empty entry, so positions still match the
            // source list: id 3 stays at index 2.
            EXPECT_FALSE((*models)[1]);
            EXPECT_EQ((*models)[2]->id, 3);
        }
    }
}
