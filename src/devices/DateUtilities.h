#pragma once
// Date arithmetic, comparisons and texts in the user's calendar and time zone. Calendar units
// (days, months, years) follow the calendar, so a day across a daylight-saving change is not
// 86400 s; hours and minutes are plain seconds (3600, 60). Weekdays count as the studio's
// cameras and screens do: 1 Sunday to 7 Saturday; weeks are ISO weeks.
//
// `stringWithFormat` writes with the same pattern letters as the recording file names
// (media/frames/DateFormat.h); the style texts come from the system locale.
//
// Threads: any.

#include <QCalendar>
#include <QDateTime>
#include <QString>

#include <cstdint>

namespace pravelo::devices {

class DateUtilities {
public:
    DateUtilities() = delete;

    static constexpr std::int64_t kMinute = 60;
    static constexpr std::int64_t kHour = 3600;
    static constexpr std::int64_t kDay = 86400;
    static constexpr std::int64_t kWeek = 604800;

    // The calendar the operations use: the user's (Gregorian), in local time.
    static QCalendar currentCalendar();

    // --- moments relative to now
    static QDateTime dateWithDaysFromNow(int days);
    static QDateTime dateWithDaysBeforeNow(int days);
    static QDateTime dateTomorrow();
    static QDateTime dateYesterday();
    static QDateTime dateWithHoursFromNow(std::int64_t hours);
    static QDateTime dateWithHoursBeforeNow(std::int64_t hours);
    static QDateTime dateWithMinutesFromNow(std::int64_t minutes);
    static QDateTime dateWithMinutesBeforeNow(std::int64_t minutes);

    // --- texts
    static QString stringWithFormat(const QDateTime &date, const QString &pattern);
    // The system locale's forms: short, medium (the long form with abbreviated names and no time
    // zone) and long; None leaves the part out.
    enum class Style { None, Short, Medium, Long };
    static QString stringWithDateStyle(const QDateTime &date, Style dateStyle, Style timeStyle);
    static QString shortString(const QDateTime &date);
    static QString shortTimeString(const QDateTime &date);
    static QString shortDateString(const QDateTime &date);
    static QString mediumString(const QDateTime &date);
    static QString mediumTimeString(const QDateTime &date);
    static QString mediumDateString(const QDateTime &date);
    static QString longString(const QDateTime &date);
    static QString longTimeString(const QDateTime &date);
    static QString longDateString(const QDateTime &date);

    // --- comparisons
    static bool isEqualToDateIgnoringTime(const QDateTime &date, const QDateTime &other);
    static bool isToday(const QDateTime &date);
    static bool isTomorrow(const QDateTime &date);
    static bool isYesterday(const QDateTime &date);
    // Same week number and less than a week apart.
    static bool isSameWeekAsDate(const QDateTime &date, const QDateTime &other);
    static bool isThisWeek(const QDateTime &date);
    static bool isNextWeek(const QDateTime &date);
    static bool isLastWeek(const QDateTime &date);
    static bool isSameMonthAsDate(const QDateTime &date, const QDateTime &other);
    static bool isThisMonth(const QDateTime &date);
    static bool isLastMonth(const QDateTime &date);
    static bool isNextMonth(const QDateTime &date);
    static bool isSameYearAsDate(const QDateTime &date, const QDateTime &other);
    static bool isThisYear(const QDateTime &date);
    static bool isNextYear(const QDateTime &date);
    static bool isLastYear(const QDateTime &date);
    static bool isEarlierThanDate(const QDateTime &date, const QDateTime &other) { return date < other; }
    static bool isLaterThanDate(const QDateTime &date, const QDateTime &other) { return date > other; }
    static bool isInFuture(const QDateTime &date);
    static bool isInPast(const QDateTime &date);
    static bool isTypicallyWeekend(const QDateTime &date);
    static bool isTypicallyWorkday(const QDateTime &date) { return !isTypicallyWeekend(date); }

    // --- arithmetic
    static QDateTime dateByAddingYears(const QDateTime &date, int years);
    static QDateTime dateByAddingMonths(const QDateTime &date, int months);
    static QDateTime dateByAddingDays(const QDateTime &date, int days);
    static QDateTime dateBySubtractingYears(const QDateTime &date, int years);
    static QDateTime dateBySubtractingMonths(const QDateTime &date, int months);
    static QDateTime dateBySubtractingDays(const QDateTime &date, int days);
    static QDateTime dateByAddingHours(const QDateTime &date, std::int64_t hours);
    static QDateTime dateByAddingMinutes(const QDateTime &date, std::int64_t minutes);
    static QDateTime dateBySubtractingHours(const QDateTime &date, std::int64_t hours);
    static QDateTime dateBySubtractingMinutes(const QDateTime &date, std::int64_t minutes);

    // The calendar difference from `from` to `date`, borrowing from the larger units so that
    // every part has the sign of the whole.
    struct Components {
        int years = 0, months = 0, days = 0, hours = 0, minutes = 0, seconds = 0;
        bool operator==(const Components &) const = default;
    };
    static Components componentsWithOffsetFromDate(const QDateTime &date, const QDateTime &from);

    static QDateTime dateAtStartOfDay(const QDateTime &date);
    static QDateTime dateAtEndOfDay(const QDateTime &date);

    // Differences truncated toward zero.
    static std::int64_t minutesAfterDate(const QDateTime &date, const QDateTime &other);
    static std::int64_t minutesBeforeDate(const QDateTime &date, const QDateTime &other);
    static std::int64_t hoursAfterDate(const QDateTime &date, const QDateTime &other);
    static std::int64_t hoursBeforeDate(const QDateTime &date, const QDateTime &other);
    static std::int64_t daysAfterDate(const QDateTime &date, const QDateTime &other);
    static std::int64_t daysBeforeDate(const QDateTime &date, const QDateTime &other);
    // Whole calendar days from `date` to `other`.
    static std::int64_t distanceInDaysToDate(const QDateTime &date, const QDateTime &other);

    // The hour of now plus 30 minutes.
    static int nearestHour();

    // --- components
    static int hour(const QDateTime &date) { return date.toLocalTime().time().hour(); }
    static int minute(const QDateTime &date) { return date.toLocalTime().time().minute(); }
    static int seconds(const QDateTime &date) { return date.toLocalTime().time().second(); }
    static int day(const QDateTime &date) { return date.toLocalTime().date().day(); }
    static int month(const QDateTime &date) { return date.toLocalTime().date().month(); }
    static int week(const QDateTime &date) { return date.toLocalTime().date().weekNumber(); }
    static int weekday(const QDateTime &date);
    // Which occurrence of its weekday in its month (1 for the first seven days).
    static int nthWeekday(const QDateTime &date);
    static int year(const QDateTime &date) { return date.toLocalTime().date().year(); }
};

} // namespace pravelo::devices
