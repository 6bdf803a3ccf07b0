// The loop's pace on a clock the test sets: when a back end is told to wait,
// how long, when a debt is forgiven, and the passes an idle loop is owed.
#include "platform/hostinput.h"

#include <gtest/gtest.h>

namespace {

// polls: n polls at now_ms; the wait the last one asks for.
double polls(int n, double now_ms, double least_ms) {
    double wait = 0;
    for (int i = 0; i < n; ++i) wait = host_pace(now_ms, least_ms);
    return wait;
}

TEST(Pace, WaitsOnlyOnceTheRunIsThatFarAhead) {
    struct Case {
        double least_ms;
        int quiet; // polls at one instant that ask for no wait
    };
    // At PASS_HZ each poll is a tenth of a millisecond ahead of the clock.
    for (Case c : {Case{4, 39}, Case{1, 9}}) {
        host_pace_restart(1000);
        EXPECT_EQ(polls(c.quiet, 1000, c.least_ms), 0) << c.least_ms;
        EXPECT_DOUBLE_EQ(host_pace(1000, c.least_ms), c.least_ms);
        // The clock catching up takes the lead away again.
        EXPECT_EQ(host_pace(1000 + c.least_ms, c.least_ms), 0) << c.least_ms;
    }
}

TEST(Pace, ForgivesOnlyADebtBeyondBehind) {
    host_pace_restart(0);
    // Behind by less: the run goes on and its polls are owed.
    EXPECT_EQ(host_pace(BEHIND_MS - 1, 4), 0);
    EXPECT_EQ(host_pace_owed(BEHIND_MS - 1), long((BEHIND_MS - 1) * PASS_HZ / 1000) - 1);
    // Behind by more: a new run from then, owing nothing.
    EXPECT_EQ(host_pace(3 * BEHIND_MS, 4), 0);
    EXPECT_EQ(host_pace_owed(3 * BEHIND_MS), 0);
    EXPECT_EQ(polls(39, 3 * BEHIND_MS, 4), 0);
    EXPECT_DOUBLE_EQ(host_pace(3 * BEHIND_MS, 4), 4);
}

TEST(Pace, SkippedPassesCountAsRun) {
    host_pace_restart(0);
    EXPECT_EQ(host_pace_owed(10), 10 * PASS_HZ / 1000);
    host_pace_skip(60);
    EXPECT_EQ(host_pace_owed(10), 10 * PASS_HZ / 1000 - 60);
    // A run ahead of the clock is owed nothing, not a negative count.
    host_pace_skip(1000);
    EXPECT_EQ(host_pace_owed(10), 0);
    // A restart forgets what was run.
    host_pace_restart(10);
    EXPECT_EQ(host_pace_owed(11), PASS_HZ / 1000);
}

} // namespace
