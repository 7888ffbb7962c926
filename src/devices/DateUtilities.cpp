/*
 * Computes dates, differences and locale texts from the moments passed in or from the system
 * clock, keeping nothing between calls but one fixed calendar. The methods about now read the
 * clock themselves and hand that moment to the general method beside them. Comparisons by day,
 * week, month or year first convert to local time, so one instant can fall on different days on
 * computers in different zones. Minute and hour differences use elapsed seconds instead, and the
 * helpers at the top hold the calendar-aware counting.
 */
#include "devices/DateUtilities.h"

#include "media/frames/DateFormat.h"

#include <QCalendar>
#include <QLocale>
#include <QStringList>

#include <cstdlib>

namespace pravelo::devices {

namespace {

QDateTime now() { return QDateTime::currentDateTime(); }
QDate localDate(const QDateTime &date) { return date.toLocalTime().date(); }

// Whole calendar days from `from` to `to`, truncated toward zero.
std::int64_t wholeDays(const QDateTime &from, const QDateTime &to)
{
    // Both ends are put in local time first, because daysTo looks at dates alone and the dates
    // must belong to the same zone.
    const QDateTime start = from.toLocalTime();
    const QDateTime end = to.toLocalTime();
    qint64 days = start.date().daysTo(end.date());
    // Counting dates can overshoot by a day when the time of day has not been reached. From Monday
    // 18:00 to Tuesday 09:00 daysTo gives 1, but Monday plus one day is past the end, so the
    // result is 0. The second branch mirrors this for negative spans.
    if (days > 0 && start.addDays(days) > end)
        --days;
    else if (days < 0 && start.addDays(days) < end)
        ++days;
    return days;
}

// The forward difference; `to` is not earlier than `from`.
DateUtilities::Components forwardComponents(const QDateTime &from, const QDateTime &to)
{
    DateUtilities::Components parts;
    // The first guess ignores the day and time, so it can be too high, never too low; the loop
    // below brings it down.
    int months = (to.date().year() - from.date().year()) * 12 + (to.date().month() - from.date().month());
    // Each try starts again from `from`, since addMonths shortens to the last day of a short month
    // and repeated steps would lose the original day. From 31 January 10:00 to 1 March 09:00 in a
    // common year, 2 months lands on 31 March and is too far, so 1 month remains, ending on 28
    // February.
    while (months > 0 && from.addMonths(months) > to)
        --months;
    const QDateTime afterMonths = from.addMonths(months);
    const qint64 days = wholeDays(afterMonths, to);
    // What is left after whole months and whole days, in seconds. In the same example there are 0
    // whole days, and from 28 February 10:00 to 1 March 09:00 the rest is 82800 s, giving 23
    // hours.
    const qint64 rest = afterMonths.addDays(days).secsTo(to);
    parts.years = months / 12;
    parts.months = months % 12;
    parts.days = static_cast<int>(days);
    parts.hours = static_cast<int>(rest / DateUtilities::kHour);
    parts.minutes = static_cast<int>(rest % DateUtilities::kHour / DateUtilities::kMinute);
    parts.seconds = static_cast<int>(rest % DateUtilities::kMinute);
    return parts;
}

QString dateFormat(const QLocale &locale, DateUtilities::Style style)
{
    if (style == DateUtilities::Style::Short)
        return locale.dateFormat(QLocale::ShortFormat);
    QString format = locale.dateFormat(QLocale::LongFormat);
    // Medium is derived from the long pattern by shortening the day and month names: "dddd, d MMMM
    // yyyy" becomes "ddd, d MMM yyyy".
    if (style == DateUtilities::Style::Medium)
        format.replace(QLatin1String("dddd"), QLatin1String("ddd"))
            .replace(QLatin1String("MMMM"), QLatin1String("MMM"));
    return format;
}

QString timeFormat(const QLocale &locale, DateUtilities::Style style)
{
    if (style == DateUtilities::Style::Short)
        return locale.timeFormat(QLocale::ShortFormat);
    QString format = locale.timeFormat(QLocale::LongFormat);
    // Removing the zone letters can leave two spaces in the middle or one at an end; the replace
    // and the final trim tidy both.
    if (style == DateUtilities::Style::Medium)
        format.remove(QLatin1Char('t')).replace(QLatin1String("  "), QLatin1String(" "));
    return format.trimmed();
}

// Whole units of `unitSeconds` from `from` to `to`, truncated toward zero.
std::int64_t units(const QDateTime &from, const QDateTime &to, std::int64_t unitSeconds)
{
    return from.secsTo(to) / unitSeconds;
}

} // namespace

QCalendar DateUtilities::currentCalendar()
{
    // Built on the first call and shared afterwards; a default QCalendar is Gregorian, and C++
    // makes this initialisation thread-safe.
    static const QCalendar calendar;
    return calendar;
}

// Moves by calendar days, so the local time of day is kept across a clock change, unlike the hour
// and minute forms below.
QDateTime DateUtilities::dateWithDaysFromNow(int days) { return dateByAddingDays(now(), days); }
QDateTime DateUtilities::dateWithDaysBeforeNow(int days) { return dateBySubtractingDays(now(), days); }
QDateTime DateUtilities::dateTomorrow() { return dateWithDaysFromNow(1); }
QDateTime DateUtilities::dateYesterday() { return dateWithDaysBeforeNow(1); }
QDateTime DateUtilities::dateWithHoursFromNow(std::int64_t hours) { return dateByAddingHours(now(), hours); }
QDateTime DateUtilities::dateWithHoursBeforeNow(std::int64_t hours) { return dateBySubtractingHours(now(), hours); }
QDateTime DateUtilities::dateWithMinutesFromNow(std::int64_t minutes) { return dateByAddingMinutes(now(), minutes); }
QDateTime DateUtilities::dateWithMinutesBeforeNow(std::int64_t minutes)
{
    return dateBySubtractingMinutes(now(), minutes);
}

QString DateUtilities::stringWithFormat(const QDateTime &date, const QString &pattern)
{
    // The date crosses over as milliseconds since the epoch, so the zone carried by the QDateTime
    // itself does not reach the formatter.
    return QString::fromStdString(pravelo::media::formatDate(date.toMSecsSinceEpoch(), pattern.toStdString()));
}

// The two styles are independent: each part that is not None is written in local time, and the
// parts are joined by one space. With both None the result is an empty string.
QString DateUtilities::stringWithDateStyle(const QDateTime &date, Style dateStyle, Style timeStyle)
{
    const QLocale locale = QLocale::system();
    const QDateTime local = date.toLocalTime();
    QStringList parts;
    if (dateStyle != Style::None)
        parts << locale.toString(local.date(), dateFormat(locale, dateStyle));
    if (timeStyle != Style::None)
        parts << locale.toString(local.time(), timeFormat(locale, timeStyle));
    return parts.join(QLatin1Char(' '));
}

QString DateUtilities::shortString(const QDateTime &date)
{
    return stringWithDateStyle(date, Style::Short, Style::Short);
}
QString DateUtilities::shortTimeString(const QDateTime &date)
{
    return stringWithDateStyle(date, Style::None, Style::Short);
}
QString DateUtilities::shortDateString(const QDateTime &date)
{
    return stringWithDateStyle(date, Style::Short, Style::None);
}
QString DateUtilities::mediumString(const QDateTime &date)
{
    return stringWithDateStyle(date, Style::Medium, Style::Medium);
}
QString DateUtilities::mediumTimeString(const QDateTime &date)
{
    return stringWithDateStyle(date, Style::None, Style::Medium);
}
QString DateUtilities::mediumDateString(const QDateTime &date)
{
    return stringWithDateStyle(date, Style::Medium, Style::None);
}
QString DateUtilities::longString(const QDateTime &date) { return stringWithDateStyle(date, Style::Long, Style::Long); }
QString DateUtilities::longTimeString(const QDateTime &date)
{
    return stringWithDateStyle(date, Style::None, Style::Long);
}
QString DateUtilities::longDateString(const QDateTime &date)
{
    return stringWithDateStyle(date, Style::Long, Style::None);
}

// Compares local dates, so 23:59 and 00:01 two minutes later count as different days.
bool DateUtilities::isEqualToDateIgnoringTime(const QDateTime &date, const QDateTime &other)
{
    return localDate(date) == localDate(other);
}
bool DateUtilities::isToday(const QDateTime &date) { return isEqualToDateIgnoringTime(date, now()); }
bool DateUtilities::isTomorrow(const QDateTime &date) { return isEqualToDateIgnoringTime(date, dateTomorrow()); }
bool DateUtilities::isYesterday(const QDateTime &date) { return isEqualToDateIgnoringTime(date, dateYesterday()); }

bool DateUtilities::isSameWeekAsDate(const QDateTime &date, const QDateTime &other)
{
    if (week(date) != week(other))
        return false;
    // Week numbers repeat every year, so the number alone would match week 10 of two different
    // years; the distance check rules that out.
    return std::abs(date.secsTo(other)) < kWeek;
}
bool DateUtilities::isThisWeek(const QDateTime &date) { return isSameWeekAsDate(date, now()); }
bool DateUtilities::isNextWeek(const QDateTime &date) { return isSameWeekAsDate(date, now().addSecs(kWeek)); }
bool DateUtilities::isLastWeek(const QDateTime &date) { return isSameWeekAsDate(date, now().addSecs(-kWeek)); }

bool DateUtilities::isSameMonthAsDate(const QDateTime &date, const QDateTime &other)
{
    // The year is compared too, otherwise March of any two years would match.
    return month(date) == month(other) && year(date) == year(other);
}
bool DateUtilities::isThisMonth(const QDateTime &date) { return isSameMonthAsDate(date, now()); }
// addMonths shortens to the month's last day, so on 31 March this looks at February and does not
// spill back into March.
bool DateUtilities::isLastMonth(const QDateTime &date) { return isSameMonthAsDate(date, now().addMonths(-1)); }
bool DateUtilities::isNextMonth(const QDateTime &date) { return isSameMonthAsDate(date, now().addMonths(1)); }

bool DateUtilities::isSameYearAsDate(const QDateTime &date, const QDateTime &other)
{
    return year(date) == year(other);
}
bool DateUtilities::isThisYear(const QDateTime &date) { return isSameYearAsDate(date, now()); }
// Compares year numbers, so the day and month of either date play no part.
bool DateUtilities::isNextYear(const QDateTime &date) { return year(date) == year(now()) + 1; }
bool DateUtilities::isLastYear(const QDateTime &date) { return year(date) == year(now()) - 1; }
bool DateUtilities::isInFuture(const QDateTime &date) { return date > now(); }
bool DateUtilities::isInPast(const QDateTime &date) { return date < now(); }
bool DateUtilities::isTypicallyWeekend(const QDateTime &date)
{
    const int day = weekday(date);
    // In this numbering 1 is Sunday and 7 is Saturday, whatever the locale regards as its weekend.
    return day == 1 || day == 7;
}

// A day that the target month lacks becomes that month's last day: 29 February plus one year is 28
// February. Adding and then subtracting the same amount therefore need not return the starting
// date.
QDateTime DateUtilities::dateByAddingYears(const QDateTime &date, int years) { return date.addYears(years); }
QDateTime DateUtilities::dateByAddingMonths(const QDateTime &date, int months) { return date.addMonths(months); }
QDateTime DateUtilities::dateByAddingDays(const QDateTime &date, int days) { return date.addDays(days); }
QDateTime DateUtilities::dateBySubtractingYears(const QDateTime &date, int years) { return date.addYears(-years); }
QDateTime DateUtilities::dateBySubtractingMonths(const QDateTime &date, int months) { return date.addMonths(-months); }
QDateTime DateUtilities::dateBySubtractingDays(const QDateTime &date, int days) { return date.addDays(-days); }
QDateTime DateUtilities::dateByAddingHours(const QDateTime &date, std::int64_t hours)
{
    return date.addSecs(hours * kHour);
}
QDateTime DateUtilities::dateByAddingMinutes(const QDateTime &date, std::int64_t minutes)
{
    return date.addSecs(minutes * kMinute);
}
QDateTime DateUtilities::dateBySubtractingHours(const QDateTime &date, std::int64_t hours)
{
    return date.addSecs(-hours * kHour);
}
QDateTime DateUtilities::dateBySubtractingMinutes(const QDateTime &date, std::int64_t minutes)
{
    return date.addSecs(-minutes * kMinute);
}

// The breakdown is done from the earlier moment to the later one, and the parts are negated when
// `date` comes first. Reversing the arguments thus flips the signs and leaves the sizes alone.
DateUtilities::Components DateUtilities::componentsWithOffsetFromDate(const QDateTime &date, const QDateTime &from)
{
    const QDateTime to = date.toLocalTime();
    const QDateTime start = from.toLocalTime();
    if (to >= start)
        return forwardComponents(start, to);
    const Components back = forwardComponents(to, start);
    return {-back.years, -back.months, -back.days, -back.hours, -back.minutes, -back.seconds};
}

// startOfDay gives the first moment that exists on that day, which matters where a clock change
// skips midnight.
QDateTime DateUtilities::dateAtStartOfDay(const QDateTime &date) { return localDate(date).startOfDay(); }
QDateTime DateUtilities::dateAtEndOfDay(const QDateTime &date)
{
    // The last whole second of the local day; moments within that second's fraction lie after it.
    return QDateTime(localDate(date), QTime(23, 59, 59));
}

// The After forms pass the arguments to units in reverse, so the result is positive when `date` is
// the later one. A date 150 s after the other gives 2, and 150 s before gives -2.
std::int64_t DateUtilities::minutesAfterDate(const QDateTime &date, const QDateTime &other)
{
    return units(other, date, kMinute);
}
std::int64_t DateUtilities::minutesBeforeDate(const QDateTime &date, const QDateTime &other)
{
    return units(date, other, kMinute);
}
std::int64_t DateUtilities::hoursAfterDate(const QDateTime &date, const QDateTime &other)
{
    return units(other, date, kHour);
}
std::int64_t DateUtilities::hoursBeforeDate(const QDateTime &date, const QDateTime &other)
{
    return units(date, other, kHour);
}
std::int64_t DateUtilities::daysAfterDate(const QDateTime &date, const QDateTime &other)
{
    // Counts blocks of 86400 s, not calendar days. Noon to noon across a spring clock change is 23
    // hours and gives 0 here, while distanceInDaysToDate gives 1.
    return units(other, date, kDay);
}
std::int64_t DateUtilities::daysBeforeDate(const QDateTime &date, const QDateTime &other)
{
    return units(date, other, kDay);
}
std::int64_t DateUtilities::distanceInDaysToDate(const QDateTime &date, const QDateTime &other)
{
    return wholeDays(date, other);
}

// Adding half an hour and then dropping the minutes rounds to the nearest hour: 14:29 gives 14,
// 14:30 gives 15 and 23:40 wraps to 0.
int DateUtilities::nearestHour() { return hour(now().addSecs(kHour / 2)); }

int DateUtilities::weekday(const QDateTime &date)
{
    // Qt counts Monday 1 to Sunday 7.
    return localDate(date).dayOfWeek() % 7 + 1;
}

// Days 1 to 7 give 1 and day 8 gives 2; subtracting 1 first keeps day 7 in the first group.
int DateUtilities::nthWeekday(const QDateTime &date) { return (day(date) - 1) / 7 + 1; }

} // namespace pravelo::devices
