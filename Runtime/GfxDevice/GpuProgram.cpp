/*
 * Sorts program texts by their prefix and turns the usable ones into program objects. The support
 * check and the creation function test the same prefix lists, so a kind added to one belongs in
 * the other too. The check only turns down kinds known to be unusable; broken, empty or unknown
 * texts pass it, and creation then reports them. Only GLSL ES texts ever yield an object, and
 * every other path returns null.
 */
#include "Runtime/GfxDevice/GpuProgram.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderErrors.h"
#include "Runtime/GfxDevice/opengles20/GlslGpuProgramGLES20.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cstring>

namespace
{
const char kGLESPrefix[] = "!!GLES";

// Desktop assembly and desktop GLSL: never usable here, skipped without a word.
const char* const kDesktopPrefixes[] = {"!!ARBvp1.0", "3.0-!!ARBvp1.0", "!!ARBfp1.0", "3.0-!!ARBfp1.0", "!!GLSL"};

// The other back ends' profiles, skipped without a word.
const char* const kOtherBackendPrefixes[] = {
    "vs_1_1", "vs_2_0", "vs_3_0", "ps_2_0", "ps_3_0", "vs_4_0_level_9", "ps_4_0_level_9",
    "vs_dx11", "vs_4_0", "vs_5_0", "ps_dx11", "ps_4_0", "ps_5_0", "gs_4_0", "gs_5_0", "hs_5_0", "ds_5_0",
    "vs_360", "ps_360", "sce_vp_rsx", "sce_fp_rsx", "agal_vs", "agal_ps",
};

bool StartsWith(const std::string& text, const char* prefix)
{
    // compare clamps the count to the text's length, so a text shorter than the prefix, or an
    // empty one, is simply unequal.
    return text.compare(0, strlen(prefix), prefix) == 0;
}

template <int N>
bool StartsWithAny(const std::string& text, const char* const (&prefixes)[N])
{
    for (const char* prefix : prefixes)
    {
        if (StartsWith(text, prefix))
            return true;
    }
    return false;
}

bool TakesGLSLES(int rendererType)
{
    // Codes 8 and 10 pass; 7, the OpenGL ES 1.1 device, does not.
    return rendererType == kGfxRendererOpenGLES20Mobile || rendererType == kGfxRendererOpenGLES20Desktop;
}

void PrintATIfsLine()
{
    ConsolePrintf("@TODO: found ATIfs1.0 shader; those are not supported anymore\n");
}
} // namespace

bool IsProgramTextSupported(const std::string& text, int rendererType)
{
    if (rendererType == 4)
        return true;
    if (StartsWithAny(text, kDesktopPrefixes))
        return false;
    if (StartsWith(text, kGLESPrefix))
        return TakesGLSLES(rendererType);
    if (StartsWith(text, "!!ATIfs1.0"))
    {
        PrintATIfsLine();
        return false;
    }
    if (StartsWithAny(text, kOtherBackendPrefixes))
        return false;
    // Empty, "!!error" and unrecognised texts end up here and count as supported, which leaves
    // their messages to CreateGpuProgram.
    return true;
}

bool IsProgramTextSupported(const std::string& text)
{
    return IsProgramTextSupported(text, GetGfxDevice().GetRenderer());
}

GpuProgram* CreateGpuProgram(int rendererType, Quorsel::SubProgram* subprogram, const std::string& text, ShaderErrors& errors, bool deferBuild)
{
    if (StartsWithAny(text, kDesktopPrefixes))
        return nullptr;
    if (StartsWith(text, kGLESPrefix))
    {
        if (!TakesGLSLES(rendererType))
            return nullptr;
        // The six characters of the prefix are cut off, because they are a marker and not GLSL.
        return CreateGlslGpuProgramGLES20(text.substr(strlen(kGLESPrefix)), subprogram, deferBuild);
    }
    if (StartsWith(text, "!!ATIfs1.0"))
    {
        PrintATIfsLine();
        return nullptr;
    }
    if (StartsWithAny(text, kOtherBackendPrefixes))
        return nullptr;
    // An exact match, unlike the prefix tests above: "!!error" with anything after it is reported
    // as unrecognised.
    if (text == "!!error")
    {
        ConsolePrintf("Shader had programs with errors, disabling subshader\n");
        return nullptr;
    }
    if (!text.empty())
    {
        // substr stops at the end of a shorter text, so quoting ten characters needs no length
        // check. Line -1 ties the message to no line, and false makes it an error, not a warning.
        errors.AddShaderError(Format("Unrecognized program string: %s ...", text.substr(0, 10).c_str()), -1, false);
        return nullptr;
    }
    errors.AddShaderError("Empty program string", -1, false);
    return nullptr;
}
