// The managed object, component, game-object, transform, time and random API in the embedded
// runtime, with the engine's component rules, instantiation and shared object services underneath.
// Each managed test runs one group of Tests/ManagedAPI/*.cs; the native tests check what the
// managed side cannot see.

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/ExportGenerated/ObjectBindings.h"
#include "Runtime/ExportGenerated/TransformBindings.h"
#include "Runtime/Misc/DelayedCallManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptModules.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObjectLink.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Transform/Transform.h"
#include "Tests/Common/MonoTestHost.h"
#include "Tests/ManagedAPI/ManagedAPITestClasses.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{
ScriptingObjectPtr Probe_AddProbe(ScriptingObjectPtr gameObject)
{
    return GetManagedWrapper(AddComponent(ScriptingObjectToReference<GameObject>(gameObject), ClassID(ProbeBehaviour)));
}

// Stores a reference by instance ID through PPtr, so the probe does not own its target.
// Probe_GetLink looks the object up again on each call.
void Probe_SetLink(ScriptingObjectPtr probe, ScriptingObjectPtr target)
{
    ScriptingObjectToReference<ProbeBehaviour>(probe).m_Link = PPtr<Object>(ManagedObjectToObject(target));
}

ScriptingObjectPtr Probe_GetLink(ScriptingObjectPtr probe)
{
    return GetManagedWrapper(ScriptingObjectToReference<ProbeBehaviour>(probe).m_Link.Deref());
}

ManagedBoolResult Probe_IsEnabled(ScriptingObjectPtr probe)
{
    return ToManagedBool(ScriptingObjectToReference<ProbeBehaviour>(probe).GetEnabled());
}

// Only arms the probe. The game object is destroyed later, from inside the probe's own Deactivate.
void Probe_DestroyOwnerOnDisable(ScriptingObjectPtr probe)
{
    ScriptingObjectToReference<ProbeBehaviour>(probe).m_DestroyOwnerOnDisable = true;
}

// Runs the delayed calls on request, so a managed test can reach their effects without a player
// loop.
void Probe_RunDelayedCalls()
{
    GetDelayedCallManager().Update(DelayedCallManager::kRunDynamicFrameRate);
}

// The component is created directly and never added to a game object, which gives managed tests a
// component without an owner.
ScriptingObjectPtr Probe_MakeDetachedComponent()
{
    return GetManagedWrapper(Object::CreateByClassID(ClassID(Rigidbody)));
}

// Sets the tag by its number and so passes by the name lookup, which lets a test use a number that
// has no name.
void Probe_SetTagNumber(ScriptingObjectPtr gameObject, int tag)
{
    ScriptingObjectToReference<GameObject>(gameObject).SetTag(tag);
}

// The child counts the probes saw at their completion after instantiation (mode 4), since the last
// call.
ScriptingArrayPtr Probe_TakeCloneAwakeChildCounts()
{
    std::vector<ProbeBehaviour::Awake>& log = ProbeBehaviour::AwakeLog();
    std::vector<int> counts;
    for (const ProbeBehaviour::Awake& awake : log)
    {
        // Completions in another mode, or with a link that did not resolve, are left out. A clone
        // whose link was broken when it completed therefore shows up as a missing count.
        if (awake.mode == 4 && awake.linkResolves)
            counts.push_back(awake.childCount);
    }
    // Drops the skipped entries too, so the next call reports only what happens after this one.
    log.clear();
    // With nothing recorded the managed side gets an array of length zero and not null.
    ScriptingArrayPtr array = CreateManagedArray(GetScriptingManager().GetCommonClass(kCommonSystemInt32), counts.size());
    if (!counts.empty())
        std::copy(counts.begin(), counts.end(), static_cast<int*>(GetScriptingArrayStart(array, sizeof(int))));
    return array;
}

// A script component whose managed object is the given script instance, over a script asset of the
// instance's class that the scripting manager's script set does not list (no script is found by
// that class name).
void Probe_AddScript(ScriptingObjectPtr gameObject, ScriptingObjectPtr instance)
{
    // The script asset is reset, given its class and completed before any component refers to it.
    MonoScript* script = static_cast<MonoScript*>(Object::CreateByClassID(ClassID(MonoScript)));
    script->Reset();
    script->Init(GetManagedObjectClass(instance));
    script->CompleteLoad(4);
    Component* component = AddComponentInternal(ScriptingObjectToReference<GameObject>(gameObject), ClassID(MonoBehaviour), nullptr, nullptr);
    // Passing the instance makes the component take the caller's managed object as its own.
    static_cast<MonoBehaviour*>(component)->SetScript(PPtr<MonoScript>(script), instance);
}

ScriptingObjectPtr Probe_GetComponentOfClassOrScript(ScriptingObjectPtr gameObject, int classID, ScriptingSystemTypePtr scriptType)
{
    // A null type is passed on as a null class, leaving the class ID as the only thing to search
    // by.
    ScriptingClassPtr scriptClass = scriptType != nullptr ? GetClassForSystemType(scriptType) : nullptr;
    return GetManagedWrapper(GetComponentOfClassOrScript(ScriptingObjectToReference<GameObject>(gameObject), classID, scriptClass));
}

// Each name has to match the managed declaration exactly, as namespace, class and method. The
// casts discard the function types, so the compiler cannot notice when a native signature drifts
// from its C# counterpart; the two must be changed together.
const InternalCall kProbeCalls[] = {
    {"IlvarTests.Probe::GetComponentOfClassOrScript", reinterpret_cast<const void*>(&Probe_GetComponentOfClassOrScript)},
    {"IlvarTests.Probe::AddScript", reinterpret_cast<const void*>(&Probe_AddScript)},
    {"IlvarTests.Probe::AddProbe", reinterpret_cast<const void*>(&Probe_AddProbe)},
    {"IlvarTests.Probe::SetLink", reinterpret_cast<const void*>(&Probe_SetLink)},
    {"IlvarTests.Probe::GetLink", reinterpret_cast<const void*>(&Probe_GetLink)},
    {"IlvarTests.Probe::IsEnabled", reinterpret_cast<const void*>(&Probe_IsEnabled)},
    {"IlvarTests.Probe::DestroyOwnerOnDisable", reinterpret_cast<const void*>(&Probe_DestroyOwnerOnDisable)},
    {"IlvarTests.Probe::RunDelayedCalls", reinterpret_cast<const void*>(&Probe_RunDelayedCalls)},
    {"IlvarTests.Probe::MakeDetachedComponent", reinterpret_cast<const void*>(&Probe_MakeDetachedComponent)},
    {"IlvarTests.Probe::SetTagNumber", reinterpret_cast<const void*>(&Probe_SetTagNumber)},
    {"IlvarTests.Probe::TakeCloneAwakeChildCounts", reinterpret_cast<const void*>(&Probe_TakeCloneAwakeChildCounts)},
};

// Initialising this constant installs the environment before main runs any test. The comma
// expression lets the call serve as an initialiser. The table above is defined earlier in the same
// file, so it is ready by then.
const bool kHostInstalled =
    (MonoTestHost::InstallEnvironment("IlvarManagedAPITests.dll", {InternalCallTable(kProbeCalls)}, &RegisterManagedAPITestClasses), true);

TEST(ManagedAPIRegistration, EachClassDeclaresItsInternalCallsAndEachIsBoundOnce)
{
    // Counts every binding by its full name over all tables. A name that is declared but bound
    // nowhere reads as 0 here, and one bound twice as 2, so the comparison with 1 catches both.
    std::map<std::string, int> bound;
    for (InternalCallTable table : GetAllInternalCallTables())
    {
        for (const InternalCall& call : table)
            ++bound[call.name];
    }
    // The exact number of internal calls that each managed class declares. Adding or removing one
    // in C# means changing its number here.
    const std::pair<const char*, size_t> kCounts[] = {{"Object", 15}, {"Component", 28}, {"GameObject", 46},
                                                      {"Transform", 33}, {"Time", 16},     {"Random", 10}};
    for (const auto& [className, count] : kCounts)
    {
        const std::vector<std::string> declared = MonoTestHost::ManagedInternalCallNames(className);
        EXPECT_EQ(declared.size(), count) << className;
        for (const std::string& name : declared)
            EXPECT_EQ(bound[name], 1) << name;
    }
}

// The text names the group on the managed side, so a group renamed there has to be renamed here as
// well.
TEST(ManagedAPI, Objects) { MonoTestHost::RunManagedTests("ObjectTests"); }
TEST(ManagedAPI, Instantiation) { MonoTestHost::RunManagedTests("InstantiationTests"); }
TEST(ManagedAPI, ComponentRules) { MonoTestHost::RunManagedTests("ComponentRuleTests"); }
TEST(ManagedAPI, ComponentsAndFinding) { MonoTestHost::RunManagedTests("FindTests"); }
TEST(ManagedAPI, Transforms) { MonoTestHost::RunManagedTests("TransformTests"); }
TEST(ManagedAPI, TimeAndRandom) { MonoTestHost::RunManagedTests("TimeRandomTests"); }
TEST(ManagedAPI, Messages) { MonoTestHost::RunManagedTests("MessageTests"); }
TEST(ManagedAPI, CallsGivenAbsurdValues) { MonoTestHost::RunManagedTests("AbsurdCallTests"); }
TEST(ManagedAPI, CallsFromOtherThreads) { MonoTestHost::RunManagedTests("ThreadRefusalTests"); }

// Each raise unwinds past the binding's native frames without running their destructors: no text
// may be held there (under the sanitizers, which keep the system allocator, the leak checker sees
// what the count below cannot).
TEST(ManagedAPI, BindingsRaiseWithoutLeavingTheirArgumentsTextBehind)
{
    // The allocator behind operator new, the one native strings and vectors take their storage from.
    BaseAllocator* allocator = GetMemoryManager().GetAllocator(kMemNewDelete);
    // Without the allocator there is nothing to measure, so the test stops before it is used.
    ASSERT_NE(allocator, nullptr);
    // The two readings enclose the whole managed run. Some growth is tolerated: the margin of
    // 262144 bytes equals about 65 texts of 4000 characters, far fewer than the 800 raises would
    // leave.
    const size_t before = allocator->GetAllocatedMemorySize();
    MonoTestHost::RunManagedTests("BindingRaiseTests");
    const size_t after = allocator->GetAllocatedMemorySize();
    // 800 raises holding a 4000-character text would leave 3.2 MB.
    EXPECT_LT(after, before + 256 * 1024) << after - before << " bytes more";
}

// ---- What scripts do not reach ----

const void* BindingNamed(InternalCallTable table, const char* name)
{
    // Compares the text and not the pointers, and returns the first match. The result has lost its
    // type, so the caller casts it to the exact signature, after which a null check still tells
    // whether the name was found.
    for (const InternalCall& call : table)
    {
        if (std::string(call.name) == name)
            return call.function;
    }
    return nullptr;
}

TEST(ScriptingRandom, SeedingFillsTheStateFromTheSeed)
{
    auto setSeed = reinterpret_cast<void (*)(int)>(BindingNamed(GetRandomBindings(), "IlvarEngine.Random::set_seed"));
    ASSERT_NE(setSeed, nullptr);
    // Each word is the one before times 1812433253 plus 1, kept to 32 bits. Seed 0 gives x = 0,
    // then y = 0 + 1 = 1, then z = 1812433253 + 1 = 1812433254, and w follows from z in the same
    // way, wrapping around. Zero is a useful seed to check because the added 1 keeps the state
    // from being all zeros.
    setSeed(0);
    const ScriptingRandomState state = GetScriptingRandomState();
    EXPECT_EQ(state.x, 0u);
    EXPECT_EQ(state.y, 1u);
    EXPECT_EQ(state.z, 1812433254u);
    EXPECT_EQ(state.w, 1900727103u);
}

TEST(ScriptingRandom, SequencesFollowTheXorshiftGenerator)
{
    auto setSeed = reinterpret_cast<void (*)(int)>(BindingNamed(GetRandomBindings(), "IlvarEngine.Random::set_seed"));
    auto value = reinterpret_cast<float (*)()>(BindingNamed(GetRandomBindings(), "IlvarEngine.Random::get_value"));
    auto range = reinterpret_cast<int (*)(int, int)>(BindingNamed(GetRandomBindings(), "IlvarEngine.Random::RandomRangeInt"));
    ASSERT_NE(setSeed, nullptr);
    ASSERT_NE(value, nullptr);
    ASSERT_NE(range, nullptr);
    // The generator written out here on its own: seeding, xorshift128 steps, 23-bit floats.
    uint32_t x = 1234, y = x * 1812433253u + 1u, z = y * 1812433253u + 1u, w = z * 1812433253u + 1u;
    // One step of the reference: the oldest word is mixed into the newest and the other words move
    // down by one. It changes the four captured words, so each call must match exactly one draw
    // from the engine.
    auto step = [&] {
        const uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        return w;
    };
    // These are the bits of the float just above 2 to the power -23. The largest 23-bit number,
    // 8388607, times this rounds to exactly 1.0, so the range of values includes both 0 and 1.
    const uint32_t scaleBits = 0x34000001u;
    float scale;
    // Copies the bits, since a conversion from the integer would give its numeric value instead.
    std::memcpy(&scale, &scaleBits, sizeof(scale));
    setSeed(1234);
    // Compared exactly and not within a tolerance: the same integer and the same scale must give
    // the same float.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(value(), float(step() & 0x7FFFFFu) * scale) << i;
    // The sixth draw, taken from the same sequence, so an extra or missing step in the five before
    // it would show here. The result is 10 plus a remainder from 0 to 9, so 20 itself is never
    // returned.
    EXPECT_EQ(range(10, 20), int(10u + step() % 10u));
}

// Remembers the game objects a test makes and destroys them when the test ends, including when a
// failed assertion returns early.
struct GameObjectsOfTest
{
    ~GameObjectsOfTest()
    {
        // Looks each object up by ID because the test may have destroyed it already, which would
        // leave a stored pointer dangling. Such an ID gives null, so DestroyObjectChecked has to
        // go on accepting null.
        for (SInt32 id : ids)
            DestroyObjectChecked(Object::IDToPointer(id));
    }
    GameObject* Make(const char* name, std::vector<std::string> components)
    {
        GameObject* gameObject = CreateGameObject(name, components);
        ids.push_back(gameObject->GetInstanceID());
        return gameObject;
    }
    std::vector<SInt32> ids;
};

TEST(GameObjectUtility, TheMainCameraIsTheFirstMainCameraTaggedObjectWithAnEnabledCamera)
{
    // The object with the disabled camera is made and tagged first, so a search that ignored the
    // enabled state would return it. The third one has an enabled camera but no tag and must not
    // be chosen either.
    GameObjectsOfTest objects;
    GameObject* disabled = objects.Make("disabled", {"Transform", "Camera"});
    GameObject* enabled = objects.Make("enabled", {"Transform", "Camera"});
    GameObject* untagged = objects.Make("untagged", {"Transform", "Camera"});
    disabled->SetTag(kMainCameraTag);
    enabled->SetTag(kMainCameraTag);
    static_cast<Behaviour*>(disabled->FindComponentByClassID(ClassID(Camera)))->SetEnabled(false);
    EXPECT_EQ(FindMainCamera(), enabled);
    // Asking for the untagged value finds nothing, even though an untagged object exists at this
    // point.
    EXPECT_EQ(FindGameObjectWithTag(kUntagged), nullptr) << untagged->GetName();
}

TEST(GameObjectUtility, PrimitivesHaveTheirComponentsInOrderAndAnUnknownKindGivesNothing)
{
    GameObjectsOfTest objects;
    // Maps a primitive kind to its component classes in their expected order. The kinds differ
    // only in the collider, which stands between the mesh filter and the renderer.
    const std::vector<std::pair<int, std::vector<int>>> kinds = {
        {0, {ClassID(Transform), ClassID(MeshFilter), ClassID(SphereCollider), ClassID(MeshRenderer)}},
        {1, {ClassID(Transform), ClassID(MeshFilter), ClassID(CapsuleCollider), ClassID(MeshRenderer)}},
        {3, {ClassID(Transform), ClassID(MeshFilter), ClassID(BoxCollider), ClassID(MeshRenderer)}},
        {4, {ClassID(Transform), ClassID(MeshFilter), ClassID(MeshCollider), ClassID(MeshRenderer)}},
    };
    for (const auto& [kind, classes] : kinds)
    {
        GameObject* primitive = CreatePrimitive(kind);
        ASSERT_NE(primitive, nullptr) << kind;
        // Handed to the fixture at once, so the primitive is destroyed even if a later check ends
        // the test.
        objects.ids.push_back(primitive->GetInstanceID());
        std::vector<int> actual;
        for (int i = 0; i < primitive->GetComponentCount(); ++i)
            actual.push_back(primitive->GetComponentClassIDAtIndex(i));
        EXPECT_EQ(actual, classes) << kind;
    }
    // The IDs were added in the order of the table, so index 1 is the primitive of kind 1.
    EXPECT_STREQ(Object::IDToPointer(objects.ids[1])->GetName(), "Capsule");
    EXPECT_EQ(CreatePrimitive(5), nullptr);
    EXPECT_EQ(CreatePrimitive(-1), nullptr);
}

TEST(GameObjectUtility, ABroadcastSkipsObjectsThatAnEarlierReceiverDeactivated)
{
    GameObjectsOfTest objects;
    GameObject* first = objects.Make("first", {"Transform"});
    GameObject* second = objects.Make("second", {"Transform"});
    ProbeBehaviour* probe = static_cast<ProbeBehaviour*>(AddComponent(*second, ClassID(ProbeBehaviour)));
    ASSERT_NE(probe, nullptr);
    // The broadcast reaches active game objects only; deactivating one takes it out.
    second->Deactivate();
    MessageData data;
    BroadcastToAllGameObjects(kOnLayersChanged, data);
    EXPECT_TRUE(first->IsActive());
    // A component has no name of its own in this text: the game object's name comes first, then
    // the full class name in parentheses.
    EXPECT_EQ(ObjectToString(first->GetTransformComponent()), "first (IlvarEngine.Transform)");
    EXPECT_EQ(ObjectToString(nullptr), "null");
}

// The name is copied because the game object is gone by the time the test reads the record. The
// flag keeps the state at the moment of the call.
struct DestroyHookCall
{
    std::string name;
    bool alreadyDestroying;
};
// The hook is a plain function without a context argument, so its records need a place outside the
// test.
std::vector<DestroyHookCall> gDestroyHookCalls;

void RecordDestroyHookCall(GameObject& gameObject)
{
    gDestroyHookCalls.push_back({gameObject.GetName(), gameObject.IsDestroying()});
}

// Builds parent with the children first and second, and grandchild under first. Destroying the
// parent must report the tree depth first: parent, first, grandchild, second.
TEST(GameObjectUtility, TheDestroyHookSeesEachGameObjectOfTheHierarchyOnceParentFirst)
{
    GameObjectsOfTest objects;
    GameObject* parent = objects.Make("parent", {"Transform"});
    GameObject* first = objects.Make("first", {"Transform"});
    GameObject* second = objects.Make("second", {"Transform"});
    GameObject* grandchild = objects.Make("grandchild", {"Transform"});
    Transform* parentTransform = static_cast<Transform*>(parent->GetTransformComponent());
    static_cast<Transform*>(first->GetTransformComponent())->SetParent(parentTransform);
    static_cast<Transform*>(second->GetTransformComponent())->SetParent(parentTransform);
    static_cast<Transform*>(grandchild->GetTransformComponent())->SetParent(static_cast<Transform*>(first->GetTransformComponent()));

    gDestroyHookCalls.clear();
    GameObject::SetDestroyGameObjectHook(&RecordDestroyHookCall);
    DestroyObjectChecked(parent);
    // The hook belongs to the class and not to this test, so it is removed before the fixture or a
    // later test destroys anything.
    GameObject::SetDestroyGameObjectHook(nullptr);

    std::vector<std::string> order;
    for (const DestroyHookCall& call : gDestroyHookCalls)
    {
        order.push_back(call.name);
        EXPECT_FALSE(call.alreadyDestroying) << call.name << ": the hook runs before the object is marked";
    }
    EXPECT_EQ(order, (std::vector<std::string>{"parent", "first", "grandchild", "second"}));
    // One call on the parent has freed all four objects. The fixture still holds their IDs and
    // will find null for each.
    for (SInt32 id : objects.ids)
        EXPECT_EQ(Object::IDToPointer(id), nullptr);

    // Without a hook nothing is called.
    gDestroyHookCalls.clear();
    DestroyObjectChecked(objects.Make("plain", {"Transform"}));
    EXPECT_TRUE(gDestroyHookCalls.empty());
}

TEST(GameObjectUtility, DestroyingByIDFreesLiveObjectsAndSkipsTheRest)
{
    // These three are made without the fixture, so the test has to free them itself; the calls at
    // the end do that for the last one.
    Object* first = Object::CreateByClassID(ClassID(Rigidbody));
    Object* second = Object::CreateByClassID(ClassID(BoxCollider));
    Object* kept = Object::CreateByClassID(ClassID(BoxCollider));
    const SInt32 firstID = first->GetInstanceID();
    const SInt32 secondID = second->GetInstanceID();
    const SInt32 keptID = kept->GetInstanceID();
    // Zero, an ID named twice, an ID nothing has and one just freed are passed over.
    const SInt32 ids[] = {firstID, 0, secondID, firstID, 123457, -1};
    // firstID stands in the list twice. By the second time its object is gone, so the entry must
    // be skipped like an unknown ID and not freed again.
    DestroyObjectsByID(ids, int(sizeof(ids) / sizeof(ids[0])));
    EXPECT_EQ(Object::IDToPointer(firstID), nullptr);
    EXPECT_EQ(Object::IDToPointer(secondID), nullptr);
    EXPECT_EQ(Object::IDToPointer(keptID), kept);
    // A count of zero must leave the object alone, although the pointer leads to a live ID.
    DestroyObjectsByID(&keptID, 0);
    EXPECT_EQ(Object::IDToPointer(keptID), kept);
    // A null list with a count of 3 must return without reading any entry.
    DestroyObjectsByID(nullptr, 3);
    DestroyObjectsByID(&keptID, 1);
    EXPECT_EQ(Object::IDToPointer(keptID), nullptr);
}

// The joint needs one body, not a particular one. The test goes from one body to two and back to
// one, and removal must be refused, allowed and refused again.
TEST(GameObjectUtility, ARigidBodyAJointNeedsGoesOnlyWhileASecondOneRemains)
{
    GameObjectsOfTest objects;
    GameObject* gameObject = objects.Make("g", {"Transform", "Rigidbody", "HingeJoint"});
    Component* first = gameObject->FindComponentByClassID(ClassID(Rigidbody));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(gameObject->FindComponentByClassID(ClassID(HingeJoint)), nullptr);
    std::string error;
    EXPECT_FALSE(CanRemoveComponent(*first, &error));
    EXPECT_EQ(error, "Can't remove Rigidbody because HingeJoint depends on it");

    // Adding refuses a second body; a loaded file or a copy can still hold two.
    EXPECT_EQ(AddComponent(*gameObject, ClassID(Rigidbody), nullptr, &error), nullptr);
    // The internal call adds the component without the rule that has just refused it, which is the
    // only way here to reach two bodies.
    Component* second = AddComponentInternal(*gameObject, ClassID(Rigidbody), nullptr, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(CanRemoveComponent(*first, &error));
    // A successful check leaves the text empty, so a message from an earlier refusal cannot be
    // taken for a new one.
    EXPECT_TRUE(error.empty());
    // Read before the destruction, since the pointer must not be used afterwards.
    const SInt32 firstID = first->GetInstanceID();
    DestroyObjectChecked(first);
    EXPECT_EQ(Object::IDToPointer(firstID), nullptr);
    EXPECT_EQ(gameObject->CountDerivedComponents(ClassID(Rigidbody)), 1);

    // The second body is now the only one left, so the joint holds on to it just as it did to the
    // first.
    EXPECT_FALSE(CanRemoveComponent(*second, &error));
    EXPECT_EQ(error, "Can't remove Rigidbody because HingeJoint depends on it");
}
} // namespace
