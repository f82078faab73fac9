/*
 * Ties a script asset to the managed class it names and to that class's callback table. The names
 * are serialized and the table is not: Renew derives it by looking the class up through the
 * MonoManager and handing the result, null included, to RebuildCache. A loaded asset reaches Renew
 * on the loading thread or on completion; one made at run time gets its names from Init first. The
 * script drops its reference to the table on rebuild or destruction.
 */
#include "Runtime/Mono/MonoScript.h"

#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/Format.h"

namespace
{
// Meta flag of the script asset's own fields.
const TransferMetaFlags kScriptFieldFlags = TransferMetaFlags(0x10);

std::string AssemblyDisplayName(ScriptingClassPtr klass)
{
    MonoAssembly* assembly = mono_image_get_assembly(mono_class_get_image(klass));
    if (assembly == nullptr)
        return std::string();
    MonoAssemblyName* name = mono_assembly_get_name(assembly);
    if (name == nullptr)
        return std::string();
    uint16_t minor = 0, build = 0, revision = 0;
    const uint16_t major = mono_assembly_name_get_version(name, &minor, &build, &revision);
    const char* culture = mono_assembly_name_get_culture(name);
    char token[17] = {};
    const mono_byte* key = mono_assembly_name_get_pubkeytoken(name);
    const bool hasToken = key != nullptr && key[0] != 0;
    if (hasToken)
        snprintf(token, sizeof(token), "%s", reinterpret_cast<const char*>(key));
    return Format("%s, Version=%d.%d.%d.%d, Culture=%s, PublicKeyToken=%s%s", mono_assembly_name_get_name(name), major, minor, build, revision,
                  culture != nullptr && culture[0] != '\0' ? culture : "neutral", hasToken ? token : "null", "");
}
} // namespace

MonoScript::~MonoScript()
{
    if (m_ScriptCache != nullptr)
        m_ScriptCache->Release();
}

template<class TransferFunction>
void MonoScript::Transfer(TransferFunction& transfer)
{
    // The named-object part only: a script asset's text is not serialized.
    NamedObject::Transfer(transfer);
    transfer.SetVersion(4);
    transfer.Transfer(m_ExecutionOrder, "m_ExecutionOrder", kScriptFieldFlags);
    transfer.Transfer(m_PropertiesHash, "m_PropertiesHash", kScriptFieldFlags);
    transfer.Transfer(m_ClassName, "m_ClassName", kScriptFieldFlags);
    transfer.Transfer(m_Namespace, "m_Namespace", kScriptFieldFlags);
    transfer.Transfer(m_AssemblyName, "m_AssemblyName", kScriptFieldFlags);
    transfer.Transfer(m_IsEditorScript, "m_IsEditorScript", kScriptFieldFlags);
}

IMPLEMENT_CLASS(MonoScript)
IMPLEMENT_OBJECT_SERIALIZE(MonoScript)

void MonoScript::CompleteLoad(int mode)
{
    TextAsset::CompleteLoad(mode);
    if ((mode & 2) == 0)
        Renew();
}

void MonoScript::PrepareOnLoadingThread()
{
    Renew();
}

void MonoScript::Renew()
{
    // Without a manager the class counts as missing: a table is still built, with type
    // kScriptTypeClassMissing.
    MonoManager* manager = GetMonoManagerPtr();
    ScriptingClassPtr klass = manager != nullptr ? manager->FindClassInAssembly(m_AssemblyName, m_Namespace.c_str(), m_ClassName.c_str()) : nullptr;
    RebuildCache(klass);
}

void MonoScript::RebuildCache(ScriptingClassPtr klass)
{
    // A pointer taken from GetScriptCache outlives this only if its holder called Retain.
    if (m_ScriptCache != nullptr)
        m_ScriptCache->Release();
    m_ScriptCache = MonoScriptCache::Create(klass, this);
}

void MonoScript::Init(ScriptingClassPtr klass)
{
    Init(mono_class_get_name(klass), mono_class_get_namespace(klass), AssemblyDisplayName(klass));
}

// The table is not touched here; it stays that of the earlier class until the next Renew.
void MonoScript::Init(const std::string& className, const std::string& nameSpace, const std::string& assemblyName)
{
    m_ClassName = className;
    m_Namespace = nameSpace;
    m_AssemblyName = assemblyName;
    m_PropertiesHash = 0;
    m_IsEditorScript = false;
}

std::string MonoScript::GetScriptFullClassName() const
{
    return m_Namespace.empty() ? m_ClassName : m_Namespace + "." + m_ClassName;
}

MonoScript* CreateScriptForClass(ScriptingClassPtr klass)
{
    MonoScript* script = static_cast<MonoScript*>(Object::CreateByClassID(ClassID(MonoScript)));
    if (script == nullptr)
        return nullptr;
    script->Reset();
    script->Init(klass);
    if (ScriptingManager* manager = GetScriptingManagerPtr())
        manager->RegisterScript(script);
    // Mode 4 does not include 2 (4 & 2 is 0), so this runs Renew. Init must come before it, since
    // the class is looked up again by the names Init stored.
    script->CompleteLoad(4);
    return script;
}
