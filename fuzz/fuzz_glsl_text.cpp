// DEPS: ilvar_gfxdevice
// The GLSL text operations on arbitrary program texts: section splitting and fog patching never
// read outside the text, and a failed patch leaves both sources unchanged.
#include "Runtime/GfxDevice/GLSLUtilities.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // First byte: fog mode (0-4, out-of-range modes included) and room; the rest is split in two.
    const int mode = data[0] % 5;
    const bool room = (data[0] & 0x80) != 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

    std::string rest = text;
    const std::string vertexSection = ExtractSection("VERTEX", rest);
    const std::string fragmentSection = ExtractSection("FRAGMENT", rest);
    if (vertexSection.size() + fragmentSection.size() + rest.size() > text.size())
        abort();

    std::string vertex = rest + vertexSection;
    std::string fragment = rest + fragmentSection;
    const std::string vertexBefore = vertex;
    const std::string fragmentBefore = fragment;
    if (!PatchGLSLFog(vertex, fragment, mode, room) && (vertex != vertexBefore || fragment != fragmentBefore))
        abort();
    return 0;
}
