// The Animator component: its class and stream, the manager's lists, the runtime it binds from its
// avatar and controller (skeleton, masks, leaf clips, messages), its life through asset changes,
// the per-animator update steps on generic avatars, root motion and culling. Assets come from the
// data builder's encoder and are read as the player reads them.

#include "Tests/Animation/AnimatorTestSupport.h"

#include "Runtime/Animation/AnimatorManager.h"
#include "Runtime/Animation/vorrant/runtime/AvatarWorkspace.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Dynamics/BoxCollider.h"
#include "Runtime/Dynamics/CharacterController.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Filters/Renderer/MeshRenderer.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuilder.h"
#include "Runtime/Threads/JobScheduler.h"
#include "Tools/databuilder/DataBuilder.h"
#include "Tests/DataBuilder/DataFolderTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace animatortest;
using namespace vorrant;
using namespace vorrant::animation;

// Class ID for the listener component that exists only in these tests. The
// ClassID(AnimatorListener) uses below and the class registration depend on it, so the number must
// not be one that an engine class is registered under.
enum AnimatorTestClassIDs
{
    CLASS_AnimatorListener = 214,
};

// Hears what an animator sends its game object and its bones, and answers the message mask the
// test sets.
class AnimatorListener : public Component
{
    REGISTER_DERIVED_CLASS(AnimatorListener, Component)
public:
    AnimatorListener(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode) {}
    // Each handler is a lambda without captures, so it reaches its listener through the Object
    // pointer it is given. All three append to the same list, which keeps the order in which
    // messages arrive and lets a test compare whole sequences.
    static void InitializeClass()
    {
        GameObject::RegisterMessageHandler(ClassID(AnimatorListener), kOnAnimatorMove, [](Object* o, int, MessageData&) {
            AnimatorListener& self = *static_cast<AnimatorListener*>(o);
            // The entry is recorded before the callback runs, so a test can still see that the
            // message came whatever the callback then does to the scene.
            self.heard.push_back("Move");
            if (self.onMove)
                self.onMove(self);
        }, 0);
        GameObject::RegisterMessageHandler(ClassID(AnimatorListener), kOnAnimatorIK, [](Object* o, int, MessageData& data) {
            static_cast<AnimatorListener*>(o)->heard.push_back("IK " + std::to_string(data.GetInt()));
        }, kMessageParameterInt);
        GameObject::RegisterMessageHandler(ClassID(AnimatorListener), kOnTransformChanged, [](Object* o, int, MessageData& data) {
            static_cast<AnimatorListener*>(o)->heard.push_back("Changed " + std::to_string(data.GetInt()));
        }, kMessageParameterInt);
    }
    // Tells the game object which script-handled steps this component takes over. The tests that
    // change the mask after adding the component call SetSupportedMessagesDirty afterwards, so
    // that the new answer is taken up.
    int QueryMessageMask() override { return mask; }

    // With 0 the listener claims neither root motion nor IK. Transform change messages still reach
    // it: the test that expects "Changed 11" leaves the mask at 0.
    int mask = 0;
    std::vector<std::string> heard;
    // Optional; the move handler checks it before calling. It receives the listener itself, so a
    // callback can find the game object it sits on without capturing it.
    std::function<void(AnimatorListener&)> onMove;
};
IMPLEMENT_CLASS_WITH_INIT(AnimatorListener, &AnimatorListener::InitializeClass, nullptr, nullptr)

namespace
{
// Hips x from 0 to 2 over 2 s and Spine's rotation about z turning a quarter; Head not animated.
json MoveClip(const std::string& name = "Move")
{
    // A quarter turn about z has z = w = sin 45° = 0.7071. The middle key, 0.38268 and 0.92388, is
    // the sine and cosine of 22.5°, which is half of that turn.
    const float s = std::sqrt(0.5f);
    // Each row holds one value per curve, in curve order: Hips x, Spine z, Spine w. The rows are
    // one second apart, so Hips x equals the clip time in seconds, and the update tests below use
    // it to read off the time an animator has reached.
    return DenseClipFields(name, {{kHips, PropertyID(kPositionX)}, {kSpine, PropertyID(kQuaternionZ)}, {kSpine, PropertyID(kQuaternionW)}},
                     {{0.0f, 0.0f, 1.0f}, {1.0f, 0.38268f, 0.92388f}, {2.0f, s, s}}, 1.0f);
}

// The rig with Hips as its root-motion bone.
json WalkingAvatar()
{
    // The parent list gives each node the index of its parent, with -1 for the top one, so this is
    // the chain Rig, Hips, Spine, Head. The last argument is an index into the same node list: 1
    // is Hips.
    return GenericAvatar({kRoot, kHips, kSpine, kHead}, {-1, 0, 1, 2}, {"Rig", "Hips", "Spine", "Head"}, 1);
}

// One layer; states each play one clip and pass to the next at exit time 1.
json ChainController(int states, float duration = 2.0f, int layers = 1)
{
    std::vector<json> list;
    for (int i = 0; i < states; ++i)
    {
        // The last state gets no transition, so the chain ends there and that state goes on
        // playing. With one state there are no transitions at all.
        json transitions = i + 1 < states ? json::array({ExitTransition(UInt32(i + 1), 1.0f)}) : json::array();
        // The third argument numbers the state's leaf within its state machine, and the
        // controller's clip list fills the leaves in that order. State i therefore plays clip i of
        // the list handed to Bind.
        list.push_back(OneLeafState(UInt32(3000 + i), UInt32(700 + i), UInt32(i), duration, transitions));
    }
    std::vector<json> layerList;
    // Every layer made here runs on the single state machine below, yet each layer has its own
    // leaves and takes its own clips from the list.
    for (int l = 0; l < layers; ++l)
        layerList.push_back(Layer(UInt32(1000 + l)));
    // The one parameter, 2001, starts at 0.5. The asset change test relies on that default to tell
    // rebuilt values from kept ones.
    return Controller(layerList, {StateMachine(list)}, {{2001, 0.5f}});
}

// Fixture that builds scenes and assets and removes them again. Whatever Make and Asset create is
// noted by instance ID, and TearDown destroys the scene objects before the assets they refer to,
// so a test can return at any assertion without cleaning up itself.
class Animators : public ::testing::Test
{
protected:
    // googletest runs this once per test suite, and HumanAnimators inherits it, so the object
    // model is started for both suites. The callback registers the listener class, which must
    // exist before a test adds one.
    static void SetUpTestSuite() { databuilder::StartObjectModel([] { RegisterClass_AnimatorListener(); }); }
    void TearDown() override
    {
        // Scene objects go first, since their animators still refer to the avatars, controllers
        // and clips below. A test may already have destroyed a rig, so each ID is looked up again
        // and skipped when it no longer leads to an object.
        for (auto it = m_Roots.rbegin(); it != m_Roots.rend(); ++it)
            if (Object* object = Object::IDToPointer(*it))
                DestroyObjectChecked(object);
        // Assets go newest first. For one Bind call this means the avatar, then the clips from
        // last to first, then the controller that lists them.
        for (auto it = m_Assets.rbegin(); it != m_Assets.rend(); ++it)
            if (Object* object = Object::IDToPointer(*it))
                DestroySingleObject(object);
        m_Roots.clear();
        m_Assets.clear();
    }

    // Builds an active game object with a transform. The parent is set before activation, so the
    // object takes its place in the hierarchy while it is still inactive.
    GameObject& Make(const char* name, GameObject* parent = nullptr)
    {
        GameObject* gameObject = static_cast<GameObject*>(Object::CreateByClassID(ClassID(GameObject)));
        gameObject->Reset();
        gameObject->SetName(name);
        AddComponent(*gameObject, ClassID(Transform));
        // Only objects without a parent are noted, because destroying a root takes its children
        // with it. A child that was noted too would be looked up again after it had gone.
        if (parent != nullptr)
            TransformOf(*gameObject).SetParent(&TransformOf(*parent), kLocalValuesStay);
        else
            m_Roots.push_back(gameObject->GetInstanceID());
        gameObject->Activate();
        return *gameObject;
    }
    template<class T>
    T& Add(GameObject& gameObject)
    {
        // The component is created from T's own class ID, which is what makes the cast to T valid.
        return *static_cast<T*>(AddComponent(gameObject, T::GetClassIDStatic()));
    }
    // Builds an asset from its field description and notes it for TearDown. Assets outlive the
    // rigs of the same test, so a binding can refer to them until the end.
    template<class T>
    T& Asset(const json& fields)
    {
        T* asset = MakeAsset<T>(fields);
        m_Assets.push_back(asset->GetInstanceID());
        return *asset;
    }

    // Rig / Hips / Spine / Head with an animator on Rig.
    Animator& MakeRig(const char* name = "Rig")
    {
        GameObject& rig = Make(name);
        GameObject& hips = Make("Hips", &rig);
        GameObject& spine = Make("Spine", &hips);
        Make("Head", &spine);
        return Add<Animator>(rig);
    }
    // Avatar and controller set: the animator is listed and initialized.
    Animator& MakeAnimatedRig(const json& controller, const std::vector<json>& clips, const char* name = "Rig")
    {
        Animator& animator = MakeRig(name);
        Bind(animator, controller, clips);
        return animator;
    }
    // The order of clipFields matters: it becomes the controller's clip list, which is matched to
    // the leaves by position. Tests that watch the binding log create their AnimatorLog before
    // this call, because the last line is where the binding happens.
    void Bind(Animator& animator, const json& controllerFields, const std::vector<json>& clipFields, const json& avatarFields = RigAvatar())
    {
        AnimatorController& controller = Asset<AnimatorController>(controllerFields);
        std::vector<AnimationClip*> clips;
        for (const json& fields : clipFields)
            clips.push_back(&Asset<AnimationClip>(fields));
        // The clips must be in the controller before the avatar is set below, as that is when the
        // leaves are bound to them.
        SetClips(controller, clips);
        // The controller first: only setting the avatar initializes, once.
        animator.SetRuntimeAnimatorController(&controller);
        animator.SetAvatar(&Asset<Avatar>(avatarFields));
    }
    // Looks a bone up by name from the animator's own transform and dereferences the result at
    // once, so the name has to exist in the rig.
    static Transform& Bone(Animator& animator, const char* name)
    {
        return *FindTransformByName(TransformOf(*animator.GetGameObject()), name);
    }
    // Runs one whole step for a single animator, handing it over directly and not through the
    // manager's list. The first flag turns on the state update and the second the output phase;
    // the job group test passes false for the first to measure the output phase alone.
    static void Frame(Animator& animator, float deltaTime)
    {
        Animator* list[] = {&animator};
        Animator::UpdateAnimators(list, 1, deltaTime, true, true);
    }

    // Instance IDs are kept instead of pointers, so an object destroyed during a test is simply
    // not found at TearDown and no stale pointer is followed.
    std::vector<SInt32> m_Roots;
    std::vector<SInt32> m_Assets;
};

// ---- Class ----

TEST_F(Animators, TheClassStreamsItsFieldsAfterTheBehaviourAndStartsWithItsDefaults)
{
    EXPECT_EQ(Object::ClassIDToRTTI(95)->className, "Animator");
    EXPECT_EQ(Object::ClassIDToRTTI(95)->base->classID, 8);
    Animator& animator = MakeRig();
    TypeTree tree;
    TypeTreeBuilder builder(tree, 0);
    animator.TransferTypeTree(builder);
    std::vector<std::string> fields;
    // Name, type and byte size are joined into one string per field, in stream order. Renaming,
    // reordering or resizing a field therefore fails the comparison, and each of those would
    // change how stored data is read.
    for (const TypeTree& child : tree.m_Children)
        fields.push_back(std::string(child.m_Name.c_str()) + " " + child.m_Type.c_str() + " " + std::to_string(child.m_ByteSize));
    // The first two fields come from the base classes; the animator's own begin with m_Avatar.
    const std::vector<std::string> expected = {"m_GameObject PPtr<GameObject> 8", "m_Enabled UInt8 1", "m_Avatar PPtr<Avatar> 8",
                                               "m_Controller PPtr<AnimatorController> 8", "m_CullingMode int 4", "m_ApplyRootMotion bool 1",
                                               "m_AnimatePhysics bool 1"};
    EXPECT_EQ(fields, expected);
    // The default culling mode 1 matters to the rest of the tests: without a visible renderer it
    // keeps the pose from being written, so tests that read bones set mode 0 first.
    EXPECT_EQ(animator.GetCullingMode(), 1);
    EXPECT_TRUE(animator.GetApplyRootMotion());
    EXPECT_FALSE(animator.GetAnimatePhysics());
    EXPECT_EQ(animator.GetSpeed(), 1.0f);
    // The component is enabled on an active object, but with neither avatar nor controller there
    // is nothing to play, so it is not listed.
    EXPECT_FALSE(animator.IsInManagerList());

    const MessageHandler& handler = GameObject::GetMessageHandler();
    // The two kOnDidModify messages are how an animator learns that its avatar or controller
    // changed; the asset change test below sends both of them.
    for (const MessageIdentifier* message : {&kOnTransformChanged, &kOnDidModifyAnimatorController, &kOnDidModifyAvatar})
        EXPECT_TRUE(handler.HasMessageCallback(95, message->messageID)) << message->messageName;
}

TEST_F(Animators, CleanupFreesTheManager)
{
    ASSERT_NE(GetAnimatorManager(), nullptr);
    Animator& listed = MakeAnimatedRig(ChainController(1), {MoveClip()}, "Listed");
    ASSERT_TRUE(listed.IsInManagerList());
    // The animator is still listed when the manager goes. It must come out of the list as part of
    // the cleanup, or it would keep an index into a list that no longer exists.
    Animator::CleanupClass();
    EXPECT_FALSE(listed.IsInManagerList());
    EXPECT_EQ(GetAnimatorManager(), nullptr);
    // Without a manager an animator lists nothing.
    Animator& animator = MakeAnimatedRig(ChainController(1), {MoveClip()});
    // This rig has an avatar, a controller and an active object, so the lack of a manager is the
    // one reason left for it not to be listed.
    EXPECT_FALSE(animator.IsInManagerList());
    // The manager is global, and the tests that follow dereference it without a check, so it has
    // to be put back here.
    CreateAnimatorManager();
}

// ---- Lists ----

TEST_F(Animators, EnablingDisablingAndDeactivatingMoveTheAnimatorInAndOut)
{
    Animator& animator = MakeAnimatedRig(ChainController(1), {MoveClip()});
    AnimatorManager& manager = *GetAnimatorManager();
    // An exact count of 1 holds only because every earlier test took its animators away again. The
    // same is true of the other list comparisons in these tests.
    ASSERT_EQ(manager.GetAnimators().size(), 1u);
    EXPECT_EQ(manager.GetAnimators()[0], &animator);
    struct Step
    {
        const char* what;
        std::function<void()> run;
        bool listed;
    };
    GameObject& rig = *animator.GetGameObject();
    // The steps build on each other: each one starts in the state the last one left. Removing the
    // avatar comes last because it also drops the runtime, and the animator would need a new
    // avatar to be listed again.
    const Step steps[] = {
        {"disabled", [&] { animator.SetEnabled(false); }, false},
        {"enabled", [&] { animator.SetEnabled(true); }, true},
        {"deactivated", [&] { rig.Deactivate(0); }, false},
        {"activated", [&] { rig.Activate(); }, true},
        {"avatar removed", [&] { animator.SetAvatar(nullptr); }, false},
    };
    for (const Step& step : steps)
    {
        step.run();
        EXPECT_EQ(animator.IsInManagerList(), step.listed) << step.what;
        EXPECT_EQ(manager.GetAnimators().size(), step.listed ? 1u : 0u) << step.what;
    }
    // set_avatar(null) also dropped the runtime.
    EXPECT_FALSE(animator.IsInitialized());
    // The whole runtime lives in the animator's own allocator, so zero live blocks shows that
    // every record was released and not merely that the pointers were reset.
    EXPECT_EQ(animator.GetRuntimeAllocator().GetLiveBlockCount(), 0u);
}

TEST_F(Animators, RemovingFromTheMiddleMovesTheLastAnimatorIntoItsPlace)
{
    Animator& a = MakeAnimatedRig(ChainController(1), {MoveClip()}, "A");
    Animator& b = MakeAnimatedRig(ChainController(1), {MoveClip()}, "B");
    Animator& c = MakeAnimatedRig(ChainController(1), {MoveClip()}, "C");
    // A reference to the live list, so each comparison below sees the list as it is at that
    // moment.
    const std::vector<Animator*>& list = GetAnimatorManager()->GetAnimators();
    ASSERT_EQ(list, (std::vector<Animator*>{&a, &b, &c}));
    // Removal does not shift the list. With A, B, C at 0, 1, 2, taking out B puts C into slot 1
    // and shortens the list by one, so the cost does not depend on the length.
    b.SetEnabled(false);
    EXPECT_EQ(list, (std::vector<Animator*>{&a, &c}));
    // c's index follows it: removing it now takes the right slot.
    c.SetEnabled(false);
    // Had C kept its old index 2, this removal would have reached past the two entries left or
    // taken out the wrong animator.
    EXPECT_EQ(list, (std::vector<Animator*>{&a}));
    // An animator that is enabled again is appended at the end; it does not return to its old
    // slot.
    b.SetEnabled(true);
    EXPECT_EQ(list, (std::vector<Animator*>{&a, &b}));
}

TEST_F(Animators, AnimatePhysicsSwitchesListsAndListsNothingWhenDisabled)
{
    Animator& animator = MakeAnimatedRig(ChainController(1), {MoveClip()});
    AnimatorManager& manager = *GetAnimatorManager();
    // An animator is in one of the two lists at a time, so changing the flag has to take it out of
    // the first before it enters the other. Staying in both would update it twice.
    animator.SetAnimatePhysics(true);
    EXPECT_EQ(manager.GetAnimators().size(), 0u);
    EXPECT_EQ(manager.GetPhysicsAnimators(), std::vector<Animator*>{&animator});
    animator.SetAnimatePhysics(false);
    EXPECT_EQ(manager.GetAnimators(), std::vector<Animator*>{&animator});
    EXPECT_EQ(manager.GetPhysicsAnimators().size(), 0u);
    // While disabled the flag may still change, but it must not bring the animator into either
    // list. The sum below covers both lists at once.
    animator.SetEnabled(false);
    animator.SetAnimatePhysics(true);
    EXPECT_FALSE(animator.IsInManagerList());
    EXPECT_EQ(manager.GetAnimators().size() + manager.GetPhysicsAnimators().size(), 0u);
}

TEST_F(Animators, TheControllerSetterTakesOnlyAnimatorControllers)
{
    Animator& animator = MakeAnimatedRig(ChainController(1), {MoveClip()});
    RuntimeAnimatorController* before = animator.GetRuntimeAnimatorController();
    // Null is ignored and does not clear the controller, unlike SetAvatar, where null drops the
    // runtime and takes the animator off the list.
    animator.SetRuntimeAnimatorController(nullptr);
    EXPECT_EQ(animator.GetRuntimeAnimatorController(), before);
    Avatar& notAController = Asset<Avatar>(RigAvatar());
    // The cast forces an unrelated object through the parameter type, so the setter has to decide
    // by the object's runtime class and not by the static type it is given.
    animator.SetRuntimeAnimatorController(reinterpret_cast<RuntimeAnimatorController*>(&notAController));
    EXPECT_EQ(animator.GetRuntimeAnimatorController(), before);
    // A refused controller must leave everything as it was: the runtime is neither dropped nor
    // rebuilt, and the animator stays listed.
    EXPECT_TRUE(animator.IsInitialized());
    EXPECT_TRUE(animator.IsInManagerList());
}

// ---- Binding ----

TEST_F(Animators, TheSkeletonBindsByNameDepthFirstNeverTheRoot)
{
    // The root itself is called "Spine"; A/Spine comes before the later sibling Spine.
    GameObject& root = Make("Spine");
    // The tree reads root, A, A/Spine, Spine, Spine/Hips when walked depth first. The first Spine
    // met below the root is the one under A.
    GameObject& a = Make("A", &root);
    GameObject& first = Make("Spine", &a);
    GameObject& second = Make("Spine", &root);
    GameObject& hips = Make("Hips", &second);
    Animator& animator = Add<Animator>(root);
    AnimatorLog log;
    Bind(animator, ChainController(1), {MoveClip()},
         GenericAvatar({kRoot, kSpine, kHips, kHead}, {-1, 0, 1, 2}, {"Root", "Spine", "Hips", "Tail"}));
    ASSERT_TRUE(animator.IsInitialized());
    std::vector<SInt32> ids;
    for (const PPtr<Transform>& bound : animator.GetBoundTransforms())
        ids.push_back(bound.GetInstanceID());
    // Node 0 takes the animator's own transform although its name, Root, differs from the
    // object's. Hips is found below the second Spine while the avatar's Spine is bound to the
    // first, so nodes are matched by name and the scene's parentage is not compared with the
    // avatar's.
    EXPECT_EQ(ids, (std::vector<SInt32>{TransformOf(root).GetInstanceID(), TransformOf(first).GetInstanceID(), TransformOf(hips).GetInstanceID()}));
    // The indices run parallel to the bound transforms and name the avatar node of each. Node 3
    // found no transform, so it has no entry in either list.
    EXPECT_EQ(animator.GetBoundSkeletonIndices(), (std::vector<SInt32>{0, 1, 2}));
    // The node without a transform is reported as a plain entry, without the animator's ID.
    ASSERT_EQ(log.Messages().size(), 1u) << ::testing::PrintToString(log.Messages());
    EXPECT_EQ(log.Messages()[0], "[vorrant]: BindSkeleton: cannot find Transform 'Tail'");
    EXPECT_EQ(log.Entries()[0].mode, uint32_t(kLog));
    EXPECT_EQ(log.Entries()[0].instanceID, 0);
    // Mode, instance ID and line are compared as exact values, so changing any of them in the
    // report changes what this test sees.
    EXPECT_EQ(log.Entries()[0].line, 1441);
}

TEST_F(Animators, ANodeMissingFromTheNameTableFailsTheBinding)
{
    Animator& animator = MakeRig();
    AnimatorLog log;
    Bind(animator, ChainController(1), {MoveClip()}, GenericAvatar({kRoot, kHips, kSpine}, {-1, 0, 1}, {"Rig", "Hips", ""}));
    // A named node that has no transform just stays unbound, as in the test above. Here the whole
    // binding is given up: no avatar memory and no partly filled transform list may remain.
    EXPECT_FALSE(animator.IsInitialized());
    EXPECT_EQ(animator.GetAvatarMemory(), nullptr);
    EXPECT_TRUE(animator.GetBoundTransforms().empty());
    ASSERT_EQ(log.Messages(), std::vector<std::string>{"Binding Skeleton to Avatar failed"});
    EXPECT_EQ(log.Entries()[0].mode, uint32_t(kError));
    EXPECT_EQ(log.Entries()[0].line, 1432);
    // In contrast to the entry for a single unbound node, this error carries the animator's ID.
    EXPECT_EQ(log.Entries()[0].instanceID, animator.GetInstanceID());
}

// A mask that changes nothing is dropped when the controller memory is built, so a null mask
// pointer means that every node takes part at full weight.
TEST_F(Animators, ALayerMaskKeepingEveryNodeAtFullWeightIsNoMask)
{
    struct Case
    {
        const char* what;
        json mask;
        std::vector<std::pair<UInt32, float>> expected;  // empty: no mask
    };
    // Expected pairs hold the skeleton's node index, not the path ID: 0 for the rig, 1 Hips, 2
    // Spine, 3 Head. In the first case 1.5 counts as full weight. In the last one every remaining
    // weight is 1, yet the mask stays, because node 2 is not listed and so not every node is kept.
    const Case cases[] = {
        {"every node at 1", json::array({{0, 1.0}, {kHips, 1.0}, {kSpine, 1.5}, {kHead, 1.0}}), {}},
        {"one node below 1", json::array({{0, 1.0}, {kHips, 0.5}, {kSpine, 1.0}, {kHead, 1.0}}), {{0, 1.0f}, {1, 0.5f}, {2, 1.0f}, {3, 1.0f}}},
        {"an unknown path dropped", json::array({{0, 1.0}, {kHips, 1.0}, {999, 1.0}, {kHead, 1.0}}), {{0, 1.0f}, {1, 1.0f}, {3, 1.0f}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        json controller = ChainController(1);
        // The layer is replaced in the description before the asset is built, since the mask is
        // turned into node indices during binding.
        controller["m_Controller"]["m_HumanLayerArray"][0] = Layer(1000, false, 0, c.mask);
        Animator& animator = MakeAnimatedRig(controller, {MoveClip()});
        ASSERT_TRUE(animator.IsInitialized());
        const skeleton::SkeletonMask* mask = animator.GetControllerMemory()->m_LayerSkeletonMask.Get()[0].Get();
        std::vector<std::pair<UInt32, float>> pairs;
        // A null mask leaves the pair list empty, which is also what the first case expects, so
        // one comparison serves all cases.
        for (UInt32 e = 0; mask != nullptr && e < mask->m_Data.m_Count; ++e)
            pairs.push_back({mask->m_Data[e].m_Index, mask->m_Data[e].m_Weight});
        EXPECT_EQ(mask == nullptr, c.expected.empty());
        EXPECT_EQ(pairs, c.expected);
    }
}

TEST_F(Animators, LeavesBindInClipListOrderShortListsLeaveTheRestAndRepeatsGetTheirOwnRecords)
{
    {
        AnimatorLog log;
        Animator& animator = MakeAnimatedRig(ChainController(3), {MoveClip("A")});
        ASSERT_TRUE(animator.IsInitialized());
        // Three states but one clip: the count follows the clips, while the tables still have a
        // readable entry for the further leaves, holding null.
        EXPECT_EQ(animator.GetLayerLeafCount(0), 1u);
        EXPECT_NE(animator.GetLeafClipTable()->m_LayerEntries[0][0].m_Clip, nullptr);
        EXPECT_EQ(animator.GetLeafClipTable()->m_LayerEntries[0][1].m_Clip, nullptr);
        EXPECT_EQ(animator.GetLeafMemoryTable()->m_LayerEntries[0][1], nullptr);
        // A clip list shorter than the number of leaves is accepted silently. A clip that is
        // present but unusable is reported, as a later test shows.
        EXPECT_TRUE(log.Messages().empty());
    }
    AnimatorController& controller = Asset<AnimatorController>(ChainController(2));
    AnimationClip& clip = Asset<AnimationClip>(MoveClip());
    SetClips(controller, {&clip, &clip});
    Animator& animator = MakeRig("Twice");
    // Here the avatar comes first, the opposite of Bind. The animator initializes as soon as both
    // are set, whichever setter is called last.
    animator.SetAvatar(&Asset<Avatar>(RigAvatar()));
    animator.SetRuntimeAnimatorController(&controller);
    ASSERT_TRUE(animator.IsInitialized());
    EXPECT_EQ(animator.GetLayerLeafCount(0), 2u);
    const LeafClipEntry* entries = animator.GetLeafClipTable()->m_LayerEntries[0];
    // Both leaves point to the same clip data but have their own memory and output. Two states can
    // play one clip at different times, and shared records would let one overwrite the other's
    // place and values.
    EXPECT_EQ(entries[0].m_Clip, entries[1].m_Clip);
    LeafMemory* const* memories = animator.GetLeafMemoryTable()->m_LayerEntries[0];
    EXPECT_NE(memories[0], memories[1]);
    LeafOutput* const* outputs = animator.GetAvatarWorkspace()->m_ControllerWorkspace->m_LeafOutputs[0];
    EXPECT_NE(outputs[0], nullptr);
    EXPECT_NE(outputs[0], outputs[1]);
}

TEST_F(Animators, CurveTypesOfTheNameTableBindTransformComponents)
{
    std::vector<CurveBinding> curves;
    std::vector<float> row;
    // Walks the ten transform properties in order: three for position, four for rotation, three
    // for scale.
    for (UInt32 i = 0; i < 10; ++i)
    {
        curves.push_back({kHips, PropertyID(kPositionX + i)});
        row.push_back(0.0f);
    }
    // Three curves that test the limits: a known node with a property no transform has, a known
    // property on a path the skeleton lacks, and a valid scale curve on the root.
    curves.push_back({kHips, ComputeNameID("NotATransformProperty")});
    curves.push_back({4242, PropertyID(kPositionX)});
    curves.push_back({0, PropertyID(kScaleY)});
    // Each row needs one value per curve, so the three extra curves bring it to thirteen.
    row.insert(row.end(), {0.0f, 0.0f, 1.0f});
    Animator& animator = MakeAnimatedRig(ChainController(1), {DenseClipFields("All", curves, {row, row}, 1.0f)});
    ASSERT_TRUE(animator.IsInitialized());
    const ClipMemory& memory = *animator.GetLeafMemoryTable()->m_LayerEntries[0][0]->m_ClipMemory;
    std::vector<std::pair<SInt32, SInt32>> pairs;
    for (UInt32 c = 0; c < memory.m_GenericBindingCount; ++c)
        pairs.push_back({memory.m_GenericBindings[c].m_NodeIndex, memory.m_GenericBindings[c].m_Component});
    // Components are numbered in groups of four: position 0 to 2, rotation 4 to 7, scale 8 to 10,
    // with 3 left out because position has just three. The scale y curve therefore gives 9. A
    // curve that binds to nothing keeps its place as -1, -1, so the bindings stay parallel to the
    // clip's curves.
    const std::vector<std::pair<SInt32, SInt32>> expected = {{1, 0}, {1, 1}, {1, 2}, {1, 4}, {1, 5}, {1, 6}, {1, 7}, {1, 8}, {1, 9}, {1, 10},
                                                             {-1, -1}, {-1, -1}, {0, 9}};
    EXPECT_EQ(pairs, expected);
}

TEST_F(Animators, AnAdditionalCurveNamingAParameterMakesItCurveDriven)
{
    // Curve 1 names parameter 2001, curve 2 names nothing the controller has.
    json clip = DenseClipFields("Driven", {{kHips, PropertyID(kPositionX)}, {2001, 0}, {7777, 0}}, {{0, 0.25f, 1}, {1, 0.75f, 1}}, 1.0f,
                          json::object({{"m_AdditionalCurveIndexArray", json::array({1, 2})}}));
    // Parameter 2001 is at index 0 and 2002 at index 1. The additional curve indices 1 and 2 count
    // the clip's curves, so curve 1 finds parameter 0 and curve 2 finds none.
    Animator& animator = MakeAnimatedRig(Controller({Layer(1000)}, {StateMachine({OneLeafState(3000, 700, 0, 1.0f)})}, {{2001, 0.5f}, {2002, 0.0f}}),
                                         {clip});
    ASSERT_TRUE(animator.IsInitialized());
    // One flag per controller parameter, in the controller's order. The curve that matches no
    // parameter is passed over without failing the binding.
    const bool* driven = animator.GetControllerMemory()->m_IsAdditionalArray.Get();
    EXPECT_TRUE(driven[0]);
    EXPECT_FALSE(driven[1]);
}

TEST_F(Animators, ClipsTheAnimatorCannotUseAreReportedAndLeftUnbound)
{
    // Two curves, so valid curve indices are 0 and 1. The cases below use 2, the first index out
    // of range, to test the limit exactly.
    const std::vector<CurveBinding> curves = {{kHips, PropertyID(kPositionX)}, {kSpine, PropertyID(kPositionY)}};
    const std::vector<std::vector<float>> rows = {{0, 0}, {1, 1}};
    json outsideIndex = DenseClipFields("Outside", curves, rows, 1.0f);
    json indices = json::array();
    // Every slot is -1, which refers to no curve, apart from slot 7, which points one past the
    // last curve.
    for (UInt32 i = 0; i < kClipIndexCount; ++i)
        indices.push_back(i == 7 ? 2 : -1);
    outsideIndex["m_MuscleClip"]["m_IndexArray"] = indices;
    json intBinding = DenseClipFields("Ints", curves, rows, 1.0f);
    // Changes the third field of the second binding record, which leaves one float value for two
    // curves.
    intBinding["m_MuscleClip"]["m_Clip"]["data"]["m_Binding"]["data"]["m_ValueArray"][1][2] = 3;
    struct Case
    {
        const char* what;
        json clip;
    };
    // Each clip breaks one rule between the curve count and another array. The loop case gives one
    // pair of loop values for two curves. The last clip also has no curves, but its name shows
    // that the text is logged as it stands and not read as a format string.
    const Case cases[] = {
        {"no curves", DenseClipFields("Empty", {}, {}, 1.0f)},
        {"a frame reader index past the curves", outsideIndex},
        {"an additional curve past the curves", DenseClipFields("Additional", curves, rows, 1.0f, json::object({{"m_AdditionalCurveIndexArray", json::array({2})}}))},
        {"loop blended with too few loop values",
         DenseClipFields("Loop", curves, rows, 1.0f, json::object({{"m_LoopBlend", true}, {"m_ValueArrayDelta", json::array({json::array({0.0, 1.0})})}}))},
        {"a binding with fewer floats than curves", intBinding},
        {"a % in its name", DenseClipFields("100% %s", {}, {}, 1.0f)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        AnimatorLog log;
        Animator& animator = MakeAnimatedRig(ChainController(1), {c.clip});
        // One bad clip does not stop the animator: it initializes, and just that leaf has neither
        // clip nor memory.
        ASSERT_TRUE(animator.IsInitialized());
        EXPECT_EQ(animator.GetLeafClipTable()->m_LayerEntries[0][0].m_Clip, nullptr);
        EXPECT_EQ(animator.GetLeafMemoryTable()->m_LayerEntries[0][0], nullptr);
        ASSERT_EQ(log.Messages().size(), 1u);
        // The name is taken from the description and appended unchanged, so a % in it has to come
        // out of the log as it went in.
        EXPECT_EQ(log.Messages()[0], "Animatorcontroller failed to load AnimationClip " + c.clip["m_Name"].get<std::string>());
        EXPECT_EQ(log.Entries()[0].mode, uint32_t(kScriptingWarning));
        EXPECT_EQ(log.Entries()[0].line, 2449);
        EXPECT_EQ(log.Entries()[0].instanceID, animator.GetInstanceID());
    }
    // The same clips bound on a loop-blended clip with its loop values are fine.
    AnimatorLog log;
    Animator& animator = MakeAnimatedRig(
        ChainController(1), {DenseClipFields("Loop", curves, rows, 1.0f, json::object({{"m_LoopBlend", true}, {"m_ValueArrayDelta", json::array({json::array({0.0, 1.0}), json::array({0.0, 1.0})})}}))});
    EXPECT_NE(animator.GetLeafClipTable()->m_LayerEntries[0][0].m_Clip, nullptr);
    EXPECT_TRUE(log.Messages().empty());
}

TEST_F(Animators, AHumanClipOnAGenericAvatarWarnsUnlessWarningsAreOff)
{
    // The clip is an ordinary transform clip that is merely marked as human by its type field. Its
    // curves still bind, which is why the leaf stays usable.
    json human = MoveClip("Walk");
    human["m_AnimationType"] = 3;
    for (bool warnings : {true, false})
    {
        Animator& animator = MakeRig("Rig %d");
        // Must be set before Bind, since the warning is written while the clips are bound.
        animator.SetLogWarnings(warnings);
        AnimatorLog log;
        Bind(animator, ChainController(1), {human});
        ASSERT_TRUE(animator.IsInitialized());
        // The leaf stays bound.
        EXPECT_NE(animator.GetLeafClipTable()->m_LayerEntries[0][0].m_Clip, nullptr);
        if (warnings)
        {
            ASSERT_EQ(log.Messages().size(), 1u);
            // The animator's name contains %d and has to appear literally, so neither name may be
            // used as a format string.
            EXPECT_EQ(log.Messages()[0], "Generic Animator [Rig %d] has a human AnimationClip [Walk] that cannot be applied on non-human Animator");
        }
        else
        {
            EXPECT_TRUE(log.Messages().empty());
        }
    }
}

// ---- Life ----

TEST_F(Animators, ReinitializingLeavesNoRecordOfThePreviousBinding)
{
    Animator& animator = MakeAnimatedRig(ChainController(2), {MoveClip("A"), MoveClip("B")});
    // The number of blocks one complete binding needs. Each rebuild from the same assets has to
    // arrive at exactly this number.
    const size_t blocks = animator.GetRuntimeAllocator().GetLiveBlockCount();
    ASSERT_GT(blocks, 0u);
    for (int i = 0; i < 3; ++i)
    {
        // Called on an animator that is already initialized, so the old records must be released
        // before new ones are made. A leftover would show as a count that grows with every round.
        animator.Initialize();
        EXPECT_EQ(animator.GetRuntimeAllocator().GetLiveBlockCount(), blocks);
    }
    animator.ClearRuntime();
    EXPECT_EQ(animator.GetRuntimeAllocator().GetLiveBlockCount(), 0u);
}

TEST_F(Animators, AssetChangesClearTheRuntimeAndTheListedAnimatorRebuildsWithDefaults)
{
    Animator& animator = MakeAnimatedRig(ChainController(1), {MoveClip()});
    for (const MessageIdentifier* message : {&kOnDidModifyAvatar, &kOnDidModifyAnimatorController})
    {
        SCOPED_TRACE(message->messageName);
        ASSERT_TRUE(animator.IsInitialized());
        // Points into the runtime's own memory, which the message below releases. The value is
        // fetched anew after the rebuild and this pointer is not used again.
        float* values = animator.GetControllerMemory()->m_Values.Get()->m_FloatValues.Get();
        EXPECT_EQ(values[0], 0.5f);
        // Moves the parameter away from its default of 0.5, so that a value carried over the
        // rebuild could not be mistaken for a fresh one.
        values[0] = 3.0f;
        // Each asset has its own list of users, and the message goes out through that list, so the
        // test also covers the animator being registered with both.
        if (message == &kOnDidModifyAvatar)
            animator.GetAvatar()->GetUsers().SendMessage(*message);
        else
            animator.GetRuntimeAnimatorController()->GetAnimatorUsers().SendMessage(*message);
        EXPECT_FALSE(animator.IsInitialized());
        EXPECT_EQ(animator.GetRuntimeAllocator().GetLiveBlockCount(), 0u);
        // The animator drops its runtime but keeps its place in the list. That is what lets the
        // next update find it and build the runtime again.
        EXPECT_TRUE(animator.IsInManagerList());
        Frame(animator, 0.1f);
        ASSERT_TRUE(animator.IsInitialized());
        EXPECT_EQ(animator.GetControllerMemory()->m_Values.Get()->m_FloatValues.Get()[0], 0.5f);
    }
}

// ---- Update ----

TEST_F(Animators, OnlyAnimatedNodesAreWrittenWholeAndEveryChildHearsMaskEleven)
{
    Animator& animator = MakeAnimatedRig(ChainController(1), {MoveClip()});
    // No renderer is attached, and with culling mode 1 the pose would not be written.
    animator.SetCullingMode(0);
    animator.SetApplyRootMotion(false);
    Transform& rig = TransformOf(*animator.GetGameObject());
    Transform& hips = Bone(animator, "Hips");
    Transform& head = Bone(animator, "Head");
    AnimatorListener& listener = Add<AnimatorListener>(*hips.GetGameObject());
    rig.SetPosition(Vector3f(5.0f, 0.0f, 0.0f));
    hips.SetLocalPosition(Vector3f(9.0f, 9.0f, 9.0f));
    head.SetLocalPosition(Vector3f(7.0f, 7.0f, 7.0f));
    // Adding the listener and moving the transforms above may already have sent messages. Clearing
    // the list leaves those of the frame alone.
    listener.heard.clear();
    Frame(animator, 1.0f);
    // Hips x animated: the whole position is written (y and z from the default pose).
    EXPECT_EQ(hips.GetLocalPosition(), Vector3f(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(head.GetLocalPosition(), Vector3f(7.0f, 7.0f, 7.0f));
    const Quaternionf spine = Bone(animator, "Spine").GetLocalRotation();
    EXPECT_NEAR(spine.z, 0.38268f, 1e-4f);
    EXPECT_NEAR(spine.w, 0.92388f, 1e-4f);
    // The own transform is never written by the pose.
    EXPECT_EQ(rig.GetPosition(), Vector3f(5.0f, 0.0f, 0.0f));
    // Exactly one message per frame for this bone, whatever number of its values were written.
    EXPECT_EQ(listener.heard, std::vector<std::string>{"Changed 11"});
}

TEST_F(Animators, ADestroyedBoundTransformIsSkipped)
{
    Animator& animator = MakeAnimatedRig(ChainController(1), {MoveClip()});
    animator.SetCullingMode(0);
    // Takes Spine and Head along as children, so all bones below the rig are gone. The bound
    // transforms are held as PPtr references, which are resolved when used, and the write step has
    // to pass over those that lead nowhere.
    DestroyObjectChecked(Bone(animator, "Hips").GetGameObject());
    Frame(animator, 0.5f);
    EXPECT_TRUE(animator.IsInitialized());
}

TEST_F(Animators, RootMotionGoesToAScriptToTheTransformOrNowhere)
{
    struct Case
    {
        const char* what;
        bool applyRootMotion;
        bool handler;
        float expectedX;
    };
    // The clip walks 1 m/s, so the 0.5 s frame is worth 0.5 m: 10 + 0.5 = 10.5 when the animator
    // applies it and 10 when nobody does. A script that handles the move replaces that motion even
    // with the flag set: 10 + 3 = 13, not 13.5.
    const Case cases[] = {
        {"applied by the animator", true, false, 10.5f},
        {"neither applied nor handled", false, false, 10.0f},
        {"handled by a script that moves it 3", true, true, 13.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Animator& animator = MakeRig();
        // The state lasts 4 s, so the 0.75 s played here stay inside one pass of it. The culling
        // mode is left at 1 with no renderer, so root motion works without a visible mesh.
        Bind(animator, ChainController(1, 4.0f), {WalkClip()}, WalkingAvatar());
        animator.SetApplyRootMotion(c.applyRootMotion);
        Transform& rig = TransformOf(*animator.GetGameObject());
        // A first frame gets the runtime going, so the measured one runs from 0.25 s to 0.75 s.
        // The rig is placed at 10 only afterwards, which removes whatever this frame moved it by.
        Frame(animator, 0.25f);
        rig.SetPosition(Vector3f(10.0f, 0.0f, 0.0f));
        AnimatorListener* listener = nullptr;
        if (c.handler)
        {
            listener = &Add<AnimatorListener>(*animator.GetGameObject());
            listener->mask = kScriptHandlesAnimatorMove;
            // The mask was set after the component was added, so the game object has to ask its
            // components again before the next frame.
            animator.GetGameObject()->SetSupportedMessagesDirty();
            listener->onMove = [](AnimatorListener& self) {
                Transform& t = TransformOf(*self.GetGameObject());
                t.SetPosition(t.GetPosition() + Vector3f(3.0f, 0.0f, 0.0f));
            };
        }
        Frame(animator, 0.5f);
        // The delta is computed in every case, including those where nothing applies it, so a
        // script can read it and do the move itself.
        EXPECT_NEAR(animator.GetDeltaPosition().x, 0.5f, 1e-4f);
        EXPECT_NEAR(rig.GetPosition().x, c.expectedX, 1e-4f);
        if (listener != nullptr)
        {
            EXPECT_EQ(listener->heard.at(0), "Move");
        }
        // The avatar frame follows the object wherever it is, so root motion never accumulates.
        EXPECT_EQ(animator.GetRootPosition(), rig.GetPosition());
        // The rig is moved with no update in between, so the root position has to be answered from
        // the transform and not from a value stored in the last frame.
        rig.SetPosition(Vector3f(-4.0f, 0.0f, 0.0f));
        EXPECT_EQ(animator.GetRootPosition(), rig.GetPosition());
        // A generic avatar computes no target or pivot.
        EXPECT_EQ(animator.GetTargetPosition(), Vector3f(0.0f, 0.0f, 0.0f));
        EXPECT_EQ(animator.GetPivotPosition(), Vector3f(0.0f, 0.0f, 0.0f));
    }
}

// The same walk (1 m/s along the rig's x) on a rig turned a quarter about y: the delta and the
// rig's motion are the walk turned with it, along the world's -z.
TEST_F(Animators, RootMotionOfATurnedRigMovesAlongItsTurnedAxis)
{
    Animator& animator = MakeRig();
    Bind(animator, ChainController(1, 4.0f), {WalkClip()}, WalkingAvatar());
    animator.SetApplyRootMotion(true);
    Transform& rig = TransformOf(*animator.GetGameObject());
    const float s = std::sqrt(0.5f);
    // With y = w = sin 45° this is a turn of 90° about y, which takes the rig's +x to the world's
    // -z.
    rig.SetPositionAndRotation(Vector3f(2.0f, 0.0f, 1.0f), Quaternionf(0.0f, s, 0.0f, s));
    Frame(animator, 0.25f);
    // Read after the first frame, because that frame already applies 0.25 s of root motion. The
    // difference below then covers the second frame alone: 0.5 s at 1 m/s.
    const Vector3f before = rig.GetPosition();
    Frame(animator, 0.5f);
    const Vector3f delta = animator.GetDeltaPosition();
    EXPECT_NEAR(delta.x, 0.0f, 1e-4f);
    EXPECT_NEAR(delta.y, 0.0f, 1e-4f);
    EXPECT_NEAR(delta.z, -0.5f, 1e-4f);
    const Vector3f after = rig.GetPosition();
    EXPECT_NEAR(after.x - before.x, 0.0f, 1e-4f);
    EXPECT_NEAR(after.z - before.z, -0.5f, 1e-4f);
}

// Layer 0 holds Hips x at 1 and Spine y at 0; layer 1, additive over its own machine, moves Spine
// y from 10 to 13 and Hips x from 100 to 200 over 1 s, through a mask listing the root at 1 and
// Hips at 0. Spine, not listed, adds its change since the clip's first key; Hips keeps layer 0.
TEST_F(Animators, ASecondAdditiveLayerAddsItsChangeSinceTimeZeroWhereItsMaskDoesNotClearTheNode)
{
    json base = DenseClipFields("Base", {{kHips, PropertyID(kPositionX)}, {kSpine, PropertyID(kPositionY)}}, {{1.0f, 0.0f}, {1.0f, 0.0f}}, 1.0f);
    json added = DenseClipFields("Added", {{kHips, PropertyID(kPositionX)}, {kSpine, PropertyID(kPositionY)}}, {{100.0f, 10.0f}, {200.0f, 13.0f}}, 1.0f);
    struct Case
    {
        float weight;
        float spineY;
    };
    // At 0.5 s the added clip has Spine y at 11.5, which is 1.5 above its first key. The layer
    // weight scales that change: 1.5, 0.75 and 0.
    for (const Case& c : {Case{1.0f, 1.5f}, Case{0.5f, 0.75f}, Case{0.0f, 0.0f}})
    {
        SCOPED_TRACE(c.weight);
        // The 1 makes the layer additive. Spine is not in the mask list and is still animated, so
        // a node is blocked by being listed at 0, not by being left out.
        json additive = Layer(1001, false, 1, json::array({{0, 1.0}, {kHips, 0.0}}));
        // With a state machine of its own the layer plays its own state, so its clip is the second
        // in the list even though its leaf number is 0 again.
        additive["data"]["m_StateMachineIndex"] = 1;
        json controller = Controller({Layer(1000), additive}, {StateMachine({OneLeafState(3000, 700, 0, 1.0f)}), StateMachine({OneLeafState(3100, 701, 0, 1.0f)})});
        Animator& animator = MakeAnimatedRig(controller, {base, added});
        ASSERT_TRUE(animator.IsInitialized());
        ASSERT_EQ(animator.GetLayerLeafCount(1), 1u);
        animator.SetCullingMode(0);
        animator.SetApplyRootMotion(false);
        animator.SetLayerWeight(1, c.weight);
        Frame(animator, 0.5f);
        EXPECT_NEAR(Bone(animator, "Spine").GetLocalPosition().y, c.spineY, 1e-4f);
        // The added clip would bring 50 to Hips x at this time, from 100 to 150, so even a small
        // leak through the mask would show.
        EXPECT_NEAR(Bone(animator, "Hips").GetLocalPosition().x, 1.0f, 1e-4f);
        Frame(animator, 0.25f);
        // At 0.75 s the change is 2.25, which is 1.5 times that at 0.5 s. It is measured from the
        // first key and replaces the earlier amount; adding frame upon frame would give more.
        EXPECT_NEAR(Bone(animator, "Spine").GetLocalPosition().y, c.spineY * 1.5f, 1e-4f);
        EXPECT_NEAR(Bone(animator, "Hips").GetLocalPosition().x, 1.0f, 1e-4f);
    }
}

TEST_F(Animators, ARigidbodyOrCharacterControllerTakesTheBuiltInRecord)
{
    // The physics world over Bullet, as the player has it.
    PhysicsManager* physics = static_cast<PhysicsManager*>(Object::CreateByClassID(ClassID(PhysicsManager)));
    // The manager has to be in its slot before the first body or collider is added, as those
    // components join its world.
    SetManagerSlot(ManagerContext::kPhysicsManager, physics);
    physics->CompleteLoad(0);
    // Noted before any other asset of this test, so TearDown, which goes backwards, destroys it
    // last.
    m_Assets.push_back(physics->GetInstanceID());

    {
        SCOPED_TRACE("kinematic rigid body");
        Animator& animator = MakeRig("Body");
        Rigidbody& body = Add<Rigidbody>(*animator.GetGameObject());
        // A kinematic body is moved by code and not by forces, so gravity and contacts have no
        // part in the position checked below.
        body.SetIsKinematic(true);
        Bind(animator, ChainController(1, 4.0f), {WalkClip()}, WalkingAvatar());
        Transform& rig = TransformOf(*animator.GetGameObject());
        Frame(animator, 0.25f);
        rig.SetPosition(Vector3f(10.0f, 0.0f, 0.0f));
        Frame(animator, 0.5f);
        // The body moved; the transform waits for the physics world to write it back.
        EXPECT_NEAR(body.GetPosition().x, 10.5f, 1e-4f);
        // Root motion goes to the body in place of the transform. The exact comparison shows that
        // the transform was not touched at all in this frame.
        EXPECT_EQ(rig.GetPosition().x, 10.0f);
    }
    {
        SCOPED_TRACE("character controller against a wall");
        // The wall's face at x = 11: the controller (radius 0.5) stops short of 10.5.
        GameObject& wall = Make("Wall");
        Add<BoxCollider>(wall).SetSize(Vector3f(1.0f, 10.0f, 10.0f));
        TransformOf(wall).SetPosition(Vector3f(11.5f, 0.0f, 0.0f));
        Animator& animator = MakeRig("Walker");
        Add<CharacterController>(*animator.GetGameObject());
        Bind(animator, ChainController(1, 4.0f), {WalkClip()}, WalkingAvatar());
        Transform& rig = TransformOf(*animator.GetGameObject());
        Frame(animator, 0.25f);
        rig.SetPosition(Vector3f(10.0f, 0.0f, 0.0f));
        Frame(animator, 0.5f);
        // The lower limit shows that the controller did walk. The upper one shows that the wall
        // stopped it, since free root motion would have ended at 10.5.
        EXPECT_GT(rig.GetPosition().x, 10.2f);
        EXPECT_LT(rig.GetPosition().x, 10.49f);
        EXPECT_EQ(animator.GetRootPosition(), rig.GetPosition());
    }
    // Empties the slot before TearDown destroys the manager, so later tests cannot reach the
    // destroyed object through it.
    SetManagerSlot(ManagerContext::kPhysicsManager, nullptr);
}

TEST_F(Animators, SpeedScalesTheStepAndAForcedStateTimeIsTakenOnce)
{
    Animator& animator = MakeAnimatedRig(ChainController(1), {MoveClip()});
    animator.SetCullingMode(0);
    animator.SetApplyRootMotion(false);
    Transform& hips = Bone(animator, "Hips");
    animator.SetSpeed(2.0f);
    Frame(animator, 0.25f);
    // Hips x is the clip time: 0.25 s at double speed.
    EXPECT_NEAR(hips.GetLocalPosition().x, 0.5f, 1e-4f);
    animator.SetSpeed(1.0f);
    // The request is in normalized time: 0.75 of the 2 s state is 1.5 s, and Hips x reads 1.5. The
    // 0.1 s of the same frame is not added on top.
    animator.ForceStateNormalizedTime(0.75f);
    Frame(animator, 0.1f);
    // The forced normalized time 0.75 of the 2 s state, then the request is gone: the next frame
    // advances from there.
    EXPECT_NEAR(hips.GetLocalPosition().x, 1.5f, 1e-4f);
    Frame(animator, 0.1f);
    EXPECT_NEAR(hips.GetLocalPosition().x, 1.6f, 1e-4f);
}

// A speed near the end of the float range from a script: the state's time passed it within a few
// frames, and the pose sampled at an infinite time was NaN. Each frame keeps the bones finite and in
// the clip's range, and a sound speed plays on afterwards.
TEST_F(Animators, ASpeedNearTheEndOfTheFloatRangeKeepsThePoseFinite)
{
    // Both signs are tried, since time can run away backwards too. Added up in seconds, the
    // largest float overflows on the second 1 s frame, and 1e38 on the fourth, as 4e38 is beyond
    // the limit of about 3.4e38. Six frames go past both points.
    for (float speed : {std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(), 1e38f})
    {
        SCOPED_TRACE(testing::Message() << "speed " << speed);
        Animator& animator = MakeAnimatedRig(ChainController(1), {MoveClip()});
        animator.SetCullingMode(0);
        animator.SetApplyRootMotion(false);
        Transform& hips = Bone(animator, "Hips");
        animator.SetSpeed(speed);
        for (int frame = 1; frame <= 6; ++frame)
        {
            Frame(animator, 1.0f);
            const Vector3f p = hips.GetLocalPosition();
            const Quaternionf q = Bone(animator, "Spine").GetLocalRotation();
            // A hard assertion, as comparisons on later frames would say nothing more once a value
            // is no longer finite.
            ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << "frame " << frame;
            ASSERT_TRUE(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w)) << "frame " << frame;
            EXPECT_GE(p.x, -1e-4f) << "frame " << frame;
            EXPECT_LE(p.x, 2.0f + 1e-4f) << "frame " << frame;
        }
        animator.SetSpeed(1.0f);
        // The time is set anew because the extreme speed left it at no useful place. 0.25 of the 2
        // s state gives Hips x = 0.5 and shows that nothing non-finite stayed behind in the
        // state's memory.
        animator.ForceStateNormalizedTime(0.25f);
        Frame(animator, 0.1f);
        EXPECT_NEAR(hips.GetLocalPosition().x, 0.5f, 1e-4f) << "a sound speed and time play on";
    }
}

TEST_F(Animators, UninitializedQueriesGiveTheirDefaults)
{
    Animator& animator = MakeRig();
    EXPECT_FALSE(animator.IsHuman());
    EXPECT_EQ(animator.GetHumanScale(), 1.0f);
    EXPECT_EQ(animator.GetRootPosition(), Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(animator.GetRootRotation(), Quaternionf::identity);
    EXPECT_EQ(animator.GetBodyPosition(), Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(animator.GetBodyRotation(), Quaternionf::identity);
    EXPECT_EQ(animator.GetGravityWeight(), 0.0f);
    EXPECT_EQ(animator.GetPivotWeight(), 0.0f);
    EXPECT_EQ(animator.GetFeetPivotActive(), 0.0f);
    EXPECT_EQ(animator.GetLeftFeetBottomHeight(), 0.0f);
    // Without a runtime these two setters have nowhere to store the value. They must return
    // quietly, and the getters still answer false afterwards.
    animator.SetStabilizeFeet(true);
    animator.SetLayersAffectMassCenter(true);
    EXPECT_FALSE(animator.GetStabilizeFeet());
    EXPECT_FALSE(animator.GetLayersAffectMassCenter());
    EXPECT_EQ(animator.GetBoneTransform(0), nullptr);
    // Initialized but generic: no human scale, no feet.
    Bind(animator, ChainController(1), {MoveClip()});
    ASSERT_TRUE(animator.IsInitialized());
    EXPECT_FALSE(animator.IsHuman());
    EXPECT_EQ(animator.GetHumanScale(), 1.0f);
    EXPECT_EQ(animator.GetLeftFeetBottomHeight(), 0.0f);
    EXPECT_EQ(animator.GetRightFeetBottomHeight(), 0.0f);
    // Works on a generic rig as well, because it asks whether the transform belongs to the bound
    // skeleton and not whether it is a human bone.
    EXPECT_TRUE(animator.IsBoneTransform(Bone(animator, "Head")));
}

// ---- Culling ----

TEST_F(Animators, WithoutARendererCullingModeOneAdvancesStatesButNeverWrites)
{
    Animator& animator = MakeAnimatedRig(ChainController(1), {MoveClip()});
    // The whole test rests on the default mode, so it is asserted and not assumed.
    ASSERT_EQ(animator.GetCullingMode(), 1);
    EXPECT_FALSE(animator.GetVisible());
    Transform& hips = Bone(animator, "Hips");
    hips.SetLocalPosition(Vector3f(9.0f, 0.0f, 0.0f));
    for (int i = 0; i < 3; ++i)
        Frame(animator, 0.25f);
    EXPECT_EQ(hips.GetLocalPosition(), Vector3f(9.0f, 0.0f, 0.0f));
    const statemachine::StateMachineMemory& machine = *animator.GetControllerMemory()->m_StateMachineMemory.Get()[0].Get();
    // The state's time must advance even while the pose is not written. Otherwise an animator that
    // comes into view would resume where it was last seen instead of where it should be by now.
    EXPECT_GT(machine.m_StateMemoryArray.Get()[0].Get()->m_PreviousTime, 0.0f);
}

TEST_F(Animators, ARendererTurningVisibleEvaluatesAtOnceAndItsDestructionDropsIt)
{
    Animator& animator = MakeRig();
    GameObject& mesh = *Bone(animator, "Spine").GetGameObject();
    MeshRenderer& renderer = Add<MeshRenderer>(mesh);
    // Culling mode set before initialization: the renderer is watched, and turning visible only
    // stores the flag (there is no runtime to bring up to date, and none is built there).
    animator.SetCullingMode(0);
    // Mode 1 was already the default, so the detour over 0 makes this a real change, made after
    // the renderer was added.
    animator.SetCullingMode(1);
    EXPECT_EQ(animator.GetCullingRenderers().size(), 1u);
    // The test calls BecameVisible and BecameInvisible itself, in place of a camera, so each
    // change of visibility happens at a known point.
    renderer.BecameVisible();
    EXPECT_TRUE(animator.GetVisible());
    EXPECT_FALSE(animator.IsInitialized());
    renderer.BecameInvisible();
    EXPECT_FALSE(animator.GetVisible());
    Bind(animator, ChainController(1), {MoveClip()});
    ASSERT_TRUE(animator.IsInitialized());
    // The renderer was collected before the binding already. Exactly one entry shows that
    // initializing does not add it a second time.
    EXPECT_EQ(animator.GetCullingRenderers(), std::vector<Renderer*>{&renderer});
    Transform& hips = Bone(animator, "Hips");
    hips.SetLocalPosition(Vector3f(9.0f, 0.0f, 0.0f));
    renderer.BecameVisible();
    EXPECT_TRUE(animator.GetVisible());
    // No frame has run since the binding. Turning visible wrote the pose by itself, and Hips x is
    // 0 because the clip is still at its start.
    EXPECT_EQ(hips.GetLocalPosition(), Vector3f(0.0f, 0.0f, 0.0f));
    renderer.BecameInvisible();
    EXPECT_FALSE(animator.GetVisible());
    renderer.BecameVisible();
    EXPECT_TRUE(animator.GetVisible());
    // Destroyed while visible on purpose: no BecameInvisible will follow, so the destruction has
    // to take the renderer off the list and clear the flag, or the animator would count as visible
    // from then on.
    DestroyObjectChecked(&renderer);
    EXPECT_TRUE(animator.GetCullingRenderers().empty());
    EXPECT_FALSE(animator.GetVisible());
}

// ---- Output phase ----

TEST_F(Animators, AnOutputPhaseRunsThreePlusTwoPerLayerPlusOneGroups)
{
    struct Case
    {
        int layers;
        UInt64 groups;
    };
    // One layer gives 3 + 2 * 1 + 1 = 6 groups, three layers give 3 + 2 * 3 + 1 = 10.
    for (const Case& c : {Case{1, 6}, Case{3, 10}})
    {
        Animator& animator = MakeAnimatedRig(ChainController(1, 2.0f, c.layers), {MoveClip(), MoveClip(), MoveClip()});
        animator.SetCullingMode(0);
        Animator* list[] = {&animator};
        // The counter runs on across updates and tests, so only the difference around one call
        // means anything.
        const UInt64 before = GetAnimatorJobGroupCount();
        Animator::UpdateAnimators(list, 1, 0.1f, false, true);
        EXPECT_EQ(GetAnimatorJobGroupCount() - before, c.groups) << c.layers;
        // No animator collected: no layer loop.
        animator.SetCullingMode(1);
        const UInt64 empty = GetAnimatorJobGroupCount();
        // In mode 1 without a renderer the animator is culled, so the two groups per layer fall
        // away and the fixed 3 + 1 = 4 remain, whatever the number of layers.
        Animator::UpdateAnimators(list, 1, 0.1f, false, true);
        EXPECT_EQ(GetAnimatorJobGroupCount() - empty, 4u);
    }
}
TEST_F(Animators, AnimatorsSharingControllerAndAvatarEvaluateInOneGroupAlike)
{
    // Four workers; every job step of the four animators runs as one group.
    CreateJobScheduler(5);
    AnimatorController& controller = Asset<AnimatorController>(ChainController(2, 2.0f));
    SetClips(controller, {&Asset<AnimationClip>(MoveClip("A")), &Asset<AnimationClip>(WalkClip("B"))});
    Avatar& avatar = Asset<Avatar>(RigAvatar());
    // All four animators share one controller and one avatar, so the asset data is read by several
    // jobs at once while each animator writes to its own runtime.
    std::vector<Animator*> animators;
    for (int i = 0; i < 4; ++i)
    {
        Animator& animator = MakeRig(("Rig" + std::to_string(i)).c_str());
        animator.SetCullingMode(0);
        animator.SetApplyRootMotion(false);
        animator.SetRuntimeAnimatorController(&controller);
        animator.SetAvatar(&avatar);
        ASSERT_TRUE(animator.IsInitialized());
        animators.push_back(&animator);
    }
    // 50 frames of 0.05 s make 2.5 s. The first state lasts 2 s, so each animator goes through its
    // transition while the jobs run in parallel.
    for (int frame = 0; frame < 50; ++frame)
        Animator::UpdateAnimators(animators.data(), UInt32(animators.size()), 0.05f, true, true);
    DestroyJobScheduler();
    // 2.5 s: past the first state's exit time (its clip ends at Hips x = 2), into the second clip.
    for (Animator* animator : animators)
    {
        EXPECT_GT(Bone(*animator, "Hips").GetLocalPosition().x, 0.5f) << animator->GetName();
        EXPECT_LT(Bone(*animator, "Hips").GetLocalPosition().x, 1.5f) << animator->GetName();
        // Compared for exact equality with the first animator: the result must not depend on which
        // worker evaluated it or on its place in the group.
        EXPECT_EQ(Bone(*animator, "Hips").GetLocalPosition(), Bone(*animators[0], "Hips").GetLocalPosition());
        EXPECT_EQ(Bone(*animator, "Spine").GetLocalRotation(), Bone(*animators[0], "Spine").GetLocalRotation());
    }
}

TEST_F(Animators, AScriptDestroyingOrRebuildingAnimatorsBetweenStepsLeavesThemOut)
{
    Animator& a = MakeAnimatedRig(ChainController(1), {MoveClip()}, "A");
    Animator& b = MakeAnimatedRig(ChainController(1), {MoveClip()}, "B");
    Animator& c = MakeAnimatedRig(ChainController(1), {MoveClip()}, "C");
    for (Animator* animator : {&a, &b, &c})
        animator->SetCullingMode(0);
    AnimatorListener& listener = Add<AnimatorListener>(*a.GetGameObject());
    listener.mask = kScriptHandlesAnimatorMove;
    a.GetGameObject()->SetSupportedMessagesDirty();
    const SInt32 bID = b.GetInstanceID();
    Transform& cHips = Bone(c, "Hips");
    // Runs in the middle of the update, between two steps over the list. It destroys B and
    // rebuilds C, both of which come after A in the list being worked on.
    listener.onMove = [&](AnimatorListener&) {
        // B is looked up by ID, so a second call after its destruction would find nothing and
        // leave it at that.
        if (Object* object = Object::IDToPointer(bID))
            DestroyObjectChecked(static_cast<Animator*>(object)->GetGameObject());
        c.Initialize();
    };
    // A copy, because destroying B changes the manager's own list. The copy still holds B's old
    // pointer, so the update has to notice by itself that B has gone and must not touch it again.
    std::vector<Animator*> list = GetAnimatorManager()->GetAnimators();
    ASSERT_EQ(list.size(), 3u);
    // A marker no clip here produces: the clip would write x = 1 at this time, so 9 proves that
    // nothing was written.
    cHips.SetLocalPosition(Vector3f(9.0f, 0.0f, 0.0f));
    Animator::UpdateAnimators(list.data(), UInt32(list.size()), 1.0f, true, true);
    EXPECT_EQ(Object::IDToPointer(bID), nullptr);
    EXPECT_EQ(GetAnimatorManager()->GetAnimators().size(), 2u);
    // c was rebuilt before its root motion: its fresh records hold no evaluated pose, so the output
    // phase writes nothing; b was never reached after its destruction.
    EXPECT_TRUE(c.IsInitialized());
    EXPECT_EQ(cHips.GetLocalPosition(), Vector3f(9.0f, 0.0f, 0.0f));
    // A caused the disturbance and still finishes its own frame: 1 s into the clip, Hips x is 1.
    EXPECT_EQ(Bone(a, "Hips").GetLocalPosition(), Vector3f(1.0f, 0.0f, 0.0f));
}

// ---- Humanoid ----

// Every layer over the one state playing one clip; ikPass per layer.
json HumanController(const std::vector<bool>& ikPass)
{
    std::vector<json> layers;
    // The flag belongs to the layer and not to the state, so layers that share the one state can
    // differ in whether they ask for an IK pass.
    for (size_t l = 0; l < ikPass.size(); ++l)
        layers.push_back(Layer(UInt32(1000 + l), ikPass[l]));
    return Controller(layers, {StateMachine({OneLeafState(3000, 700, 0, 1.0f)})});
}

class HumanAnimators : public Animators
{
protected:
    // Rig / N1 / N2 / ... / N19, a chain as the avatar's skeleton.
    Animator& MakeHumanRig(const char* name = "Hero")
    {
        GameObject& rig = Make(name);
        GameObject* parent = &rig;
        // Each new object becomes the parent of the next, which gives a single chain of 20
        // transforms counting the rig. The names must match those in the avatar, as the skeleton
        // is bound by name.
        for (int i = 1; i < 20; ++i)
            parent = &Make(("N" + std::to_string(i)).c_str(), parent);
        Animator& animator = Add<Animator>(rig);
        // No renderer is attached to this rig, so the default mode 1 would keep the pose from
        // being written.
        animator.SetCullingMode(0);
        return animator;
    }
};

TEST_F(HumanAnimators, EachIKLayerGetsItsCallbackAndPassAfterTheBasePass)
{
    struct Case
    {
        const char* what;
        std::vector<bool> ikPass;
        std::vector<std::string> heard;
        UInt64 passes;
    };
    // The pass count is one base pass plus one for each layer that asks for IK: 1 + 2, 1 + 0 and 1
    // + 1. The number in a callback is the layer's index, so in the last case the sole callback is
    // IK 1.
    const Case cases[] = {
        {"two IK layers", {true, true}, {"IK 0", "IK 1"}, 3},
        {"one layer without an IK pass", {false}, {}, 1},
        {"an IK layer above one without", {false, true}, {"IK 1"}, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Animator& animator = MakeHumanRig();
        AnimatorListener& listener = Add<AnimatorListener>(*animator.GetGameObject());
        listener.mask = kScriptHandlesAnimatorIK;
        animator.GetGameObject()->SetSupportedMessagesDirty();
        // One clip per layer, because each layer has a leaf of its own even though all of them
        // share the one state.
        std::vector<json> clips(c.ikPass.size(), StillClip());
        Bind(animator, HumanController(c.ikPass), clips, HumanoidAvatar("Hero"));
        ASSERT_TRUE(animator.IsInitialized());
        ASSERT_TRUE(animator.IsHuman());
        const UInt64 before = GetAnimatorIKPassCount();
        Frame(animator, 0.1f);
        std::vector<std::string> callbacks;
        // The listener sits on the animator's own object and may hear transform changes as well.
        // Only entries that begin with "IK " are kept, in the order they came.
        for (const std::string& heard : listener.heard)
            if (heard.rfind("IK ", 0) == 0)
                callbacks.push_back(heard);
        EXPECT_EQ(callbacks, c.heard);
        EXPECT_EQ(GetAnimatorIKPassCount() - before, c.passes);
    }
}

TEST_F(HumanAnimators, AHumanoidAnswersItsScaleAndAGenericClipOnItsBonesWarns)
{
    Animator& animator = MakeHumanRig();
    AnimatorLog log;
    // The clip is generic, but its curve is on path 102, one of the avatar's human bones. Those
    // bones are written by the human pass, so the curve would have no effect, and this is what the
    // warning says.
    Bind(animator, HumanController({false}), {DenseClipFields("Wave", {{102, PropertyID(kPositionY)}}, {{0.0f}, {1.0f}}, 1.0f)},
         HumanoidAvatar("Hero"));
    ASSERT_TRUE(animator.IsInitialized());
    EXPECT_TRUE(animator.IsHuman());
    EXPECT_EQ(animator.GetHumanScale(), 1.25f);
    // The text is compared exactly, including the comma after the first name and the two spaces
    // before "with".
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"Human Animator [Hero], has a generic AnimationClip [Wave],  with animation on human "
                                                       "transforms, animation on those transforms will be discarded"});
    // The human pass writes the human bones; the animator's own transform stays.
    Transform& rig = TransformOf(*animator.GetGameObject());
    rig.SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
    animator.SetApplyRootMotion(false);
    Frame(animator, 0.1f);
    // Compared exactly after a frame with root motion off, so any write to the animator's own
    // transform would show.
    EXPECT_EQ(rig.GetPosition(), Vector3f(1.0f, 2.0f, 3.0f));
    // Human bones resolve through the human skeleton's node IDs to the bound transforms; a bone
    // the human does not map gives none.
    EXPECT_EQ(animator.GetBoneTransform(2), &Bone(animator, "N2"));
    EXPECT_EQ(animator.GetBoneTransform(20), nullptr);
    // A humanoid's target and pivot follow its avatar frame.
    const Vector3f pivot = animator.GetPivotPosition();
    EXPECT_TRUE(std::isfinite(pivot.x) && std::isfinite(pivot.y) && std::isfinite(pivot.z));
}
} // namespace

// The data builder's worked example (Tools/databuilder/README.md), built from its file into a Data
// folder and read back: the generic rig idles at x 0 until the exit time, then walks Hips to x 1
// and holds; the humanoid binds its chain and keeps its root where it stands.
TEST_F(Animators, TheDataBuildersWorkedExampleBuildsAndPlays)
{
    std::string description;
    ASSERT_TRUE(ReadStringFromFile(&description, ILVAR_DATABUILDER_EXAMPLES "/animator/animator.json"));
    DataFolder data;
    BuildInto(description, data.Folder());
    data.Open();
    ASSERT_NE(data.LoadAs<AnimationClip>("sharedassets0.assets", 1), nullptr);
    ASSERT_NE(data.LoadAs<AnimationClip>("sharedassets0.assets", 2), nullptr);
    AnimatorController* controller = data.LoadAs<AnimatorController>("sharedassets0.assets", 3);
    Avatar* rigAvatar = data.LoadAs<Avatar>("sharedassets0.assets", 4);
    Avatar* heroAvatar = data.LoadAs<Avatar>("sharedassets0.assets", 5);
    ASSERT_NE(controller, nullptr);
    ASSERT_NE(rigAvatar, nullptr);
    ASSERT_NE(heroAvatar, nullptr);
    EXPECT_EQ(controller->GetAnimationClips().size(), 2u);
    // The controller keeps its names by hashed ID. Getting the string back from its hash shows
    // that the name table survived being built to a file and read again.
    EXPECT_EQ(controller->StringFromID(vorrant::animation::ComputeNameID("Base Layer")), "Base Layer");
    EXPECT_FALSE(rigAvatar->IsHuman());
    EXPECT_TRUE(heroAvatar->IsHuman());

    Animator& walker = MakeRig();
    walker.SetCullingMode(0);
    // These assets come from the data folder and are set directly, without Bind. They are not
    // noted in m_Assets either, since the folder releases them.
    walker.SetAvatar(rigAvatar);
    walker.SetRuntimeAnimatorController(controller);
    ASSERT_TRUE(walker.IsInitialized());
    Transform& hips = Bone(walker, "Hips");
    std::vector<float> xs;
    for (int frame = 0; frame < 12; ++frame)
    {
        Frame(walker, 0.25f);
        // Entry i is the position after (i + 1) * 0.25 s, so xs[3] belongs to 1 s and xs[11] to 3
        // s.
        xs.push_back(hips.GetLocalPosition().x);
    }
    // 0.25 s frames: idle through 1 s, the walk's second, then its end held.
    // 0.25 s frames: idle at 0 through 0.75 s; the frame that reaches the exit time (1) goes to
    // the walk and plays its time in it; the walk's second, then its end held.
    EXPECT_NEAR(xs[2], 0.0f, 1e-4f);
    // The frame that reaches the exit time at 1 s already plays its 0.25 s in the walk. From there
    // the walk is one frame ahead: xs[5], at 1.5 s, shows 0.75, and from 1 on the value is held.
    EXPECT_NEAR(xs[3], 0.25f, 1e-4f);
    EXPECT_NEAR(xs[5], 0.75f, 1e-4f);
    EXPECT_NEAR(xs[11], 1.0f, 1e-4f);

    GameObject& heroObject = Make("Hero");
    GameObject* parent = &heroObject;
    // The same chain of 19 bones below the root that the humanoid fixture builds; that helper
    // belongs to the derived fixture and cannot be reached from this test.
    for (int i = 1; i < 20; ++i)
        parent = &Make(("N" + std::to_string(i)).c_str(), parent);
    Animator& hero = Add<Animator>(heroObject);
    hero.SetCullingMode(0);
    hero.SetAvatar(heroAvatar);
    hero.SetRuntimeAnimatorController(controller);
    ASSERT_TRUE(hero.IsInitialized());
    EXPECT_TRUE(hero.IsHuman());
    for (int frame = 0; frame < 4; ++frame)
        Frame(hero, 0.25f);
    const Vector3f root = TransformOf(heroObject).GetPosition();
    // Root motion is on by default and was not switched off for this rig, so the root staying at 0
    // shows that the idle and the walk give the humanoid no motion of its own.
    EXPECT_NEAR(root.x, 0.0f, 1e-4f);
    EXPECT_NEAR(root.z, 0.0f, 1e-4f);
    // The rigs go before the folder's objects do.
    DestroyObjectChecked(walker.GetGameObject());
    DestroyObjectChecked(&heroObject);
    // Both rigs are already destroyed, so their IDs are forgotten here and TearDown has nothing
    // left to look up.
    m_Roots.clear();
    data.Close();
}

