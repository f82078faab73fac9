#include "Platform/Shell/ShellSDL.h"

#include "Runtime/Utilities/DynamicLibrary.h"

#include <mutex>
#include <string>

namespace
{
// SDL 2's run-time name: every SDL 2 release keeps it.
const char* const kLibraryName = "libSDL2-2.0.so.0";

std::once_flag gOnce;
ShellSDLFunctions gFunctions;
bool gLoaded = false;
std::string gError;

void Load()
{
    DynamicLibrary library;
    ShellSDLFunctions functions;
    bool found = library.Open(kLibraryName);
#define ILVAR_SHELL_SDL_LOAD(name) found = found && library.Find("SDL_" #name, functions.name);
    ILVAR_SHELL_SDL_FUNCTIONS(ILVAR_SHELL_SDL_LOAD)
#undef ILVAR_SHELL_SDL_LOAD
    if (!found)
    {
        gError = library.Error();
        return;
    }
    gFunctions = functions;
    gLoaded = true;
}
} // namespace

const ShellSDLFunctions* ShellSDL()
{
    std::call_once(gOnce, Load);
    return gLoaded ? &gFunctions : nullptr;
}

const char* ShellSDLLoadError()
{
    return gError.c_str();
}
