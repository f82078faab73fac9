/*
 * Decides which parts of a shader can run on the device and which subshader serves each render
 * path, and applies single passes for drawing. Passes are reference counted because fallback
 * subshaders share them, while a shader owns its subshaders outright. AddFallbackSubShaders and
 * ResolveDependenciesAndPrune change the subshader list, and ChooseSubShaders stores indices into
 * it, so choosing has to come after them. Checking support is also what creates a pass's texture
 * combiners, which ApplyPass later uses.
 */
#include "Runtime/Shaders/IntShader.h"

#include "External/quorsel/Library/ParseDriver.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/GrabPasses.h"
#include "Runtime/Shaders/Program.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/QuorselGlobals.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <climits>

namespace Quorsel
{
namespace
{
// Indexed by light mode number: ParseLightMode returns the index of the match and
// FindPassByLightMode looks the name up by it, so the order must follow the light mode constants.
const char* const kLightModeNames[kLightModeCount] = {
    "ALWAYS", "VERTEX", "VERTEXLM", "VERTEXLMRGBM", "FORWARDBASE", "FORWARDADD", "PREPASSBASE", "PREPASSFINAL", "SHADOWCASTER", "SHADOWCOLLECTOR",
};

struct NamedQueue
{
    const char* name;
    int value;
};
// Upper case, because ChooseSubShaders converts the tag text before comparing. No name here is the
// start of another, so the order does not affect the match.
const NamedQueue kNamedQueues[] = {
    {"BACKGROUND", 1000}, {"GEOMETRY", 2000}, {"ALPHATEST", 2450}, {"TRANSPARENT", 3000}, {"OVERLAY", 4000},
};

ShaderFinderFunction* gShaderFinder = nullptr;

bool TagEquals(const TagMap& tags, const char* tagName, const char* value)
{
    // Both sides are compared as tag numbers; a missing tag equals nothing.
    TagMap::const_iterator found = tags.find(GetShaderTagID(tagName));
    return found != tags.end() && found->second == GetShaderTagID(value);
}

bool IsShadowPass(const Pass& pass)
{
    return TagEquals(pass.GetTags(), "LIGHTMODE", "SHADOWCASTER") || TagEquals(pass.GetTags(), "LIGHTMODE", "SHADOWCOLLECTOR");
}

// A signed decimal integer (leading sign allowed, the value saturated); false when no digit follows.
bool ReadSignedInteger(const std::string& text, size_t position, int& outValue)
{
    bool negative = false;
    if (position < text.size() && (text[position] == '+' || text[position] == '-'))
        negative = text[position++] == '-';
    if (position >= text.size() || !std::isdigit(static_cast<unsigned char>(text[position])))
        return false;
    long long value = 0;
    while (position < text.size() && std::isdigit(static_cast<unsigned char>(text[position])))
    {
        // Stopping at INT_MAX + 1 keeps long digit strings from overflowing, yet still lets
        // -2147483648 through. The clamp below brings a positive 2147483648 down to INT_MAX. Text
        // after the digits is ignored.
        value = std::min<long long>(value * 10 + (text[position] - '0'), static_cast<long long>(INT_MAX) + 1);
        ++position;
    }
    value = negative ? -value : value;
    outValue = static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
    return true;
}
} // namespace

IntShader* FindShaderByName(const std::string& name, ShaderDependencyList& dependencies, bool listOnly)
{
    // Until a finder is set, each look-up gives null, which callers report as a shader that was
    // not found.
    return gShaderFinder != nullptr ? gShaderFinder(name, dependencies, listOnly) : nullptr;
}

std::string GetTagValue(const TagMap& tags, const char* tagName)
{
    TagMap::const_iterator found = tags.find(GetShaderTagID(tagName));
    return found != tags.end() ? GetShaderTagName(found->second) : std::string();
}

void SetShaderFinder(ShaderFinderFunction* finder)
{
    gShaderFinder = finder;
}

// ---- Pass ----

Pass::Pass(int passKind) : kind(passKind)
{
}

Pass::~Pass()
{
    ReleaseResources();
}

void Pass::Release()
{
    if (--refCount == 0)
        delete this;
}

int Pass::ParseLightMode()
{
    // Without a LIGHTMODE tag, a pass that uses lighting counts as vertex lit and one that does
    // not as always drawn.
    int lightMode = state.lighting ? kLightModeVertex : kLightModeAlways;
    TagMap::const_iterator found = tags.find(GetShaderTagID("LIGHTMODE"));
    if (found != tags.end())
    {
        const std::string value = GetShaderTagName(found->second);
        lightMode = -1;
        for (int i = 0; i < kLightModeCount && lightMode < 0; ++i)
        {
            if (StrICmp(value.c_str(), kLightModeNames[i]) == 0)
                lightMode = i;
        }
        if (lightMode < 0)
        {
            // An unknown name is reported and treated as always drawn, whatever the lighting state
            // says.
            ErrorString("Invalid lightMode: " + value);
            lightMode = kLightModeAlways;
        }
    }
    bool softVegetation = false;
    TagMap::const_iterator options = tags.find(GetShaderTagID("REQUIREOPTIONS"));
    if (options != tags.end())
    {
        std::string value = GetShaderTagName(options->second);
        std::transform(value.begin(), value.end(), value.begin(), [](char c) { return ToUpper(c); });
        // A substring search, so the option is found among several others in one tag value.
        softVegetation = value.find("SOFTVEGETATION") != std::string::npos;
    }
    // The mode sits above bit 16 and the vegetation option in bit 0: FORWARDBASE, index 4, with
    // the option gives 0x40001. The return value is the bare mode.
    lightModeWord = (lightMode << 16) | (softVegetation ? 1 : 0);
    return lightMode;
}

bool Pass::IsSupported(const PropertySheet* props)
{
    // A grab pass has no state to test; only the device's ability to grab counts.
    if (kind == kPassGrab)
        return IsGrabPassSupported();
    // A device without fixed function can run the pass only when it has both a vertex and a
    // fragment program.
    const bool hasBothPrograms = state.HasProgram(kShaderVertex) && state.HasProgram(kShaderFragment);
    if (!(gGraphicsCaps.hasFixedFunction || hasBothPrograms) || !state.IsSupported())
        return false;
    // Without a device (tools that only read or write shader assets) no combiners can be asked for.
    if (textureCombiners != nullptr || !IsGfxDevice())
        return true;
    const bool needsNormalsOrColor = state.lighting || state.HasProgram(kShaderVertex) ||
                                     (channels.GetTargetMap() & (1u << kVertexCompColor)) != 0 || state.colorMaterial > 0;
    // The combiners are kept for ApplyPass, and a later call finds them and returns early. A null
    // result means the device cannot do these texture stages, so the pass is unsupported.
    textureCombiners = GetGfxDevice().CreateTextureCombiners(static_cast<int>(stages.size()), stages.data(), props, needsNormalsOrColor,
                                                             state.separateSpecular);
    return textureCombiners != nullptr;
}

const ChannelAssigns* Pass::ApplyPass(const PropertySheet* props)
{
    if (kind == kPassGrab)
    {
        // Grabbing draws no geometry, so there are no channels to return.
        ApplyGrabPass(grabTextureName);
        return nullptr;
    }
    // The state goes first because it sets up the programs; only then can the device say whether a
    // fragment program is active and the combiners are not needed. The result is the programs'
    // channel assignment, or else the pass's own, which lives only as long as the pass.
    const ChannelAssigns* programChannelAssigns = state.Apply(props);
    GfxDevice& device = GetGfxDevice();
    if (!device.IsShaderActive(kShaderFragment))
        device.SetTextureCombiners(textureCombiners, props);
    return programChannelAssigns != nullptr ? programChannelAssigns : &channels;
}

void Pass::BindStageTexCoord(int texGen, int target)
{
    // Sphere, reflection and normal generation work from the normal. Object generation works from
    // the position, which ComputeChannels has already bound. All other cases read the mesh's first
    // coordinate set, as long as the stage has a vertex component.
    if (texGen == kTexGenSphereMap || texGen == kTexGenCubeReflect || texGen == kTexGenCubeNormal)
        channels.Bind(kShaderChannelNormal, kVertexCompNormal);
    else if (texGen != kTexGenObject && target < kVertexCompCount)
        channels.Bind(kShaderChannelTexCoord0, static_cast<VertexComponent>(target));
}

void Pass::ComputeChannels(const PropertySheet* props)
{
    channels.Bind(kShaderChannelVertex, kVertexCompVertex);
    if (state.lighting)
        channels.Bind(kShaderChannelNormal, kVertexCompNormal);
    if (state.colorMaterial > 0)
        channels.Bind(kShaderChannelColor, kVertexCompColor);
    for (int i = 0; i < static_cast<int>(stages.size()); ++i)
    {
        int dimension = -1;
        int texGen = -1;
        GetStageTexInfo(i, props, &dimension, &texGen);
        BindStageTexCoord(texGen, kVertexCompTexCoord0 + i);
    }
    // A fragment program without a vertex program still needs its coordinates bound through the
    // fixed channels, so it adds them itself.
    if (state.HasProgram(kShaderFragment) && !state.HasProgram(kShaderVertex))
        state.GetProgram(kShaderFragment)->BindTextureCoordinates(channels, props);
}

UInt32 Pass::GetChannels(const PropertySheet* props)
{
    // No binding at all means the shader left the channels open, so they are worked out from the
    // state and stages. The result stays in the pass, and later calls find the map filled.
    if (channels.GetTargetMap() == 0)
    {
        ComputeChannels(props);
    }
    else if (state.HasProgram(kShaderVertex))
    {
        // With a vertex program nothing is expanded per stage: the "all coordinates" entry is
        // dropped, and the channels collected by SetProgram are added on return.
        channels.Unbind(kVertexCompTexCoord);
    }
    else if ((channels.GetTargetMap() & (1u << kVertexCompTexCoord)) != 0)
    {
        // "All texture coordinates" expands to one set per stage that uses the mesh's coordinates:
        // every stage without texture generation, its texture found as drawing finds it (the
        // material's own, else a global or built-in one, else the default texture).
        const ShaderChannel source = channels.GetSourceForTarget(kVertexCompTexCoord);
        for (int i = 0; i < static_cast<int>(stages.size()) && kVertexCompTexCoord0 + i < kVertexCompCount; ++i)
        {
            int dimension = -1;
            int texGen = -1;
            GetStageTexInfo(i, props, &dimension, &texGen);
            if (texGen == kTexGenDisabled || texGen == -1)
                channels.Bind(source, static_cast<VertexComponent>(kVertexCompTexCoord0 + i));
        }
        // Removing the entry also keeps a second call from expanding it again.
        channels.Unbind(kVertexCompTexCoord);
        channels.Bind(kShaderChannelVertex, kVertexCompVertex);
    }
    return channels.GetSourceMap() | programChannels;
}

TexEnv* Pass::GetStageTexEnv(int stage, const PropertySheet* props)
{
    if (stage < 0 || stage >= static_cast<int>(stages.size()))
        return nullptr;
    return Quorsel::GetStageTexEnv(stages[stage], props);
}

void Pass::GetStageTexInfo(int stage, const PropertySheet* props, int* outDimension, int* outTexGen) const
{
    // A stage out of range is looked up with no name (-1), unlike GetStageTexEnv, which returns
    // null for it.
    FastPropertyName texName;
    if (stage >= 0 && stage < static_cast<int>(stages.size()))
        texName = stages[stage].texName;
    LookupTexEnvInfo(props, texName, outDimension, outTexGen);
}

void Pass::SetProgram(int type, Program* program)
{
    // Channel bits are ORed in, so those of the vertex and the fragment program add up.
    programChannels |= state.SetProgram(type, program);
}

void Pass::ReleaseResources()
{
    state.ReleasePrograms();
    if (textureCombiners != nullptr && IsGfxDevice())
        GetGfxDevice().DeleteTextureCombiners(textureCombiners);
    // With the pointer cleared, the destructor's second run skips the delete, and a later
    // IsSupported creates new combiners.
    textureCombiners = nullptr;
}

// ---- SubShader ----

SubShader::SubShader(const SubShader& other)
    : passes(other.passes), usedProperties(other.usedProperties), passCount(static_cast<int>(other.passes.size())), tags(other.tags),
      channelsUsed(other.channelsUsed),
      lod(other.lod), castsShadows(other.castsShadows)
{
    // The copy shares the passes and takes its own reference to each. Its pass count starts from
    // the full list, so IsSupported can count down again for the copy; UpdateFlags has to work out
    // its render path flags and shadow passes.
    for (Pass* pass : passes)
        pass->AddRef();
}

SubShader::~SubShader()
{
    for (Pass* pass : passes)
        pass->Release();
}

void SubShader::AddPass(Pass* pass)
{
    // Takes over the caller's reference, whereas InsertPassAtFront adds one of its own.
    passes.push_back(pass);
    ++passCount;
}

void SubShader::InsertPassAtFront(Pass* pass)
{
    pass->AddRef();
    passes.insert(passes.begin(), pass);
    ++passCount;
}

int SubShader::AddPassesNamed(const SubShader& source, const std::string& passName)
{
    int added = 0;
    for (Pass* pass : source.passes)
    {
        if (pass->GetName() != passName)
            continue;
        // The source must be a different subshader, because appending to the list being walked
        // would invalidate the loop.
        pass->AddRef();
        passes.push_back(pass);
        ++added;
    }
    return added;
}

void SubShader::UpdateFlags()
{
    renderPathFlags = 0;
    forwardAddUsesShadows = false;
    bool hasAlwaysPass = false;
    for (Pass* pass : passes)
    {
        switch (pass->GetLightMode())
        {
        case kLightModeAlways: hasAlwaysPass = true; break;
        case kLightModeVertex: renderPathFlags |= kRenderPathVertexLit; break;
        case kLightModeVertexLM:
        case kLightModeVertexLMRGBM: renderPathFlags |= kRenderPathVertexLitLightmapped; break;
        case kLightModeForwardBase: renderPathFlags |= kRenderPathForward; break;
        case kLightModeForwardAdd:
            hasForwardAdd = true;
            forwardAddUsesShadows = forwardAddUsesShadows || pass->GetState().UsesShadows();
            break;
        case kLightModePrePassBase:
        case kLightModePrePassFinal: renderPathFlags |= kRenderPathPrePass; break;
        default: break;
        }
    }
    // A subshader with only always-drawn passes, shadow passes aside, can serve both vertex lit
    // and forward rendering. Any pass made for a path switches this off.
    if (renderPathFlags == 0 && hasAlwaysPass)
        renderPathFlags = kRenderPathVertexLit | kRenderPathForward;
    // These pointers hold no reference of their own; they last only as long as the passes in the
    // list.
    shadowCaster = FindPassByLightMode(kLightModeShadowCaster);
    shadowCollector = FindPassByLightMode(kLightModeShadowCollector);
    if (TagEquals(tags, "ForceNoShadowCasting", "true"))
        castsShadows = false;
}

Pass* SubShader::FindPassByLightMode(int lightMode) const
{
    if (lightMode < 0 || lightMode >= kLightModeCount)
        return nullptr;
    for (Pass* pass : passes)
    {
        // Goes by the tag itself, so a pass whose mode was merely defaulted is not found. The
        // first match wins.
        if (TagEquals(pass->GetTags(), "LIGHTMODE", kLightModeNames[lightMode]))
            return pass;
    }
    return nullptr;
}

bool SubShader::IsSupported(const PropertySheet* props)
{
    bool removed = false;
    for (size_t i = 0; i < passes.size();)
    {
        Pass* pass = passes[i];
        if (pass->IsSupported(props))
        {
            ++i;
            continue;
        }
        // An unsupported shadow pass does not rule the subshader out: it stays in the list and
        // only leaves the pass count.
        if (IsShadowPass(*pass))
        {
            --passCount;
            ++i;
            continue;
        }
        if (gGraphicsCaps.hasFixedFunction)
        {
            // With fixed function one unsupported pass rejects the whole subshader, except a
            // VertexLMRGBM pass, which is dropped quietly. Without fixed function the pass is
            // dropped and the rest judged after the loop.
            if (!TagEquals(pass->GetTags(), "LIGHTMODE", "VertexLMRGBM"))
                return false;
        }
        else
        {
            removed = true;
        }
        pass->Release();
        // The index stays put, since the next pass moves into this slot.
        passes.erase(passes.begin() + static_cast<std::ptrdiff_t>(i));
        --passCount;
    }
    if (!removed)
        return true;
    if (passes.empty())
        return false;
    // After losing a pass the subshader survives only for its shadows: a dropped forward pass
    // beside a shadow caster is accepted, but beside a remaining always-drawn pass it is rejected.
    for (Pass* pass : passes)
    {
        if (!IsShadowPass(*pass))
            return false;
    }
    onlyShadowPassesLeft = true;
    return true;
}

const ChannelAssigns* SubShader::ApplyShadowCaster(const PropertySheet* props)
{
    return shadowCaster != nullptr ? shadowCaster->ApplyPass(props) : nullptr;
}

const ChannelAssigns* SubShader::ApplyShadowCollector(const PropertySheet* props)
{
    return shadowCollector != nullptr ? shadowCollector->ApplyPass(props) : nullptr;
}

UInt32 SubShader::ComputeChannels(const PropertySheet* props)
{
    channelsUsed = 0;
    // GetChannels can rewrite a pass's bindings, so this both settles the passes and gathers the
    // union of what they read.
    for (Pass* pass : passes)
        channelsUsed |= pass->GetChannels(props);
    return channelsUsed;
}

void SubShader::ReleaseResources()
{
    // Passes may be shared with other subshaders, which lose these resources too.
    for (Pass* pass : passes)
        pass->ReleaseResources();
}

// ---- IntShader ----

IntShader::~IntShader()
{
    if (defaultProperties != nullptr)
        defaultProperties->Release();
    for (SubShader* subShader : subShaders)
        delete subShader;
}

void IntShader::SetDefaultProperties(PropertySheet* sheet)
{
    if (defaultProperties != nullptr)
        defaultProperties->Release();
    // Takes over the caller's reference; the destructor or the next call releases it.
    defaultProperties = sheet;
}

void IntShader::ChooseSubShaders()
{
    // The flags must be fresh here, because the path choice below reads them.
    for (SubShader* subShader : subShaders)
        subShader->UpdateFlags();

    // -1 stands for the global limit. It is read only at this point, so a changed global limit
    // takes effect at the next choice.
    const int limit = maximumLOD == -1 ? GetGlobalMaximumShaderLOD() : maximumLOD;
    activeSubShader = -1;
    for (int path = 0; path < 4; ++path)
    {
        bestSubShader[path] = -1;
        for (int i = 0; i < static_cast<int>(subShaders.size()); ++i)
        {
            if (subShaders[i]->GetLOD() > limit)
                continue;
            // The active subshader is the first within the limit, whatever path it serves: with
            // limit 200 and LODs 600, 200 and 100 it is index 1.
            if (activeSubShader < 0)
                activeSubShader = i;
            if (bestSubShader[path] < 0 && (subShaders[i]->GetRenderPathFlags() & (1 << path)) != 0)
                bestSubShader[path] = i;
        }
    }
    // Forward and prepass keep their own subshader only when no cheaper path is served earlier.
    for (int path = 2; path < 4; ++path)
    {
        for (int cheaper = 0; cheaper < path && bestSubShader[path] >= 0; ++cheaper)
        {
            // If vertex lit is served by subshader 0 and forward by 1, forward is set to -1. When
            // both are served by the same subshader, the strict comparison keeps forward.
            if (bestSubShader[cheaper] >= 0 && bestSubShader[cheaper] < bestSubShader[path])
                bestSubShader[path] = -1;
        }
    }
    // When every LOD is above the limit the first subshader is used anyway, though the path
    // entries stay -1. The index is also 0 for an empty list, so readers must check the range.
    if (activeSubShader < 0)
        activeSubShader = 0;

    queue = 2000;
    ignoreProjector = false;
    if (subShaders.empty())
        return;
    const TagMap& tags = subShaders[activeSubShader]->GetTags();
    TagMap::const_iterator queueTag = tags.find(GetShaderTagID("QUEUE"));
    if (queueTag != tags.end())
    {
        const std::string text = GetShaderTagName(queueTag->second);
        std::string upper = text;
        std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return ToUpper(c); });
        bool matched = false;
        for (const NamedQueue& named : kNamedQueues)
        {
            const size_t length = strlen(named.name);
            if (upper.size() < length || upper.compare(0, length, named.name) != 0)
                continue;
            if (upper.size() == length)
            {
                queue = named.value;
                matched = true;
                break;
            }
            // "Transparent+100" gives 3100 and "Geometry-10" gives 1990. "Geometry+" has no
            // digits, so nothing matches and the queue stays 2000 after an error.
            int offset = 0;
            if (!ReadSignedInteger(upper, length, offset))
                continue;
            // The sum is made in a wider type and clamped, so a huge offset saturates instead of
            // wrapping.
            queue = static_cast<int>(std::clamp<long long>(static_cast<long long>(named.value) + offset, INT_MIN, INT_MAX));
            matched = true;
            break;
        }
        if (!matched)
            ErrorString("Undefined Queue: '" + text + "'");
    }
    ignoreProjector = TagEquals(tags, "IGNOREPROJECTOR", "true");
}

void IntShader::SetMaximumLOD(int lod)
{
    if (maximumLOD == lod)
        return;
    maximumLOD = lod;
    ChooseSubShaders();
}

int IntShader::GetTag(int tagID, bool activeOnly) const
{
    if (activeOnly)
    {
        // Also covers a shader whose subshaders were all pruned, where the active index is 0 but
        // the list is empty.
        if (activeSubShader < 0 || activeSubShader >= static_cast<int>(subShaders.size()))
            return -1;
        const TagMap& tags = subShaders[activeSubShader]->GetTags();
        TagMap::const_iterator found = tags.find(tagID);
        return found != tags.end() ? found->second : -1;
    }
    // Otherwise the first subshader that has the tag answers, even if it is not the active one. -1
    // means no such tag.
    for (const SubShader* subShader : subShaders)
    {
        TagMap::const_iterator found = subShader->GetTags().find(tagID);
        if (found != subShader->GetTags().end())
            return found->second;
    }
    return -1;
}

std::string IntShader::GetDependency(const std::string& dependencyName) const
{
    for (const auto& [dependency, shaderName] : dependencies)
    {
        if (dependency == dependencyName)
            return shaderName;
    }
    return std::string();
}

PropertySheet* IntShader::MakePropertySheet() const
{
    // The caller gets a new sheet of its own, so changing it leaves the shader's defaults alone.
    return defaultProperties != nullptr ? new PropertySheet(*defaultProperties) : new PropertySheet();
}

void IntShader::AddFallbackSubShaders(ShaderDependencyList& dependencyList, bool listOnly)
{
    if (fallbackName.empty())
        return;
    IntShader* fallback = FindShaderByName(fallbackName, dependencyList, listOnly);
    // A shader that names itself as fallback is handled like a missing one, so its list is never
    // copied onto itself.
    if (fallback == nullptr || fallback == this)
    {
        ConsolePrintf("Shader '%s': fallback shader '%s' not found\n", GetCurrentShaderName().c_str(), fallbackName.c_str());
        return;
    }
    subShaders.reserve(subShaders.size() + fallback->subShaders.size());
    // Fallback subshaders go after the shader's own, and since choosing prefers the lowest index
    // they serve only what the earlier ones do not.
    for (const SubShader* subShader : fallback->subShaders)
        subShaders.push_back(new SubShader(*subShader));
}

void IntShader::ResolveDependenciesAndPrune(ShaderDependencyList& dependencyList, bool listOnly)
{
    for (const auto& [dependency, shaderName] : dependencies)
    {
        // A missing dependency is only reported; the shader stays usable.
        if (FindShaderByName(shaderName, dependencyList, listOnly) == nullptr)
            ConsolePrintf("Shader '%s': dependency '%s' shader '%s' not found\n", GetCurrentShaderName().c_str(), dependency.c_str(),
                          shaderName.c_str());
    }
    // Runs backwards so that erasing one entry does not shift those still to be checked.
    for (int i = static_cast<int>(subShaders.size()) - 1; i >= 0; --i)
    {
        if (!subShaders[i]->IsSupported(defaultProperties))
        {
            delete subShaders[i];
            subShaders.erase(subShaders.begin() + i);
        }
    }
    // Done after pruning, so channels are worked out only for subshaders that stay.
    for (SubShader* subShader : subShaders)
        subShader->ComputeChannels(defaultProperties);
}

void IntShader::ReleaseResources()
{
    for (SubShader* subShader : subShaders)
        subShader->ReleaseResources();
}
} // namespace Quorsel
