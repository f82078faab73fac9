#pragma once
// The runtime shader model: a shader (IntShader) is a list of subshaders, each a list of passes
// with tags; the shader chooses its active subshader, one subshader per rendering path, its render
// queue and whether projectors ignore it. Passes are shared (fallbacks and UsePass): each holder
// keeps a reference and a pass dies with its last holder. Main thread only.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderState.h"
#include "Runtime/Shaders/TexEnv.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

class Shader;

namespace Quorsel
{
class PropertySheet;
class Program;

// Tag-name ID to tag-value ID (IDs of GetShaderTagID).
typedef std::map<int, int> TagMap;

enum LightMode
{
    kLightModeAlways = 0,
    kLightModeVertex = 1,
    kLightModeVertexLM = 2,
    kLightModeVertexLMRGBM = 3,
    kLightModeForwardBase = 4,
    kLightModeForwardAdd = 5,
    kLightModePrePassBase = 6,
    kLightModePrePassFinal = 7,
    kLightModeShadowCaster = 8,
    kLightModeShadowCollector = 9,
    kLightModeCount = 10,
};

// Rendering-path flags of a subshader.
enum RenderPathFlags
{
    kRenderPathVertexLit = 1,
    kRenderPathVertexLitLightmapped = 2,
    kRenderPathForward = 4,
    kRenderPathPrePass = 8,
};

// The tag value, as its name, of a tag map entry; empty when the map lacks the tag.
std::string GetTagValue(const TagMap& tags, const char* tagName);

class Pass
{
public:
    enum Kind
    {
        kPassNormal = 0,
        kPassUse = 1, // a UsePass reference of the parse tree; never a runtime pass
        kPassGrab = 2,
    };

    explicit Pass(int kind);
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;

    void AddRef() { ++refCount; }
    // Destroys the pass at 0.
    void Release();
    int GetRefCount() const { return refCount; }

    // Light mode from the "LIGHTMODE" tag (or lighting), soft vegetation from "REQUIREOPTIONS";
    // stores the light-mode word and answers the light-mode index.
    int ParseLightMode();
    int GetLightMode() const { return lightModeWord >> 16; }
    bool RequiresSoftVegetation() const { return (lightModeWord & 1) != 0; }

    bool IsSupported(const PropertySheet* props);
    // A normal pass answers the vertex variant's channel assignments, else its own; a grab pass
    // answers null.
    const ChannelAssigns* ApplyPass(const PropertySheet* props);
    // The source mask of the pass's channel assignments (computed on first use) and the vertex
    // channels of its programs.
    UInt32 GetChannels(const PropertySheet* props);
    TexEnv* GetStageTexEnv(int stage, const PropertySheet* props);
    void GetStageTexInfo(int stage, const PropertySheet* props, int* outDimension, int* outTexGen) const;
    // Keeps the program in its state and adds the channels it needs.
    void SetProgram(int type, Program* program);
    // Drops the programs and the fixed-function state.
    void ReleaseResources();

    int GetKind() const { return kind; }
    ShaderState& GetState() { return state; }
    const ShaderState& GetState() const { return state; }
    ChannelAssigns& GetChannelAssigns() { return channels; }
    std::vector<TextureBinding>& GetTextureStages() { return stages; }
    TagMap& GetTags() { return tags; }
    const TagMap& GetTags() const { return tags; }
    const std::string& GetName() const { return name; }
    void SetName(const std::string& text) { name = text; }
    FastPropertyName GetGrabTextureName() const { return grabTextureName; }
    void SetGrabTextureName(FastPropertyName textureName) { grabTextureName = textureName; }
    UInt32 GetProgramChannels() const { return programChannels; }
    TextureCombiners* GetTextureCombiners() const { return textureCombiners; }

private:
    ~Pass();
    void ComputeChannels(const PropertySheet* props);
    void BindStageTexCoord(int texGen, int target);

    ShaderState state;
    ChannelAssigns channels;
    UInt32 programChannels = 0;
    std::string name;
    int kind;
    std::vector<TextureBinding> stages;
    TextureCombiners* textureCombiners = nullptr;
    int refCount = 1;
    int lightModeWord = 0;
    TagMap tags;
    FastPropertyName grabTextureName;
};

class SubShader
{
public:
    SubShader() = default;
    // Shares the passes (a reference each); the count is the list length; the flags start cleared.
    SubShader(const SubShader& other);
    SubShader& operator=(const SubShader&) = delete;
    // Releases one reference on every listed pass.
    ~SubShader();

    void ReservePasses(size_t count) { passes.reserve(count); }
    // Appends a pass, taking over the caller's reference, and counts it.
    void AddPass(Pass* pass);
    void InsertPassAtFront(Pass* pass);
    // Appends (with a reference) every pass of the source named exactly so; answers how many.
    int AddPassesNamed(const SubShader& source, const std::string& passName);

    void UpdateFlags();
    // The first pass whose "LIGHTMODE" tag names that light mode, or null.
    Pass* FindPassByLightMode(int lightMode) const;
    // Prunes unusable passes; false when the subshader cannot run at all.
    bool IsSupported(const PropertySheet* props);
    const ChannelAssigns* ApplyShadowCaster(const PropertySheet* props);
    const ChannelAssigns* ApplyShadowCollector(const PropertySheet* props);
    UInt32 ComputeChannels(const PropertySheet* props);
    void ReleaseResources();

    int GetPassCount() const { return passCount; }
    void SetPassCount(int count) { passCount = count; }
    int GetListedPassCount() const { return static_cast<int>(passes.size()); }
    Pass* GetPass(int index) const { return passes[index]; }
    TagMap& GetTags() { return tags; }
    const TagMap& GetTags() const { return tags; }
    int GetLOD() const { return lod; }
    void SetLOD(int value) { lod = value; }
    int GetRenderPathFlags() const { return renderPathFlags; }
    bool HasForwardAddPass() const { return hasForwardAdd; }
    bool ForwardAddUsesShadows() const { return forwardAddUsesShadows; }
    bool HasOnlyShadowPassesLeft() const { return onlyShadowPassesLeft; }
    bool CastsShadows() const { return castsShadows; }
    Pass* GetShadowCasterPass() const { return shadowCaster; }
    Pass* GetShadowCollectorPass() const { return shadowCollector; }
    UInt32 GetChannels() const { return channelsUsed; }
    // The property names the passes' fixed-function states and texture stages read, once each in
    // order of first use (per-renderer property blocks set these on the material before a draw).
    const std::vector<FastPropertyName>& GetUsedProperties() const { return usedProperties; }
    void SetUsedProperties(std::vector<FastPropertyName> names) { usedProperties = std::move(names); }

private:
    std::vector<Pass*> passes;
    std::vector<FastPropertyName> usedProperties;
    int passCount = 0;
    TagMap tags;
    UInt32 channelsUsed = 0;
    int lod = 0;
    int renderPathFlags = 0;
    bool hasForwardAdd = false;
    bool forwardAddUsesShadows = false;
    bool onlyShadowPassesLeft = false;
    bool castsShadows = true;
    Pass* shadowCaster = nullptr;
    Pass* shadowCollector = nullptr;
};

class IntShader;
// The shaders a shader found by name while parsing (or, baked, the only ones it may use).
typedef std::vector<PPtr<Shader>> ShaderDependencyList;
// Finds a parsed shader by name for fallbacks, dependencies and UsePass; the shader name map
// installs it. Null (the default) finds nothing.
typedef IntShader* ShaderFinderFunction(const std::string& name, ShaderDependencyList& dependencies, bool listOnly);
void SetShaderFinder(ShaderFinderFunction* finder);
// The installed finder's answer; null without one.
IntShader* FindShaderByName(const std::string& name, ShaderDependencyList& dependencies, bool listOnly);

class IntShader
{
public:
    IntShader() = default;
    IntShader(const IntShader&) = delete;
    IntShader& operator=(const IntShader&) = delete;
    ~IntShader();

    // Rendering-path flags and the best subshader per path, the active subshader, the render queue
    // and the ignore-projector flag.
    void ChooseSubShaders();
    void SetMaximumLOD(int lod);
    int GetMaximumLOD() const { return maximumLOD; }
    // The tag's value ID: of the active subshader, or of the first subshader that has it; -1 when none.
    int GetTag(int tagID, bool activeOnly) const;
    // The shader name of the first dependency of exactly that name; empty when none.
    std::string GetDependency(const std::string& dependencyName) const;
    // A new sheet copied from the default sheet (one reference for the caller).
    PropertySheet* MakePropertySheet() const;
    void AddFallbackSubShaders(ShaderDependencyList& dependencies, bool listOnly);
    void ResolveDependenciesAndPrune(ShaderDependencyList& dependencies, bool listOnly);
    void ReleaseResources();

    std::vector<SubShader*>& GetSubShaders() { return subShaders; }
    const std::vector<SubShader*>& GetSubShaders() const { return subShaders; }
    SubShader& GetActiveSubShader() const { return *subShaders[activeSubShader]; }
    int GetActiveSubShaderIndex() const { return activeSubShader; }
    // -1 when no subshader serves the path (0 vertex-lit, 1 lightmapped vertex-lit, 2 forward, 3 prepass).
    int GetSubShaderForRenderPath(int path) const { return bestSubShader[path & 3]; }
    int GetQueue() const { return queue; }
    bool GetIgnoreProjector() const { return ignoreProjector; }
    // Takes over the caller's reference.
    void SetDefaultProperties(PropertySheet* sheet);
    PropertySheet* GetDefaultProperties() const { return defaultProperties; }
    const std::string& GetName() const { return name; }
    void SetName(const std::string& text) { name = text; }
    const std::string& GetFallbackName() const { return fallbackName; }
    void SetFallbackName(const std::string& text) { fallbackName = text; }
    const std::string& GetCustomEditorName() const { return customEditorName; }
    void SetCustomEditorName(const std::string& text) { customEditorName = text; }
    std::vector<std::pair<std::string, std::string>>& GetDependencies() { return dependencies; }

private:
    std::vector<SubShader*> subShaders;
    int bestSubShader[4] = {-1, -1, -1, -1};
    int activeSubShader = 0;
    int queue = 2000;
    int maximumLOD = -1; // -1: the global maximum applies
    bool ignoreProjector = false;
    PropertySheet* defaultProperties = nullptr;
    std::string name;
    std::string fallbackName;
    std::string customEditorName;
    std::vector<std::pair<std::string, std::string>> dependencies;
};
} // namespace Quorsel
