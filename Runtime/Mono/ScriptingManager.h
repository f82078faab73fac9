#pragma once
// The scripting manager's registries: the set of script assets, the table of common classes, the
// class table (engine class ID -> managed wrapper class) and its inverse, and the type and method
// registries. MonoManager is the one instance. Main thread.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ScriptingMethodRegistry.h"
#include "Runtime/Mono/ScriptingTypeRegistry.h"

#include <set>
#include <utility>
#include <vector>

class MonoScript;

// Never registered as a class of its own: MonoManager is the one instance, in slot 5 of the manager
// table.
class ScriptingManager : public GlobalGameManager
{
public:
    // Takes slot 5 when it is empty; gives it up when destroyed.
    ScriptingManager(MemLabelIdentifier label, ObjectCreationMode mode, IScriptingTypeProvider* provider);
    ~ScriptingManager() override;
    // This one is in slot 5.
    bool IsTheScriptingManager() const;

    // Fills the class table and the class-ID map from the registered engine classes: a class without
    // a managed class of its own name maps to its nearest ancestor's.
    virtual void RebuildClassIDToScriptingClass();

    void RegisterScript(MonoScript* script);
    // The first script in instance-ID order that matches; entries whose script no longer exists are
    // dropped on the way.
    MonoScript* FindScriptByClassName(const std::string& className);
    MonoScript* FindScript(const std::string& className, const std::string& nameSpace, const std::string& assemblyName);
    MonoScript* FindScriptForClass(ScriptingClassPtr klass);
    std::set<PPtr<MonoScript>>& GetScripts() { return m_Scripts; }

    // classID must be a registered class ID below the table's size.
    ScriptingClassPtr ClassIDToScriptingClass(int classID) const { return m_ClassIDToScriptingClass[size_t(classID)]; }
    size_t GetClassTableSize() const { return m_ClassIDToScriptingClass.size(); }
    // -1 when the class is no engine class's own managed class.
    int ScriptingClassToClassID(ScriptingClassPtr klass) const;

    ScriptingClassPtr GetCommonClass(int slot) const { return static_cast<ScriptingClassPtr>(m_CommonClasses[slot]); }
    ScriptingMethodPtr GetCommonMethod(int slot) const { return static_cast<ScriptingMethodPtr>(m_CommonClasses[slot]); }

    // A new managed object of the class, its constructor not run; null for a null class.
    ScriptingObjectPtr CreateInstanceOfClass(ScriptingClassPtr klass);

    ScriptingMethodLookup& GetScriptingMethodRegistry() { return m_MethodRegistry; }
    ScriptingTypeLookup& GetScriptingTypeRegistry() { return m_TypeRegistry; }

protected:
    template<class Predicate>
    MonoScript* FindScriptWhere(Predicate matches);
    void ClearCommonClasses();
    void SetCommonEntry(int slot, void* entry) { m_CommonClasses[slot] = entry; }
    // Empties the class table and the class-ID map and clears the published pointer.
    void ResetClassTables();

    std::set<PPtr<MonoScript>> m_Scripts;

private:
    void* m_CommonClasses[kCommonScriptingSlotCount];
    std::vector<ScriptingClassPtr> m_ClassIDToScriptingClass;
    // Sorted by class handle.
    std::vector<std::pair<ScriptingClassPtr, int>> m_ScriptingClassToClassID;
    ScriptingMethodFactory_Mono* m_MethodFactory;
    ScriptingTypeLookup m_TypeRegistry;
    ScriptingMethodLookup m_MethodRegistry;
};

// The class table's data, for readers that index it without the manager (null while reset).
extern ScriptingClassPtr* gClassIDToScriptingClass;

// Slot 5 of the manager table; null before the manager exists.
ScriptingManager* GetScriptingManagerPtr();
ScriptingManager& GetScriptingManager();

// One frame of the scripts' mouse messages, the frame loop's entry into the managed
// SendMouseEvents.DoSendMouseEvents: (1 when the immediate-mode GUI used the mouse this frame, 1 to
// pass over cameras that render into a texture). Nothing while no scripting manager has loaded the
// engine API; an exception is logged. Main thread only.
void SendScriptMouseEvents(int mouseUsed, int skipRenderTextureCameras);
