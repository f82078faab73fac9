#pragma once
// Linked programs that emulate the fixed-function pipeline, one per distinct fixed-function key,
// and the process-wide caches that keep them and their shaders: compiled once per key, vertex and
// fragment shaders shared between keys that differ only in what the other stage reads. Main thread
// only; the caches are not locked. GL names are kept as unsigned (no GL headers here).

#include "Runtime/GfxDevice/GpuProgramParameters.h"

struct FixedFunctionStateGLES20;
namespace Quorsel
{
class PropertySheet;
}

class FixedFunctionProgram
{
public:
    // Links the two shaders (program 0 when the library has no GLSL or linking failed) and reads
    // the active uniforms into the parameters.
    FixedFunctionProgram(unsigned vertexShader, unsigned fragmentShader);
    ~FixedFunctionProgram();
    FixedFunctionProgram(const FixedFunctionProgram&) = delete;
    FixedFunctionProgram& operator=(const FixedFunctionProgram&) = delete;

    unsigned GetGLProgram() const { return program; }
    GpuProgramParameters& GetParams() { return params; }

private:
    unsigned program = 0;
    unsigned vertexShader;
    unsigned fragmentShader;
    GpuProgramParameters params;
};

// Binds the program through the device and uploads its value parameters from the sheet (textures
// are bound by the texture combiners).
void ApplyFixedFunctionProgram(FixedFunctionProgram& program, const Quorsel::PropertySheet* props);

// The cached program of a key; on a miss the missing shaders are generated, compiled and cached
// (also when compiling failed) and a program is linked and cached.
FixedFunctionProgram& GetFixedFunctionProgram(const FixedFunctionStateGLES20& key);

// Deletes every cached shader and program and empties the three caches (context rebuilt, device
// gone).
void PurgeFixedFunctionCaches();

struct FixedFunctionCacheSizes
{
    int programs = 0;
    int vertexShaders = 0;
    int fragmentShaders = 0;
};
FixedFunctionCacheSizes GetFixedFunctionCacheSizes();
