/*
 * Finds shaders by name, first as given and then through a table of renamed shaders, and supplies
 * the finder that shader compilation calls for fallbacks and used passes. Only the object-to-name
 * map is serialized; the name index searched here is rebuilt from it. A dependency search either
 * asks the mapper and records what it finds, or, when baked, looks only in the list it is given.
 * The finder is installed at class start-up and removed at clean-up.
 */
#include "Runtime/Shaders/ScriptMapper.h"

#include "External/quorsel/Library/ParseDriver.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/IntShader.h"
#include "Runtime/Shaders/Shader.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace
{
// Both pointers refer to string literals, so FindCompatibleShaderName can return one without the
// caller freeing or copying it.
struct Rename
{
    const char* oldName;
    const char* currentName;
};

// Shaders renamed since data was first written; several old names begin with a space.
const Rename kCompatibleShaderNames[] = {
    {" VertexLit", "VertexLit"},
    {" Diffuse", "Diffuse"},
    {" Glossy", "Specular"},
    {" Bumped", "Bumped Diffuse"},
    {" BumpedSpecular", "Bumped Specular"},
    {"ParallaxBump/Diffuse", "Parallax Diffuse"},
    {"ParallaxBump/Specular", "Parallax Specular"},
    {"Alpha/VertexLit", "Transparent/VertexLit"},
    {"Alpha/Diffuse", "Transparent/Diffuse"},
    {"Alpha/Glossy", "Transparent/Specular"},
    {"Alpha/Bumped", "Transparent/Bumped Diffuse"},
    {"Alpha/BumpedSpecular", "Transparent/Bumped Specular"},
    {"ParallaxBump/AlphaDiffuse", "Transparent/Parallax Diffuse"},
    {"ParallaxBump/AlphaSpecular", "Transparent/Parallax Specular"},
    {"Reflective/Glossy", "Reflective/Specular"},
    {"Reflective/Bumped", "Reflective/Bumped Diffuse"},
    {"Reflective/BumpedSpecular", "Reflective/Bumped Specular"},
    {"ParallaxBump/ReflectDiffuse", "Reflective/Parallax Diffuse"},
    {"ParallaxBump/ReflectSpecular", "Reflective/Parallax Specular"},
    {"Lightmapped/Glossy", "Legacy Shaders/Lightmapped/Specular"},
    {"Lightmapped/Bumped", "Legacy Shaders/Lightmapped/Bumped Diffuse"},
    {"Lightmapped/BumpedSpecular", "Legacy Shaders/Lightmapped/Bumped Specular"},
    {"Lightmapped/VertexLit", "Legacy Shaders/Lightmapped/VertexLit"},
    {"Lightmapped/Diffuse", "Legacy Shaders/Lightmapped/Diffuse"},
    {"Lightmapped/Specular", "Legacy Shaders/Lightmapped/Specular"},
    {"Lightmapped/Bumped Diffuse", "Legacy Shaders/Lightmapped/Bumped Diffuse"},
    {"Lightmapped/Bumped Specular", "Legacy Shaders/Lightmapped/Bumped Specular"},
    {"Diffuse Fast", "Legacy Shaders/Diffuse Fast"},
    {"Self-Illumin/Glossy", "Self-Illumin/Specular"},
    {"Self-Illumin/Bumped", "Self-Illumin/Bumped Diffuse"},
    {"Self-Illumin/BumpedSpecular", "Self-Illumin/Bumped Specular"},
    {"ParallaxBump/IlluminDiffuse", "Self-Illumin/Parallax Diffuse"},
    {"ParallaxBump/IlluminSpecular", "Self-Illumin/Parallax Specular"},
    {" DiffuseDetail", "Diffuse Detail"},
    {" Diffuse (fast)", "Legacy Shaders/Diffuse Fast"},
    {" Decal", "Decal"},
    {"Hidden/TerrainEngine/Splatmap/Lightmap-FirstPass", "Nature/Terrain/Diffuse"},
};

// A mask of three bits (8 + 4 + 1), and FindShaderExactly requires all of them: flags 15 qualify,
// flags 12 do not.
const int kMapperHiddenBuiltinFlags = 13;

// The finder shader compilation uses for fallbacks, dependencies and UsePass. A shader whose own
// compilation is in progress is not answered, so that a cycle of fallbacks or used passes ends.
Quorsel::IntShader* FindParsedShader(const std::string& name, Quorsel::ShaderDependencyList& dependencies, bool listOnly)
{
    // The search runs before the check below, so a shader refused for still being parsed may
    // already have been added to the dependencies.
    Shader* shader = ScriptMapper::FindShaderWithDependencies(name, dependencies, listOnly);
    if (shader == nullptr || shader->IsParsing())
        return nullptr;
    return shader->GetParsedShader();
}

void InitializeScriptMapperClass()
{
    Quorsel::SetShaderFinder(&FindParsedShader);
}

void CleanupScriptMapperClass()
{
    // Keeps compilation from calling the finder once this class has been cleaned up.
    Quorsel::SetShaderFinder(nullptr);
}
} // namespace

const char* FindCompatibleShaderName(const std::string& name)
{
    // The comparison is exact, including case and leading spaces: " Glossy" gives "Specular",
    // while "Glossy" gives null. The result is not looked up again, so an entry must lead straight
    // to the present name, not to another old one.
    for (const Rename& rename : kCompatibleShaderNames)
    {
        if (name == rename.oldName)
            return rename.currentName;
    }
    return nullptr;
}

ScriptMapper* GetScriptMapperPtr()
{
    // The cast gives null when the slot is empty or holds another type, so callers must check the
    // result.
    return dynamic_cast<ScriptMapper*>(GetManagerSlot(ManagerContext::kScriptMapper));
}

void ScriptMapper::NameToObjectMap::RebuildNameIndex()
{
    // Cleared first, since entries for renamed or removed shaders would otherwise survive beside
    // the new ones.
    m_NameToObject.clear();
    for (const auto& [shader, name] : m_ObjectToName)
        m_NameToObject.emplace(name, shader);
}

template<class TransferFunction>
void ScriptMapper::NameToObjectMap::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_ObjectToName, "m_ObjectToName");
    // The index is derived data and goes stale whenever the serialized map changes: on reading, or
    // when a remap writes changed object references back. The compile-time branch keeps the
    // IsWritingBack call to the one transfer type it is meant for.
    bool changed = transfer.IsReading();
    if constexpr (std::is_same_v<TransferFunction, RemapPPtrTransfer>)
        changed = transfer.IsWritingBack();
    if (changed)
        RebuildNameIndex();
}

template<class TransferFunction>
void ScriptMapper::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Shaders, "m_Shaders");
}

IMPLEMENT_CLASS_WITH_INIT(ScriptMapper, &InitializeScriptMapperClass, nullptr, &CleanupScriptMapperClass)
IMPLEMENT_OBJECT_SERIALIZE(ScriptMapper)

Shader* ScriptMapper::FindShaderExactly(const std::string& name)
{
    Shader* result = nullptr;
    const auto range = m_Shaders.m_NameToObject.equal_range(name);
    // Several shaders can share a name, so every entry in the range is considered. Entries whose
    // object cannot be resolved are skipped.
    for (auto entry = range.first; entry != range.second; ++entry)
    {
        Shader* shader = entry->second.Deref();
        if (shader == nullptr)
            continue;
        const bool hiddenBuiltin = (shader->GetHideFlags() & kMapperHiddenBuiltinFlags) == kMapperHiddenBuiltinFlags;
        // A hidden built-in is taken only while nothing else has been found, and any other shader
        // replaces the current result. Hidden then visible gives the visible one, as does visible
        // then hidden; of two visible shaders the later entry wins, of two hidden ones the
        // earlier.
        if (!hiddenBuiltin || result == nullptr)
            result = shader;
    }
    return result;
}

Shader* ScriptMapper::FindShader(const std::string& name)
{
    // The name as given goes first, so a shader that really bears an old name is preferred to the
    // one the rename table points to.
    if (Shader* shader = FindShaderExactly(name))
        return shader;
    const char* currentName = FindCompatibleShaderName(name);
    return currentName != nullptr ? FindShaderExactly(currentName) : nullptr;
}

Shader* ScriptMapper::FindShaderWithDependencies(const std::string& name, std::vector<PPtr<Shader>>& dependencies, bool baked)
{
    const std::string savedName = Quorsel::GetCurrentShaderName();
    Shader* result = nullptr;
    if (baked)
    {
        // Looked up once before the loop, as it depends only on the requested name; null means
        // that there is no rename to accept.
        const char* currentName = FindCompatibleShaderName(name);
        // By index: compiling a candidate may not grow this list, but it is not ours to trust.
        for (size_t i = 0; i < dependencies.size() && result == nullptr; ++i)
        {
            Shader* candidate = dependencies[i].Deref();
            if (candidate == nullptr)
                continue;
            // Each candidate is parsed before its name is read, so reaching a late entry also
            // parses the ones before it.
            candidate->EnsureParsed();
            const char* candidateName = candidate->GetName();
            // Either name is accepted on the same pass, so list order decides: a renamed shader
            // early in the list wins over an exact match further on. FindShader differs, trying
            // the exact name over all its entries first.
            if (name == candidateName || (currentName != nullptr && strcmp(currentName, candidateName) == 0))
                result = candidate;
        }
    }
    else if (ScriptMapper* mapper = GetScriptMapperPtr())
    {
        result = mapper->FindShader(name);
    }
    Quorsel::SetCurrentShaderName(savedName);
    if (result == nullptr)
        return nullptr;
    result->EnsureParsed();
    // Only a mapper search extends the list, and only with a shader not yet in it, so repeated
    // fallbacks to one shader leave a single entry. A baked search leaves the list as it was,
    // since its result came from there.
    if (!baked && std::find(dependencies.begin(), dependencies.end(), PPtr<Shader>(result)) == dependencies.end())
        dependencies.push_back(PPtr<Shader>(result));
    return result;
}
