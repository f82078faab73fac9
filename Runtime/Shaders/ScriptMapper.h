#pragma once
// The shader name map (class 94, the global manager of slot 4): every shader of the game by name.
// Image effects, scripts and shader compilation (fallbacks, UsePass) find shaders here; a name no
// shader has is tried once more with its current name from the compatibility table of renamed
// shaders. Read once with the global managers; its maps change only by reading. Main thread, and the
// thread that compiles shaders.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include <map>
#include <string>
#include <vector>

class Shader;

class ScriptMapper : public GlobalGameManager
{
    REGISTER_DERIVED_CLASS(ScriptMapper, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    struct NameToObjectMap
    {
        DECLARE_SERIALIZED_TYPE(NameToObjectMap)

        // The serialized part, by instance ID; a reference read twice keeps its first name.
        std::map<PPtr<Shader>, std::string> m_ObjectToName;
        // Rebuilt after every read: names (byte order) to shaders, equal names by ascending instance ID.
        std::multimap<std::string, PPtr<Shader>> m_NameToObject;

        void RebuildNameIndex();
    };

    ScriptMapper(MemLabelIdentifier label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}

    bool IsExcludedFromDependencyTracking() const override { return true; }

    // The last resolved shader of that name without the hidden built-in flags (13), else the first
    // resolved one; then the same for the name's current name; null when none.
    Shader* FindShader(const std::string& name);
    // The lookup of shader compilation. Baked: only the shaders of `dependencies` (each compiled
    // first) are candidates; otherwise the mapper of slot 4 answers, and a found shader joins the
    // list once. The found shader is compiled if it was not; the current shader name is kept.
    static Shader* FindShaderWithDependencies(const std::string& name, std::vector<PPtr<Shader>>& dependencies, bool baked);

    const NameToObjectMap& GetShaders() const { return m_Shaders; }

private:
    Shader* FindShaderExactly(const std::string& name);

    NameToObjectMap m_Shaders;
};

int RegisterClass_ScriptMapper();

// The manager of slot 4, or null.
ScriptMapper* GetScriptMapperPtr();
// The current name of a renamed shader (exact match); null when the name was never renamed.
const char* FindCompatibleShaderName(const std::string& name);
