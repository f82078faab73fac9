// The Animation component: states from the clip list, clip-list operations, clip bounds, the
// clip hook, load completion, deactivation, and the playback commands with their queue.

#include "Runtime/Animation/Animation.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Transform/Transform.h"
#include "Tests/Animation/ClipTestSupport.h"
#include "Tests/Common/ConsoleCapture.h"
#include "Tests/Common/ObjectStreamBytes.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// Drives an Animation component on a game object "Prop" through its public calls and checks clips,
// states, flags, queue and serialized bytes. No test runs a frame update, so fades and removals
// are checked by their flags and targets. SetUp gives each test a new object and component; clips
// made with Clip() are recorded in `clips`, and TearDown destroys those that still exist. A copy
// that AddClip creates under another name has to be pushed to `clips` by the test itself. Most
// playback tests start with ThreeStates() and then reach the states through S().
class AnimationComponent : public ::testing::Test
{
protected:
    void SetUp() override
    {
        cliptest::StartObjectModel();
        // The callback is static, so it would outlive the test. It is set before the first clip is
        // made and reset only after the last one is destroyed, so it is in place for each change
        // to a clip.
        AnimationClip::SetDidModifyClipCallback(&Animation::DidModifyClip);
        go = CreateGameObject("Prop", {"Transform"});
        animation = static_cast<Animation*>(AddComponent(*go, ClassID(Animation)));
        // A fatal failure in SetUp makes gtest skip the test body, but TearDown still runs.
        ASSERT_NE(nullptr, animation);
    }
    void TearDown() override
    {
        // The object goes first, so the component is destroyed while its clips still exist.
        DestroyGameObjectHierarchy(*go);
        // Some tests destroy their clips: look each up by its ID.
        for (int id : clips.ids)
            if (Object* clip = Object::IDToPointer(id))
                DestroySingleObject(clip);
        AnimationClip::SetDidModifyClipCallback(nullptr);
    }
    // The curve rises from 0 at time 0 to 1 at `end`, so `end` is the time of the last key in
    // seconds. Legacy is the default type because the component builds no state for other clips.
    AnimationClip* Clip(const char* name, float end = 2.0f, int type = kAnimationTypeLegacy)
    {
        AnimationClip* clip = cliptest::NewClip(name);
        AnimationCurve curve = cliptest::MakeCurve({{0.0f, 0.0f}, {end, 1.0f}});
        clip->SetCurve("", 23, 0, "m_Value", &curve);
        clip->SetAnimationType(type);
        clips.push_back(clip);
        return clip;
    }
    // Clips "A", "B" and "C" on the component, their states built.
    void ThreeStates()
    {
        // A braced list is evaluated from left to right, so clips[0] is "A", clips[1] is "B" and
        // clips[2] is "C" in a test that made no clip before.
        animation->SetClips({Clip("A"), Clip("B"), Clip("C")});
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_EQ(3, animation->GetStateCount());
    }
    // Dereferences without a check, so the name must have a state. Use GetState() where null is a
    // possible answer. The reference is good only as long as that state stays on the component.
    AnimationState& S(const char* name) { return *animation->GetState(name); }

    GameObject* go = nullptr;
    Animation* animation = nullptr;
    // The clips a test made or got, and their IDs for the clean-up.
    struct ClipList
    {
        // May hold pointers to clips that a test has destroyed since; the clean-up therefore goes
        // by `ids`.
        std::vector<AnimationClip*> items;
        std::vector<int> ids;
        void push_back(AnimationClip* clip)
        {
            items.push_back(clip);
            // Read here while the clip is certain to be alive: after its destruction the pointer
            // could no longer be asked for its ID.
            ids.push_back(clip->GetInstanceID());
        }
        AnimationClip* operator[](size_t index) const { return items[index]; }
    };
    ClipList clips;
};

TEST_F(AnimationComponent, StatesFromTheClipList)
{
    EXPECT_EQ(0, animation->GetStateCount());
    AnimationClip* generic = Clip("Generic", 2.0f, kAnimationTypeGeneric);
    AnimationClip* looping = Clip("Loop");
    looping->SetWrapMode(WrapLoop);
    // Set before the states are built: "Walk" has no wrap mode of its own and takes WrapBounce,
    // while "Loop" keeps the WrapLoop of its clip.
    animation->SetWrapMode(WrapBounce);
    // Must be in place before SetClips, or the message about the generic clip could be missed.
    ConsoleCapture console;
    animation->SetClips({PPtr<AnimationClip>(), generic, Clip("Walk"), looping});
    EXPECT_EQ(4, animation->GetClipCount());
    // Four entries give two states: the null reference and the generic clip stay in the list but
    // are passed over.
    EXPECT_EQ(2, animation->GetStateCount());
    EXPECT_NE(std::string::npos,
              console.Text().find("The AnimationClip 'Generic' used by the Animation component 'Prop' must be marked as Legacy."));
    EXPECT_EQ(nullptr, animation->GetState("Generic"));
    EXPECT_EQ(WrapBounce, S("Walk").GetWrapMode());
    EXPECT_EQ(WrapLoop, S("Loop").GetWrapMode());
    // State indexes count only the states built, so "Walk" is 0 although it is entry 2 of the clip
    // list. Index 2 equals the state count and gives null.
    EXPECT_EQ(&S("Walk"), animation->GetStateAtIndex(0));
    EXPECT_EQ(nullptr, animation->GetStateAtIndex(2));
    EXPECT_NE(0, animation->GetDirtyFlags() & Animation::kRebindDirtyMask);
    // Once the states exist, setting the component's mode overwrites theirs, even for "Loop",
    // whose clip has its own.
    animation->SetWrapMode(WrapOnce);
    EXPECT_EQ(WrapOnce, S("Loop").GetWrapMode());

    // A non-legacy clip is not added either.
    animation->AddClip(*generic);
    EXPECT_EQ(4, animation->GetClipCount());
}

TEST_F(AnimationComponent, AddClipWholeRenamedAndRanged)
{
    AnimationClip* walk = Clip("Walk", 4.0f);
    // Added under its own name, the clip itself becomes the entry; no copy is made.
    animation->AddClip(*walk);
    ASSERT_EQ(1, animation->GetClipCount());
    EXPECT_EQ(walk, static_cast<AnimationClip*>(animation->GetClips()[0]));
    ASSERT_EQ(1, animation->GetStateCount());

    // Another name: a copy under that name.
    animation->AddClip(*walk, "Run", INT32_MIN, INT32_MAX, false);
    ASSERT_EQ(2, animation->GetClipCount());
    AnimationClip* run = animation->GetClips()[1];
    ASSERT_NE(nullptr, run);
    // The component made this clip, so it has to be recorded here for TearDown to destroy it.
    clips.push_back(run);
    EXPECT_NE(walk, run);
    EXPECT_STREQ("Run", run->GetName());
    EXPECT_EQ(1u, run->GetFloatCurves().size());
    ASSERT_NE(nullptr, animation->GetState("Run"));
    EXPECT_EQ(run, S("Run").GetClip());

    // A frame range: the source's curves, then the cut ones; the source's range.
    animation->AddClip(*walk, "Part", 60, 120, false);
    AnimationClip* part = animation->GetClips()[2];
    clips.push_back(part);
    ASSERT_EQ(2u, part->GetFloatCurves().size());
    // Curve 0 is the uncut source curve, its last key still at 4 seconds.
    EXPECT_EQ(4.0f, part->GetFloatCurves()[0].curve.GetKey(1).time);
    // Curve 1 is the cut one. Its last key at 1 second agrees with frames 60 to 120 taken at 60 a
    // second and timed from the start of the cut: (120 - 60) / 60 = 1.
    EXPECT_FLOAT_EQ(1.0f, part->GetFloatCurves()[1].curve.GetKey(part->GetFloatCurves()[1].curve.GetKeyCount() - 1).time);
    EXPECT_EQ(4.0f, part->GetRange().second);

    // The same name again replaces the entry and its state.
    AnimationState* oldRun = animation->GetState("Run");
    AnimationClip* other = Clip("Other", 1.0f);
    // "Other" differs from "Run", so a copy is made again. It takes over index 1, the place of the
    // old "Run", and both counts stay at 3.
    animation->AddClip(*other, "Run", INT32_MIN, INT32_MAX, false);
    EXPECT_EQ(3, animation->GetClipCount());
    EXPECT_EQ(3, animation->GetStateCount());
    AnimationClip* newRun = animation->GetClips()[1];
    clips.push_back(newRun);
    EXPECT_NE(run, newRun);
    EXPECT_NE(nullptr, oldRun);
    EXPECT_EQ(newRun, S("Run").GetClip());
}

TEST_F(AnimationComponent, RemoveClipTakesDuplicatesStatesAndTheirQueueEntries)
{
    AnimationClip* walk = Clip("Walk");
    AnimationClip* idle = Clip("Idle");
    // The same clip twice gives two states of the same name, hence three states for two clips.
    animation->SetClips({walk, idle, walk});
    ASSERT_EQ(3, animation->GetStateCount());
    // "Idle" has to be playing, so that the two copies queued next have something to wait for.
    animation->Play("Idle", Animation::kSameLayer);
    ASSERT_NE(nullptr, animation->PlayQueued("Walk", Animation::kAfterOthers, Animation::kSameLayer));
    ASSERT_NE(nullptr, animation->PlayQueued("Idle", Animation::kAfterOthers, Animation::kSameLayer));
    EXPECT_EQ(2u, animation->GetQueuedStates().size());
    // Five states before the call: three from the list and two queued copies. Both "Walk" entries
    // go with their two states and the waiting "Walk" copy, which leaves "Idle" and its copy.
    animation->RemoveClip(*walk);
    EXPECT_EQ(1, animation->GetClipCount());
    EXPECT_EQ(2, animation->GetStateCount());
    ASSERT_EQ(1u, animation->GetQueuedStates().size());
    EXPECT_EQ("Idle", animation->GetQueuedStates()[0].state->GetParentName());

    // By name: the clip entries and the states of that name.
    animation->RemoveClip(std::string("Idle"));
    EXPECT_EQ(0, animation->GetClipCount());
    EXPECT_EQ(1, animation->GetStateCount());
    EXPECT_EQ(1u, animation->GetQueuedStates().size());
}

TEST_F(AnimationComponent, ReplacingANameKeepsWaitingCopies)
{
    AnimationClip* walk = Clip("Walk");
    animation->SetClips({walk});
    animation->GetStateCount();
    // Gives the state a curve array, so that the sharing with the queued copy can be seen below.
    S("Walk").AllocateCurves(2);
    AnimationState* copy = animation->PlayQueued("Walk", Animation::kAfterOthers, Animation::kSameLayer);
    ASSERT_NE(nullptr, copy);
    // The copy points to the same array as its source state and has none of its own.
    EXPECT_EQ(S("Walk").GetCurves(), copy->GetCurves());
    // Replaces the "Walk" state while the copy still waits. The copy keeps its place in the queue
    // but must drop the shared array, and kRebind asks for new curves.
    animation->AddClip(*Clip("Other"), "Walk", INT32_MIN, INT32_MAX, false);
    clips.push_back(animation->GetClips()[0]);
    ASSERT_EQ(1u, animation->GetQueuedStates().size());
    EXPECT_EQ(copy, animation->GetQueuedStates()[0].state);
    EXPECT_EQ(nullptr, copy->GetCurves());
    EXPECT_NE(0, copy->GetDirty() & AnimationState::kRebind);
}

TEST_F(AnimationComponent, ClipBoundsAreTheUnion)
{
    // Without clips the result is a default box.
    animation->RecalculateClipBounds();
    EXPECT_EQ(AABB(), animation->GetClipBounds());
    AnimationClip* a = Clip("A");
    AnimationClip* b = Clip("B");
    a->SetBounds(AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
    b->SetBounds(AABB(Vector3f(3, 0, 0), Vector3f(1, 2, 1)));
    animation->SetClips({a, PPtr<AnimationClip>(), b});
    animation->RecalculateClipBounds();
    // Boxes are centre and extent. On x, A covers -1 to 1 and B covers 2 to 4, so the union is -1
    // to 4: centre 1.5, extent 2.5. On y the larger extent, 2, wins. The null entry between them
    // adds nothing.
    EXPECT_EQ(AABB(Vector3f(1.5f, 0, 0), Vector3f(2.5f, 2, 1)), animation->GetClipBounds());
}

TEST_F(AnimationComponent, DestroyedClipLeavesStatesWithoutClip)
{
    AnimationClip* walk = Clip("Walk");
    animation->SetClips({walk});
    AnimationState& state = *animation->GetState("Walk");
    // Clears the flags left from building the state, so a kRebind found below can only come from
    // the destruction.
    state.SetDirty(0);
    // The state outlives its clip: its pointer becomes null and its node leaves the clip's list.
    // TearDown no longer finds the clip by ID and skips it.
    DestroySingleObject(walk);
    EXPECT_EQ(nullptr, state.GetClip());
    EXPECT_NE(0, state.GetDirty() & AnimationState::kRebind);
    EXPECT_FALSE(state.GetClipNode().IsInList());
}

TEST_F(AnimationComponent, CompleteLoadPlaysTheDefaultClipForRunTimeAwakeModes)
{
    AnimationClip* walk = Clip("Walk");
    animation->SetClips({walk});
    // The default clip must also be in the clip list, as set above, or it would not play.
    animation->SetClip(walk);
    animation->CompleteLoad(0);
    // Mode 0 does not start the default clip, even though automatic playing is on.
    EXPECT_FALSE(animation->IsPlaying());
    for (int mode : {1, 4, 8})
    {
        // Stops what the mode before started, so that IsPlaying() below answers for this mode
        // alone.
        animation->Stop();
        animation->CompleteLoad(mode);
        EXPECT_TRUE(animation->IsPlaying()) << mode;
    }
    animation->SetPlayAutomatically(false);
    animation->Stop();
    // Mode 4 started the clip in the loop above; with automatic playing off it no longer does.
    animation->CompleteLoad(4);
    EXPECT_FALSE(animation->IsPlaying());
}

TEST_F(AnimationComponent, DeactivateStopsOutsideModeOne)
{
    ThreeStates();
    animation->Play("A", Animation::kSameLayer);
    // Mode 1 leaves playback running; mode 0, called next on the same playing state, stops it.
    animation->Deactivate(1);
    EXPECT_TRUE(animation->IsPlaying());
    animation->Deactivate(0);
    EXPECT_FALSE(animation->IsPlaying());
}

TEST_F(AnimationComponent, CrossFadeActsAtOnceUpToOneMillisecond)
{
    ThreeStates();
    S("B").SetEnabled(true);
    // B is put at full weight, so that the cut to 0 below is a visible change.
    S("B").SetWeightNow(1.0f, false);
    // One millisecond is still an immediate switch: A gets weight 1 and B is disabled with weight
    // 0 in the same call. The length is stored on A all the same.
    animation->CrossFade("A", 0.001f, Animation::kSameLayer);
    EXPECT_TRUE(S("A").GetEnabled());
    EXPECT_EQ(1.0f, S("A").GetWeight());
    EXPECT_FALSE(S("B").GetEnabled());
    EXPECT_EQ(0.0f, S("B").GetWeight());
    EXPECT_EQ(0.001f, S("A").GetFadeLength());

    // Just over the limit a real fade begins. Both states stay enabled: B heads for weight 1 and A
    // for 0, where kStopWhenFaded is to end it.
    animation->CrossFade("B", 0.0011f, Animation::kSameLayer);
    EXPECT_TRUE(S("B").HasFlag(AnimationState::kFading));
    EXPECT_EQ(1.0f, S("B").GetFadeTarget());
    EXPECT_TRUE(S("A").GetEnabled());
    EXPECT_TRUE(S("A").HasFlag(AnimationState::kStopWhenFaded));
    EXPECT_EQ(0.0f, S("A").GetFadeTarget());
}

TEST_F(AnimationComponent, PlayScopesAndTheQueue)
{
    ThreeStates();
    // On its own layer, C is not touched by the kSameLayer play of A, which is on layer 0.
    S("C").SetLayer(1);
    animation->Play("C", Animation::kSameLayer);
    animation->Play("A", Animation::kSameLayer);
    EXPECT_TRUE(S("C").GetEnabled());
    AnimationState* queued = animation->PlayQueued("B", Animation::kAfterOthers, Animation::kSameLayer);
    // Queuing the same state twice gives two separate copies, which share a name but not an
    // object.
    AnimationState* second = animation->PlayQueued("B", Animation::kAfterOthers, Animation::kSameLayer);
    ASSERT_NE(nullptr, queued);
    ASSERT_NE(nullptr, second);
    EXPECT_NE(queued, second);
    EXPECT_EQ("B - Queued Clone", queued->GetName());
    EXPECT_EQ("B - Queued Clone", second->GetName());
    EXPECT_EQ("B", queued->GetParentName());
    EXPECT_TRUE(queued->IsClone());
    EXPECT_TRUE(queued->HasFlag(AnimationState::kDestroyWhenStopped));
    EXPECT_FALSE(queued->GetEnabled());
    EXPECT_EQ(2u, animation->GetQueuedStates().size());
    // Waiting copies count as states: three from the clips plus two copies.
    EXPECT_EQ(5, animation->GetStateCount());

    // kAllLayers reaches C on layer 1 and also empties the queue. The dropped copies are only
    // marked for removal at the next update, which is why their pointers can still be read here.
    animation->Play("A", Animation::kAllLayers);
    EXPECT_FALSE(S("C").GetEnabled());
    EXPECT_TRUE(animation->GetQueuedStates().empty());
    EXPECT_TRUE(queued->HasFlag(AnimationState::kRemoveAtNextUpdate));
    EXPECT_TRUE(second->HasFlag(AnimationState::kRemoveAtNextUpdate));

    // Starting at once.
    AnimationState* now = animation->PlayQueued("C", Animation::kPlayNow, Animation::kSameLayer);
    ASSERT_NE(nullptr, now);
    EXPECT_TRUE(now->GetEnabled());
    // The copy takes over the layer of its source, C.
    EXPECT_EQ(1, now->GetLayer());
    // C itself was disabled above, so the answer comes from its running copy: IsPlaying() and
    // Stop() by name also cover copies whose parent has that name.
    EXPECT_TRUE(animation->IsPlaying("C"));
    animation->Stop("C");
    EXPECT_FALSE(animation->IsPlaying("C"));
    EXPECT_TRUE(now->HasFlag(AnimationState::kRemoveAtNextUpdate));

    // Play with QueueBehind queues.
    EXPECT_TRUE(animation->Play("B", Animation::kQueueBehind));
    ASSERT_EQ(1u, animation->GetQueuedStates().size());
    animation->Stop("B");
    EXPECT_TRUE(animation->GetQueuedStates().empty());
}

TEST_F(AnimationComponent, BlendAndErrors)
{
    ThreeStates();
    // Unlike a cross-fade to 0, a blend to 0 leaves the state enabled for good: kFading is set but
    // kStopWhenFaded is not.
    animation->Blend("A", 0.0f, 0.5f);
    EXPECT_TRUE(S("A").GetEnabled());
    EXPECT_TRUE(S("A").HasFlag(AnimationState::kFading));
    EXPECT_FALSE(S("A").HasFlag(AnimationState::kStopWhenFaded));
    EXPECT_EQ(0.5f, S("A").GetFadeLength());

    ConsoleCapture console;
    // Play() returns true even for an unknown name; the failure shows only in the console.
    // PlayQueued() below answers with null as well.
    EXPECT_TRUE(animation->Play("Nope", Animation::kSameLayer));
    EXPECT_NE(std::string::npos, console.Text().find("The animation state Nope could not be played because it couldn't be found!\nPlease attach an "
                                                     "animation clip with the name 'Nope' or call this function only for existing animations."));
    EXPECT_EQ(nullptr, animation->PlayQueued("Nope", Animation::kAfterOthers, Animation::kSameLayer));

    // A state on the stack with a valid clip, but never attached to the component. That alone must
    // be enough for it to be refused.
    AnimationState foreign;
    foreign.Init("Foreign", clips[0], 0.0, WrapOnce, false);
    animation->CrossFadeState(foreign, 0.0f, Animation::kSameLayer, true);
    EXPECT_NE(std::string::npos, console.Text().find("The animation state Foreign could not be played because it is not attached to the animation "
                                                     "component!\nYou have to provide an animation state that is attached to the same animation "
                                                     "component."));
    EXPECT_EQ(nullptr, animation->QueueState(foreign, 0.0f, Animation::kAfterOthers, Animation::kSameLayer));
    // One message for each refused call: Play, PlayQueued, CrossFadeState and QueueState.
    EXPECT_EQ(4, console.EntryCount()) << console.Text();
}

TEST_F(AnimationComponent, DefaultClip)
{
    ThreeStates();
    ConsoleCapture console;
    // No default clip is set: the call fails without a message.
    EXPECT_FALSE(animation->PlayDefaultAnimation(Animation::kSameLayer));
    EXPECT_EQ(0, console.EntryCount());
    // This clip exists but is not in the component's list, which fails with a message.
    animation->SetClip(Clip("Elsewhere"));
    EXPECT_FALSE(animation->PlayDefaultAnimation(Animation::kSameLayer));
    EXPECT_NE(std::string::npos, console.Text().find("Default clip could not be found in attached animations list."));
    // Entry 1 is "B".
    animation->SetClip(animation->GetClips()[1]);
    EXPECT_TRUE(animation->PlayDefaultAnimation(Animation::kSameLayer));
    EXPECT_TRUE(animation->IsPlaying("B"));
    // B is already playing, so a copy of it waits in the queue, and the call still returns true.
    EXPECT_TRUE(animation->PlayDefaultAnimation(Animation::kQueueBehind));
    EXPECT_EQ(1u, animation->GetQueuedStates().size());
}

TEST_F(AnimationComponent, TypeTree)
{
    TypeTree tree;
    GenerateTypeTree(*animation, tree);
    EXPECT_EQ(3, tree.m_Version);
    EXPECT_TRUE(tree.m_Type == "Animation");
    struct Node
    {
        const char* path;
        const char* type;
        // Bits that must be set on the node. Other bits are ignored, so 0 leaves the flags
        // unchecked.
        UInt32 flags;
    };
    const Node nodes[] = {
        {"m_Animation", "PPtr<AnimationClip>", 0x800}, {"m_Animation.m_FileID", "SInt32", 0}, {"m_Animation.m_PathID", "SInt32", 0},
        {"m_Animations", "vector", 0x800},             {"m_Animations.Array.data", "PPtr<AnimationClip>", 0x800},
        {"m_WrapMode", "int", 0},                      {"m_PlayAutomatically", "bool", 0x800},
        {"m_AnimatePhysics", "bool", 0x4000},          {"m_CullingType", "int", 0},
        {"m_UserAABB", "AABB", 0},                     {"m_UserAABB.m_Center", "Vector3f", 0x200000},
        {"m_UserAABB.m_Extent.z", "float", 0},
    };
    for (const Node& n : nodes)
    {
        // Adds the path to each failure message, as all rows share the same checks.
        SCOPED_TRACE(n.path);
        const TypeTree* node = FindTypeTreeNodeByPath(tree, n.path);
        ASSERT_NE(nullptr, node);
        EXPECT_STREQ(n.type, node->m_Type.c_str());
        EXPECT_EQ(n.flags, node->m_MetaFlag & n.flags);
    }
    // Field order after the behaviour's.
    std::vector<std::string> names;
    for (const TypeTree& child : tree.m_Children)
        names.push_back(child.m_Name.c_str());
    // Guards the step back by seven from the end below, which would otherwise leave the vector.
    ASSERT_GE(names.size(), 7u);
    // Only the last seven names are compared, so the fields of the base classes may change without
    // breaking this test.
    EXPECT_EQ((std::vector<std::string>{"m_Animation", "m_Animations", "m_WrapMode", "m_PlayAutomatically", "m_AnimatePhysics", "m_CullingType",
                                        "m_UserAABB"}),
              std::vector<std::string>(names.end() - 7, names.end()));
}

TEST_F(AnimationComponent, BinaryLayout)
{
    animation->SetWrapMode(WrapLoop);
    animation->SetAnimatePhysics(true);
    animation->SetUserAABB(AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6)));
    AnimationClip* walk = Clip("Walk");
    animation->SetClips({walk, PPtr<AnimationClip>()});
    animation->SetCullingType(Animation::kCulling_BasedOnClipBounds);
    const std::vector<UInt8> bytes = WriteObjectBytes(*animation);
    // The tail after the behaviour's fields and the default clip: count, two references, wrap
    // mode, the two flags, padding, culling type, the box.
    std::vector<UInt8> tail;
    // Appends the four bytes of the value as they lie in memory, so the expected bytes follow the
    // byte order of the machine.
    auto i32 = [&tail](SInt32 v) { tail.insert(tail.end(), reinterpret_cast<UInt8*>(&v), reinterpret_cast<UInt8*>(&v) + 4); };
    auto f32 = [&tail](float v) { tail.insert(tail.end(), reinterpret_cast<UInt8*>(&v), reinterpret_cast<UInt8*>(&v) + 4); };
    i32(2);
    // Each reference takes two 32-bit values, m_FileID and m_PathID. "Walk" is written as its
    // instance ID and 0, the null reference as 0 and 0.
    i32(walk->GetInstanceID());
    i32(0);
    i32(0);
    i32(0);
    i32(WrapLoop);
    // Automatic playing, on by default, then animate physics, set above. Two zero bytes fill up to
    // a multiple of four, so the whole tail is 4 + 16 + 4 + 4 + 4 + 24 = 56 bytes.
    tail.push_back(1);
    tail.push_back(1);
    tail.push_back(0);
    tail.push_back(0);
    i32(Animation::kCulling_BasedOnClipBounds);
    for (float v : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f})
        f32(v);
    // Without this check, a short result would make the iterator below start before the buffer.
    ASSERT_GE(bytes.size(), tail.size());
    EXPECT_EQ(tail, std::vector<UInt8>(bytes.end() - std::ptrdiff_t(tail.size()), bytes.end()));

    // Read back into a fresh component.
    // The bytes name the first component's game object: the copy's own is kept for the clean-up.
    GameObject* copyObject = CreateGameObject("Copy", {"Transform"});
    Animation* copy = static_cast<Animation*>(AddComponent(*copyObject, ClassID(Animation)));
    ReadObjectBytes(*copy, bytes);
    // The null entry survives the round trip and still counts.
    EXPECT_EQ(2, copy->GetClipCount());
    EXPECT_EQ(walk, static_cast<AnimationClip*>(copy->GetClips()[0]));
    EXPECT_TRUE(copy->GetAnimatePhysics());
    EXPECT_EQ(WrapLoop, copy->GetWrapMode());
    EXPECT_EQ(AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6)), copy->GetUserAABB());
    copy->SetGameObjectInternal(copyObject);
    DestroyGameObjectHierarchy(*copyObject);
}

TEST_F(AnimationComponent, RewindAndSyncLayer)
{
    // No states exist yet: rewinding an unknown name must simply do nothing.
    animation->Rewind("A");
    ThreeStates();
    S("A").SetTime(1.0f);
    S("B").SetTime(1.0f);
    animation->Rewind("A");
    EXPECT_EQ(0.0f, S("A").GetTime());
    EXPECT_EQ(1.0f, S("B").GetTime());
    // Without a name, all states are rewound, including B, which the call by name left at 1.
    animation->Rewind();
    EXPECT_EQ(0.0f, S("B").GetTime());
    animation->SyncLayer(2);
    animation->SyncLayer(0);
    // A repeated layer is kept once, since the layers are held in a set.
    animation->SyncLayer(2);
    EXPECT_EQ((std::set<int>{0, 2}), animation->GetSyncedLayers());
}
} // namespace
