#pragma once
// GLSL programs of the OpenGL ES 2.0 device (made from "!!GLES" texts).

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <string>

class GpuProgram;

// The program object for a GLSL ES text (the text after "!!GLES"), owned by the subprogram.
GpuProgram* CreateGlslGpuProgramGLES20(const std::string& source, Quorsel::SubProgram* subprogram);
