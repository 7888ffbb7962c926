// Date arithmetic and comparisons in local time, on fixed moments (and on now where the operation
// is about now).

#include "devices/DateUtilities.h"

#include <gtest/gtest.h>

using namespace pravelo::devices;
using D = DateUtilities;

namespace {

// Checks DateUtilities through pairs of an actual and an expected value, with fixed local moments
// built by the helper below. That helper defaults to noon, so a row that names only a date stays
// far from either midnight. Operations relative to now can't use fixed moments, so they take the
// current time or a sibling function's result as input, as when a date made by going seven days
// back must count as last week. Calendar rules, truncation and text output follow in separate
// tests.
QDateTime at(int y, int mo, int d, int h = 12, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

} // namespace

TEST(DateUtilities, ComparesDaysWeeksMonthsAndYears)
{
    struct Case {
        const char *what;
        bool result;
        bool expected;
    };
    // The results are computed while this array is being filled, before the loop runs. Rows sit
    // close to a boundary on purpose: 23:59 and 00:00 are a minute apart yet different days, while
    // Monday 00:00 and Sunday 23:00 still share a week.
    const Case cases[] = {
        // 2025-03-03 is a Monday, 2025-03-09 the Sunday of the same ISO week.
        {"same week", D::isSameWeekAsDate(at(2025, 3, 3, 0), at(2025, 3, 9, 23)), true},
        {"same week number a year apart", D::isSameWeekAsDate(at(2025, 3, 5), at(2026, 3, 4)), false},
        {"next week", D::isSameWeekAsDate(at(2025, 3, 9), at(2025, 3, 10)), false},
        {"same day, other time", D::isEqualToDateIgnoringTime(at(2025, 3, 5, 0, 0, 1), at(2025, 3, 5, 23, 59)), true},
        {"next day", D::isEqualToDateIgnoringTime(at(2025, 3, 5, 23, 59), at(2025, 3, 6, 0, 0)), false},
        {"same month", D::isSameMonthAsDate(at(2025, 3, 1), at(2025, 3, 31)), true},
        {"same month a year apart", D::isSameMonthAsDate(at(2025, 3, 1), at(2024, 3, 1)), false},
        {"same year", D::isSameYearAsDate(at(2025, 1, 1), at(2025, 12, 31)), true},
        {"Sunday is weekend", D::isTypicallyWeekend(at(2025, 3, 9)), true},
        {"Saturday is weekend", D::isTypicallyWeekend(at(2025, 3, 8)), true},
        {"Monday is a workday", D::isTypicallyWorkday(at(2025, 3, 3)), true},
        {"earlier", D::isEarlierThanDate(at(2025, 3, 5), at(2025, 3, 5, 12, 0, 1)), true},
        {"not later than itself", D::isLaterThanDate(at(2025, 3, 5), at(2025, 3, 5)), false},
        {"today", D::isToday(QDateTime::currentDateTime()), true},
        {"tomorrow", D::isTomorrow(D::dateTomorrow()), true},
        {"yesterday", D::isYesterday(D::dateWithDaysBeforeNow(1)), true},
        {"this week", D::isThisWeek(QDateTime::currentDateTime()), true},
        {"next week from now", D::isNextWeek(D::dateWithDaysFromNow(7)), true},
        {"last week from now", D::isLastWeek(D::dateWithDaysBeforeNow(7)), true},
        {"this month", D::isThisMonth(QDateTime::currentDateTime()), true},
        {"last month", D::isLastMonth(D::dateBySubtractingMonths(QDateTime::currentDateTime(), 1)), true},
        {"next year", D::isNextYear(D::dateByAddingYears(QDateTime::currentDateTime(), 1)), true},
        {"in the future", D::isInFuture(D::dateWithMinutesFromNow(5)), true},
        {"in the past", D::isInPast(D::dateWithHoursBeforeNow(1)), true},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a failure, and the label tells
    // which row failed.
    for (const Case &c : cases)
        EXPECT_EQ(c.result, c.expected) << c.what;
}

TEST(DateUtilities, CountsAndMovesInCalendarUnits)
{
    const QDateTime base = at(2025, 3, 5, 14, 7, 9);
    EXPECT_EQ(D::dateAtStartOfDay(base), at(2025, 3, 5, 0, 0, 0));
    // QDateTime compares to the millisecond, so the end of day is exactly 23:59:59.000; a result
    // of 23:59:59.999 would fail here.
    EXPECT_EQ(D::dateAtEndOfDay(base), at(2025, 3, 5, 23, 59, 59));
    EXPECT_EQ(D::dateByAddingMonths(at(2025, 1, 31), 1), at(2025, 2, 28)); // the month's last day
    // 2023 has no 29 February, so the day is pulled back to the 28th instead of rolling over into
    // March.
    EXPECT_EQ(D::dateBySubtractingYears(at(2024, 2, 29), 1), at(2023, 2, 28));
    // 26 days lead to 31 March and four more to 4 April. The wall-clock time must stay 14:07:09
    // even in a zone that changes its clocks in between.
    EXPECT_EQ(D::dateByAddingDays(base, 30), at(2025, 4, 4, 14, 7, 9));
    EXPECT_EQ(D::dateByAddingHours(base, 10), at(2025, 3, 6, 0, 7, 9));
    EXPECT_EQ(D::dateBySubtractingMinutes(base, 8), at(2025, 3, 5, 13, 59, 9));

    // Differences truncate toward zero.
    EXPECT_EQ(D::minutesAfterDate(base, base.addSecs(-119)), 1);
    // -119 s is -1.98 minutes, which truncates to -1; rounding down would give -2.
    EXPECT_EQ(D::minutesBeforeDate(base, base.addSecs(-119)), -1);
    EXPECT_EQ(D::hoursAfterDate(base, base.addSecs(-7199)), 1);
    EXPECT_EQ(D::hoursBeforeDate(base, base.addSecs(7200)), 2);
    // One second short of 24 hours counts as 0 days, although the other moment lies on the
    // previous calendar date.
    EXPECT_EQ(D::daysAfterDate(base, base.addSecs(-86399)), 0);
    EXPECT_EQ(D::daysBeforeDate(base, base.addDays(3)), 3);
    // From 5 March 14:07:09 to 8 March 14:07:08 is three days less a second, hence 2. Subtracting
    // the bare dates would give 3.
    EXPECT_EQ(D::distanceInDaysToDate(base, at(2025, 3, 8, 14, 7, 8)), 2);
    EXPECT_EQ(D::distanceInDaysToDate(base, at(2025, 3, 2, 14, 7, 10)), -2);

    // The fields run from years down to seconds: 5 March 2025 plus 1 year and 2 months is 5 May
    // 2026, then 2 days, 1 hour, 2 minutes and 3 seconds reach the first argument.
    EXPECT_EQ(D::componentsWithOffsetFromDate(at(2026, 5, 7, 15, 9, 12), base),
              (D::Components{1, 2, 2, 1, 2, 3}));
    EXPECT_EQ(D::componentsWithOffsetFromDate(base, at(2026, 5, 7, 15, 9, 12)),
              (D::Components{-1, -2, -2, -1, -2, -3}));
    // The date changes but no full day passes, so days stay 0: 14:07:09 plus 11:52:51 is 02:00:00.
    EXPECT_EQ(D::componentsWithOffsetFromDate(at(2025, 3, 6, 2, 0, 0), base), (D::Components{0, 0, 0, 11, 52, 51}));

    // Numbering starts with Sunday as 1, unlike QDate::dayOfWeek(), where Monday is 1 and Sunday
    // 7.
    EXPECT_EQ(D::weekday(at(2025, 3, 9)), 1); // Sunday
    EXPECT_EQ(D::weekday(at(2025, 3, 8)), 7); // Saturday
    // The count is of that weekday within the month: days 1 to 7 give 1, and day 8 starts the
    // second round.
    EXPECT_EQ(D::nthWeekday(at(2025, 3, 7)), 1);
    EXPECT_EQ(D::nthWeekday(at(2025, 3, 8)), 2);
    EXPECT_EQ(D::week(base), 10);
    EXPECT_EQ(D::year(base) * 10000 + D::month(base) * 100 + D::day(base), 20250305);
    EXPECT_EQ(D::hour(base) * 10000 + D::minute(base) * 100 + D::seconds(base), 140709);
    // Adding half an hour and dropping the minutes rounds to the nearest hour: 14:29 gives 14,
    // 14:30 gives 15, and 23:45 gives 0.
    EXPECT_EQ(D::nearestHour(), D::hour(QDateTime::currentDateTime().addSecs(1800)));
}

TEST(DateUtilities, WritesTextsWithPatternsAndTheLocalesStyles)
{
    const QDateTime base = at(2025, 3, 5, 14, 7, 9);
    EXPECT_EQ(D::stringWithFormat(base, "yyyyMMdd-HHmmss"), "20250305-140709");
    EXPECT_EQ(D::stringWithFormat(base.toUTC(), "yyyyMMdd-HHmmss"), "20250305-140709"); // shown in local time
    EXPECT_TRUE(D::stringWithDateStyle(base, D::Style::None, D::Style::None).isEmpty());
    for (const QString &text : {D::shortString(base), D::mediumString(base), D::longString(base)}) {
        EXPECT_TRUE(text.contains("07")) << text.toStdString(); // the minutes
        EXPECT_TRUE(text.contains("5")) << text.toStdString();  // the day
    }
    // The date 2025-03-05 has no 07 in it, so finding one would mean that the time had slipped
    // into the text.
    EXPECT_FALSE(D::shortDateString(base).contains("07"));
    // Only the seconds are 09 here, so this proves that the long and medium time styles include
    // them.
    EXPECT_TRUE(D::longTimeString(base).contains("09"));
    EXPECT_TRUE(D::mediumTimeString(base).contains("09"));
    EXPECT_FALSE(D::mediumDateString(base).isEmpty());
    EXPECT_TRUE(D::currentCalendar().isGregorian());
}
