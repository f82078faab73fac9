/*
 * Destroys objects immediately, after checking that this is allowed at the moment, and sends
 * messages to the active game objects. DestroyObjectChecked sorts the object by type: a game
 * object takes its whole hierarchy with it, a component is first taken off its game object, an
 * asset bundle is refused, and other objects are destroyed directly. A refusal logs an error and
 * returns, so callers get no result to test. Deactivation and message handlers can destroy further
 * objects, which is why pointers are looked up again by instance ID after such calls.
 */
#include "Runtime/Misc/GameObjectUtility.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/LogAssert.h"

#include <set>
#include <vector>

namespace
{
const char* const kDestroyedTwice =
    "Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or OnDestroy.";
const char* const kGameObjectActivating = "Cannot destroy GameObject while it is being activated or deactivated.";

// The hierarchy below the game object, parent first, each game object once.
void CollectHierarchy(GameObject& root, std::vector<GameObject*>& hierarchy)
{
    hierarchy.push_back(&root);
    // The vector is both the result and the work queue: children are appended while the index
    // walks towards the end. A root A with children B and C, where B has a child D, gives A, B, C,
    // D. Elements are reached by index because push_back may move the storage.
    for (size_t i = hierarchy.size() - 1; i < hierarchy.size(); ++i)
    {
        Transform* transform = static_cast<Transform*>(hierarchy[i]->GetTransformComponent());
        if (transform == nullptr)
            continue;
        for (int child = 0; child < transform->GetChildCount(); ++child)
        {
            Transform* childTransform = transform->GetChild(child);
            GameObject* childObject = childTransform != nullptr ? childTransform->GetGameObject() : nullptr;
            if (childObject != nullptr)
                hierarchy.push_back(childObject);
        }
    }
}

// Children before parents, each game object's components in order, then the object.
void DestroyHierarchyChildrenFirst(GameObject& gameObject)
{
    if (Transform* transform = static_cast<Transform*>(gameObject.GetTransformComponent()))
    {
        // A snapshot: each child leaves the list as it is detached.
        std::vector<Transform*> children;
        for (int i = 0; i < transform->GetChildCount(); ++i)
        {
            if (Transform* child = transform->GetChild(i))
                children.push_back(child);
        }
        for (Transform* child : children)
        {
            // Detached before it is destroyed, so the parent's list never holds a child that is
            // gone.
            child->RemoveFromParent();
            if (GameObject* childObject = child->GetGameObject())
                DestroyHierarchyChildrenFirst(*childObject);
        }
    }
    // Components go from the last index down to 0, so no removal shifts those still waiting. The
    // transform is a component too, which is why the children were handled above while it still
    // existed.
    while (gameObject.GetComponentCount() > 0)
    {
        const int last = gameObject.GetComponentCount() - 1;
        Component* component = gameObject.GetComponentPtrAtIndex(last);
        gameObject.RemoveComponentAtIndex(last);
        // The pointer was read before the removal, and the component is off the list by now, so
        // the game object never lists a destroyed component.
        DestroySingleObject(component);
    }
    DestroySingleObject(&gameObject);
}

void DestroyGameObjectHierarchy(GameObject& gameObject)
{
    // Deactivation comes before the hierarchy is collected, so the list reflects any change to the
    // children made meanwhile.
    gameObject.Deactivate(3);
    std::vector<GameObject*> hierarchy;
    CollectHierarchy(gameObject, hierarchy);
    for (GameObject* member : hierarchy)
    {
        if (member->IsActivating())
        {
            ErrorStringObject(kGameObjectActivating, member->GetInstanceID());
            return;
        }
        // Each member is told, parents before children, before the first object of the hierarchy
        // is destroyed.
        member->WillDestroyGameObject();
    }
    // Takes the root out of its parent's child list, since the parent outlives this call.
    if (Transform* transform = static_cast<Transform*>(gameObject.GetTransformComponent()))
        transform->RemoveFromParent();
    DestroyHierarchyChildrenFirst(gameObject);
}

void DestroyComponentChecked(Component& component)
{
    GameObject* gameObject = component.GetGameObject();
    // Without a game object there is no activation state to respect and no component list to
    // update, so the checks below do not apply.
    if (gameObject == nullptr)
    {
        component.PrepareComponentRemoval();
        DestroySingleObject(&component);
        return;
    }
    if (IsImmediateDestroyForbidden())
    {
        ErrorStringObject("Destroying components immediately is not permitted during physics trigger/contact or animation event callbacks. You must use Destroy instead.",
                          component.GetInstanceID());
        return;
    }
    if (gameObject->IsDestroying())
    {
        ErrorString(kDestroyedTwice);
        return;
    }
    if (gameObject->IsActivating())
    {
        ErrorStringObject("Cannot destroy Component while GameObject is being activated or deactivated.",
                          gameObject->GetInstanceID());
        return;
    }
    // Kept in a local because the component may be destroyed during the calls below, after which
    // its own ID could no longer be read.
    const SInt32 componentID = component.GetInstanceID();
    if (gameObject->IsActive())
    {
        component.Deactivate(2);
        // Deactivating may already have destroyed the component; then nothing is left to do. The
        // same test follows PrepareComponentRemoval.
        if (Object::IDToPointer(componentID) == nullptr)
            return;
    }
    component.PrepareComponentRemoval();
    if (Object::IDToPointer(componentID) == nullptr)
        return;
    // Looked up only now, because the calls above may have changed the component list and an
    // earlier index could point to another component.
    const int index = gameObject->GetComponentIndex(&component);
    if (index < 0)
    {
        ErrorString("Component Removing internal failure");
        return;
    }
    gameObject->RemoveComponentAtIndex(index);
    DestroySingleObject(&component);
}
} // namespace

void BroadcastToAllGameObjects(const MessageIdentifier& message, MessageData& data)
{
    std::vector<Object*> gameObjects;
    Object::FindAllDerivedObjects(ClassID(GameObject), &gameObjects, false);
    // Holds IDs, not pointers, because a handler may destroy objects that are still waiting. The
    // set also fixes the order: active IDs 30, -4 and 12 are visited as -4, 12, 30.
    std::set<SInt32> activeIDs;
    for (Object* object : gameObjects)
    {
        if (static_cast<GameObject*>(object)->IsActive())
            activeIDs.insert(object->GetInstanceID());
    }
    for (SInt32 instanceID : activeIDs)
    {
        GameObject* gameObject = static_cast<GameObject*>(Object::IDToPointer(instanceID));
        // Tested again at its turn: an object that an earlier handler destroyed or deactivated is
        // skipped. One activated during the broadcast is not in the set and gets no message.
        if (gameObject != nullptr && gameObject->IsActive())
            gameObject->DispatchMessage(message, data);
    }
}

void BroadcastToAllGameObjects(const MessageIdentifier& message)
{
    // A named object is needed because the other overload takes the data by non-const reference.
    MessageData data;
    BroadcastToAllGameObjects(message, data);
}

void DestroyObjectChecked(Object* object, bool skipDependencyCheck)
{
    if (object == nullptr)
        return;
    if (GameObject* gameObject = dynamic_cast<GameObject*>(object))
    {
        if (IsImmediateDestroyForbidden())
        {
            ErrorStringObject("Destroying GameObjects immediately is not permitted during physics trigger/contact or animation event callbacks. You must use Destroy instead.",
                              gameObject->GetInstanceID());
            return;
        }
        if (gameObject->IsDestroying())
        {
            ErrorString(kDestroyedTwice);
            return;
        }
        // The parent matters because destroying the hierarchy detaches its root, which would
        // change the parent's child list in the middle of the parent's own activation. A missing
        // transform, parent or parent object just leaves that test out.
        Transform* transform = static_cast<Transform*>(gameObject->GetTransformComponent());
        Transform* parent = transform != nullptr ? transform->GetParent() : nullptr;
        GameObject* parentObject = parent != nullptr ? parent->GetGameObject() : nullptr;
        if (gameObject->IsActivating() || (parentObject != nullptr && parentObject->IsActivating()))
        {
            ErrorStringObject(kGameObjectActivating, gameObject->GetInstanceID());
            return;
        }
        DestroyGameObjectHierarchy(*gameObject);
        return;
    }
    if (Component* component = dynamic_cast<Component*>(object))
    {
        // The component rules (required components) are not part of the engine yet: nothing
        // depends on anything, so skipDependencyCheck changes nothing here.
        (void)skipDependencyCheck;
        DestroyComponentChecked(*component);
        return;
    }
    // Compares the exact class ID, unlike the casts above, which also accept derived classes.
    if (object->GetClassID() == ClassID(AssetBundle))
    {
        ErrorStringObject("Destroying AssetBundle directly is not permitted.\nUse AssetBundle.UnloadBundle to destroy an asset bundle.",
                          object->GetInstanceID());
        return;
    }
    DestroySingleObject(object);
}
