// DEPS: ilvar_quorsel ilvar_shaders
// Quorsel shader text from files, compiled as the shader asset compiles it (without a device: no
// state objects and no programs), then the subshader choice, which reads the queue tags' text.
// Every token, nesting depth, number and name comes from the input.
#include "External/quorsel/Library/ParseTree.h"
#include "External/quorsel/Library/ShaderAssembly.h"
#include "Runtime/GfxDevice/ShaderErrors.h"
#include "Runtime/Shaders/IntShader.h"
#include "Runtime/Shaders/QuorselGlobals.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cstdint>
#include <cstdio>
#include <memory>

namespace
{
// Renderer codes 0-10 pick the SubProgram platform test.
const int kPlatformCount = 11;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool ready = [] {
        SetConsoleOutputStreamForTests(fopen("/dev/null", "w"));
        return true;
    }();
    (void)ready;
    if (size < 1)
        return 0;

    // The runtime's registries (tags, keywords, property names) start empty for every input.
    InitializeQuorsel();
    const int platform = data[0] % kPlatformCount;
    Quorsel::ShaderDependencyList dependencies;
    std::unique_ptr<Quorsel::ParserShader> parsed;
    ShaderErrors errors;
    Quorsel::IntShader* shader =
        Quorsel::ParseShader(reinterpret_cast<const char*>(data + 1), size - 1, dependencies, false, parsed, errors, platform);
    if (shader != nullptr)
    {
        shader->ChooseSubShaders();
        delete shader;
    }
    parsed.reset();
    CleanupQuorsel();
    return 0;
}
