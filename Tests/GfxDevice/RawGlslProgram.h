#pragma once
// A GPU program of the OpenGL ES GLSL type (6) made from raw GLSL, for tests that bind a program
// of their own: the device accepts it and its draw preparation binds it through ApplyGpuProgram,
// with no built-in values or properties uploaded. Attribute locations are the device's fixed ones:
// 0 "_glesVertex", 1 "_glesColor", 2 "_glesNormal", 3+ "_glesMultiTexCoord0"...

#include "Runtime/GfxDevice/GpuProgram.h"

#include <string>

class RawGlslProgram : public GpuProgramGL
{
public:
    RawGlslProgram(const char* vertexSource, const char* fragmentSource);
    ~RawGlslProgram() override;

    void ApplyGpuProgram() override;
    bool IsLinked() const { return linked; }
    unsigned GetGLName() const { return program; }
    const std::string& GetLog() const { return log; }

private:
    unsigned program = 0;
    bool linked = false;
    std::string log;
};

// A GPU program of another kind, which the OpenGL ES 2.0 device must refuse to bind.
class OtherKindProgram : public GpuProgramGL
{
public:
    OtherKindProgram() { programType = 1; }
    void ApplyGpuProgram() override {}
};
