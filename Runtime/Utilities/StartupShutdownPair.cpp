#include "Runtime/Utilities/StartupShutdownPair.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// Enough for every unit of the engine that registers a pair. Plain zero-initialized arrays:
// registration runs from other units' static initializers, before any constructor here could.
const int kMaxStartupShutdownPairs = 40;
StartupShutdownFunction* gInitializeFunctions[kMaxStartupShutdownPairs];
StartupShutdownFunction* gCleanupFunctions[kMaxStartupShutdownPairs];
int gPairCount;
} // namespace

void RegisterStartupShutdownPair(StartupShutdownFunction* initialize, StartupShutdownFunction* cleanup)
{
    if (gPairCount >= kMaxStartupShutdownPairs)
    {
        ErrorString("Too many startup and shutdown function pairs registered: at most 40 are kept");
        return;
    }
    gInitializeFunctions[gPairCount] = initialize;
    gCleanupFunctions[gPairCount] = cleanup;
    ++gPairCount;
}

void RunStartupFunctions()
{
    // The count is read again each time round: an initialize function may register more pairs.
    for (int i = 0; i < gPairCount; ++i)
    {
        if (gInitializeFunctions[i] != nullptr)
            gInitializeFunctions[i]();
    }
}

void RunShutdownFunctions()
{
    for (int i = gPairCount - 1; i >= 0; --i)
    {
        if (gCleanupFunctions[i] != nullptr)
            gCleanupFunctions[i]();
    }
}

int GetStartupShutdownPairCount() { return gPairCount; }

void ClearStartupShutdownPairsForTests()
{
    for (int i = 0; i < kMaxStartupShutdownPairs; ++i)
    {
        gInitializeFunctions[i] = nullptr;
        gCleanupFunctions[i] = nullptr;
    }
    gPairCount = 0;
}
