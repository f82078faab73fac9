#pragma once
// The key of a fixed-function draw on the OpenGL ES 2.0 device: everything the generated vertex
// and fragment shaders depend on, condensed from the device state before each draw that has no GPU
// program. Three orders over it: the whole program, and each stage's share of it, so that keys that
// differ only in what one stage reads share the other stage's shader.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>

struct FixedFunctionStateGLES20
{
    // Combiner words of units 0-7 (0xFFFFFFFF unused), in the texture-stage encoding.
    UInt32 texUnitColorCombiner[kMaxSupportedTextureUnitsGLES];
    UInt32 texUnitAlphaCombiner[kMaxSupportedTextureUnitsGLES];
    bool texUnitCube[kMaxSupportedTextureUnitsGLES];
    int texUnitGen[kMaxSupportedTextureUnitsGLES]; // TexGenMode
    int texUnitCount;
    bool lightingEnabled;
    bool specularEnabled;
    bool onlyDirectionalLights;
    // The exact count when all lights are directional, else rounded up to a multiple of 4; 0 unlit.
    int8_t lightCount;
    int8_t fogMode;   // 0 none, 1 linear, 2 exponential, 3 exponential squared
    int8_t alphaTest; // CompareFunction, 0 none
    bool useUniformInsteadOfVertexColor;
    bool useVertexColorAsAmbientAndDiffuse;
    bool useVertexColorAsEmission;

    // Combiner words unused, flags and counts 0, separate specular on.
    FixedFunctionStateGLES20();
};

// Program order: lighting, separate specular, all directional, light count, no vertex colour, both
// colour-material flags, fog, units in use, per unit cube flag, generation mode, colour and alpha
// words, then the alpha test. Flags false first, counts signed, words unsigned.
struct FixedFunctionProgramKeyLess
{
    bool operator()(const FixedFunctionStateGLES20& a, const FixedFunctionStateGLES20& b) const;
};
// What the vertex shader reads: the program order without combiner words and alpha test.
struct FixedFunctionVertexKeyLess
{
    bool operator()(const FixedFunctionStateGLES20& a, const FixedFunctionStateGLES20& b) const;
};
// What the fragment shader reads: fog, units in use, per unit cube flag, generation mode and both
// combiner words, then the alpha test.
struct FixedFunctionFragmentKeyLess
{
    bool operator()(const FixedFunctionStateGLES20& a, const FixedFunctionStateGLES20& b) const;
};
