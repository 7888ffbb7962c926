/*
 * Turns a millisecond timestamp and a pattern into local date text. formatDate splits the time
 * into whole seconds and milliseconds, converts the seconds to local calendar fields and walks the
 * pattern once from left to right. Quoted text and non-letters are copied, while a run of one
 * letter goes to appendField, which picks the value and its form.
 */
#include "media/frames/DateFormat.h"

#include <cstdio>
#include <ctime>

namespace pravelo::media {

namespace {

bool isPatternLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

void appendNumber(std::string &out, long long value, std::size_t width)
{
    char digits[32];
    // The cap keeps a long run of letters within digits; zeros fill up to the width, and a longer
    // number is not cut.
    const int padded = static_cast<int>(width < 20 ? width : 20); // the widest 64-bit number
    std::snprintf(digits, sizeof digits, "%0*lld", padded, value);
    out += digits;
}

void appendStrftime(std::string &out, const char *format, const std::tm &local)
{
    char text[128];
    // strftime returns 0 when the text does not fit, and the buffer is then unspecified, so
    // appending exactly n characters adds nothing in that case.
    const std::size_t n = std::strftime(text, sizeof text, format, &local);
    out.append(text, n);
}

// One run of `count` times the letter `letter`.
void appendField(std::string &out, char letter, std::size_t count, const std::tm &local, int millis)
{
    switch (letter) {
    case 'y':
        if (count == 2)
            appendNumber(out, (local.tm_year + 1900) % 100, 2);
        else
            appendNumber(out, local.tm_year + 1900, count);
        return;
    case 'M':
        if (count >= 4)
            appendStrftime(out, "%B", local);
        else if (count == 3)
            appendStrftime(out, "%b", local);
        else
            appendNumber(out, local.tm_mon + 1, count);
        return;
    case 'd':
        appendNumber(out, local.tm_mday, count);
        return;
    case 'H':
        appendNumber(out, local.tm_hour, count);
        return;
    case 'h':
        // Hours 0 and 12 both give 12, and 13 gives 1.
        appendNumber(out, local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12, count);
        return;
    case 'm':
        appendNumber(out, local.tm_min, count);
        return;
    case 's':
        appendNumber(out, local.tm_sec, count);
        return;
    case 'S': {
        std::string fraction;
        appendNumber(fraction, millis, 3);
        // Cuts or extends on the right because these are decimal places: 7 ms is "007", so SS
        // gives "00" and SSSSS gives "00700".
        fraction.resize(count, '0');
        out += fraction;
        return;
    }
    case 'a':
        appendStrftime(out, "%p", local);
        return;
    case 'E':
        appendStrftime(out, count >= 4 ? "%A" : "%a", local);
        return;
    case 'Z':
        appendStrftime(out, "%z", local);
        return;
    default:
        out.append(count, letter);
        return;
    }
}

} // namespace

std::string formatDate(std::int64_t whenMs, std::string_view pattern)
{
    std::int64_t seconds = whenMs / 1000;
    int millis = static_cast<int>(whenMs % 1000);
    // Division truncates towards zero, so times before 1970 need a borrow: -1 ms gives 0 s and -1
    // ms, which becomes -1 s and 999 ms.
    if (millis < 0) {
        millis += 1000;
        --seconds;
    }
    const std::time_t when = static_cast<std::time_t>(seconds);
    std::tm local{};
    localtime_r(&when, &local);

    std::string out;
    for (std::size_t i = 0; i < pattern.size();) {
        const char c = pattern[i];
        if (c == '\'') {
            if (i + 1 < pattern.size() && pattern[i + 1] == '\'') {
                out += '\'';
                i += 2;
                continue;
            }
            // Quoted text up to the closing quote (or the end); '' inside it is one quote.
            for (++i; i < pattern.size(); ++i) {
                if (pattern[i] != '\'') {
                    out += pattern[i];
                } else if (i + 1 < pattern.size() && pattern[i + 1] == '\'') {
                    out += '\'';
                    ++i;
                } else {
                    // Steps past the closing quote, since break skips the loop's own increment.
                    ++i;
                    break;
                }
            }
            continue;
        }
        if (!isPatternLetter(c)) {
            out += c;
            ++i;
            continue;
        }
        std::size_t count = 1;
        // Measures the run, so "yyyyMMdd" yields y with 4, M with 2 and d with 2.
        while (i + count < pattern.size() && pattern[i + count] == c)
            ++count;
        appendField(out, c, count, local, millis);
        i += count;
    }
    return out;
}

} // namespace pravelo::media
