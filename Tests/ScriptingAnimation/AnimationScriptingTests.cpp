// The animation scripting API in the embedded runtime: the registration of every internal call of
// the animation classes, the value types' layouts against their native mirrors, the managed test
// groups of Tests/ScriptingAnimation/AnimationScriptingScripts.cs over real components, and the finalizers'
// releases.

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationManager.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/ExportGenerated/AnimationBindings.h"
#include "Runtime/Mono/MainThreadReleases.h"
#include "Runtime/Mono/ScriptModules.h"
#include "Runtime/Mono/ScriptingObjectLink.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Transform/Transform.h"
#include "Tests/Animation/AnimatorTestSupport.h"
#include "Tests/Common/MonoTestHost.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

// Declared at global scope on purpose: inside the unnamed namespace below they would name two
// different functions local to this file, and the calls in RegisterTestClasses would not link.
int RegisterClass_Motion();
int RegisterClass_AnimationClip();

namespace
{
// Handed as a function pointer to MonoTestHost::InstallEnvironment, so the host runs it, not a
// test. A new test that creates another animation class by ID needs that class registered here as
// well.
void RegisterTestClasses()
{
    RegisterClass_Motion();
    RegisterClass_AnimationClip();
    RegisterClass_Animation();
    RegisterClass_AnimationManager();
    RegisterClass_Avatar();
    RegisterClass_RuntimeAnimatorController();
    RegisterClass_AnimatorController();
    RegisterClass_Animator();
}

// Instance IDs of what the scenes created, shared by every helper and emptied by DestroyMade. IDs
// are kept instead of pointers because an object may be gone by the time of cleanup, and its ID
// then simply looks up to null.
std::vector<SInt32>& Made()
{
    static std::vector<SInt32> made;
    return made;
}

// Creates an object by class ID, resets it and lists it for DestroyMade. The cast is unchecked, so
// T must be the class of classID, and that class must be registered, since the result is used at
// once.
template<class T>
T* Made(int classID)
{
    Object* object = Object::CreateByClassID(classID);
    object->Reset();
    Made().push_back(object->GetInstanceID());
    return static_cast<T*>(object);
}

// Only the game object goes into Made(); its components are destroyed along with it. It is not
// activated here, so that callers can add and fill components first and then call Activate.
GameObject& MakeGameObject(const char* name)
{
    GameObject* go = Made<GameObject>(ClassID(GameObject));
    go->SetName(name);
    AddComponent(*go, ClassID(Transform));
    return *go;
}

// Reads the native pointer held in the first field after the managed object header. This suits the
// plain classes such as AnimationState, whose m_Ptr offset is checked in
// ValueTypesMatchTheirNativeMirrors. Engine objects go through ScriptingObjectToReference instead.
// The wrapper must not be null.
template<class Record>
Record* RecordOf(ScriptingObjectPtr wrapper)
{
    Record* record = nullptr;
    std::memcpy(&record, reinterpret_cast<char*>(wrapper) + kManagedObjectHeaderSize, sizeof(record));
    return record;
}

// Builds an active game object with an Animation component holding clipCount clips, and returns
// the component's wrapper. With clipCount 2 and length 1 the clips are "clip0" and "clip1", each
// moving the local x position from 0 at time 0 to 1 at time 1. A count of 0 gives a component with
// an empty clip list.
ScriptingObjectPtr AnimationScene_MakeAnimated(int clipCount, float length)
{
    GameObject& go = MakeGameObject("Animated");
    Animation* animation = static_cast<Animation*>(AddComponent(go, ClassID(Animation)));
    Animation::Animations clips;
    for (int i = 0; i < clipCount; ++i)
    {
        AnimationClip* clip = Made<AnimationClip>(ClassID(AnimationClip));
        clip->SetName(("clip" + std::to_string(i)).c_str());
        clip->CompleteLoad(4);
        AnimationCurve curve;
        curve.AddKey(Keyframe(0.0f, 0.0f));
        curve.AddKey(Keyframe(length, 1.0f));
        clip->SetCurve("", ClassID(Transform), 0, "m_LocalPosition.x", &curve);
        clips.push_back(PPtr<AnimationClip>(clip));
    }
    // The clips are set before activation, so the component already has its whole list when the
    // game object becomes active.
    animation->SetClips(clips);
    go.Activate();
    return GetManagedWrapper(animation);
}

// The fade values are read straight from the native state, so a script can compare them with what
// its own calls should have caused.
float AnimationScene_FadeSpeed(ScriptingObjectPtr state) { return RecordOf<AnimationState>(state)->GetFadeSpeed(); }
float AnimationScene_FadeTarget(ScriptingObjectPtr state) { return RecordOf<AnimationState>(state)->GetFadeTarget(); }
int AnimationScene_QueueCount(ScriptingObjectPtr animation) { return int(ScriptingObjectToReference<Animation>(animation).GetQueuedStates().size()); }
// The conversion to size_t turns a negative index into a huge one, so -1 and any index past the
// end both make at() throw instead of reading outside the queue.
float AnimationScene_QueueFade(ScriptingObjectPtr animation, int index)
{
    return ScriptingObjectToReference<Animation>(animation).GetQueuedStates().at(size_t(index)).fadeLength;
}
int AnimationScene_QueueScope(ScriptingObjectPtr animation, int index)
{
    return ScriptingObjectToReference<Animation>(animation).GetQueuedStates().at(size_t(index)).scope;
}
int AnimationScene_EventCount(ScriptingObjectPtr clip) { return int(ScriptingObjectToReference<AnimationClip>(clip).GetEvents().size()); }
// Events are addressed by their place in the clip's native list; an index outside it makes at()
// throw, as in AnimationScene_QueueFade.
float AnimationScene_EventTime(ScriptingObjectPtr clip, int index)
{
    return ScriptingObjectToReference<AnimationClip>(clip).GetEvents().at(size_t(index)).time;
}

// An active animator with neither controller nor avatar, for calls that need no parameters.
// AnimationScene_MakeParameterAnimator builds the full setup.
ScriptingObjectPtr AnimationScene_MakeAnimator()
{
    GameObject& go = MakeGameObject("Animated");
    Animator* animator = static_cast<Animator*>(AddComponent(go, ClassID(Animator)));
    go.Activate();
    return GetManagedWrapper(animator);
}

// The controller and the avatar are attached to nothing, so being listed in Made() is what gets
// them destroyed after the test.
ScriptingObjectPtr AnimationScene_MakeController() { return GetManagedWrapper(Made<AnimatorController>(ClassID(AnimatorController))); }
ScriptingObjectPtr AnimationScene_MakeAvatar() { return GetManagedWrapper(Made<Avatar>(ClassID(Avatar))); }

// One probe shared by the scripts' scene calls and the native bool test. SetAnimatorRuntimeProbe
// is given its address, so it needs static storage.
AnimatorRuntimeProbe s_Probe;
void AnimationScene_InstallProbe()
{
    // A fresh value drops whatever an earlier test or case recorded; otherwise LastProbed could
    // answer with an old call.
    s_Probe = AnimatorRuntimeProbe();
    SetAnimatorRuntimeProbe(&s_Probe);
}
// Only detaches the probe. The calls already recorded stay in s_Probe and can still be read until
// the next install.
void AnimationScene_RemoveProbe() { SetAnimatorRuntimeProbe(nullptr); }
// An initialized animator on "Rig" / "Hips" whose controller has the float "Speed" (0), the
// integer "Mismatch" (3), the bool "Jump" (false), the vector "Aim" and the float "Curve", which
// the one clip's curve drives; one layer, "Base".
ScriptingObjectPtr AnimationScene_MakeParameterAnimator()
{
    using animatortest::json;
    // The controller's values are keyed by the hash of the parameter name, so the data has to use
    // the same function that the tests use to find a parameter. The cast writes the hash as an
    // unsigned number even when its top bit is set.
    auto hash = [](const char* name) { return UInt32(Animator::StringToHash(name, std::strlen(name))); };
    GameObject& rig = MakeGameObject("Rig");
    GameObject& hips = MakeGameObject("Hips");
    // This parenting has to agree with the avatar below, whose second node, "Hips", has the first
    // node, "Rig", as its parent.
    animatortest::TransformOf(hips).SetParent(&animatortest::TransformOf(rig), kLocalValuesStay);
    Animator* animator = static_cast<Animator*>(AddComponent(rig, ClassID(Animator)));
    rig.Activate();
    hips.Activate();

    // The last number of an entry is the parameter's place among the defaults of its own type.
    // "Speed" and "Curve" are both floats and have 0 and 1, matching the two entries of
    // m_FloatValues; the others are alone in their type and have 0. A new parameter needs a
    // default added to the matching array below.
    json values = json::array({{hash("Speed"), 0, 1, 0}, {hash("Mismatch"), 0, 3, 0}, {hash("Jump"), 0, 4, 0}, {hash("Aim"), 0, 0, 0}, {hash("Curve"), 0, 1, 1}});
    // The number 1000 ties the layer to its name: it is given to Layer and appears again in m_TOS
    // beside "Base". Changing one without the other leaves the layer without that name.
    json controllerFields = {
        {"m_Name", "Controller"},
        {"m_Controller",
         {{"m_HumanLayerArray", json::array({animatortest::Layer(1000)})},
          {"m_StateMachineArray", json::array({animatortest::StateMachine({animatortest::OneLeafState(3000, 700, 0, 1.0f)})})},
          {"m_Values", {{"data", {{"m_ValueArray", values}}}}},
          {"m_DefaultValues",
           {{"data",
             {{"m_BoolValues", json::array({false})},
              {"m_IntValues", json::array({3})},
              {"m_FloatValues", json::array({0.0, 0.0})},
              {"m_VectorValues", json::array({json::array({0, 0, 0, 0})})}}}}}}},
        {"m_TOS", json::array({json::array({1000, "Base"})})}};
    AnimatorController* controller = animatortest::MakeAsset<AnimatorController>(controllerFields);
    // The second binding carries the hash of "Curve", and the 1 in m_AdditionalCurveIndexArray is
    // its zero-based place in the binding list. That links the curve to the controller's parameter
    // of the same hash. The first binding, on node 101, moves "Hips".
    AnimationClip* clip = animatortest::MakeAsset<AnimationClip>(animatortest::DenseClipFields(
        "Driving", {{101, animatortest::PropertyID(vorrant::animation::kPositionX)}, {hash("Curve"), 0}}, {{0.0f, 0.25f}, {1.0f, 0.75f}}, 1.0f,
        json::object({{"m_AdditionalCurveIndexArray", json::array({1})}})));
    // Nodes 100 and 101 are "Rig" and "Hips"; the parent list {-1, 0} makes the first a root and
    // the second its child. The clip's binding to 101 depends on these IDs.
    Avatar* avatar = animatortest::MakeAsset<Avatar>(animatortest::GenericAvatar({100, 101}, {-1, 0}, {"Rig", "Hips"}));
    // These three come from MakeAsset and not from the Made template, so their IDs are listed by
    // hand for DestroyMade.
    Made().push_back(controller->GetInstanceID());
    Made().push_back(clip->GetInstanceID());
    Made().push_back(avatar->GetInstanceID());
    // The clip goes into the controller before the animator receives it, so the controller is
    // complete when the animator is set up from it.
    animatortest::SetClips(*controller, {clip});
    animator->SetRuntimeAnimatorController(controller);
    animator->SetAvatar(avatar);
    // The game objects are already active here, so setting the controller and the avatar must be
    // enough to initialize the animator, with no further call.
    EXPECT_TRUE(animator->IsInitialized());
    return GetManagedWrapper(animator);
}

// Each call as "<operation> <values>" (%g), then the record is emptied.
ScriptingArrayPtr AnimationScene_ProbeCalls()
{
    std::vector<std::string> texts;
    for (const AnimatorRuntimeProbe::Call& call : s_Probe.calls)
    {
        // A call SetStabilizeFeet with the value 1 becomes "SetStabilizeFeet 1"; a call without
        // values is just its name.
        std::string text = call.operation;
        for (float value : call.values)
        {
            // Large enough for any float: %g prints at most six significant digits, so even "
            // -1.17549e-38" takes 13 characters and the terminator.
            char number[32];
            std::snprintf(number, sizeof(number), " %g", double(value));
            text += number;
        }
        texts.push_back(text);
    }
    s_Probe.calls.clear();
    return StringVectorToManagedArray(texts);
}

// Computes the checksum with zlib itself, independently of the engine's own hashing. The result
// goes through UInt32 because zlib's return type may be wider than 32 bits, and then to int, so a
// set top bit gives a negative number: "a" has the checksum 0xE8B7BE43 and returns -390611389. An
// empty text returns 0.
int AnimationScene_ZlibCrc32(ScriptingStringPtr text)
{
    const std::string bytes = ManagedStringToString(text);
    return int(UInt32(crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size()))));
}

// Engine-handed events in the finalizer group point here. Not heap memory: a release of it would
// abort the process.
AnimationEvent s_HandedRecord;
// Gives scripts the raw address. FinalizersQueueTheirReleasesForTheMainThread sets the record's
// functionName before the managed group and compares it afterwards.
void* AnimationScene_HandedRecord() { return &s_HandedRecord; }

// The names must match the managed declarations to the letter, and each function's signature must
// fit its managed counterpart. A new scene helper needs both its function and a row here.
const InternalCall kSceneCalls[] = {
    {"IlvarTests.AnimationScene::MakeAnimated", InternalCallEntry<&AnimationScene_MakeAnimated>()},
    {"IlvarTests.AnimationScene::FadeSpeed", InternalCallEntry<&AnimationScene_FadeSpeed>()},
    {"IlvarTests.AnimationScene::FadeTarget", InternalCallEntry<&AnimationScene_FadeTarget>()},
    {"IlvarTests.AnimationScene::QueueCount", InternalCallEntry<&AnimationScene_QueueCount>()},
    {"IlvarTests.AnimationScene::QueueFade", InternalCallEntry<&AnimationScene_QueueFade>()},
    {"IlvarTests.AnimationScene::QueueScope", InternalCallEntry<&AnimationScene_QueueScope>()},
    {"IlvarTests.AnimationScene::EventCount", InternalCallEntry<&AnimationScene_EventCount>()},
    {"IlvarTests.AnimationScene::EventTime", InternalCallEntry<&AnimationScene_EventTime>()},
    {"IlvarTests.AnimationScene::MakeAnimator", InternalCallEntry<&AnimationScene_MakeAnimator>()},
    {"IlvarTests.AnimationScene::MakeController", InternalCallEntry<&AnimationScene_MakeController>()},
    {"IlvarTests.AnimationScene::MakeAvatar", InternalCallEntry<&AnimationScene_MakeAvatar>()},
    {"IlvarTests.AnimationScene::InstallProbe", InternalCallEntry<&AnimationScene_InstallProbe>()},
    {"IlvarTests.AnimationScene::RemoveProbe", InternalCallEntry<&AnimationScene_RemoveProbe>()},
    {"IlvarTests.AnimationScene::MakeParameterAnimator", InternalCallEntry<&AnimationScene_MakeParameterAnimator>()},
    {"IlvarTests.AnimationScene::ProbeCalls", InternalCallEntry<&AnimationScene_ProbeCalls>()},
    {"IlvarTests.AnimationScene::HandedRecord", InternalCallEntry<&AnimationScene_HandedRecord>()},
    {"IlvarTests.AnimationScene::ZlibCrc32", InternalCallEntry<&AnimationScene_ZlibCrc32>()},
};

// The comma expression makes the value true whatever InstallEnvironment does; the variable exists
// so that the installation runs during static initialization. kSceneCalls is defined above it in
// the same file and is therefore initialized first.
const bool kHostInstalled =
    (MonoTestHost::InstallEnvironment("IlvarAnimationScriptingTests.dll", {InternalCallTable(kSceneCalls)}, &RegisterTestClasses), true);

// Keeps the table's order and any duplicates, so comparing the result with the managed list checks
// both.
std::vector<std::string> NamesOf(InternalCallTable table)
{
    std::vector<std::string> names;
    for (const InternalCall& call : table)
        names.push_back(call.name);
    return names;
}

// Destroys newest first, so after AnimationScene_MakeAnimated the clips go before the game object
// that uses them. Clearing the list at the end lets the bool test call this between cases and the
// fixture call it once more.
void DestroyMade()
{
    for (auto it = Made().rbegin(); it != Made().rend(); ++it)
    {
        // An ID whose object is already gone gives null. The dynamic_cast of null is null as well,
        // so such an entry falls through both branches.
        Object* object = Object::IDToPointer(*it);
        if (GameObject* go = dynamic_cast<GameObject*>(object))
            DestroyGameObjectHierarchy(*go);
        else if (object != nullptr)
            DestroySingleObject(object);
    }
    Made().clear();
}

// Cleanup sits in the destructor, which GoogleTest runs even after a fatal assertion has ended the
// test body early.
class AnimationScripting : public ::testing::Test
{
protected:
    ~AnimationScripting() override
    {
        // The probe is detached before the animators are destroyed, so their destruction cannot
        // add calls to it.
        SetAnimatorRuntimeProbe(nullptr);
        DestroyMade();
    }
};

// Compares each native table with the extern methods found in the managed class, in order, and
// then checks that each name occurs once across all engine tables.
TEST_F(AnimationScripting, EveryInternalCallIsBoundOnceInDeclarationOrder)
{
    ASSERT_TRUE(kHostInstalled);
    const struct
    {
        const char* className;
        InternalCallTable table;
        // A literal count, independent of both lists. Adding or removing a call on the native and
        // managed sides together still fails here until the number is updated.
        size_t count;
    } classes[] = {
        {"AnimationEvent", GetAnimationEventBindings(), 19}, {"AnimationClip", GetAnimationClipBindings(), 13},
        {"AnimationCurve", GetAnimationCurveBindings(), 16}, {"Animation", GetAnimationComponentBindings(), 35},
        {"AnimationState", GetAnimationStateBindings(), 24}, {"Animator", GetAnimatorBindings(), 102},
        {"Avatar", GetAvatarBindings(), 4},
    };
    // Counts every name over all tables. Looking up a missing name inserts 0, so an unbound call
    // fails as 0 and a call bound twice fails as 2.
    std::map<std::string, int> registered;
    for (InternalCallTable table : GetAllInternalCallTables())
        for (const InternalCall& call : table)
            ++registered[call.name];
    for (const auto& c : classes)
    {
        EXPECT_EQ(c.count, c.table.size()) << c.className;
        EXPECT_EQ(NamesOf(c.table), MonoTestHost::ManagedInternalCallNames(c.className)) << c.className;
        for (const InternalCall& call : c.table)
            EXPECT_EQ(1, registered[call.name]) << call.name;
    }
}

// These structs are shared with managed code as raw memory, so size and field offsets must be
// equal on both sides. Fields are paired by meaning, not name: m_InTangent is the native inSlope,
// for example.
TEST_F(AnimationScripting, ValueTypesMatchTheirNativeMirrors)
{
    const struct
    {
        const char* className;
        size_t size;
        std::vector<std::pair<const char*, size_t>> fields;
    } types[] = {
        {"Keyframe",
         sizeof(Keyframe),
         {{"m_Time", offsetof(Keyframe, time)}, {"m_Value", offsetof(Keyframe, value)}, {"m_InTangent", offsetof(Keyframe, inSlope)},
          {"m_OutTangent", offsetof(Keyframe, outSlope)}}},
        {"AnimatorStateInfo",
         sizeof(AnimatorStateInfo),
         {{"m_Name", offsetof(AnimatorStateInfo, nameHash)}, {"m_NormalizedTime", offsetof(AnimatorStateInfo, normalizedTime)},
          {"m_Length", offsetof(AnimatorStateInfo, length)}, {"m_Tag", offsetof(AnimatorStateInfo, tagHash)}, {"m_Loop", offsetof(AnimatorStateInfo, loop)}}},
        {"AnimatorTransitionInfo",
         sizeof(AnimatorTransitionInfo),
         {{"m_Name", offsetof(AnimatorTransitionInfo, nameHash)}, {"m_UserName", offsetof(AnimatorTransitionInfo, userNameHash)},
          {"m_NormalizedTime", offsetof(AnimatorTransitionInfo, normalizedTime)}}},
        {"MatchTargetWeightMask",
         sizeof(MatchTargetWeightMask),
         {{"m_PositionXYZWeight", offsetof(MatchTargetWeightMask, positionXYZWeight)}, {"m_RotationWeight", offsetof(MatchTargetWeightMask, rotationWeight)}}},
    };
    // Four floats of 4 bytes. The loop below only compares the two sides, so a field added to both
    // would pass there and fail here.
    EXPECT_EQ(16u, sizeof(Keyframe));
    for (const auto& type : types)
    {
        EXPECT_EQ(long(type.size), MonoTestHost::ManagedValueSize(type.className)) << type.className;
        for (const auto& [field, offset] : type.fields)
            EXPECT_EQ(long(offset), MonoTestHost::ManagedFieldOffset(type.className, field)) << type.className << "." << field;
    }
    // The clip reference, then the weight, as the clip-state arrays are filled.
    EXPECT_EQ(0, MonoTestHost::ManagedFieldOffset("AnimationInfo", "m_Clip"));
    // The weight follows the clip reference directly, at offset 8 when pointers have 8 bytes.
    EXPECT_EQ(long(sizeof(void*)), MonoTestHost::ManagedFieldOffset("AnimationInfo", "m_Weight"));
    // Plain classes over native records: the record right after the object header.
    EXPECT_EQ(long(kManagedObjectHeaderSize), MonoTestHost::ManagedObjectFieldOffset("AnimationState", "m_Ptr"));
    EXPECT_EQ(long(kManagedObjectHeaderSize), MonoTestHost::ManagedObjectFieldOffset("AnimationCurve", "m_Ptr"));
    // m_Source lies one pointer later than the first field, so a pointer-sized field must stay in
    // front of it in the managed class.
    EXPECT_EQ(long(kManagedObjectHeaderSize + sizeof(void*)), MonoTestHost::ManagedObjectFieldOffset("AnimationEvent", "m_Source"));
}

// Searches every table for the exact name and returns the first match, or null if there is none.
// That names are not bound twice is checked for the animation classes in
// EveryInternalCallIsBoundOnceInDeclarationOrder.
const void* BindingNamed(const char* name)
{
    for (InternalCallTable table : GetAllInternalCallTables())
        for (const InternalCall& call : table)
            if (std::strcmp(call.name, name) == 0)
                return call.function;
    return nullptr;
}

// Turns a table entry back into a callable function, which lets a test call it without the managed
// side and choose every bit of an argument. Nothing checks Signature: it must be exactly that of
// the bound function, and the name must exist, because an unknown one gives a null pointer.
template<class Signature>
Signature* Binding(const char* name)
{
    return reinterpret_cast<Signature*>(const_cast<void*>(BindingNamed(name)));
}

// The shape shared by the calls that take the object and one bool, used by the two flag helpers
// below.
typedef void SetFlag(ScriptingObjectPtr, ManagedBoolArgument);

// The value the probe saw last for the operation (its last float), -1 when none.
float LastProbed(const char* operation)
{
    // Since -1 is not 1, an operation that never reached the probe reads as false and fails the
    // run that expects true.
    float value = -1.0f;
    for (const AnimatorRuntimeProbe::Call& call : s_Probe.calls)
        if (call.operation == operation && !call.values.empty())
            value = call.values.back();
    return value;
}

TEST_F(AnimationScripting, BoolParametersReadOnlyTheLowByteOfTheirWord)
{
    // One case per bool parameter of the animation bindings: the call with the word, then what it
    // stored. The rest of the register is undefined, so the words carry high bits.
    struct Case
    {
        const char* name;
        // Zero-based place of the bool among the managed parameters, not counting the object
        // itself. The native AddClip takes the object, clip, name, first frame, last frame and the
        // bool, so its position is 4; for a property setter it is 0.
        int position;
        // Builds its own scene on each run, so a flag stored by the first run cannot satisfy the
        // second.
        std::function<bool(ManagedBoolArgument)> run;
    };
    // The returned function outlives this helper, so it captures the name and the reader by value.
    auto animationFlag = [](const char* name, std::function<bool(Animation&)> read) {
        return Case{name, 0, [name, read](ManagedBoolArgument word) {
                        Animation& animation = ScriptingObjectToReference<Animation>(AnimationScene_MakeAnimated(1, 1.0f));
                        Binding<SetFlag>(name)(GetManagedWrapper(&animation), word);
                        return read(animation);
                    }};
    };
    auto animatorFlag = [](const char* name, std::function<bool(Animator&)> read) {
        return Case{name, 0, [name, read](ManagedBoolArgument word) {
                        Animator& animator = ScriptingObjectToReference<Animator>(AnimationScene_MakeAnimator());
                        // Installed after the animator exists and right before the call, so calls
                        // recorded while the scene was built are not seen.
                        AnimationScene_InstallProbe();
                        Binding<SetFlag>(name)(GetManagedWrapper(&animator), word);
                        const bool result = read(animator);
                        SetAnimatorRuntimeProbe(nullptr);
                        return result;
                    }};
    };
    // For flags read back through the probe: ignores the animator and looks at the last value
    // recorded for the operation.
    auto probed = [](const char* operation) { return [operation](Animator&) { return LastProbed(operation) == 1.0f; }; };
    const Case cases[] = {
        animationFlag("IlvarEngine.Animation::set_playAutomatically", [](Animation& a) { return a.GetPlayAutomatically(); }),
        animationFlag("IlvarEngine.Animation::set_animatePhysics", [](Animation& a) { return a.GetAnimatePhysics(); }),
        animationFlag("IlvarEngine.Animation::set_animateOnlyIfVisible", [](Animation& a) { return a.GetCullingType() == Animation::kCulling_BasedOnRenderers; }),
        {"IlvarEngine.Animation::AddClip", 4,
         [](ManagedBoolArgument word) {
             // Cuts frames 0 to 60 out of a clip one second long. At 60 frames a second the result
             // lasts 1 second without the loop frame and about 1.017 with it, so the limit of
             // 1.001 tells the two apart.
             Animation& animation = ScriptingObjectToReference<Animation>(AnimationScene_MakeAnimated(1, 1.0f));
             AnimationClip* clip = animation.GetStateAtIndex(0)->GetClip();
             Binding<void(ScriptingObjectPtr, ScriptingObjectPtr, ScriptingStringPtr, int, int, ManagedBoolArgument)>("IlvarEngine.Animation::AddClip")(
                 GetManagedWrapper(&animation), GetManagedWrapper(clip), CreateManagedString("looped"), 0, 60, word);
             // The loop frame lies one frame past the end.
             return animation.GetState("looped")->GetClip()->GetLength() > 1.001f;
         }},
        {"IlvarEngine.AnimationState::set_enabled", 0,
         [](ManagedBoolArgument word) {
             Animation& animation = ScriptingObjectToReference<Animation>(AnimationScene_MakeAnimated(1, 1.0f));
             AnimationState* state = animation.GetStateAtIndex(0);
             // AnimationState is a plain class over a native record, so its wrapper comes from the
             // state's script handle and not from GetManagedWrapper.
             Binding<SetFlag>("IlvarEngine.AnimationState::set_enabled")(
                 GetOrCreateTrackedWrapper(state->GetScriptHandle(), state, GetScriptingManager().GetCommonClass(kCommonAnimationState)), word);
             return state->GetEnabled();
         }},
        {"IlvarEngine.AnimationState::AddMixingTransform", 1,
         [](ManagedBoolArgument word) {
             Animation& animation = ScriptingObjectToReference<Animation>(AnimationScene_MakeAnimated(1, 1.0f));
             AnimationState* state = animation.GetStateAtIndex(0);
             Transform* transform = static_cast<Transform*>(animation.GetGameObject()->GetTransformComponent());
             Binding<void(ScriptingObjectPtr, ScriptingObjectPtr, ManagedBoolArgument)>("IlvarEngine.AnimationState::AddMixingTransform")(
                 GetOrCreateTrackedWrapper(state->GetScriptHandle(), state, GetScriptingManager().GetCommonClass(kCommonAnimationState)),
                 GetManagedWrapper(transform), word);
             // The mixing transforms are keyed by instance ID and at() throws for a missing key,
             // so a call that added nothing fails the test instead of passing as false.
             return state->GetMixingTransforms().at(transform->GetInstanceID());
         }},
        animatorFlag("IlvarEngine.Animator::set_applyRootMotion", [](Animator& a) { return a.GetApplyRootMotion(); }),
        animatorFlag("IlvarEngine.Animator::set_animatePhysics", [](Animator& a) { return a.GetAnimatePhysics(); }),
        animatorFlag("IlvarEngine.Animator::set_logWarnings", [](Animator& a) { return a.GetLogWarnings(); }),
        animatorFlag("IlvarEngine.Animator::set_stabilizeFeet", probed("SetStabilizeFeet")),
        animatorFlag("IlvarEngine.Animator::set_layersAffectMassCenter", probed("SetLayersAffectMassCenter")),
        animatorFlag("IlvarEngine.Animator::InterruptMatchTarget", probed("InterruptMatchTarget")),
        {"IlvarEngine.Animator::SetBoolID", 1,
         [](ManagedBoolArgument word) {
             // "Jump" is false by default in this controller, so reading true can only come from
             // the call under test.
             Animator& animator = ScriptingObjectToReference<Animator>(AnimationScene_MakeParameterAnimator());
             const int hash = Animator::StringToHash("Jump", 4);
             Binding<void(ScriptingObjectPtr, int, ManagedBoolArgument)>("IlvarEngine.Animator::SetBoolID")(GetManagedWrapper(&animator), hash, word);
             // Starts as false, so if the lookup finds no parameter the run expecting true fails.
             bool value = false;
             animator.GetBoolByID(hash, value);
             return value;
         }},
        {"IlvarEngine.Animator::SetBoolString", 1,
         [](ManagedBoolArgument word) {
             Animator& animator = ScriptingObjectToReference<Animator>(AnimationScene_MakeParameterAnimator());
             Binding<void(ScriptingObjectPtr, ScriptingStringPtr, ManagedBoolArgument)>("IlvarEngine.Animator::SetBoolString")(GetManagedWrapper(&animator),
                                                                                                                            CreateManagedString("Jump"), word);
             bool value = false;
             // Set by name but read back by hash, so this also shows that both ways reach the same
             // parameter.
             animator.GetBoolByID(Animator::StringToHash("Jump", 4), value);
             return value;
         }},
    };

    // The cases above are compared with the bool parameters declared in managed code. A new bool
    // parameter on these three classes fails here until it has a case, as does a case with a wrong
    // position.
    std::map<std::string, std::vector<int>> covered;
    for (const Case& c : cases)
        covered[c.name].push_back(c.position);
    std::map<std::string, std::vector<int>> declared;
    // rfind with start 0 can only match at the beginning, so it tests for a prefix. The "::" in
    // each prefix keeps "IlvarEngine.Animation::" from also accepting AnimationState or
    // AnimationClip.
    for (const auto& [name, positions] : MonoTestHost::EngineInternalCallBoolParameters())
        for (const char* prefix : {"IlvarEngine.Animation::", "IlvarEngine.AnimationState::", "IlvarEngine.Animator::"})
            if (name.rfind(prefix, 0) == 0)
                declared[name] = positions;
    EXPECT_EQ(covered, declared);

    for (const Case& c : cases)
    {
        // Testing the whole word against zero would take 0xFFFFFF00 as true, and comparing the
        // whole word with 1 would take 0xA5A5A501 as false. Only reading the low byte passes both.
        EXPECT_FALSE(c.run(ManagedBoolArgument{0xFFFFFF00u})) << c.name << ": high bits, low byte 0";
        EXPECT_TRUE(c.run(ManagedBoolArgument{0xA5A5A501u})) << c.name << ": low byte 1";
        DestroyMade();
    }
}

// Pins the serialized fields by name, type and order, then the values after Reset. Renaming or
// reordering a field changes the serialized form and has to show up here.
TEST_F(AnimationScripting, TheAnimatorKeepsItsSerializedFieldsAndDefaults)
{
    Animator* animator = Made<Animator>(ClassID(Animator));
    TypeTree tree;
    GenerateTypeTree(*animator, tree);
    std::vector<std::string> fields;
    for (const TypeTree& child : tree.m_Children)
        fields.push_back(std::string(child.m_Name.c_str()) + ":" + child.m_Type.c_str());
    EXPECT_EQ(tree.m_Type, "Animator");
    EXPECT_EQ(fields, (std::vector<std::string>{"m_GameObject:PPtr<GameObject>", "m_Enabled:UInt8", "m_Avatar:PPtr<Avatar>",
                                                "m_Controller:PPtr<AnimatorController>", "m_CullingMode:int", "m_ApplyRootMotion:bool",
                                                "m_AnimatePhysics:bool"}));
    EXPECT_EQ(1, animator->GetCullingMode());
    EXPECT_TRUE(animator->GetApplyRootMotion());
    EXPECT_FALSE(animator->GetAnimatePhysics());
    // Log warnings and speed have defaults but are absent from the field list above, so they are
    // not serialized.
    EXPECT_TRUE(animator->GetLogWarnings());
    EXPECT_EQ(1.0f, animator->GetSpeed());
    // This animator was made without a game object and never activated, so it must not be in the
    // manager's list.
    EXPECT_FALSE(animator->IsInManagerList());
}

// Each of these runs one managed group, which builds its objects through the calls in kSceneCalls.
// What a group made is destroyed by the fixture when its test ends.
TEST_F(AnimationScripting, Curves) { MonoTestHost::RunManagedTests("AnimationCurveScripts"); }
TEST_F(AnimationScripting, Events) { MonoTestHost::RunManagedTests("AnimationEventScripts"); }
TEST_F(AnimationScripting, Clips) { MonoTestHost::RunManagedTests("AnimationClipScripts"); }
TEST_F(AnimationScripting, AnimationComponentAndStates) { MonoTestHost::RunManagedTests("AnimationComponentScripts"); }
TEST_F(AnimationScripting, AnimatorAndAvatarOnTheStandIn) { MonoTestHost::RunManagedTests("AnimatorScripts"); }

TEST_F(AnimationScripting, FinalizersQueueTheirReleasesForTheMainThread)
{
    // Whatever earlier groups left goes first, their finalizers waited for: one still running on the
    // finalizer thread would queue its release after the queue was emptied.
    MonoTestHost::CollectGarbageAndRunReleases();
    ASSERT_EQ(0, GetQueuedMainThreadReleaseCount());
    // The baseline for the checks below, which count relative to it because records of earlier
    // groups may still be owned. With a baseline of 5, at least 19,005 must be owned after the
    // group and at most 105 after the releases.
    const int live = GetLiveManagedRecordCount();

    s_HandedRecord.functionName = "Handed";
    MonoTestHost::RunManagedTests("AnimationFinalizerScripts");
    // Each record a script made is listed as owned by its object until its release has run (the
    // leak check at exit counts it as owned, not lost); the engine-handed events list nothing.
    EXPECT_GE(GetLiveManagedRecordCount(), live + 19000);
    // 10,000 curves and 10,000 events, all waiting for the main thread (the collector is
    // conservative: a few may still be reachable from a stack).
    const int queued = GetQueuedMainThreadReleaseCount();
    EXPECT_GE(queued, 19000);
    EXPECT_LE(queued, 20000 + 100);
    // Runs the queued releases on this thread, after which the queue must be empty and the
    // ownership count back near the baseline.
    RunQueuedMainThreadReleases();
    EXPECT_EQ(0, GetQueuedMainThreadReleaseCount());
    EXPECT_LE(GetLiveManagedRecordCount(), live + 100);
    // The engine-handed events released nothing.
    EXPECT_EQ("Handed", s_HandedRecord.functionName);
}
} // namespace
