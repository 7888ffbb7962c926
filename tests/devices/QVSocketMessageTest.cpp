// The command table: spot checks across every block (including the pairs whose order is not
// uniform), the size and uniqueness of the table, unknown numbers, and racing first calls.

#include "devices/QVSocketMessage.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

using namespace pravelo::devices;

// Checks the lookup between command numbers and names. Single numbers go through
// getMessageWithCode(), which gives an empty optional for a number it does not know, while
// messageWithCode() hands out the whole table by reference. The size and uniqueness checks walk
// that reference, and the two tests about sharing compare its address, since equal addresses mean
// one object and not equal copies.
TEST(QVSocketMessage, NamesCommandsOfEveryBlock)
{
    const std::vector<std::pair<QVMsgCode, const char *>> known = {
        {2001, "get_mac_address"},      {2010, "get_device_prompt_sound"}, {2011, "set_device_prompt_sound"},
        {2034, "get_mute_state"},       {2035, "set_mute_state"},          {3001, "start_upgrade"},
        {6001, "get_brightness"},       {6002, "set_brightness"},          {6117, "set_shadow"},
        {6118, "get_shadow"},           {6122, "set_auto_flip"},           {11001, "search_tovan_device"},
        {11002, "check_device"},        {11003, "get_device_info"},        {11010, "heartbeat"},
        {11019, "check_password"},      {11030, "get_device_direct_live_state"},
        {12002, "set_stream_resolution"}, {12011, "set_video_source_latency"}, {12015, "set_stream_bitrate"},
        {15005, "set_device_led_brightness"}, {16001, "turn_off"},        {16005, "set_startup_by_usb_cable"},
        {17003, "delete_file"},
    };
    for (const auto &[code, name] : known) {
        const auto found = QVSocketMessage::getMessageWithCode(code);
        // ASSERT rather than EXPECT: the next line dereferences the optional, which must not
        // happen when it is empty.
        ASSERT_TRUE(found.has_value()) << code;
        EXPECT_EQ(found->toStdString(), name) << code;
    }
}

TEST(QVSocketMessage, HoldsOneHundredTenDistinctEntriesBuiltOnce)
{
    const auto &table = QVSocketMessage::messageWithCode();
    EXPECT_EQ(table.size(), 110u);
    EXPECT_EQ(&table, &QVSocketMessage::messageWithCode());
    // A set drops repeats, so two numbers sharing one name would leave it smaller than the table.
    std::set<QString> names;
    for (const auto &[code, name] : table) {
        EXPECT_FALSE(name.isEmpty()) << code;
        names.insert(name);
    }
    EXPECT_EQ(names.size(), table.size());
}

TEST(QVSocketMessage, UnknownNumberHasNoNameAndIsLogged)
{
    // Marks the log before the lookups, so that the text read below comes from them and not from
    // an earlier test.
    const pravelo::test::LogMark mark;
    for (const QVMsgCode code : {QVMsgCode(2006), QVMsgCode(0), QVMsgCode(6009), QVMsgCode(99999)})
        EXPECT_FALSE(QVSocketMessage::getMessageWithCode(code).has_value()) << code;
    const QString log = mark.text();
    EXPECT_TRUE(log.contains("2006 does not have corresponding information")) << log.toStdString();
    EXPECT_TRUE(log.contains("[error]"));
}

TEST(QVSocketMessage, FirstCallsFromSeveralThreadsSeeOneTable)
{
    // Sized before the threads start: each thread writes its own slot, so the vector never
    // reallocates and needs no lock.
    std::vector<const void *> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = &QVSocketMessage::messageWithCode(); });
    // Joining first makes all the writes to the slots visible to the loop that reads them.
    for (auto &t : threads)
        t.join();
    for (const void *table : seen)
        EXPECT_EQ(table, &QVSocketMessage::messageWithCode());
}
