// Dates written with a date-format pattern, against a moment built in local time so the table
// holds in any time zone.

#include "media/frames/DateFormat.h"
#include "support/LocalTime.h"

#include <gtest/gtest.h>

using pravelo::media::formatDate;

namespace {

// 2025-03-05 14:07:09.045 local time, a Wednesday.
std::int64_t momentMs()
{
    return static_cast<std::int64_t>(pravelo::test::localMoment(2025, 3, 5, 14, 7, 9)) * 1000 + 45;
}

} // namespace

TEST(DateFormat, WritesEachPatternField)
{
    const std::pair<const char *, const char *> cases[] = {
        {"yyyyMMdd-HHmmss", "20250305-140709"},
        {"yy/M/d H:m:s", "25/3/5 14:7:9"},
        {"hh:mm a", "02:07 PM"},
        {"h", "2"},
        {"ss.SSS", "09.045"},
        {"s.S", "9.0"},
        {"EEE, d MMM yyyy", "Wed, 5 Mar 2025"},
        {"EEEE d MMMM", "Wednesday 5 March"},
        {"yyyy-MM-dd'T'HH", "2025-03-05T14"},
        {"'o''clock' HH 'at' mm", "o'clock 14 at 07"},
        {"''HH''", "'14'"},
        {"dd 'unclosed", "05 unclosed"},
        {"yyyyyy", "002025"},
        {"", ""},
        {"-_:/ ", "-_:/ "},
    };
    for (const auto &[pattern, text] : cases)
        EXPECT_EQ(formatDate(momentMs(), pattern), text) << pattern;
}

TEST(DateFormat, ReadsMomentsBeforeTheEpoch)
{
    // 1969-12-31 23:59:59.750 UTC: the fraction belongs to the second before.
    EXPECT_EQ(formatDate(-250, "SSS"), "750");
}
