#include "Runtime/Mono/ScriptingObjectHelpers.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingObjectLink.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cstdio>
#include <vector>

namespace
{
// The script class of a script component: its script instance's class (null without one).
ScriptingClassPtr ScriptClassOf(Component& component)
{
    return GetManagedObjectClass(static_cast<ScriptingObjectPtr>(component.GetCachedScriptingObject()));
}

bool IsFoundInActiveScene(Object& object)
{
    if (object.IsPersistent())
        return false;
    if (object.GetClassID() == ClassID(GameObject))
        return static_cast<GameObject&>(object).IsActive();
    if (!Object::IsDerivedFrom(object.GetClassID(), ClassID(Component)))
        return true;
    Component& component = static_cast<Component&>(object);
    GameObject* gameObject = component.GetGameObject();
    if (object.GetClassID() == ClassID(MonoBehaviour))
    {
        // Script assets (ScriptableObject kinds) have no game object.
        ScriptingManager& manager = GetScriptingManager();
        if (IsScriptingSubclassOf(ScriptClassOf(component), manager.GetCommonClass(kCommonScriptableObject)))
            return true;
    }
    return gameObject != nullptr && gameObject->IsActive();
}

struct ComponentQuery
{
    ScriptingClassPtr klass;
    int classID;

    bool Matches(GameObject& gameObject, int index) const
    {
        const int entryClassID = gameObject.GetComponentClassIDAtIndex(index);
        if (classID != -1)
        {
            if (classID == ClassID(Transform) || classID == ClassID(Animation) || classID == ClassID(Camera))
                return entryClassID == classID;
            return Object::IsDerivedFrom(entryClassID, classID);
        }
        if (entryClassID != ClassID(MonoBehaviour))
            return false;
        Component* component = gameObject.GetComponentPtrAtIndex(index);
        return component != nullptr && IsScriptingSubclassOf(ScriptClassOf(*component), klass);
    }
};

ComponentQuery MakeQuery(ScriptingSystemTypePtr type)
{
    ScriptingClassPtr klass = GetClassForSystemType(type);
    return ComponentQuery{klass, klass != nullptr ? GetScriptingManager().ScriptingClassToClassID(klass) : -1};
}

void CollectComponents(GameObject& gameObject, const ComponentQuery& query, bool recursive, bool includeInactive,
                       std::vector<ScriptingObjectPtr>& found)
{
    if (includeInactive || gameObject.IsActive())
    {
        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        {
            if (!query.Matches(gameObject, i))
                continue;
            if (ScriptingObjectPtr wrapper = GetManagedWrapper(gameObject.GetComponentPtrAtIndex(i)))
                found.push_back(wrapper);
        }
    }
    if (!recursive)
        return;
    Transform* transform = static_cast<Transform*>(gameObject.GetTransformComponent());
    if (transform == nullptr)
        return;
    for (int i = 0; i < transform->GetChildCount(); ++i)
    {
        Transform* child = transform->GetChild(i);
        if (child != nullptr && child->GetGameObject() != nullptr)
            CollectComponents(*child->GetGameObject(), query, recursive, includeInactive, found);
    }
}
} // namespace

ScriptingArrayPtr FindAllObjectsOfType(ScriptingSystemTypePtr type, int mode)
{
    if (type == nullptr)
    {
        ErrorString("FindAllObjectsOfType: Invalid Type");
        return nullptr;
    }
    ScriptingClassPtr klass = GetClassForSystemType(type);
    const int classID = ClassIDForScriptingClass(klass);
    if (classID == -1)
    {
        ErrorString(std::string("FindAllObjectsOfType: The type has to be derived from IlvarEngine.Object. Type is ") + GetScriptingClassName(klass) + ".");
        return nullptr;
    }

    std::vector<Object*> objects;
    Object::FindAllDerivedObjects(classID, &objects, true);
    std::vector<ScriptingObjectPtr> found;
    for (Object* object : objects)
    {
        if ((object->GetHideFlags() & kHideFlagDontSave) != 0 && mode != kFindEverything)
            continue;
        if (mode == kFindActiveSceneObjects && !IsFoundInActiveScene(*object))
            continue;
        ScriptingObjectPtr wrapper = GetManagedWrapper(object);
        if (wrapper == nullptr)
            continue;
        // Their managed classes do not mirror the engine class tree.
        const bool checkManagedClass = Object::IsDerivedFrom(object->GetClassID(), ClassID(MonoBehaviour)) ||
                                       Object::IsDerivedFrom(object->GetClassID(), ClassID(Cubemap));
        if (checkManagedClass && !IsScriptingSubclassOf(GetManagedObjectClass(wrapper), klass))
            continue;
        found.push_back(wrapper);
    }
    ScriptingArrayPtr array = CreateManagedArray(klass, found.size());
    for (size_t i = 0; i < found.size(); ++i)
        SetScriptingArrayObject(array, i, found[i]);
    return array;
}

ScriptingObjectPtr GetComponentByType(GameObject& gameObject, ScriptingSystemTypePtr type)
{
    const ComponentQuery query = MakeQuery(type);
    if (query.klass == nullptr)
        return nullptr;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        if (query.Matches(gameObject, i))
            return GetManagedWrapper(gameObject.GetComponentPtrAtIndex(i));
    }
    return nullptr;
}

ScriptingArrayPtr GetComponentsByType(GameObject& gameObject, ScriptingSystemTypePtr type, bool useSearchTypeAsArrayReturnType,
                                      bool recursive, bool includeInactive)
{
    const ComponentQuery query = MakeQuery(type);
    std::vector<ScriptingObjectPtr> found;
    if (query.klass != nullptr)
        CollectComponents(gameObject, query, recursive, includeInactive, found);
    ScriptingClassPtr elementClass = useSearchTypeAsArrayReturnType ? query.klass : GetScriptingManager().ClassIDToScriptingClass(ClassID(Component));
    ScriptingArrayPtr array = CreateManagedArray(elementClass, found.size());
    for (size_t i = 0; i < found.size(); ++i)
        SetScriptingArrayObject(array, i, found[i]);
    return array;
}

ScriptingObjectPtr GetComponentByName(GameObject& gameObject, const std::string& name)
{
    const int classID = Object::StringToClassID(name);
    if (classID != -1 && Object::IsDerivedFrom(classID, ClassID(Component)))
    {
        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        {
            if (Object::IsDerivedFrom(gameObject.GetComponentClassIDAtIndex(i), classID))
                return GetManagedWrapper(gameObject.GetComponentPtrAtIndex(i));
        }
        return nullptr;
    }
    MonoScript* script = GetScriptingManager().FindScriptByClassName(name);
    ScriptingClassPtr scriptClass = script != nullptr ? script->GetClass() : nullptr;
    if (scriptClass == nullptr)
        return nullptr;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        if (gameObject.GetComponentClassIDAtIndex(i) != ClassID(MonoBehaviour))
            continue;
        Component* component = gameObject.GetComponentPtrAtIndex(i);
        ScriptingObjectPtr wrapper = component != nullptr ? static_cast<ScriptingObjectPtr>(component->GetCachedScriptingObject()) : nullptr;
        if (wrapper != nullptr && IsScriptingSubclassOf(GetManagedObjectClass(wrapper), scriptClass))
            return wrapper;
    }
    return nullptr;
}

ScriptingObjectPtr GetBuiltinResourceOfType(ScriptingSystemTypePtr type, ScriptingStringPtr path)
{
    ScriptingClassPtr klass = type != nullptr ? GetClassForSystemType(type) : nullptr;
    const int classID = klass != nullptr ? ClassIDForScriptingClass(klass) : -1;
    bool emptyPath = false;
    Object* resource = nullptr;
    {
        const std::string name = ManagedStringToString(path);
        emptyPath = name.empty();
        if (!emptyPath && classID != -1)
            resource = ResourceManager::GetBuiltinResource(GetResourceManager(), classID, name);
    }
    if (emptyPath)
        ThrowArgumentException("Invalid path");
    ScriptingObjectPtr wrapper = GetManagedWrapper(resource);
    if (wrapper == nullptr || !IsScriptingSubclassOf(GetManagedObjectClass(wrapper), klass))
        return nullptr;
    return wrapper;
}

int TagToIndex(ScriptingStringPtr tag)
{
    // What the message keeps of the tag (the raise cuts its messages shorter anyway).
    char name[5120];
    {
        const std::string text = ManagedStringToString(tag);
        const int index = StringToTag(text);
        if (index != -1)
            return index;
        snprintf(name, sizeof(name), "%s", text.c_str());
    }
    ThrowEngineException("Tag: %s is not defined!", name);
}
