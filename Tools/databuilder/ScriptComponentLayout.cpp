#include "Tools/databuilder/ScriptComponentLayout.h"

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Tools/databuilder/DataBuilder.h"

#include <nlohmann/json.hpp>

namespace databuilder
{
namespace
{
std::string TextField(const nlohmann::json& fields, const char* name)
{
    const auto found = fields.find(name);
    return found != fields.end() && found->is_string() ? found->get<std::string>() : std::string();
}

bool ScriptComponentDefaults(int classID, const nlohmann::json& fields, const ReferencedFields& referencedFields, TypeTree& tree,
                             std::vector<UInt8>& bytes, std::string& error)
{
    const auto scriptReference = fields.find("m_Script");
    const nlohmann::json* scriptFields = scriptReference != fields.end() ? referencedFields(*scriptReference) : nullptr;

    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(Object::CreateByClassID(classID));
    if (behaviour == nullptr)
    {
        error = "the class registry made no script component";
        return false;
    }
    behaviour->Reset();
    MonoScript* script = nullptr;
    if (scriptFields != nullptr)
    {
        const std::string className = TextField(*scriptFields, "m_ClassName");
        const std::string nameSpace = TextField(*scriptFields, "m_Namespace");
        const std::string assembly = TextField(*scriptFields, "m_AssemblyName");
        script = static_cast<MonoScript*>(Object::CreateByClassID(ClassID(MonoScript)));
        if (script != nullptr)
        {
            script->Reset();
            script->Init(className, nameSpace, assembly);
            script->Renew();
        }
        if (script == nullptr || script->GetClass() == nullptr)
        {
            error = "m_Script: no class '" + (nameSpace.empty() ? className : nameSpace + "." + className) + "' in the assembly '" + assembly + "'";
            DestroySingleObject(script);
            DestroySingleObject(behaviour);
            return false;
        }
        behaviour->SetScript(PPtr<MonoScript>(script));
    }
    DescribeObject(*behaviour, tree, bytes);
    DestroySingleObject(behaviour);
    DestroySingleObject(script);
    return true;
}
} // namespace

void InstallScriptComponentLayout()
{
    SetInstanceLayoutHook(ClassID(MonoBehaviour), &ScriptComponentDefaults);
}
} // namespace databuilder
