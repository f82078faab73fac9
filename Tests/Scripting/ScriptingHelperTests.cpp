// The object helpers of the scripting API: objects of a type, components by type and by name, tags.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingObjectHelpers.h"
#include "Runtime/Mono/ScriptingObjectLink.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Transform/Transform.h"
#include "Tests/Scripting/ScriptingTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
ScriptingSystemTypePtr EngineType(const char* name)
{
    return GetSystemTypeForClass(GetMonoManager().FindClass(kEngineNamespace, name));
}

// Keeps the array's order, so comparing the result with a list checks the order of the found
// objects as well as their identity.
std::vector<Object*> NativeObjects(ScriptingArrayPtr array)
{
    std::vector<Object*> objects;
    for (size_t i = 0; i < GetScriptingArrayLength(array); ++i)
        objects.push_back(ManagedObjectToObject(GetScriptingArrayObject(array, i)));
    return objects;
}

// An active parent and an inactive child, each with a Transform and a BoxCollider.
class ComponentSearch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Parent = Make("parent");
        m_Child = Make("child");
        // Both objects are active when they are joined, and only the child is then switched off.
        // This gives the searches an inactive object under an active parent.
        Transform(m_Child).SetParent(&Transform(m_Parent));
        m_Child->Deactivate();
    }

    void TearDown() override
    {
        // The child is detached first, so neither Transform still refers to the other when the
        // components are destroyed one by one.
        Transform(m_Child).RemoveFromParent();
        for (GameObject* gameObject : {m_Child, m_Parent})
        {
            while (gameObject->GetComponentCount() > 0)
            {
                // Goes from the last component to the first and takes each off the object before
                // destroying it, so the object never lists a destroyed component. The Transform,
                // at index 0, goes last.
                Component* component = gameObject->GetComponentPtrAtIndex(gameObject->GetComponentCount() - 1);
                gameObject->RemoveComponentAtIndex(gameObject->GetComponentCount() - 1);
                DestroySingleObject(component);
            }
            DestroySingleObject(gameObject);
        }
    }

    static GameObject* Make(const char* name)
    {
        GameObject* gameObject = static_cast<GameObject*>(Object::CreateByClassID(ClassID(GameObject)));
        gameObject->Reset();
        gameObject->SetName(name);
        // The order matters: the Transform gets index 0 and the BoxCollider index 1, which
        // Collider and the expected lists rely on.
        AddComponent(*gameObject, ClassID(Transform));
        AddComponent(*gameObject, ClassID(BoxCollider));
        gameObject->Activate();
        return gameObject;
    }

    // Inside the fixture this function's name hides the class of the same name, hence the leading
    // colons in the return type and the cast.
    static ::Transform& Transform(GameObject* gameObject) { return *static_cast<::Transform*>(gameObject->GetTransformComponent()); }
    static Object* Collider(GameObject* gameObject) { return gameObject->GetComponentPtrAtIndex(1); }

    GameObject* m_Parent = nullptr;
    GameObject* m_Child = nullptr;
};

TEST_F(ComponentSearch, ByTypeFindsTheFirstMatchEvenWhenInactive)
{
    EXPECT_EQ(ManagedObjectToObject(GetComponentByType(*m_Child, EngineType("Transform"))), &Transform(m_Child));
    // A base type matches too, and the first component in the object's order wins: both components
    // are a Component, and the Transform comes first.
    EXPECT_EQ(ManagedObjectToObject(GetComponentByType(*m_Parent, EngineType("Component"))), &Transform(m_Parent));
    EXPECT_EQ(GetComponentByType(*m_Parent, EngineType("Camera")), nullptr);
    EXPECT_EQ(GetComponentByType(*m_Parent, EngineType("MonoBehaviour")), nullptr);
}

TEST_F(ComponentSearch, RecursiveSearchLeavesOutInactiveObjectsUnlessAsked)
{
    ScriptingArrayPtr active = GetComponentsByType(*m_Parent, EngineType("Component"), false, true, false);
    EXPECT_EQ(NativeObjects(active), (std::vector<Object*>{&Transform(m_Parent), Collider(m_Parent)}));

    ScriptingArrayPtr all = GetComponentsByType(*m_Parent, EngineType("Component"), true, true, true);
    // The parent's components come before the child's, each object's in the order they were added.
    EXPECT_EQ(NativeObjects(all), (std::vector<Object*>{&Transform(m_Parent), Collider(m_Parent), &Transform(m_Child), Collider(m_Child)}));
    // The middle flag is the recursion. The child has a Transform as well, and with the flag off
    // it is left out although the other two flags are as in the call before.
    ScriptingArrayPtr own = GetComponentsByType(*m_Parent, EngineType("Transform"), true, false, true);
    EXPECT_EQ(NativeObjects(own), std::vector<Object*>{&Transform(m_Parent)});
}

TEST_F(ComponentSearch, ByNameFindsEngineComponentClasses)
{
    EXPECT_EQ(ManagedObjectToObject(GetComponentByName(*m_Child, "BoxCollider")), Collider(m_Child));
    // The name of a base class is enough: a BoxCollider is found as a Collider.
    EXPECT_EQ(ManagedObjectToObject(GetComponentByName(*m_Child, "Collider")), Collider(m_Child));
    EXPECT_EQ(GetComponentByName(*m_Child, "NoSuchComponent"), nullptr);
}

TEST_F(ComponentSearch, ObjectsOfATypeByMode)
{
    EXPECT_EQ(NativeObjects(FindAllObjectsOfType(EngineType("Transform"), kFindActiveSceneObjects)), std::vector<Object*>{&Transform(m_Parent)});
    std::vector<Object*> both = {&Transform(m_Parent), &Transform(m_Child)};
    // The result is expected in ascending instance ID, so the pair is put in that order first: IDs
    // of 12 and 10 would be swapped to 10 and 12. The comparisons in this test also need these two
    // Transforms to be the only ones alive.
    if (both[0]->GetInstanceID() > both[1]->GetInstanceID())
        std::swap(both[0], both[1]);
    EXPECT_EQ(NativeObjects(FindAllObjectsOfType(EngineType("Transform"), kFindAllObjects)), both);

    // The flag takes the parent out of kFindAllObjects, which had just returned both;
    // kFindEverything still counts it.
    Transform(m_Parent).SetHideFlags(kHideFlagDontSave);
    EXPECT_EQ(NativeObjects(FindAllObjectsOfType(EngineType("Transform"), kFindAllObjects)), std::vector<Object*>{&Transform(m_Child)});
    EXPECT_EQ(NativeObjects(FindAllObjectsOfType(EngineType("Transform"), kFindEverything)).size(), 2u);

    // Neither a null type nor a type outside the engine's objects raises an exception: each gives
    // a null array and one message, compared in the order of the calls.
    LogRecorder log;
    EXPECT_EQ(FindAllObjectsOfType(nullptr, kFindAllObjects), nullptr);
    EXPECT_EQ(FindAllObjectsOfType(GetSystemTypeForClass(GetCorlibClass("System", "String")), kFindAllObjects), nullptr);
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{"FindAllObjectsOfType: Invalid Type",
                                                        "FindAllObjectsOfType: The type has to be derived from IlvarEngine.Object. Type is String."}));
}

TEST(ScriptingTags, AnUndefinedTagRaisesAnEngineException)
{
    ScriptingInvocation invocation("IlvarTests", "ObjectCases", "UndefinedTagMessage");
    // The invocation returns a general managed object, so the cast relies on the managed method
    // returning a string.
    EXPECT_EQ(ManagedStringToString(reinterpret_cast<ScriptingStringPtr>(invocation.InvokeChecked())), "Tag: NoSuchTag is not defined!");
}
} // namespace
