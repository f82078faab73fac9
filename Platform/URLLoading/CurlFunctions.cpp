#include "Platform/URLLoading/CurlFunctions.h"

#include "Runtime/Utilities/DynamicLibrary.h"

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
    DynamicLibrary library;
    CurlFunctions functions;
    bool found = library.Open(kLibraryName);
#define ILVAR_CURL_LOAD(name) found = found && library.Find("curl_" #name, functions.name);
    ILVAR_CURL_FUNCTIONS(ILVAR_CURL_LOAD)
#undef ILVAR_CURL_LOAD
    if (!found)
    {
        gError = library.Error();
        return;
    }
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
