#include "Runtime/Mono/ScriptingTypeRegistry.h"

#include "Runtime/Mono/ScriptingUtility.h"

ScriptingClassPtr ScriptingTypeLookup::GetType(const char* nameSpace, const char* name)
{
    std::pair<std::string, std::string> key(nameSpace != nullptr ? nameSpace : "", name != nullptr ? name : "");
    auto found = m_Types.find(key);
    if (found != m_Types.end())
        return found->second;
    ScriptingClassPtr klass = m_Provider != nullptr ? m_Provider->FindClass(key.first.c_str(), key.second.c_str()) : nullptr;
    m_Types.emplace(std::move(key), klass);
    return klass;
}

ScriptingClassPtr ScriptingTypeLookup::GetClassForSystemType(ScriptingSystemTypePtr type)
{
    return ::GetClassForSystemType(type);
}
