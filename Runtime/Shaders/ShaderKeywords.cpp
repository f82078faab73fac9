/*
 * Numbers keyword names from one map that is built on first use. A name's index is the table size
 * when it was stored, so indices are dense and stay fixed until Cleanup. After that a non-built-in
 * name may get another number, so indices must not be kept across it.
 */
#include "Runtime/Shaders/ShaderKeywords.h"

#include <map>
#include <memory>

ShaderKeywordSet gShaderKeywords;

namespace
{
// Their indices are fixed: the render loops look them up by number once at start-up.
const char* const kBuiltinKeywords[] = {
    "SPOT", "DIRECTIONAL", "DIRECTIONAL_COOKIE", "POINT", "POINT_COOKIE", "SHADOWS_OFF", "SHADOWS_DEPTH",
    "SHADOWS_SCREEN", "SHADOWS_CUBE", "SHADOWS_SOFT", "SHADOWS_SPLIT_SPHERES", "SHADOWS_NATIVE", "LIGHTMAP_OFF",
    "LIGHTMAP_ON", "DIRLIGHTMAP_OFF", "DIRLIGHTMAP_ON", "VERTEXLIGHT_ON", "SOFTPARTICLES_ON", "HDR_LIGHT_PREPASS_ON",
};

typedef std::map<std::string, ShaderKeyword> KeywordMap;
std::unique_ptr<KeywordMap> gKeywords;

KeywordMap& GetTable()
{
    if (gKeywords == nullptr)
    {
        gKeywords.reset(new KeywordMap());
        for (const char* name : kBuiltinKeywords)
            gKeywords->emplace(name, static_cast<ShaderKeyword>(gKeywords->size()));
    }
    return *gKeywords;
}
} // namespace

namespace ShaderKeywords
{
ShaderKeyword GetKeywordIndex(const std::string& name)
{
    KeywordMap& table = GetTable();
    KeywordMap::const_iterator found = table.find(name);
    if (found != table.end())
        return found->second;
    if (table.size() >= kMaxShaderKeywords)
        return kNoShaderKeyword;
    // With the 19 built-in names stored, the first new name gets 19 and the last that fits gets
    // 63. Entries are never erased singly, so the size is always a free index.
    const ShaderKeyword index = static_cast<ShaderKeyword>(table.size());
    table.emplace(name, index);
    return index;
}

int GetKeywordCount()
{
    return gKeywords != nullptr ? static_cast<int>(gKeywords->size()) : 0;
}

void Cleanup()
{
    gKeywords.reset();
}
} // namespace ShaderKeywords
