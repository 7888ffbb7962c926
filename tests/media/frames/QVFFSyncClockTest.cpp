/*
 * Runs one writer against two polling readers to check that clock values never appear to go
 * backwards and that the end flag stops the readers.
 */
#include "media/frames/QVFFSyncClock.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace pravelo::media;

TEST(QVFFSyncClock, ReadersSeeTheValuesTheWriterSets)
{
    QVFFSyncClock clock;
    EXPECT_EQ(clock.getClock(), 0.0);
    EXPECT_FALSE(clock.eof());

    constexpr int kSteps = 10000;
    std::thread writer([&] {
        for (int i = 1; i <= kSteps; ++i)
            clock.setClock(i * 0.001);
        // Set after the last step, because the readers loop until they see it.
        clock.setEof(true);
    });
    std::vector<std::thread> readers;
    for (int r = 0; r < 2; ++r) {
        readers.emplace_back([&] {
            double last = 0.0;
            while (!clock.eof()) {
                const double now = clock.getClock();
                ASSERT_GE(now, last); // the one writer only moves forward here
                last = now;
            }
        });
    }
    writer.join();
    for (std::thread &reader : readers)
        reader.join();
    // 10000 steps of 0.001 end at 10.0.
    EXPECT_DOUBLE_EQ(clock.getClock(), kSteps * 0.001);
}
