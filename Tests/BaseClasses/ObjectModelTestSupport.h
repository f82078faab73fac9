#pragma once
// The object model's start-up for tests, once per process, with the engine's classes (Transform
// among them) and the test's own, and small helpers for game objects with their transforms.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Transform/Transform.h"
#include "Tests/BaseClasses/ObjectModelStartup.h"
#include "Tests/Common/ObjectStreamBytes.h"

#include <vector>

namespace objectmodeltest
{
inline Transform& TransformOf(GameObject& gameObject)
{
    return *static_cast<Transform*>(gameObject.GetTransformComponent());
}

// A game object with a Transform, inactive until activated.
inline GameObject* MakeGameObject(const char* name)
{
    GameObject* gameObject = static_cast<GameObject*>(Object::CreateByClassID(ClassID(GameObject)));
    gameObject->Reset();
    gameObject->SetName(name);
    AddComponent(*gameObject, ClassID(Transform));
    return gameObject;
}

// The game object and its components. Its transform leaves the hierarchy first, and its children
// become roots, so that no transform keeps a reference to a destroyed one.
inline void DestroyGameObject(GameObject* gameObject)
{
    if (Transform* transform = static_cast<Transform*>(gameObject->GetTransformComponent()))
    {
        while (transform->GetChildCount() > 0)
            transform->GetChild(0)->RemoveFromParent();
        transform->RemoveFromParent();
    }
    while (gameObject->GetComponentCount() > 0)
    {
        Component* component = gameObject->GetComponentPtrAtIndex(gameObject->GetComponentCount() - 1);
        gameObject->RemoveComponentAtIndex(gameObject->GetComponentCount() - 1);
        DestroySingleObject(component);
    }
    DestroySingleObject(gameObject);
}

// The objects still alive among the ids, the newest first: game objects as above, others alone.
inline void DestroyObjectsNewestFirst(const std::vector<SInt32>& ids)
{
    for (auto it = ids.rbegin(); it != ids.rend(); ++it)
    {
        Object* object = Object::IDToPointer(*it);
        if (GameObject* gameObject = dynamic_cast<GameObject*>(object))
            DestroyGameObject(gameObject);
        else if (object != nullptr)
            DestroySingleObject(object);
    }
}

inline std::vector<GameObject*> ListContents(const GameObjectList& list)
{
    std::vector<GameObject*> contents;
    for (GameObject* gameObject : list)
        contents.push_back(gameObject);
    return contents;
}
} // namespace objectmodeltest
