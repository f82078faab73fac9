/*
 * Drives script components through a hand-made frame loop so that tests can check which callback
 * ran in which pass. InstallEnvironment comes first, since it gives the host the internal calls
 * and class registrations that the rest depends on. A World then moves the manual clock, names the
 * current pass and updates the managers in turn. What scripts record meanwhile lands in the trace
 * behind that name. Clock, pass and trace are process-wide statics, so World sets the clock and
 * empties the trace for each test.
 */
#include "Tests/ScriptComponents/ScriptComponentTestSupport.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/BehaviourManager.h"
#include "Runtime/Misc/DelayedCallManager.h"
#include "Runtime/Mono/MainThreadReleases.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingObjectLink.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tests/Common/MonoTestHost.h"

#include <mono/metadata/appdomain.h>
#include <mono/metadata/object.h>

#include <map>

int RegisterClass_TimeManager();
int RegisterClass_DelayedCallManager();

namespace scripttest
{
namespace
{
const char* const kTestAssembly = "IlvarScriptComponentTests.dll";
const char* const kTestNamespace = "ScriptTests";

std::string& CurrentPass()
{
    static std::string pass;
    return pass;
}

double& ManualClock()
{
    static double seconds = 0.0;
    return seconds;
}

// SetRealtimeSource takes a function's address, so the time manager sees time move only when
// RunFrame adds to the clock.
double ReadManualClock()
{
    return ManualClock();
}

void Trace_CUSTOM_Record(MonoString* text)
{
    // The space is written even when the pass is empty, which gives entries such as " Awake 7".
    // TraceTexts relies on that first space.
    Trace().push_back(CurrentPass() + " " + ManagedStringToString(text));
}

// The teardown of the game object of a script component, from inside a script.
void Scene_CUSTOM_DestroyGameObjectOf(MonoObject* behaviour)
{
    // The calling script's own component may be gone when DestroyGameObject returns, so nothing
    // here touches it afterwards.
    Component* component = ScriptingObjectToObject<Component>(behaviour);
    GameObject* gameObject = component != nullptr ? component->GetGameObject() : nullptr;
    if (gameObject != nullptr)
        DestroyGameObject(gameObject->GetInstanceID());
}

// The casts drop the function types, so each signature has to be kept in step by hand with its
// managed declaration.
const InternalCall kTestCalls[] = {
    {"IlvarTests.Trace::Record", reinterpret_cast<const void*>(&Trace_CUSTOM_Record)},
    {"IlvarTests.Scene::DestroyGameObjectOf", reinterpret_cast<const void*>(&Scene_CUSTOM_DestroyGameObjectOf)},
};

// Kept in a global because RegisterTestClasses is handed over as a callback without arguments.
// InstallEnvironment must set it before it calls the host.
ClassCallback* gExtraClasses = nullptr;

void RegisterTestClasses()
{
    if (gExtraClasses != nullptr)
        gExtraClasses();
    RegisterBehaviourManagerCallbacks();
    RegisterClass_TimeManager();
    RegisterClass_DelayedCallManager();
}
} // namespace

bool InstallEnvironment(ClassCallback* extraClasses)
{
    gExtraClasses = extraClasses;
    MonoTestHost::InstallEnvironment(kTestAssembly, {InternalCallTable(kTestCalls)}, &RegisterTestClasses);
    return true;
}

std::vector<std::string>& Trace()
{
    static std::vector<std::string> trace;
    return trace;
}

std::vector<std::string> TraceTexts()
{
    std::vector<std::string> texts;
    // Cuts at the first space only, so "1 Ping 1" gives "Ping 1" and " Awake 7" gives "Awake 7".
    for (const std::string& entry : Trace())
        texts.push_back(entry.substr(entry.find(' ') + 1));
    return texts;
}

void ClearTrace()
{
    Trace().clear();
}

int LogRecorder::Count(const std::string& text)
{
    const std::string console = Text();
    int count = 0;
    // Continues behind each match, so overlapping matches count once: "aa" occurs once in "aaa".
    // The text must not be empty, or the search position would not advance.
    for (size_t at = console.find(text); at != std::string::npos; at = console.find(text, at + text.size()))
        ++count;
    return count;
}

ScriptingClassPtr TestClass(const char* className)
{
    return GetMonoManager().FindClass(kTestNamespace, className);
}

MonoScript& ScriptFor(const char* className)
{
    static std::map<std::string, MonoScript*> scripts;
    // The reference points into the map, where the first lookup inserts null, so assigning to it
    // fills the cache. The script outlives a single test, and so does a setting made on it, such
    // as its execution order.
    MonoScript*& script = scripts[className];
    if (script == nullptr)
    {
        ScriptingClassPtr klass = TestClass(className);
        EXPECT_NE(klass, nullptr) << "no class ScriptTests." << className;
        script = CreateScriptForClass(klass);
    }
    return *script;
}

GameObject* MakeGameObject(const char* name, bool active)
{
    GameObject* gameObject = static_cast<GameObject*>(Object::CreateByClassID(ClassID(GameObject)));
    gameObject->Reset();
    gameObject->SetName(name);
    gameObject->CompleteLoad(4);
    AddComponent(*gameObject, ClassID(Transform));
    // Activation comes last, so the Transform is already attached when the object goes active.
    if (active)
        gameObject->Activate();
    return gameObject;
}

MonoBehaviour* AddScript(GameObject& gameObject, const char* className)
{
    MonoScript& script = ScriptFor(className);
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(Object::CreateByClassID(ClassID(MonoBehaviour)));
    behaviour->Reset();
    gameObject.AddComponentInternal(behaviour);
    // The ID is read while the behaviour surely exists. Script code run by the steps below can
    // destroy it, and then the pointer may only be compared with what the ID resolves to, not
    // followed.
    const SInt32 instanceID = behaviour->GetInstanceID();
    behaviour->SetScript(PPtr<MonoScript>(&script));
    if (Object::IDToPointer(instanceID) != behaviour)
        return nullptr;
    behaviour->Reset();
    behaviour->ApplyContextDefaults();
    behaviour->CompleteLoad(4);
    return Object::IDToPointer(instanceID) == behaviour ? behaviour : nullptr;
}

void DestroyGameObject(SInt32 gameObjectID)
{
    GameObject* gameObject = dynamic_cast<GameObject*>(Object::IDToPointer(gameObjectID));
    // The ID may be stale or belong to another kind of object; both end here. IsDestroying turns
    // away a script callback that asks for the same teardown again while it is under way.
    if (gameObject == nullptr || gameObject->IsDestroying())
        return;
    // Deactivating first is what gives scripts OnDisable ahead of OnDestroy.
    gameObject->Deactivate(3);
    gameObject->WillDestroyGameObject();
    if (Transform* transform = static_cast<Transform*>(gameObject->GetTransformComponent()))
    {
        // Children are detached, not destroyed, and live on as roots. Each removal shortens the
        // list, so index 0 is the next child. This has to precede the loop below, which destroys
        // the Transform itself.
        while (transform->GetChildCount() > 0)
            transform->GetChild(0)->RemoveFromParent();
        transform->RemoveFromParent();
    }
    // Goes from the last component to the first, so the Transform that MakeGameObject added first
    // goes last. The count is read anew each round, and a component is off the list before it is
    // destroyed.
    while (gameObject->GetComponentCount() > 0)
    {
        const int last = gameObject->GetComponentCount() - 1;
        Component* component = gameObject->GetComponentPtrAtIndex(last);
        gameObject->RemoveComponentAtIndex(last);
        DestroySingleObject(component);
    }
    DestroySingleObject(gameObject);
}

bool Call(MonoBehaviour& behaviour, const char* methodName)
{
    return behaviour.CallMethodByName(methodName);
}

void CollectAndFinalize()
{
    CallStaticMethod(GetMonoManager().FindClass("IlvarTests", "Collector"), "CollectAndWaitForFinalizers", nullptr);
}

ScriptingObjectPtr BoxInt(int value)
{
    // Boxing copies the value into a new managed object, so the address of the parameter is needed
    // only during the call.
    return mono_value_box(mono_domain_get(), mono_get_int32_class(), &value);
}

World::World()
{
    ManualClock() = 100.0;
    m_Time = static_cast<TimeManager*>(Object::CreateByClassID(ClassID(TimeManager)));
    // The source is set before ResetTime, so a reset that reads the clock gets 100 from the manual
    // one.
    m_Time->SetRealtimeSource(&ReadManualClock);
    m_Time->ResetTime();
    m_DelayedCalls = static_cast<DelayedCallManager*>(Object::CreateByClassID(ClassID(DelayedCallManager)));
    SetManagerSlot(ManagerContext::kTimeManager, m_Time);
    SetManagerSlot(ManagerContext::kDelayedCallManager, m_DelayedCalls);
    ClearTrace();
}

World::~World()
{
    // Every game object the test made, with its components.
    std::vector<SInt32> gameObjects;
    // IDs rather than pointers, because tearing down one object can run a script that destroys
    // another. DestroyGameObject skips an ID that no longer resolves.
    Object::FindAllDerivedObjectIDs(ClassID(GameObject), &gameObjects, true);
    for (SInt32 instanceID : gameObjects)
        DestroyGameObject(instanceID);
    std::vector<Object*> leftovers;
    // Behaviours without a game object, such as ScriptableObject instances, are not reached by the
    // loop above.
    Object::FindAllDerivedObjects(ClassID(MonoBehaviour), &leftovers, true);
    for (Object* object : leftovers)
        DestroySingleObject(object);
    // Coroutine records and value records kept by managed objects the test dropped go with their
    // finalizers.
    CollectAndFinalize();
    RunQueuedMainThreadReleases();
    // The slots are emptied before the managers are destroyed, so that no lookup through them
    // returns a dead manager.
    SetManagerSlot(ManagerContext::kDelayedCallManager, nullptr);
    SetManagerSlot(ManagerContext::kTimeManager, nullptr);
    DestroySingleObject(m_DelayedCalls);
    DestroySingleObject(m_Time);
    ClearTrace();
}

int World::RunFrame(double realSeconds)
{
    ManualClock() += realSeconds;
    m_Time->Update();
    RunDelayedCalls(DelayedCallManager::kRunStartupFrame, "4");
    int steps = 0;
    // A frame can run no fixed step, one or several, depending on the time it covers.
    while (m_Time->StepFixedTime())
    {
        ++steps;
        // Named again in each round, since RunDelayedCalls leaves the pass empty.
        CurrentPass() = "fixed";
        GetFixedBehaviourManager().Update();
        RunDelayedCalls(DelayedCallManager::kRunFixedFrameRate, "1");
    }
    CurrentPass() = "update";
    GetBehaviourManager().Update();
    RunDelayedCalls(DelayedCallManager::kRunDynamicFrameRate, "2u");
    CurrentPass() = "late";
    GetLateBehaviourManager().Update();
    // The same mask as after Update, run a second time. A call already due is taken by "2u", and
    // "2l" gets what became due since.
    RunDelayedCalls(DelayedCallManager::kRunDynamicFrameRate, "2l");
    CurrentPass() = "render";
    GetUpdateManager().Update();
    RunDelayedCalls(DelayedCallManager::kEndOfFrame, "32");
    CurrentPass().clear();
    return steps;
}

void World::RunFrames(int count, double realSeconds)
{
    for (int i = 0; i < count; ++i)
        RunFrame(realSeconds);
}

void World::RunDelayedCalls(int pass, const char* name)
{
    CurrentPass() = name;
    m_DelayedCalls->Update(pass);
    CurrentPass().clear();
}
} // namespace scripttest
