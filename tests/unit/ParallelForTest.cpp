#include "imaging/ParallelFor.h"

#include <gtest/gtest.h>

#include <chrono>

// The calling thread reports before any work, even when the other threads
// take every item while it is still making its state (a short load on a busy
// machine): the progress shows and a stop asked there runs nothing.
TEST(ParallelFor, TheCallerReportsBeforeAnyWorkAndCanStopIt) {
    const std::thread::id caller = std::this_thread::get_id();
    auto slowOnCaller = [&] {
        if (std::this_thread::get_id() == caller)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return 0;
    };
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop);
        std::atomic<int> worked{0};
        std::vector<int> reports;
        auto run = [&] {
            ParallelForWithState<int>(
                8, slowOnCaller, [&](int &, int) { ++worked; },
                [&](int mDone) {
                    reports.push_back(mDone);
                    return !stop;
                });
        };
        if (stop) {
            EXPECT_THROW(run(), TParallelStopped);
            EXPECT_EQ(worked, 0);
        } else {
            run();
            EXPECT_EQ(worked, 8);
        }
        ASSERT_FALSE(reports.empty());
        EXPECT_EQ(reports.front(), 0);
        // Each report says more was done than the one before.
        EXPECT_TRUE(std::adjacent_find(reports.begin(), reports.end(), std::greater_equal<int>()) == reports.end());
    }
}
