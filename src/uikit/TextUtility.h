#pragma once
// Counting and cutting text by the characters a user sees (grapheme clusters), so that an emoji
// made of several code points or a letter with combining marks counts as one.

#include <QString>

namespace pravelo::uikit {

// The number of user-perceived characters in `text`.
int characterCount(const QString &text);

// The first `count` user-perceived characters of `text`; the whole text when it has no more than
// `count`; empty for a count of 0 or less.
QString prefixSubstring(const QString &text, int count);

} // namespace pravelo::uikit
