// The usable-cores twin on whichever system was built: it counts the processors the process
// may run on, not the machine's, and follows the affinity when it narrows.

#include "UsableCores.h"

#include <gtest/gtest.h>

#include <thread>

#include "UsableCoresTestSystem.h"

namespace {

TEST(UsableCores, CountsAtLeastOneAndNoMoreThanTheMachine) {
    const int32_t cores = usableCores();
    EXPECT_GE(cores, 1);
    const unsigned machine = std::thread::hardware_concurrency();
    if (machine > 0) {
        EXPECT_LE(cores, static_cast<int32_t>(machine));
    }
}

TEST(UsableCores, FollowsTheAffinity) {
    const int32_t all = usableCores();
    for (int32_t count : {1, 2, 3}) {
        if (count > all) break;
        ASSERT_TRUE(narrowAffinity(count)) << count;
        EXPECT_EQ(usableCores(), count);
    }
    restoreAffinity();
    EXPECT_EQ(usableCores(), all);
}

}  // namespace
