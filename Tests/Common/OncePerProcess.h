#pragma once
// For a test of what happens once per process (a counter that starts with the process, a set-up
// torn down for good, a library that stays loaded): its first run checks it, and a run of it again
// in the same process (--gtest_repeat) is skipped with the reason, as it cannot see that again.

#include <gtest/gtest.h>

#define ILVAR_SKIP_WHEN_RUN_BEFORE_IN_THIS_PROCESS(reason) \
    do                                                     \
    {                                                      \
        static bool ranBefore = false;                     \
        if (ranBefore)                                     \
            GTEST_SKIP() << reason;                        \
        ranBefore = true;                                  \
    } while (0)
