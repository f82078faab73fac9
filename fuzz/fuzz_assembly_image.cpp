// DEPS: ilvar_mono_host
// Script assembly bytes from arbitrary input through the check made before the scripting runtime
// reads them: every header, stream, table, signature and method body offset comes from the input,
// so none may be read past the bytes given; a refusal always says why.
#include "Runtime/Mono/AssemblyImageCheck.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string problem;
    if (!CheckAssemblyImage(data, size, &problem) && problem.empty())
        abort();
    return 0;
}
