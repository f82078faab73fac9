#include "Runtime/Mono/ScriptingManager.h"

#include "Runtime/Mono/ScriptingUtility.h"

#include <algorithm>
#include <cstring>

ScriptingClassPtr* gClassIDToScriptingClass = nullptr;

namespace
{
ScriptingManager* gScriptingManager = nullptr;

bool LessByClass(const std::pair<ScriptingClassPtr, int>& entry, ScriptingClassPtr klass)
{
    return entry.first < klass;
}
} // namespace

ScriptingManager::ScriptingManager(MemLabelIdentifier label, ObjectCreationMode mode, IScriptingTypeProvider* provider)
    : ScriptingManagerBase(label, mode),
      m_MethodFactory(new ScriptingMethodFactory_Mono()),
      m_TypeRegistry(provider),
      m_MethodRegistry(m_MethodFactory, &m_TypeRegistry)
{
    memset(m_CommonClasses, 0, sizeof(m_CommonClasses));
    gScriptingManager = this;
}

ScriptingManager::~ScriptingManager()
{
    m_MethodRegistry.ClearCache();
    delete m_MethodFactory;
    if (gScriptingManager == this)
        gScriptingManager = nullptr;
}

void ScriptingManager::RebuildClassIDToScriptingClass()
{
    std::vector<SInt32> classIDs;
    Object::FindAllDerivedClasses(ClassID(Object), classIDs, false);
    int largest = 0;
    for (SInt32 classID : classIDs)
        largest = std::max(largest, int(classID));

    m_ClassIDToScriptingClass.assign(size_t(largest) + 1, nullptr);
    m_ScriptingClassToClassID.clear();
    gClassIDToScriptingClass = m_ClassIDToScriptingClass.data();

    ScriptingClassPtr managedObject = m_TypeRegistry.GetType(kEngineNamespace, "Object");
    auto counterpart = [&](int classID) -> ScriptingClassPtr {
        const std::string& name = Object::ClassIDToString(classID);
        if (name.empty())
            return nullptr;
        ScriptingClassPtr klass = m_TypeRegistry.GetType(kEngineNamespace, name.c_str());
        return IsScriptingSubclassOf(klass, managedObject) ? klass : nullptr;
    };

    for (SInt32 classID : classIDs)
    {
        ScriptingClassPtr found = nullptr;
        for (int ancestor = classID;; ancestor = Object::GetSuperClassID(ancestor))
        {
            found = counterpart(ancestor);
            if (found != nullptr || ancestor == 0)
                break;
        }
        m_ClassIDToScriptingClass[size_t(classID)] = found;
        if (found != nullptr && counterpart(classID) == found)
        {
            auto at = std::lower_bound(m_ScriptingClassToClassID.begin(), m_ScriptingClassToClassID.end(), found, &LessByClass);
            m_ScriptingClassToClassID.insert(at, std::make_pair(found, int(classID)));
        }
    }
}

int ScriptingManager::ScriptingClassToClassID(ScriptingClassPtr klass) const
{
    auto at = std::lower_bound(m_ScriptingClassToClassID.begin(), m_ScriptingClassToClassID.end(), klass, &LessByClass);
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
    gClassIDToScriptingClass = nullptr;
}

ScriptingManager* GetScriptingManagerPtr()
{
    return gScriptingManager;
}

ScriptingManager& GetScriptingManager()
{
    return *gScriptingManager;
}
