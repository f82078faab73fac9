/*
 * Resolves SDL2's functions at run time: the header's one list declares the pointers and drives
 * the look-ups here, so a name is added in that list alone.
 */
#include "Platform/Shell/ShellSDL.h"

#include "Runtime/Utilities/DynamicLibrary.h"

namespace
{
// SDL 2's run-time name: every SDL 2 release keeps it.
const char* const kLibraryName = "libSDL2-2.0.so.0";

bool Fill(DynamicLibrary& library, ShellSDLFunctions& functions)
{
    bool found = library.Open(kLibraryName);
// After the first miss the remaining names are skipped and stay null.
#define ILVAR_SHELL_SDL_LOAD(name) found = found && library.Find("SDL_" #name, functions.name);
    ILVAR_SHELL_SDL_FUNCTIONS(ILVAR_SHELL_SDL_LOAD)
#undef ILVAR_SHELL_SDL_LOAD
    return found;
}

LibraryFunctionTable<ShellSDLFunctions> gTable;
} // namespace

const ShellSDLFunctions* ShellSDL()
{
    return gTable.Get(Fill);
}

const char* ShellSDLLoadError()
{
    return gTable.Error();
}
