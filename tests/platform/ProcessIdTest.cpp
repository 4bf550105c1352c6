// Process ids: this process runs, ids below 1 never do, and a child that has ended no longer
// runs once it has been waited for.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "ProcessId.h"
#include "ProcessIdTestSystem.h"

TEST(ProcessId, ThisProcessRuns) {
    EXPECT_GT(currentProcessId(), 0);
    EXPECT_TRUE(processIsRunning(currentProcessId()));
}

TEST(ProcessId, IdsBelowOneNeverRun) {
    for (const int64_t id : {int64_t{0}, int64_t{-1}, INT64_MIN}) EXPECT_FALSE(processIsRunning(id)) << id;
}

TEST(ProcessId, AnEndedChildNoLongerRuns) {
    const int64_t child = runAndWaitForChild();
    ASSERT_GT(child, 0);
    EXPECT_NE(child, currentProcessId());
    EXPECT_FALSE(processIsRunning(child));
}
