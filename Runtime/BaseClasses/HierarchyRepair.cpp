#include "Runtime/BaseClasses/HierarchyRepair.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/PersistentManagerBackend.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <vector>

namespace
{
bool SameKind(const Object& a, const Object& b)
{
    return a.IsPersistent() == b.IsPersistent();
}

bool Lists(const GameObject& gameObject, SInt32 componentID)
{
    for (const GameObject::ComponentPair& entry : gameObject.GetComponentContainer())
    {
        if (entry.component.GetInstanceID() == componentID)
            return true;
    }
    return false;
}

bool HasTransform(const GameObject& gameObject)
{
    for (const GameObject::ComponentPair& entry : gameObject.GetComponentContainer())
    {
        if (entry.classID == ClassID(Transform))
            return true;
    }
    return false;
}

// The entries are resolved first, loading components not read yet, and only then filtered: a
// component read meanwhile checks its game object against the list as the file gave it.
void RepairComponentList(GameObject& gameObject, std::vector<Component*>& orphans)
{
    GameObject::Container& entries = gameObject.GetComponentContainerInternal();
    const SInt32 instanceID = gameObject.GetInstanceID();
    std::vector<Object*> resolved;
    for (size_t i = 0; i < entries.size(); ++i)
        resolved.push_back(InstanceIDToObject(entries[i].component.GetInstanceID()));

    GameObject::Container kept;
    kept.reserve(entries.size());
    bool hasTransform = false;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const std::string entryClass = Object::ClassIDToString(entries[i].classID);
        if (resolved[i] == nullptr)
        {
            ErrorStringObject(Format("Component %s could not be loaded when loading game object. Cleaning up!", entryClass.c_str()), instanceID);
            continue;
        }
        Component* component = dynamic_cast<Component*>(resolved[i]);
        if (component == nullptr)
        {
            ErrorStringObject("Failed to load component (" + entryClass + ")! Removing it!", instanceID);
            continue;
        }
        const SInt32 owner = component->GetGameObjectInstanceID();
        if ((owner != 0 && owner != instanceID) || !SameKind(*component, gameObject))
        {
            ErrorStringObject("Failed to load component (" + component->GetClassName() + ")! Removing it!", instanceID);
            continue;
        }
        const bool listedBefore = std::any_of(kept.begin(), kept.end(), [component](const GameObject::ComponentPair& entry) {
            return entry.component.GetResolvedPointer() == component;
        });
        if (listedBefore)
        {
            ErrorStringObject("Component (" + component->GetClassName() + ") is listed twice on its game object. Removing the second entry!",
                              instanceID);
            continue;
        }
        const bool isTransform = component->GetClassID() == ClassID(Transform);
        if (isTransform && hasTransform)
        {
            ErrorStringObject("The game object has a second Transform. Removing it!", instanceID);
            component->SetGameObjectInternal(nullptr);
            orphans.push_back(component);
            continue;
        }
        hasTransform = hasTransform || isTransform;
        if (owner == 0)
        {
            ErrorStringObject("Component (" + component->GetClassName() + ") has a broken GameObject reference. Fixing!", instanceID);
            component->SetGameObjectInternal(&gameObject);
        }
        if (entries[i].classID != component->GetClassID())
            ErrorStringObject(Format("The component entry of class %s holds a %s. Taking its class!", entryClass.c_str(),
                                     component->GetClassName().c_str()),
                              instanceID);
        GameObject::ComponentPair entry;
        entry.classID = component->GetClassID();
        entry.component = component;
        kept.push_back(entry);
    }
    entries.swap(kept);
}

// False when the component can belong to no game object: it is then detached.
bool RepairGameObjectLink(Component& component)
{
    const SInt32 gameObjectID = component.GetGameObjectInstanceID();
    if (gameObjectID == 0)
        return true;
    Object* object = Object::IDToPointerNoLock(gameObjectID);
    if (object == nullptr && IsObjectAvailable(gameObjectID))
        return true;
    GameObject* gameObject = dynamic_cast<GameObject*>(object);
    if (gameObject != nullptr && SameKind(*gameObject, component))
    {
        if (Lists(*gameObject, component.GetInstanceID()))
            return true;
        if (component.GetClassID() != ClassID(Transform) || !HasTransform(*gameObject))
        {
            ErrorStringObject(Format("CheckConsistency: GameObject does not reference component %s. Fixing.", component.GetClassName().c_str()),
                              gameObjectID);
            GameObject::ComponentPair entry;
            entry.classID = component.GetClassID();
            entry.component = &component;
            gameObject->GetComponentContainerInternal().push_back(entry);
            return true;
        }
    }
    component.SetGameObjectInternal(nullptr);
    return false;
}
} // namespace

void RepairLoadedHierarchyLinks(Object* const* objects, size_t count, std::vector<Component*>& orphans)
{
    std::vector<GameObject*> gameObjects;
    std::vector<Component*> components;
    std::vector<Transform*> transforms;
    for (size_t i = 0; i < count; ++i)
    {
        Object* object = objects[i];
        if (object == nullptr)
            continue;
        const int classID = object->GetClassID();
        if (Object::IsDerivedFrom(classID, ClassID(GameObject)))
            gameObjects.push_back(static_cast<GameObject*>(object));
        else if (Object::IsDerivedFrom(classID, ClassID(Component)))
        {
            components.push_back(static_cast<Component*>(object));
            if (Object::IsDerivedFrom(classID, ClassID(Transform)))
                transforms.push_back(static_cast<Transform*>(object));
        }
    }
    // Game objects first: a component's own check then sees the lists as repaired.
    const size_t before = orphans.size();
    for (GameObject* gameObject : gameObjects)
        RepairComponentList(*gameObject, orphans);
    for (Component* component : components)
    {
        if (!RepairGameObjectLink(*component))
            orphans.push_back(component);
    }
    if (!transforms.empty())
        Transform::RepairLoadedLinks(transforms);
    // Orphans of other loads (a game object's second Transform read as the list was resolved) too.
    for (size_t i = before; i < orphans.size(); ++i)
    {
        if (Transform* transform = dynamic_cast<Transform*>(orphans[i]))
            transform->LeaveHierarchy();
    }
}

void CheckLoadedObjects(Object* const* objects, const SInt32* instanceIDs, size_t count, const int* classIDs)
{
    // The objects as given while none has left the instance-ID table since the call began (a check
    // that destroys an object ends that); the rest are then found again by their IDs.
    const UInt64 removals = Object::GetInstanceIDRemovalCount();
    auto untouched = [removals] { return Object::GetInstanceIDRemovalCount() == removals; };
    // A load's objects are long out of the cache: each is fetched this many ahead of its check.
    const size_t kFetchAhead = 16;
    // Whether an object of the class is looked at; loads come in runs of one class.
    int lastClassID = -1;
    bool lastLooked = true;
    auto looked = [&](size_t i) {
        if (classIDs == nullptr)
            return true;
        if (classIDs[i] != lastClassID)
        {
            lastClassID = classIDs[i];
            lastLooked = Object::ClassChecksConsistency(lastClassID) || Object::IsDerivedFrom(lastClassID, ClassID(Transform));
        }
        return lastLooked;
    };
    std::vector<Transform*> transforms;
    {
        Transform::LinksRepairedScope repaired;
        for (size_t i = 0; i < count; ++i)
        {
            const bool given = objects != nullptr && untouched();
            if (given && i + kFetchAhead < count && looked(i + kFetchAhead))
                __builtin_prefetch(objects[i + kFetchAhead], 1);
            if (given && !looked(i))
                continue;
            Object* object = given ? objects[i] : Object::IDToPointer(instanceIDs[i]);
            if (object == nullptr)
                continue;
            // Asked before the check, which might destroy the object itself.
            const bool transform = Object::IsDerivedFrom(object->GetClassID(), ClassID(Transform));
            object->CheckConsistency();
            if (transform)
                transforms.push_back(static_cast<Transform*>(object));
        }
    }
    // A transform listed may have gone with its own or a later check: then the list is made again
    // after every check. (A game object's check may have added the Transform it lacked, which
    // completes at once and marks itself.)
    if (!untouched())
    {
        transforms.clear();
        for (size_t i = 0; i < count; ++i)
        {
            Object* object = Object::IDToPointer(instanceIDs[i]);
            if (object != nullptr && Object::IsDerivedFrom(object->GetClassID(), ClassID(Transform)))
                transforms.push_back(static_cast<Transform*>(object));
        }
    }
    if (!transforms.empty())
        Transform::MarkLoadedSubtreesChanged(transforms);
}
