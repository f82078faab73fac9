#include "Runtime/GfxDevice/opengles20/GlslGpuProgramGLES20.h"

GpuProgram* CreateGlslGpuProgramGLES20(const std::string&, Quorsel::SubProgram*)
{
    // Compiling, linking and binding GLSL ES texts comes with the GLSL program class; until then no
    // "!!GLES" text makes a program (callers treat null as "no variant").
    return nullptr;
}
