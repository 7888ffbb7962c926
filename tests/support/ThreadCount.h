#pragma once
// How many threads this process runs, for tests that check nothing is left running.

#include <cstddef>
#include <filesystem>
#include <iterator>
#include <thread>

inline std::size_t threadCount()
{
    // ThreadSanitizer starts a thread of its own when the process makes its first thread; make
    // that happen before anything is counted.
    static const bool runtimeStarted = [] {
        std::thread([] {}).join();
        return true;
    }();
    (void)runtimeStarted;
    return static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator("/proc/self/task"), std::filesystem::directory_iterator()));
}
