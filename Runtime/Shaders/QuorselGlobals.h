#pragma once
// Process-wide pieces of the shader runtime: start-up and shut-down of its globals (the global
// property sheet, the default texture environments, the global maximum LOD), the tag registry, and
// the lookups through which passes and programs read a property value: the given sheet, then the
// global sheet, then the device's built-in values, then a fixed default. Main thread only.

#include "Runtime/Math/Vector4.h"
#include "Runtime/Shaders/FastPropertyName.h"

#include <string>

class TexEnv;
namespace Quorsel
{
class PropertySheet;
}

// Where a looked-up value came from.
enum PropertySource
{
    kPropertySourceSheet = 0,
    kPropertySourceGlobal = 1,
    kPropertySourceBuiltin = 2,
    kPropertySourceNoName = 3,
    kPropertySourceDefault = 4,
};

// Does nothing after its first call.
void InitializeQuorsel();
// Releases the globals, the interned property names, the tag registry and the keyword table.
void CleanupQuorsel();

// Null before InitializeQuorsel.
Quorsel::PropertySheet* GetGlobalProperties();
// The environment (without a texture) of a dimension code 0-5.
TexEnv* GetDefaultTexEnv(int dimension);
// The largest signed 32-bit value until changed.
int GetGlobalMaximumShaderLOD();
void SetGlobalMaximumShaderLOD(int lod);
// The name "_GrabTexture", interned at start-up.
FastPropertyName GetDefaultGrabTextureName();

// Case-insensitive (ASCII): names that differ only in case share an ID. IDs start at 0 in order of
// first use.
int GetShaderTagID(const std::string& name);
// "<unknown tag>" for an ID never handed out.
std::string GetShaderTagName(int id);

// The resolved value never is null; `outSource` may be null.
const float* LookupFloat(const Quorsel::PropertySheet* props, FastPropertyName name, int* outSource);
const Vector4f* LookupVector(const Quorsel::PropertySheet* props, FastPropertyName name, int* outSource);
// A stored array is taken when more than 16 floats are wanted or it holds at least `wantedCount`.
const float* LookupValueArray(const Quorsel::PropertySheet* props, FastPropertyName name, int wantedCount, int* outCount,
                              int* outSource);
// The environment for a texture property of that dimension (5: any).
TexEnv* LookupTexEnv(const Quorsel::PropertySheet* props, FastPropertyName name, int dimension, int* outSource);
// The dimension and generation mode of the property's environment, both -1 when there is none.
void LookupTexEnvInfo(const Quorsel::PropertySheet* props, FastPropertyName name, int* outDimension, int* outTexGen);
