#pragma once
// One program slot of a pass (vertex, fragment, ...): compiled variants, one per keyword
// combination, from which the variant matching the enabled keywords is chosen at draw time. The
// reference count is atomic; everything else is main thread only.

#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ThreadSharedObject.h"

#include <string>
#include <vector>

class GpuProgram;
class ShaderErrors;

namespace Quorsel
{
class PropertySheet;

class SubProgram
{
public:
    // The device creates the GPU program from the text; problems go to `errors`. With `deferBuild`
    // the program's stages compile now and it links when the variant is first chosen
    // (Program::ChooseVariant).
    SubProgram(const std::string& programText, ShaderErrors& errors, bool deferBuild = false);
    // Adopts a program object made elsewhere.
    explicit SubProgram(GpuProgram* program);
    SubProgram(const SubProgram&) = delete;
    SubProgram& operator=(const SubProgram&) = delete;
    // Hands the GPU program to the device's DestroySubProgram.
    ~SubProgram();

    // Four parameter sets (one per fog mode 0-3) or one shared by all modes.
    void SetFogVariants(bool fourSets);
    GpuProgramParameters& GetParams(int fogMode = 0) { return params[fogParamIndex[fogMode & 3]]; }
    int GetParamSetCount() const { return static_cast<int>(params.size()); }
    GpuProgram* GetGpuProgram() const { return gpuProgram; }
    ChannelAssigns& GetChannels() { return channels; }
    const ChannelAssigns& GetChannels() const { return channels; }

    // Binds texture coordinates for each texture parameter i of the first set by its property's
    // generation mode: 1, 4 or 5 bind normal to 3; 2 nothing; otherwise the first coordinates to i + 5.
    void BindTextureCoordinates(ChannelAssigns& channelAssigns, const PropertySheet* props) const;

private:
    std::vector<GpuProgramParameters> params;
    int fogParamIndex[4] = {0, 0, 0, 0};
    ChannelAssigns channels;
    GpuProgram* gpuProgram = nullptr;
};

class Program : public ThreadSharedObject
{
public:
    explicit Program(int subProgramCapacity);
    // Every variant is destroyed (its GPU program through the device).
    ~Program() override;

    // A null subprogram is ignored. A variant whose GPU program is missing or unsupported is dropped
    // and marks the program failed (unless the device takes every text, renderer code 4). A
    // variant whose program's link is deferred counts as supported (its stages compiled) until it
    // is chosen.
    void AddVariant(SubProgram* subProgram, ShaderKeywordSet keywords);
    bool IsSupported() const { return hasVariants && !variantFailed; }
    // The vertex channels the variants need (union of their source masks).
    UInt32 GetChannels();
    // Whether a variant is compiled for "SHADOWS_DEPTH", "SHADOWS_CUBE" or "SHADOWS_SCREEN".
    bool UsesShadowKeywords();
    // The variant for the keywords on now (gShaderKeywords), or null; cached by keyword set.
    // Score: matched keywords minus 16 per required keyword that is off; the first best wins.
    // The chosen variant's deferred link runs here; one that fails to link is never chosen
    // again, and the next best is taken.
    SubProgram* ChooseVariant();
    void BindTextureCoordinates(ChannelAssigns& channelAssigns, const PropertySheet* props) const;

    int GetVariantCount() const { return static_cast<int>(variants.size()); }
    SubProgram* GetVariant(int index) const { return variants[index]; }
    ShaderKeywordSet GetVariantKeywords(int index) const { return keywordSets[index]; }
    ShaderKeywordSet GetCachedKeywords() const { return cachedKeywords; }
    int GetCachedVariantIndex() const { return cachedIndex; }

private:
    std::vector<SubProgram*> variants;
    std::vector<ShaderKeywordSet> keywordSets;
    // Variants whose deferred build failed.
    std::vector<bool> buildFailed;
    ShaderKeywordSet cachedKeywords;
    int cachedIndex = -1;
    bool hasVariants = false;
    bool variantFailed = false;
    bool usesShadowKeywords = false;
};
} // namespace Quorsel
