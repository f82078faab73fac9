// Process entry of the player.
#include "Runtime/Utilities/LogAssert.h"

#include <cstring>

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--version") == 0)
        {
            ConsolePrintf("ilvar-player %s\n", ILVAR_VERSION_STRING);
            return 0;
        }
    }
    // The engine start-up and frame loop are not wired in yet.
    ConsolePrintf("ilvar-player %s: engine start-up is not available yet\n", ILVAR_VERSION_STRING);
    return 0;
}
