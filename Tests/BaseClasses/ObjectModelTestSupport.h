#pragma once
// The object model's start-up for tests, once per process, and a placeholder of the Transform class
// (class 4): a parent and children, enough for game objects to walk their hierarchy. Tests register
// their own classes before the start-up runs. Include it in one source file per test executable: it
// defines the placeholder class.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

#include <algorithm>
#include <vector>

int RegisterClass_GameObject();
int RegisterClass_Component();
int RegisterClass_EditorExtension();
int RegisterClass_Behaviour();
int RegisterClass_GameManager();
int RegisterClass_GlobalGameManager();
int RegisterClass_LevelGameManager();
int RegisterClass_TagManager();
int RegisterClass_NamedObject();

namespace objectmodeltest
{
enum
{
    CLASS_TestTransform = 4,
};

class TestTransform : public Component
{
    REGISTER_DERIVED_CLASS(TestTransform, Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    TestTransform(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode) {}
    ~TestTransform() override
    {
        SetParent(nullptr);
        for (TestTransform* child : m_Children)
            child->m_Parent = nullptr;
    }

    void SetParent(TestTransform* parent)
    {
        if (m_Parent != nullptr)
        {
            std::vector<TestTransform*>& siblings = m_Parent->m_Children;
            siblings.erase(std::find(siblings.begin(), siblings.end(), this));
        }
        m_Parent = parent;
        if (parent != nullptr)
            parent->m_Children.push_back(this);
        if (GameObject* gameObject = GetGameObject())
            gameObject->RefreshActivation();
    }

    TestTransform* m_Parent = nullptr;
    std::vector<TestTransform*> m_Children;
};

template<class TransferFunction>
void TestTransform::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

inline Component* TestParent(Component& transform)
{
    return static_cast<TestTransform&>(transform).m_Parent;
}
inline int TestChildCount(Component& transform)
{
    return int(static_cast<TestTransform&>(transform).m_Children.size());
}
inline Component* TestChild(Component& transform, int index)
{
    return static_cast<TestTransform&>(transform).m_Children[size_t(index)];
}
inline const TransformHierarchyHooks kTestHierarchy = {&TestParent, &TestChildCount, &TestChild};

IMPLEMENT_CLASS(TestTransform)
IMPLEMENT_OBJECT_SERIALIZE(TestTransform)

// Registers the object model's classes, the placeholder Transform and the test's own classes, then
// runs the start-up passes in the engine's order.
inline void StartObjectModel(void (*registerTestClasses)())
{
    static bool started = false;
    if (started)
        return;
    started = true;
    RegisterClass_GameObject();
    RegisterClass_Component();
    RegisterClass_EditorExtension();
    RegisterClass_Behaviour();
    RegisterClass_GameManager();
    RegisterClass_GlobalGameManager();
    RegisterClass_LevelGameManager();
    RegisterClass_TagManager();
    RegisterClass_NamedObject();
    RegisterClass_TestTransform();
    if (registerTestClasses != nullptr)
        registerTestClasses();
    RegisterMaximumClassID(kPlayerClassIDBound);
    InitializeAllClasses();
    GameObject::InitializeMessageHandlers();
    InitializeManagerContext();
    CallInitializeClass();
    CallPostInitializeClass();
    GameObject::InitializeMessageIdentifiers();
    SetTransformHierarchyHooks(&kTestHierarchy);
}

inline TestTransform& TransformOf(GameObject& gameObject)
{
    return *static_cast<TestTransform*>(gameObject.GetTransformComponent());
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

// The game object and its components.
inline void DestroyGameObject(GameObject* gameObject)
{
    while (gameObject->GetComponentCount() > 0)
    {
        Component* component = gameObject->GetComponentPtrAtIndex(gameObject->GetComponentCount() - 1);
        gameObject->RemoveComponentAtIndex(gameObject->GetComponentCount() - 1);
        DestroySingleObject(component);
    }
    DestroySingleObject(gameObject);
}

inline std::vector<GameObject*> ListContents(const GameObjectList& list)
{
    std::vector<GameObject*> contents;
    for (GameObject* gameObject : list)
        contents.push_back(gameObject);
    return contents;
}

inline std::vector<UInt8> WriteObject(Object& object, UInt32 flags = 0)
{
    std::vector<UInt8> bytes;
    MemoryCacheWriter cacher(bytes);
    StreamWriter writer(flags);
    writer.GetCache().InitWrite(cacher);
    object.TransferWrite(writer);
    writer.GetCache().CompleteWriting();
    return bytes;
}

// Answers the end position of the read.
inline size_t ReadObject(Object& object, const std::vector<UInt8>& bytes, UInt32 flags = 0)
{
    MemoryCacheReader cacher(bytes);
    StreamReader reader(flags);
    reader.GetCache().InitRead(cacher, 0, bytes.size());
    object.TransferRead(reader);
    return reader.GetCache().EndRead();
}
} // namespace objectmodeltest
