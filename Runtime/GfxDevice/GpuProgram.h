#pragma once
// GPU program objects and program kind detection. Every program text starts with a prefix naming
// its kind ("!!GLES" for OpenGL ES 2.0 GLSL, "!!ARBvp1.0" for desktop assembly, "vs_2_0" for other
// back ends...); the running device decides from it whether the text is usable here.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <string>

class ShaderErrors;

enum GpuProgramType
{
    kShaderProgramUnknown = -1,
    kShaderProgramGLSLES = 6, // OpenGL ES 2.0 GLSL: the only kind the OpenGL ES 2.0 device binds
};

class GpuProgram
{
public:
    GpuProgram() = default;
    GpuProgram(const GpuProgram&) = delete;
    GpuProgram& operator=(const GpuProgram&) = delete;
    virtual ~GpuProgram() = default;

    int GetProgramType() const { return programType; }
    bool IsSupported() const { return !notSupported; }
    void SetNotSupported(bool value) { notSupported = value; }
    const std::string& GetSourceText() const { return sourceText; }
    // A program made with its build deferred links on its first use: until then IsSupported
    // only says what could be told from the text and from compiling its stages.
    bool IsBuildPending() const { return buildPending; }
    // Builds a program whose build was deferred (nothing otherwise); IsSupported then tells
    // whether it built. Main thread, with the device's context current.
    virtual void BuildPending() { buildPending = false; }

protected:
    int programType = kShaderProgramUnknown;
    bool notSupported = false;
    bool buildPending = false;
    std::string sourceText;
};

class GpuProgramGL : public GpuProgram
{
public:
    // Applies the program to the library state. The OpenGL ES 2.0 device applies its programs
    // through the GLSL program code instead, so its programs do nothing here.
    virtual void ApplyGpuProgram() = 0;

protected:
    int programNames[4] = {0, 0, 0, 0}; // library program objects, one per fog mode
};

// Whether a program text can be used on a device of that renderer code (8 for OpenGL ES 2.0,
// 7 for OpenGL ES 1.1). Prints "@TODO: found ATIfs1.0 shader; those are not supported anymore\n"
// for that kind. The single-argument form asks the installed device.
bool IsProgramTextSupported(const std::string& text, int rendererType);
bool IsProgramTextSupported(const std::string& text);

// The program object for a text on a device of that renderer code, or null: unusable kinds are
// skipped silently; "!!error" prints a console line; unrecognised and empty texts add an error
// to `errors`. The device's CreateGpuProgram calls this with its own renderer code. With
// `deferBuild` a program that compiles (GLSL ES) has its stages compiled now and waits for its
// first use to link.
GpuProgram* CreateGpuProgram(int rendererType, Quorsel::SubProgram* subprogram, const std::string& text, ShaderErrors& errors,
                             bool deferBuild = false);
