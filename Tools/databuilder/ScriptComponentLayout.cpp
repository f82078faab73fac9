#include "Tools/databuilder/ScriptComponentLayout.h"

#include "Runtime/Misc/PlayerStartup.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptModules.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Tools/databuilder/DataBuilder.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <unistd.h>

namespace databuilder
{
namespace
{
// The first managed exception logged while a script instance is made; only watched when the build
// fails on constructor faults.
bool gWatchConstructors = false;
std::string gConstructorException;

void RecordConstructorException(const std::string& message, const std::string&, int logType)
{
    if (gWatchConstructors && logType == LogType_Exception && gConstructorException.empty())
        gConstructorException = message;
}

std::string TextField(const nlohmann::json& fields, const char* name)
{
    const auto found = fields.find(name);
    return found != fields.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// Why a script's assembly had no classes, when the scripting manager's list is the cause: the name
// is not listed, or listed only at a reserved place (never loaded).
std::string AssemblyListNote(const std::string& assembly)
{
    const MonoManager* manager = GetMonoManagerPtr();
    if (manager == nullptr)
        return std::string();
    const std::vector<std::string>& names = manager->GetAssemblyNames();
    bool reserved = false;
    for (size_t i = 0; i < names.size(); ++i)
    {
        if (names[i] != assembly)
            continue;
        if (i == kEngineAssemblyIndex || i >= kFirstScriptAssemblyIndex)
            return std::string();
        reserved = true;
    }
    if (reserved)
        return ": the scripting manager's m_AssemblyNames has it at the reserved place, which is never loaded (the engine's "
               "assembly first, a reserved name second, then the script assemblies)";
    return ": the scripting manager's m_AssemblyNames does not list it";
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
            error = "m_Script: no class '" + (nameSpace.empty() ? className : nameSpace + "." + className) + "' in the assembly '" + assembly + "'" +
                    AssemblyListNote(assembly);
            DestroySingleObject(script);
            DestroySingleObject(behaviour);
            return false;
        }
        gConstructorException.clear();
        behaviour->SetScript(PPtr<MonoScript>(script));
        if (!gConstructorException.empty())
        {
            error = "m_Script: the constructor of the script '" + (nameSpace.empty() ? className : nameSpace + "." + className) +
                    "' threw: " + gConstructorException;
            gConstructorException.clear();
            DestroySingleObject(behaviour);
            DestroySingleObject(script);
            return false;
        }
    }
    DescribeObject(*behaviour, tree, bytes);
    DestroySingleObject(behaviour);
    DestroySingleObject(script);
    return true;
}
} // namespace

void InstallScriptComponentLayout(bool constructorFaults)
{
    SetInstanceLayoutHook(ClassID(MonoBehaviour), &ScriptComponentDefaults);
    gWatchConstructors = constructorFaults;
    if (constructorFaults)
        SetLogCallback(&RecordConstructorException, false);
}

bool DescriptionAssemblyNames(const std::string& descriptionText, std::vector<std::string>& names, std::string& error)
{
    names = {"IlvarEngine.dll"};
    nlohmann::json description;
    if (!ParseDescription(descriptionText, description, error))
        return false;
    if (!description.is_object())
    {
        error = "the description must be an object with an array \"files\"";
        return false;
    }
    const auto files = description.find("files");
    if (files == description.end() || !files->is_array())
        return true;
    for (const nlohmann::json& file : *files)
    {
        if (!file.is_object() || file.value("path", nlohmann::json()) != "mainData" || !file.contains("objects") || !file["objects"].is_array())
            continue;
        for (const nlohmann::json& object : file["objects"])
        {
            const nlohmann::json& kind = object.is_object() ? object.value("class", nlohmann::json()) : nlohmann::json();
            if (kind != "MonoManager" && kind != ClassID(MonoManager))
                continue;
            const nlohmann::json fields = object.value("fields", nlohmann::json::object());
            const auto listed = fields.is_object() ? fields.find("m_AssemblyNames") : fields.end();
            if (listed == fields.end())
                return true;
            if (!listed->is_array())
            {
                error = "'mainData': MonoManager: m_AssemblyNames is not a list of names";
                return false;
            }
            names.clear();
            for (const nlohmann::json& name : *listed)
            {
                if (!name.is_string())
                {
                    error = "'mainData': MonoManager: m_AssemblyNames is not a list of names";
                    return false;
                }
                names.push_back(name.get<std::string>());
            }
            return true;
        }
    }
    return true;
}

bool StartManagedScripts(const std::string& managedFolder, const std::vector<std::string>& assemblyNames, std::string& error)
{
    if (!IsDirectoryCreated(managedFolder))
    {
        error = "--managed: no folder '" + managedFolder + "'";
        return false;
    }
    if (assemblyNames.empty())
    {
        error = "--managed: the scripting manager lists no assembly";
        return false;
    }
    RegisterAotModules();
    if (!PlayerInitScriptingRuntime(managedFolder))
    {
        error = "--managed: the scripting runtime did not start";
        return false;
    }
    // The scripting manager reads "Managed/<name>" below the base folder: a folder of another name
    // is reached through a link of that name in a folder of the process's own.
    std::string linkFolder;
    if (GetLastPathNameComponent(managedFolder) == "Managed")
        SetBaseFolder(DeleteLastPathNameComponent(managedFolder));
    else
    {
        char pattern[] = "/tmp/ilvar-databuilder-XXXXXX";
        if (mkdtemp(pattern) == nullptr || symlink(managedFolder.c_str(), AppendPathName(pattern, "Managed").c_str()) != 0)
        {
            error = "--managed: no temporary folder for the assemblies' link";
            return false;
        }
        linkFolder = pattern;
        SetBaseFolder(linkFolder);
    }
    MonoManager* manager = static_cast<MonoManager*>(Object::CreateByClassID(ClassID(MonoManager)));
    if (manager == nullptr)
    {
        error = "--managed: the class registry made no scripting manager";
        return false;
    }
    manager->SetAssemblyNames(assemblyNames);
    manager->CompleteLoad(0);
    if (!linkFolder.empty())
        DeleteFileOrDirectory(linkFolder);
    for (size_t i = 0; i < assemblyNames.size(); ++i)
    {
        if (i != kEngineAssemblyIndex && i < kFirstScriptAssemblyIndex)
            continue;
        if (manager->GetAssemblyImage(int(i)) == nullptr)
        {
            error = "--managed: the assembly '" + assemblyNames[i] + "' is missing from '" + managedFolder + "' or does not load";
            return false;
        }
    }
    return true;
}
} // namespace databuilder
