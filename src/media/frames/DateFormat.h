#pragma once
// A moment written as local date and time with a date-format pattern, the one way the studio
// writes dates into names (recording files: "yyyyMMdd-HHmmss").
//
// Pattern letters, repeated for width: y (yy: two digits; otherwise the year padded to the
// count), M (MMM, MMMM: the month's short and full name), d, H (0-23), h (1-12), m, s, S (the
// first digits of the second's fraction), a (AM/PM), E (EEEE: the weekday's full name, fewer: the
// short one), Z (the offset from UTC, +hhmm). Text in single quotes is copied as it is ('' is one
// quote); any other character is copied too. Names are the C library's, in the process's locale.
//
// Threads: any.

#include <cstdint>
#include <string>
#include <string_view>

namespace pravelo::media {

std::string formatDate(std::int64_t whenMs, std::string_view pattern);

} // namespace pravelo::media
