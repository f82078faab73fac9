// DEPS: ilvar_platform_services
// Receipts scripts hand to the local store for validation: Base64 text whose decoded form holds a
// Base64 purchase, a line break and a Base64 signature. Any text gives a status, never a read past
// the input; only the key's own signature passes.
#include "Platform/Services/LocalStore.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string receipt(reinterpret_cast<const char*>(data), size);
    const int status = CheckLocalStoreReceiptSignature("fuzzing key", receipt);
    if (status != 0 && status != 21002 && status != 21003)
        abort();
    return 0;
}
