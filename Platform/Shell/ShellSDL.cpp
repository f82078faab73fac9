#include "Platform/Shell/ShellSDL.h"

#include <dlfcn.h>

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
    // The handle is kept for the run: SDL's threads and callbacks may outlive any one user.
    void* library = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
    {
        const char* error = dlerror();
        gError = error != nullptr ? error : kLibraryName;
        return;
    }
    ShellSDLFunctions functions;
#define ILVAR_SHELL_SDL_LOAD(name)                                                     \
    functions.name = reinterpret_cast<decltype(functions.name)>(dlsym(library, "SDL_" #name)); \
    if (functions.name == nullptr)                                                     \
    {                                                                                  \
        gError = std::string(kLibraryName) + " lacks SDL_" #name;                      \
        return;                                                                        \
    }
    ILVAR_SHELL_SDL_FUNCTIONS(ILVAR_SHELL_SDL_LOAD)
#undef ILVAR_SHELL_SDL_LOAD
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
