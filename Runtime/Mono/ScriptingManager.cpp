/*
 * Ties engine classes and script assets to managed classes through one manager held in a manager
 * slot. RebuildClassIDToScriptingClass fills the forward table and its sorted inverse in one pass
 * and publishes the forward table's data through gClassIDToScriptingClass, so the three are
 * rebuilt and reset together. Look-ups by class ID need that rebuild first. The script searches
 * share one scan, which prunes dead entries as it goes.
 */
#include "Runtime/Mono/ScriptingManager.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingUtility.h"

#include <algorithm>
#include <cstring>

ScriptingClassPtr* gClassIDToScriptingClass = nullptr;

namespace
{
bool LessByClass(const std::pair<ScriptingClassPtr, int>& entry, ScriptingClassPtr klass)
{
    return entry.first < klass;
}
} // namespace

// The method registry keeps pointers to the factory and the type registry, so both come before it;
// the member order in the header decides this, not the order written here.
ScriptingManager::ScriptingManager(MemLabelIdentifier label, ObjectCreationMode mode, IScriptingTypeProvider* provider)
    : GlobalGameManager(label, mode),
      m_MethodFactory(new ScriptingMethodFactory_Mono()),
      m_TypeRegistry(provider),
      m_MethodRegistry(m_MethodFactory, &m_TypeRegistry)
{
    memset(m_CommonClasses, 0, sizeof(m_CommonClasses));
    // The first one is the scripting manager; another (a tool's default object, a stray copy in a
    // level) never takes its slot.
    if (GetManagerSlot(ManagerContext::kMonoManager) == nullptr)
        SetManagerSlot(ManagerContext::kMonoManager, this);
}

ScriptingManager::~ScriptingManager()
{
    // Records are released through the factory, so the cache is emptied before the factory is
    // deleted. The method registry's own destructor clears again later but finds empty maps.
    m_MethodRegistry.ClearCache();
    delete m_MethodFactory;
    if (IsTheScriptingManager())
        SetManagerSlot(ManagerContext::kMonoManager, nullptr);
}

bool ScriptingManager::IsTheScriptingManager() const
{
    return GetManagerSlot(ManagerContext::kMonoManager) == this;
}

void ScriptingManager::RebuildClassIDToScriptingClass()
{
    std::vector<SInt32> classIDs;
    Object::FindAllDerivedClasses(ClassID(Object), classIDs, false);
    int largest = 0;
    for (SInt32 classID : classIDs)
        largest = std::max(largest, int(classID));

    // IDs index the table directly, so a largest ID of 200 needs 201 entries; IDs of no class stay
    // null.
    m_ClassIDToScriptingClass.assign(size_t(largest) + 1, nullptr);
    m_ScriptingClassToClassID.clear();
    // Taken after assign, which may move the storage.
    gClassIDToScriptingClass = m_ClassIDToScriptingClass.data();

    ScriptingClassPtr managedObject = m_TypeRegistry.GetType(kEngineNamespace, "Object");
    auto counterpart = [&](int classID) -> ScriptingClassPtr {
        const std::string& name = Object::ClassIDToString(classID);
        if (name.empty())
            return nullptr;
        ScriptingClassPtr klass = m_TypeRegistry.GetType(kEngineNamespace, name.c_str());
        // A managed class that shares the name but does not derive from the managed Object is no
        // counterpart.
        return IsScriptingSubclassOf(klass, managedObject) ? klass : nullptr;
    };

    for (SInt32 classID : classIDs)
    {
        ScriptingClassPtr found = nullptr;
        // Climbs from the class itself until an ancestor has a counterpart. ID 0 is tried before
        // the climb ends, so the entry is null only when none was found on the whole way.
        for (int ancestor = classID;; ancestor = Object::GetSuperClassID(ancestor))
        {
            found = counterpart(ancestor);
            if (found != nullptr || ancestor == 0)
                break;
        }
        m_ClassIDToScriptingClass[size_t(classID)] = found;
        // The inverse takes only a class's own counterpart: if class 7 borrows that of its parent
        // 3, the table maps both to it, but the inverse answers 3.
        if (found != nullptr && counterpart(classID) == found)
        {
            // Keeps the vector sorted for the binary search in ScriptingClassToClassID.
            auto at = std::lower_bound(m_ScriptingClassToClassID.begin(), m_ScriptingClassToClassID.end(), found, &LessByClass);
            m_ScriptingClassToClassID.insert(at, std::make_pair(found, int(classID)));
        }
    }
}

void ScriptingManager::RegisterScript(MonoScript* script)
{
    if (script != nullptr)
        m_Scripts.insert(PPtr<MonoScript>(script));
}

// Stops at the first match, so dead entries behind it stay until a later scan. It may erase from
// m_Scripts, so code iterating over GetScripts() must not call it.
template<class Predicate>
MonoScript* ScriptingManager::FindScriptWhere(Predicate matches)
{
    for (auto it = m_Scripts.begin(); it != m_Scripts.end();)
    {
        MonoScript* script = it->Deref();
        if (script == nullptr)
        {
            it = m_Scripts.erase(it);
            continue;
        }
        if (matches(*script))
            return script;
        ++it;
    }
    return nullptr;
}

MonoScript* ScriptingManager::FindScriptByClassName(const std::string& className)
{
    return FindScriptWhere([&](const MonoScript& script) { return script.GetClassName() == className; });
}

MonoScript* ScriptingManager::FindScript(const std::string& className, const std::string& nameSpace, const std::string& assemblyName)
{
    return FindScriptWhere([&](const MonoScript& script) {
        return script.GetClassName() == className && script.GetNameSpace() == nameSpace && script.GetAssemblyName() == assemblyName;
    });
}

MonoScript* ScriptingManager::FindScriptForClass(ScriptingClassPtr klass)
{
    return FindScriptWhere([&](const MonoScript& script) { return script.GetScriptCache() != nullptr && script.GetScriptCache()->klass == klass; });
}

int ScriptingManager::ScriptingClassToClassID(ScriptingClassPtr klass) const
{
    auto at = std::lower_bound(m_ScriptingClassToClassID.begin(), m_ScriptingClassToClassID.end(), klass, &LessByClass);
    // The lower bound may be the end or a different, higher handle, so both are tested.
    return at != m_ScriptingClassToClassID.end() && at->first == klass ? at->second : -1;
}

ScriptingObjectPtr ScriptingManager::CreateInstanceOfClass(ScriptingClassPtr klass)
{
    return CreateManagedObject(klass);
}

void ScriptingManager::ClearCommonClasses()
{
    memset(m_CommonClasses, 0, sizeof(m_CommonClasses));
}

void ScriptingManager::ResetClassTables()
{
    m_ClassIDToScriptingClass.clear();
    m_ScriptingClassToClassID.clear();
    // The table is now empty, so readers of the global must see null, not the old data.
    gClassIDToScriptingClass = nullptr;
}

ScriptingManager* GetScriptingManagerPtr()
{
    return static_cast<ScriptingManager*>(GetManagerSlot(ManagerContext::kMonoManager));
}

ScriptingManager& GetScriptingManager()
{
    return *GetScriptingManagerPtr();
}

void SendScriptMouseEvents(int mouseUsed, int skipRenderTextureCameras)
{
    ScriptingManager* manager = GetScriptingManagerPtr();
    ScriptingMethodPtr method = manager != nullptr ? manager->GetCommonMethod(kCommonDoSendMouseEvents) : nullptr;
    if (method == nullptr)
        return;
    ScriptingInvocation invocation(method);
    // Check fails the call unless the argument count equals the parameter count, so both values
    // are added, in parameter order.
    invocation.AddInt(mouseUsed);
    invocation.AddInt(skipRenderTextureCameras);
    invocation.InvokeChecked();
}
