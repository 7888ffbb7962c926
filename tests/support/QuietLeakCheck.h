#pragma once
// The leak check of a test program whose libraries leave threads winding down at its end (the GL
// driver's rasteriser threads, Qt's thread pool). At exit the checker stops every thread and reads
// their stacks; a thread that is ending at that moment can take its stack away under the reader,
// and the checker then crashes instead of reporting ("Tracer caught signal 11"), most often on a
// busy machine. So main() calls this after it has torn down what it made: it waits until no
// thread is ending any more and runs the same check then. Any leak still fails the program.

#include "support/ThreadCount.h"
#include "support/Wait.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace pravelo::test {

inline void leakCheckWhenQuiet()
{
#if defined(__SANITIZE_ADDRESS__)
    // Some threads live as long as the process (Qt's D-Bus connection thread): they sit idle by
    // now and are harmless to the check. What matters is that none is still on its way out, so
    // the check waits until the number of threads has held still for a moment.
    using namespace std::chrono_literals;
    constexpr auto settled = 500ms;
    std::size_t count = threadCount();
    auto since = std::chrono::steady_clock::now();
    waitUntil(
        [&] {
            const std::size_t now = threadCount();
            if (now != count) {
                count = now;
                since = std::chrono::steady_clock::now();
            }
            return count == 1 || std::chrono::steady_clock::now() - since >= settled;
        },
        20s);
    __lsan_do_leak_check(); // the exit-time check will not run again
#endif
}

} // namespace pravelo::test
