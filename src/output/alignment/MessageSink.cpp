/*
 * Measures each observed message first, then formats it into a string of exactly that length; an
 * empty or failed format still reaches the observer, as empty text.
 */
#include "output/alignment/MessageSink.h"

#include <cstdarg>
#include <cstdio>

namespace pravelo::alignment {

void MessageSink::message(int32_t level, const char *format, ...) const
{
    if (level >= level_)
        std::fflush(stdout);
    if (!observer_)
        return;

    va_list args;
    va_start(args, format);
    va_list copy;
    // Measuring uses up its list, so it gets the copy.
    va_copy(copy, args);
    const int size = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text;
    if (size > 0) {
        text.resize(static_cast<size_t>(size) + 1);
        std::vsnprintf(text.data(), text.size(), format, args);
        text.resize(static_cast<size_t>(size));
    }
    va_end(args);
    observer_(level, text);
}

} // namespace pravelo::alignment
