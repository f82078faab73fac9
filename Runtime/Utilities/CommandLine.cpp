/*
 * Stores the process arguments in file-wide variables and caches two flag answers, so
 * SetupCommandLine has to run first; other names are searched afresh by each HasArgument call.
 */
#include "Runtime/Utilities/CommandLine.h"
#include "Runtime/Utilities/Word.h"

#include <cstddef>

namespace
{
int gArgc = 0;
char** gArgv = nullptr;
bool gBatchmode = false;
bool gAutomated = false;

bool IsFlag(const char* argument, const char* name)
{
    if (argument == nullptr || argument[0] != '-')
        return false;
    const char* a = argument + 1;
    for (; *a != '\0' && *name != '\0'; ++a, ++name)
    {
        if (ToLower(*a) != ToLower(*name))
            return false;
    }
    // Both texts must end together: "-batch" and "-batchmodes" each fail against "batchmode".
    return *a == '\0' && *name == '\0';
}
} // namespace

void SetupCommandLine(int argc, char** argv)
{
    // A null vector counts as zero arguments, so the scan never touches it; both globals must be
    // set before HasArgument reads them.
    gArgc = argv != nullptr && argc > 0 ? argc : 0;
    gArgv = argv;
    gBatchmode = HasArgument("batchmode");
    gAutomated = HasArgument("automated");
}

bool HasArgument(const char* name)
{
    for (int i = 0; i < gArgc; ++i)
    {
        if (IsFlag(gArgv[i], name))
            return true;
    }
    return false;
}

bool IsInteractiveRun() { return !gBatchmode && !gAutomated; }
bool IsBatchmode() { return gBatchmode; }
bool IsAutomated() { return gAutomated; }
int GetCommandLineArgumentCount() { return gArgc; }
char** GetCommandLineArguments() { return gArgv; }
