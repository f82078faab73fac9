#include "Platform/URLLoading/CurlFunctions.h"

#include <dlfcn.h>

#include <mutex>
#include <string>

namespace
{
// libcurl's run-time name since its 7.16 interface.
const char* const kLibraryName = "libcurl.so.4";

std::once_flag gOnce;
CurlFunctions gFunctions;
bool gLoaded = false;
std::string gError;

void Load()
{
    // The handle is kept for the run: curl's global state is only cleaned up with the loader.
    void* library = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
    {
        const char* error = dlerror();
        gError = error != nullptr ? error : kLibraryName;
        return;
    }
    CurlFunctions functions;
#define ILVAR_CURL_LOAD(name)                                                               \
    functions.name = reinterpret_cast<decltype(functions.name)>(dlsym(library, "curl_" #name)); \
    if (functions.name == nullptr)                                                          \
    {                                                                                       \
        gError = std::string(kLibraryName) + " lacks curl_" #name;                          \
        return;                                                                             \
    }
    ILVAR_CURL_FUNCTIONS(ILVAR_CURL_LOAD)
#undef ILVAR_CURL_LOAD
    gFunctions = functions;
    gLoaded = true;
}
} // namespace

const CurlFunctions* Curl()
{
    std::call_once(gOnce, Load);
    return gLoaded ? &gFunctions : nullptr;
}

const char* CurlLoadError()
{
    return gError.c_str();
}
