#pragma once
// The type registry: managed classes by (namespace, name), misses cached, answered by the scripting
// manager's type provider. Main thread (or before the loading thread runs), like every cache insert.

#include "Runtime/Mono/ScriptingTypes.h"

#include <map>
#include <string>
#include <utility>

class IScriptingTypeProvider
{
public:
    virtual ~IScriptingTypeProvider() = default;
    virtual ScriptingClassPtr FindClass(const char* nameSpace, const char* name) = 0;
};

class ScriptingTypeLookup
{
public:
    explicit ScriptingTypeLookup(IScriptingTypeProvider* provider) : m_Provider(provider) {}

    // Cached, misses (null) included, until ClearCache.
    ScriptingClassPtr GetType(const char* nameSpace, const char* name);
    // Null for null.
    ScriptingClassPtr GetClassForSystemType(ScriptingSystemTypePtr type);
    void ClearCache() { m_Types.clear(); }

private:
    // Ordered by namespace, then name.
    std::map<std::pair<std::string, std::string>, ScriptingClassPtr> m_Types;
    IScriptingTypeProvider* m_Provider;
};
