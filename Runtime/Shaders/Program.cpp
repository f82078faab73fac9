/*
 * Holds the compiled variants of a program slot and picks one for the keywords that are on. A
 * SubProgram owns one GPU program together with its parameter sets and channels; a Program owns
 * the SubPrograms it accepts and keeps their keyword sets and build failures in parallel arrays,
 * so one index addresses all three. AddVariant fills the arrays, and ChooseVariant scores them
 * against gShaderKeywords, runs a pending build when needed and remembers the winner until the
 * keywords change or a variant is added.
 */
#include "Runtime/Shaders/Program.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Shaders/QuorselGlobals.h"

#include <bit>

namespace Quorsel
{
SubProgram::SubProgram(const std::string& programText, ShaderErrors& errors, bool deferBuild) : params(1)
{
    gpuProgram = GetGfxDevice().CreateGpuProgram(this, programText, errors, deferBuild);
}

SubProgram::SubProgram(GpuProgram* program) : params(1), gpuProgram(program)
{
}

SubProgram::~SubProgram()
{
    if (gpuProgram != nullptr)
    {
        // The device destroys the program while there is one; after it is gone the object is
        // deleted directly, so either way it is released once.
        if (IsGfxDevice())
            GetGfxDevice().DestroySubProgram(gpuProgram);
        else
            delete gpuProgram;
    }
}

void SubProgram::SetFogVariants(bool fourSets)
{
    // With four sets GetParams(2) answers params[2]; with one, each mode maps to index 0. Growing
    // the vector can move the sets, so references taken from GetParams earlier must not be kept.
    params.resize(fourSets ? 4 : 1);
    for (int mode = 0; mode < 4; ++mode)
        fogParamIndex[mode] = fourSets ? mode : 0;
}

void SubProgram::BindTextureCoordinates(ChannelAssigns& channelAssigns, const PropertySheet* props) const
{
    const std::vector<GpuProgramParameters::TextureParameter>& textures = params[0].GetTextureParams();
    for (size_t i = 0; i < textures.size(); ++i)
    {
        int dimension = -1;
        int texGen = -1;
        LookupTexEnvInfo(props, textures[i].name, &dimension, &texGen);
        // Generated sphere and cube coordinates are computed from the normal, so the mesh must
        // supply it. Otherwise parameter 2, for example, binds the first coordinates to
        // kVertexCompTexCoord0 + 2, and parameters past the last vertex component are skipped.
        if (texGen == kTexGenSphereMap || texGen == kTexGenCubeReflect || texGen == kTexGenCubeNormal)
            channelAssigns.Bind(kShaderChannelNormal, kVertexCompNormal);
        else if (texGen != kTexGenObject && kVertexCompTexCoord0 + static_cast<int>(i) < kVertexCompCount)
            channelAssigns.Bind(kShaderChannelTexCoord0, static_cast<VertexComponent>(kVertexCompTexCoord0 + i));
    }
}

Program::Program(int subProgramCapacity)
{
    if (subProgramCapacity > 0)
    {
        variants.reserve(static_cast<size_t>(subProgramCapacity));
        keywordSets.reserve(static_cast<size_t>(subProgramCapacity));
    }
}

Program::~Program()
{
    for (SubProgram* variant : variants)
        delete variant;
}

// Takes ownership: an accepted variant is deleted by the destructor, a rejected one right here, so
// the caller must not use the pointer afterwards unless it knows the variant was kept.
void Program::AddVariant(SubProgram* subProgram, ShaderKeywordSet keywords)
{
    if (subProgram == nullptr)
        return;
    hasVariants = true;
    const GpuProgram* gpuProgram = subProgram->GetGpuProgram();
    const bool anyText = IsGfxDevice() && GetGfxDevice().GetRenderer() == 4;
    if ((gpuProgram != nullptr && gpuProgram->IsSupported()) || anyText)
    {
        variants.push_back(subProgram);
        keywordSets.push_back(keywords);
        buildFailed.push_back(false);
        // The new variant may score better for the cached keywords, so the next choice has to
        // search again.
        cachedIndex = -1;
        return;
    }
    variantFailed = true;
    delete subProgram;
}

bool Program::UsesShadowKeywords()
{
    static const ShaderKeyword kShadowKeywords[] = {
        ShaderKeywords::GetKeywordIndex("SHADOWS_DEPTH"),
        ShaderKeywords::GetKeywordIndex("SHADOWS_CUBE"),
        ShaderKeywords::GetKeywordIndex("SHADOWS_SCREEN"),
    };
    usesShadowKeywords = false;
    for (ShaderKeywordSet keywords : keywordSets)
    {
        for (ShaderKeyword keyword : kShadowKeywords)
            usesShadowKeywords = usesShadowKeywords || keywords.IsEnabled(keyword);
    }
    return usesShadowKeywords;
}

UInt32 Program::GetChannels()
{
    UsesShadowKeywords();
    UInt32 channels = 0;
    for (const SubProgram* variant : variants)
        channels |= variant->GetChannels().GetSourceMap();
    return channels;
}

SubProgram* Program::ChooseVariant()
{
    const ShaderKeywordSet current = gShaderKeywords;
    if (cachedIndex >= 0 && cachedKeywords == current)
        return variants[cachedIndex];
    cachedKeywords = current;
    // Each round either returns or marks one more variant as failed, so the loop ends after at
    // most one round per variant.
    for (;;)
    {
        cachedIndex = -1;
        int bestScore = 0;
        for (size_t i = 0; i < variants.size(); ++i)
        {
            if (buildFailed[i])
                continue;
            const uint64_t wanted = keywordSets[i].GetMask();
            // With only A on, a variant wanting A and B scores 1 - 16 = -15 and loses to one
            // wanting nothing, which scores 0; a variant wanting just A scores 1 and wins.
            const int score = std::popcount(wanted & current.GetMask()) - 16 * std::popcount(wanted & ~current.GetMask());
            // The index test lets the first usable variant in even with a negative score; the
            // strict comparison keeps the earlier one on a tie.
            if (cachedIndex < 0 || score > bestScore)
            {
                bestScore = score;
                cachedIndex = static_cast<int>(i);
            }
        }
        // Reached when there are no variants or all have failed; the index stays -1, so the next
        // call searches again.
        if (cachedIndex < 0)
            return nullptr;
        GpuProgram* gpuProgram = variants[cachedIndex]->GetGpuProgram();
        if (gpuProgram == nullptr || !gpuProgram->IsBuildPending())
            return variants[cachedIndex];
        gpuProgram->BuildPending();
        const bool anyText = IsGfxDevice() && GetGfxDevice().GetRenderer() == 4;
        if (gpuProgram->IsSupported() || anyText)
            return variants[cachedIndex];
        // The build logged why; the other variants stay usable.
        buildFailed[cachedIndex] = true;
    }
}

void Program::BindTextureCoordinates(ChannelAssigns& channelAssigns, const PropertySheet* props) const
{
    for (const SubProgram* variant : variants)
        variant->BindTextureCoordinates(channelAssigns, props);
}
} // namespace Quorsel
