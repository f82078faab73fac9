/*
 * Holds the programs of a pass, checks its state against the device and sends it there. SetProgram
 * fills the slots and takes one reference per stored program, which ReleasePrograms gives back. A
 * rejected program leaves a lasting mark that makes IsSupported false. Apply changes nothing in
 * the state itself, so it can be repeated with different property sheets.
 */
#include "Runtime/Shaders/ShaderState.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/Program.h"

namespace
{
int gGlobalFogMode = kFogDisabled;

// True when a colour is multiplied by itself or its own inverse, as with a source factor of source
// colour, which gives source times source.
bool UsesSelfBlendFactor(int src, int dst)
{
    return src == kBlendSrcColor || src == kBlendOneMinusSrcColor || dst == kBlendDstColor || dst == kBlendOneMinusDstColor;
}
} // namespace

int GetGlobalFogMode()
{
    return gGlobalFogMode;
}

void SetGlobalFogMode(int mode)
{
    gGlobalFogMode = mode;
}

UInt32 ShaderState::SetProgram(int type, Quorsel::Program* program)
{
    if (program == nullptr || type < 0 || type >= kShaderTypeCount)
        return 0;
    if (!program->IsSupported())
    {
        // Nothing clears this flag again, not even ReleasePrograms or a later program that works.
        unsupported = true;
        return 0;
    }
    // Taking the new reference before releasing the old keeps the program alive when the same one
    // is set twice.
    program->AddRef();
    if (programs[type] != nullptr)
        programs[type]->Release();
    programs[type] = program;
    return program->GetChannels();
}

void ShaderState::ReleasePrograms()
{
    for (Quorsel::Program*& program : programs)
    {
        if (program != nullptr)
            program->Release();
        program = nullptr;
    }
}

bool ShaderState::IsSupported() const
{
    if (unsupported)
        return false;
    if (blendState == nullptr)
        return true;
    const GfxBlendState& blend = blendState->sourceState;
    if (UsesSelfBlendFactor(blend.srcBlend, blend.dstBlend) && !gGraphicsCaps.hasSelfBlendFactors)
        return false;
    // Equal factors and equal operations for colour and alpha need no separate-alpha support; one
    // difference among the three pairs is enough to require it.
    const bool separateAlpha = blend.srcBlendAlpha != blend.srcBlend || blend.dstBlendAlpha != blend.dstBlend ||
                               blend.blendOp != blend.blendOpAlpha;
    if (separateAlpha && !gGraphicsCaps.hasSeparateAlphaBlend)
        return false;
    for (int op : {blend.blendOp, blend.blendOpAlpha})
    {
        if ((op == kBlendOpSub || op == kBlendOpRevSub) && !gGraphicsCaps.hasBlendSubtract)
            return false;
        if ((op == kBlendOpMin || op == kBlendOpMax) && !gGraphicsCaps.hasBlendMinMax)
            return false;
    }
    return true;
}

const ChannelAssigns* ShaderState::Apply(const Quorsel::PropertySheet* props) const
{
    GfxDevice& device = GetGfxDevice();
    const int mode = fogMode == kFogUnknown ? gGlobalFogMode : fogMode;
    if (mode != kFogDisabled)
        device.EnableFogFromProperties(mode, fogStart, fogEnd, fogDensity, fogColor, props);
    else
        device.DisableFog();

    // Slots without a program or variant stay null, so SetShaders gets an entry for every type.
    Quorsel::SubProgram* variants[kShaderTypeCount] = {};
    GpuProgram* gpuPrograms[kShaderTypeCount] = {};
    for (int type = 0; type < kShaderTypeCount; ++type)
    {
        if (programs[type] != nullptr)
            variants[type] = programs[type]->ChooseVariant();
        gpuPrograms[type] = variants[type] != nullptr ? variants[type]->GetGpuProgram() : nullptr;
    }
    device.SetShaders(gpuPrograms, props);
    device.SetFFLighting(lighting, separateSpecular, colorMaterial);
    const Quorsel::SubProgram* vertexVariant = variants[kShaderVertex];
    // Material values are sent for fixed-function lighting and also for any vertex program, even
    // with lighting off.
    if (lighting || vertexVariant != nullptr)
        device.SetMaterialFromProperties(matAmbient, matDiffuse, matSpecular, matEmission, shininess, props);
    device.SetColorFromProperty(color, props);
    device.SetBlendStateFromProperty(blendState, alphaRef, props);
    device.SetDepthState(depthState);
    device.SetRasterState(rasterState);
    return vertexVariant != nullptr ? &vertexVariant->GetChannels() : nullptr;
}

bool ShaderState::UsesShadows() const
{
    for (Quorsel::Program* program : programs)
    {
        if (program != nullptr && program->UsesShadowKeywords())
            return true;
    }
    return false;
}
