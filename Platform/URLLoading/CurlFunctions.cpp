/*
 * Binds libcurl's functions when first asked for, looking up each name of the header's list with
 * its "curl_" prefix.
 */
#include "Platform/URLLoading/CurlFunctions.h"

#include "Runtime/Utilities/DynamicLibrary.h"

namespace
{
// libcurl's run-time name since its 7.16 interface.
const char* const kLibraryName = "libcurl.so.4";

bool Fill(DynamicLibrary& library, CurlFunctions& functions)
{
    bool found = library.Open(kLibraryName);
// Once the library or a name is missing, the && makes no further look-ups.
#define ILVAR_CURL_LOAD(name) found = found && library.Find("curl_" #name, functions.name);
    ILVAR_CURL_FUNCTIONS(ILVAR_CURL_LOAD)
#undef ILVAR_CURL_LOAD
    return found;
}

LibraryFunctionTable<CurlFunctions> gTable;
} // namespace

const CurlFunctions* Curl()
{
    return gTable.Get(Fill);
}

const char* CurlLoadError()
{
    return gTable.Error();
}
