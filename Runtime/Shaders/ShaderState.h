#pragma once
// The render state of a normal pass: device state objects, fixed-function lighting, material, colour
// and fog values (each possibly bound to a property), the alpha-test reference and up to six
// programs. Applying it resolves the bound values against a property sheet and drives the device.
// Main thread only.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Shaders/ShaderValues.h"

class ChannelAssigns;

namespace Quorsel
{
class PropertySheet;
class Program;
} // namespace Quorsel

// The fog mode a pass with fog mode -1 uses (0 off, 1 linear, 2 exponential, 3 exponential
// squared); the render settings set it.
int GetGlobalFogMode();
void SetGlobalFogMode(int mode);

class ShaderState
{
public:
    ShaderState() = default;
    ShaderState(const ShaderState&) = delete;
    ShaderState& operator=(const ShaderState&) = delete;
    ~ShaderState() { ReleasePrograms(); }

    // Keeps the program in the slot of its type (1 vertex, 2 fragment, 3-5 further types) and
    // answers the vertex channels its variants need; 0 for a null program and for one without a
    // working variant (which makes the state unsupported).
    UInt32 SetProgram(int type, Quorsel::Program* program);
    void ReleasePrograms();
    Quorsel::Program* GetProgram(int type) const { return (type >= 0 && type < kShaderTypeCount) ? programs[type] : nullptr; }
    bool HasProgram(int type) const { return GetProgram(type) != nullptr; }

    // Unsupported flag, then blend factors and operations against the device's capabilities.
    bool IsSupported() const;
    // Fog, programs, lighting, material, colour, blend with its alpha reference, depth, raster.
    // Answers the channel assignments of the chosen vertex program variant, or null.
    const ChannelAssigns* Apply(const Quorsel::PropertySheet* props) const;
    bool UsesShadows() const;

    const DeviceBlendState* blendState = nullptr;
    const DeviceDepthState* depthState = nullptr;
    const DeviceRasterState* rasterState = nullptr;
    FloatVal alphaRef;
    FloatVal shininess;
    bool lighting = false;
    // The blend state carries alpha-to-mask to the device; kept for the parsed pass's sake.
    bool alphaToMask = false;
    VectorVal color = VectorVal(0, 0, 0, 1);
    VectorVal matDiffuse = VectorVal(0, 0, 0, 1);
    VectorVal matAmbient = VectorVal(0, 0, 0, 1);
    VectorVal matSpecular = VectorVal(0, 0, 0, 1);
    VectorVal matEmission = VectorVal(0, 0, 0, 1);
    bool separateSpecular = false;
    FloatVal fogStart = FloatVal(0.0f);
    FloatVal fogEnd = FloatVal(1.0f);
    FloatVal fogDensity = FloatVal(1.0f);
    VectorVal fogColor = VectorVal(0, 0, 0, 0);
    int fogMode = kFogUnknown; // -1: the global fog mode
    int colorMaterial = kColorMatDisabled;

private:
    Quorsel::Program* programs[kShaderTypeCount] = {};
    bool unsupported = false;
};
