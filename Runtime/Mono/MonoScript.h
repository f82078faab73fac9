#pragma once
// A script asset (class 115): names one managed class by assembly, namespace and class name, and
// holds the callback table of that class once resolved. Resolved on the loading thread after a
// threaded read, else when loading completes. Main thread otherwise.

#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/TextAsset.h"

#include <string>

class MonoScript : public TextAsset
{
    REGISTER_DERIVED_CLASS(MonoScript, TextAsset)
    DECLARE_OBJECT_SERIALIZE()
public:
    MonoScript(MemLabelIdentifier label, ObjectCreationMode mode) : TextAsset(label, mode) {}
    ~MonoScript() override;

    // The text part, then the class is resolved unless the mode has bit 2 (a read on the loading
    // thread, which resolved it already).
    void CompleteLoad(int mode) override;
    void PrepareOnLoadingThread() override;
    std::string GetScriptClassName() const override { return m_ClassName; }

    // Looks the class up by assembly, namespace and name, then rebuilds the callback table.
    void Renew();
    // Releases the current table and builds one for the class (null included).
    void RebuildCache(ScriptingClassPtr klass);

    ScriptingClassPtr GetClass() const { return m_ScriptCache != nullptr ? m_ScriptCache->klass : nullptr; }
    // -1 without a table.
    int GetScriptType() const { return m_ScriptCache != nullptr ? m_ScriptCache->scriptType : kScriptTypeNotInitialized; }
    MonoScriptCache* GetScriptCache() const { return m_ScriptCache; }

    // The names of a class made at run time; the assembly is the class image's display name.
    void Init(ScriptingClassPtr klass);
    void Init(const std::string& className, const std::string& nameSpace, const std::string& assemblyName);

    const std::string& GetClassName() const { return m_ClassName; }
    const std::string& GetNameSpace() const { return m_Namespace; }
    const std::string& GetAssemblyName() const { return m_AssemblyName; }
    // "Namespace.Class", or the class name alone in the global namespace.
    std::string GetScriptFullClassName() const;
    int GetExecutionOrder() const { return m_ExecutionOrder; }
    void SetExecutionOrder(int order) { m_ExecutionOrder = order; }
    UInt32 GetPropertiesHash() const { return m_PropertiesHash; }
    bool IsEditorScript() const { return m_IsEditorScript; }

private:
    SInt32 m_ExecutionOrder = 0;
    UInt32 m_PropertiesHash = 0;
    MonoScriptCache* m_ScriptCache = nullptr;
    std::string m_ClassName;
    std::string m_Namespace;
    std::string m_AssemblyName;
    bool m_IsEditorScript = false;
};

// A script asset made at run time for the class, registered with the scripting manager.
MonoScript* CreateScriptForClass(ScriptingClassPtr klass);
