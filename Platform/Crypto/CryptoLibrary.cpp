/*
 * Opens libcrypto at run time on the first lookup and hands out its functions by name, ending the
 * process when the library or a function cannot be had.
 */
#include "Platform/Crypto/CryptoLibrary.h"

#include <openssl/opensslv.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace crypto
{
namespace
{
#define ILVAR_CRYPTO_TEXT(value) #value
// The extra macro level makes OPENSSL_VERSION_MAJOR expand before # turns it into text: a major
// version of 3 gives "libcrypto.so.3".
#define ILVAR_CRYPTO_SONAME(major) "libcrypto.so." ILVAR_CRYPTO_TEXT(major)
// The library of the headers' major version: the one the installation's package provides.
const char* const kLibraryName = ILVAR_CRYPTO_SONAME(OPENSSL_VERSION_MAJOR);

std::once_flag gOpenOnce;
void* gLibrary = nullptr;

[[noreturn]] void Stop(const char* what, const char* detail)
{
    fprintf(stderr, "%s: %s\n", what, detail != nullptr ? detail : "unknown error");
    fflush(stderr);
    abort();
}
} // namespace

void* LibraryFunction(const char* name)
{
    std::call_once(gOpenOnce, [] {
        gLibrary = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
        if (gLibrary == nullptr)
            Stop("Could not open the cryptography library", dlerror());
    });
    void* function = dlsym(gLibrary, name);
    if (function == nullptr)
        Stop("The cryptography library lacks a function", name);
    return function;
}
} // namespace crypto
