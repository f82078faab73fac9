// The Animation component's membership of the manager's lists and its culling types: renderers
// below it, clip and user bounds registered with the renderer scene, and the catch-up update when
// it becomes visible.

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationManager.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Serialize/SerializedCopy.h"
#include "Runtime/Transform/Transform.h"
#include "Tests/Animation/ClipTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// Checks when an Animation component is in the manager's normal or fixed update list, and how each
// culling type decides its visibility. SetUp installs a new AnimationManager, makes sure that a
// renderer scene exists, and builds "Prop" with a child and one legacy-style curve clip. Tests
// then change the culling type or send visibility calls and renderer events by hand, with no
// camera involved. The component joins a list only once it has states, so tests call
// GetStateCount() after SetClips() to have them built.
class AnimationCulling : public ::testing::Test
{
protected:
    void SetUp() override
    {
        cliptest::StartObjectModel();
        manager = static_cast<AnimationManager*>(Object::CreateByClassID(ClassID(AnimationManager)));
        // The manager is in its slot before the component is created, and stays there until the
        // component has been destroyed.
        SetManagerSlot(ManagerContext::kAnimationManager, manager);
        // The renderer scene is made once and then shared: TearDown leaves it for the following
        // tests.
        if (GetRendererScenePtr() == nullptr)
            CreateRendererScene();
        go = CreateGameObject("Prop", {"Transform"});
        child = CreateGameObject("Child", {"Transform"});
        // Puts the child below "Prop", so that its renderer can be found from there and destroying
        // the hierarchy of `go` takes it along.
        static_cast<Transform*>(child->GetTransformComponent())->SetParent(static_cast<Transform*>(go->GetTransformComponent()));
        animation = static_cast<Animation*>(AddComponent(*go, ClassID(Animation)));
        clip = cliptest::NewClip("Walk");
        AnimationCurve curve = cliptest::MakeCurve({{0.0f, 0.0f}, {2.0f, 1.0f}});
        clip->SetCurve("", 23, 0, "m_Value", &curve);
    }
    void TearDown() override
    {
        DestroyGameObjectHierarchy(*go);
        DestroySingleObject(clip);
        // The slot is emptied before the manager is destroyed, so it does not point to a dead
        // object.
        SetManagerSlot(ManagerContext::kAnimationManager, nullptr);
        DestroySingleObject(manager);
    }
    // Tells which of the manager's lists holds the component; IsInUpdateList() does not say which
    // one it is.
    bool InList(List<Animation>& list)
    {
        for (ListNode<Animation>* node = list.Begin(); node != list.End(); node = node->GetNext())
            if (node->GetData() == animation)
                return true;
        return false;
    }

    AnimationManager* manager = nullptr;
    GameObject* go = nullptr;
    GameObject* child = nullptr;
    Animation* animation = nullptr;
    AnimationClip* clip = nullptr;
};

TEST_F(AnimationCulling, ListsFollowStatesEnabledAndAnimatePhysics)
{
    // Loading alone is not enough: without states there is nothing to update.
    animation->CompleteLoad(4);
    EXPECT_FALSE(animation->IsInUpdateList());
    animation->SetClips({clip});
    animation->GetStateCount();
    EXPECT_TRUE(InList(manager->GetList()));
    // Moves the component from one list to the other; it is not in both.
    animation->SetAnimatePhysics(true);
    EXPECT_TRUE(InList(manager->GetFixedList()));
    EXPECT_FALSE(InList(manager->GetList()));
    animation->SetEnabled(false);
    EXPECT_FALSE(animation->IsInUpdateList());
    // Animate physics is still set, so the component returns to the fixed list and not to the
    // normal one.
    animation->SetEnabled(true);
    EXPECT_TRUE(InList(manager->GetFixedList()));
}

TEST_F(AnimationCulling, CullingTypeChanges)
{
    animation->SetClips({clip});
    animation->GetStateCount();
    ASSERT_TRUE(animation->IsInUpdateList());

    // Leaving Always leaves the list; without renderers the component stays invisible.
    animation->SetCullingType(Animation::kCulling_BasedOnRenderers);
    EXPECT_FALSE(animation->IsInUpdateList());
    EXPECT_FALSE(animation->GetVisible());
    EXPECT_TRUE(animation->GetCullingRenderers().empty());

    // Bounds types register with the renderer scene.
    animation->SetCullingType(Animation::kCulling_BasedOnUserBounds);
    EXPECT_TRUE(animation->IsInCullingList());
    animation->SetCullingType(Animation::kCulling_BasedOnClipBounds);
    EXPECT_TRUE(animation->IsInCullingList());
    // Setting the same type again must not lose the registration.
    animation->SetCullingType(Animation::kCulling_BasedOnClipBounds);
    EXPECT_TRUE(animation->IsInCullingList());
    animation->SetCullingType(Animation::kCulling_Always);
    EXPECT_FALSE(animation->IsInCullingList());
    EXPECT_TRUE(animation->IsInUpdateList());

    // The scene's visibility call: visible joins and catches up at once.
    animation->SetCullingType(Animation::kCulling_BasedOnUserBounds);
    EXPECT_FALSE(animation->IsInUpdateList());
    // A queued copy shows the update: with nothing else playing it starts there.
    ASSERT_NE(nullptr, animation->PlayQueued("Walk", Animation::kAfterOthers, Animation::kSameLayer));
    // The update runs inside this call: the queue is empty as soon as it returns, with no frame
    // from the manager.
    animation->SetCullingVisible(true);
    EXPECT_TRUE(animation->IsInUpdateList());
    EXPECT_TRUE(animation->GetQueuedStates().empty());
    ASSERT_NE(nullptr, animation->PlayQueued("Walk", Animation::kAfterOthers, Animation::kSameLayer));
    // The component is already visible, so nothing changes, and the new copy is still waiting
    // behind the one started above.
    animation->SetCullingVisible(true);
    EXPECT_EQ(1u, animation->GetQueuedStates().size());
    animation->SetCullingVisible(false);
    EXPECT_FALSE(animation->IsInUpdateList());
}

TEST_F(AnimationCulling, UnseenByAnyCameraTheSceneHidesIt)
{
    animation->SetClips({clip});
    animation->GetStateCount();
    animation->SetCullingType(Animation::kCulling_BasedOnUserBounds);
    // Visible by direct call only; no camera has seen the bounds.
    animation->SetCullingVisible(true);
    ASSERT_TRUE(animation->IsInUpdateList());
    // One ageing step without a camera's sighting is enough for the scene to hide the component,
    // which takes it off the update list.
    GetRendererScene().AgeVisibility();
    EXPECT_FALSE(animation->GetVisible());
    EXPECT_FALSE(animation->IsInUpdateList());
}

TEST_F(AnimationCulling, RendererEvents)
{
    Renderer* mine = static_cast<Renderer*>(AddComponent(*go, ClassID(MeshRenderer)));
    Renderer* below = static_cast<Renderer*>(AddComponent(*child, ClassID(MeshRenderer)));
    animation->SetClips({clip});
    animation->SetCullingType(Animation::kCulling_BasedOnRenderers);
    animation->GetStateCount();
    // Both renderers are collected, first the one on the object itself, then the child's.
    ASSERT_EQ(2u, animation->GetCullingRenderers().size());
    EXPECT_EQ(mine, animation->GetCullingRenderers()[0]);
    EXPECT_EQ(below, animation->GetCullingRenderers()[1]);
    EXPECT_FALSE(animation->GetVisible());

    // A single renderer becoming visible is enough for the whole component.
    below->InvokeEvent(kBecameVisibleEvent);
    EXPECT_TRUE(animation->GetVisible());
    EXPECT_TRUE(animation->IsInUpdateList());
    // Neither renderer is seen by the scene: invisible again.
    mine->InvokeEvent(kBecameInvisibleEvent);
    EXPECT_FALSE(animation->GetVisible());
    // Only the event is sent; the renderer itself still exists. The component has to drop its
    // pointer at this point, before the renderer is gone.
    below->InvokeEvent(kWillDestroyEvent);
    ASSERT_EQ(1u, animation->GetCullingRenderers().size());
    EXPECT_EQ(mine, animation->GetCullingRenderers()[0]);

    // Leaving the renderer type also lets go of the remaining renderer.
    animation->SetCullingType(Animation::kCulling_Always);
    EXPECT_TRUE(animation->GetCullingRenderers().empty());
}

TEST_F(AnimationCulling, WorldCullingBoundsAndLocalBounds)
{
    static_cast<Transform*>(go->GetTransformComponent())->SetPosition(Vector3f(10, 0, 0));
    // With no bounds set, the local box is empty, so the world box is a point at the object's
    // position.
    EXPECT_EQ(AABB(Vector3f(10, 0, 0), Vector3f(0, 0, 0)), animation->GetWorldCullingBounds());
    // Also switches the culling type to user bounds, as the next check shows.
    animation->SetLocalBounds(AABB(Vector3f(1, 0, 0), Vector3f(1, 1, 1)));
    EXPECT_EQ(Animation::kCulling_BasedOnUserBounds, animation->GetCullingType());
    EXPECT_EQ(AABB(Vector3f(1, 0, 0), Vector3f(1, 1, 1)), animation->GetLocalCullingBounds());
    // The object is only moved, not turned or scaled: the centre becomes 10 + 1 = 11 on x and the
    // extent stays as it was.
    EXPECT_EQ(AABB(Vector3f(11, 0, 0), Vector3f(1, 1, 1)), animation->GetWorldCullingBounds());
}
} // namespace
