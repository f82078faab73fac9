// Script components of the test assembly's C# scripts through a frame loop: life cycle order and
// guards, missing scripts, messages, delayed invokes, the GUI entry and ScriptableObject instances.

#include "Tests/ScriptComponents/ScriptComponentTestSupport.h"

#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Misc/DelayedCallManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptComponentHelpers.h"
#include "Runtime/Mono/ScriptingObjectLink.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cstring>

using namespace scripttest;
using ::testing::ElementsAre;

namespace
{
// A namespace-scope initializer runs before main, and so before the first World is built. The
// variable exists only to make the call happen. gExtraClasses starts as a constant null, so its
// own initialization cannot undo what this call stores there.
const bool kInstalled = InstallEnvironment();

// The framework builds a new fixture for each test, so each one starts with the clock at 100,
// fresh managers and an empty trace. Scripts made by ScriptFor are shared between the tests.
class ScriptComponents : public World
{
};
} // namespace

TEST_F(ScriptComponents, AwakeAndOnEnableAtAddStartBeforeTheFirstUpdate)
{
    GameObject* gameObject = MakeGameObject("Player");
    // AddScript runs outside the frame loop, so the pass is empty and the entries begin with a
    // space.
    ASSERT_NE(AddScript(*gameObject, "LifeCycle"), nullptr);
    // Field initializers ran in the constructor, before Awake.
    EXPECT_THAT(Trace(), ElementsAre(" Awake 7", " OnEnable"));
    ClearTrace();

    // Start is a delayed call of the start-up pass "4", which RunFrame runs ahead of the fixed
    // steps and Update. The second frame shows that it is not repeated.
    RunFrame();
    EXPECT_THAT(Trace(), ElementsAre("4 Start", "update Update", "late LateUpdate"));
    ClearTrace();
    RunFrame();
    EXPECT_THAT(Trace(), ElementsAre("update Update", "late LateUpdate"));
}

TEST_F(ScriptComponents, StartRunsAtTheHeadOfUpdateWhenNoDelayedPassCameFirst)
{
    GameObject* gameObject = MakeGameObject("Player");
    MonoBehaviour* behaviour = AddScript(*gameObject, "LifeCycle");
    ASSERT_NE(behaviour, nullptr);
    ClearTrace();
    // Calling Update directly leaves out pass "4", so the pending Start is still waiting and
    // Update has to run it first. The frame after it must not run Start again, although its pass
    // "4" does come.
    behaviour->Update();
    EXPECT_THAT(TraceTexts(), ElementsAre("Start", "Update"));
    ClearTrace();
    RunFrame();
    EXPECT_THAT(TraceTexts(), ElementsAre("Update", "LateUpdate"));
}

TEST_F(ScriptComponents, DisablingInAwakeGivesOnDisableAndCancelsThePendingStart)
{
    GameObject* gameObject = MakeGameObject("Player");
    MonoBehaviour* behaviour = AddScript(*gameObject, "DisablesInAwake");
    ASSERT_NE(behaviour, nullptr);
    // OnDisable arrives although OnEnable never ran, because the script switched itself off during
    // Awake.
    EXPECT_THAT(TraceTexts(), ElementsAre("Awake", "OnDisable"));
    ClearTrace();
    // A Start left pending would show up in pass "4" of the first of these frames.
    RunFrames(2);
    EXPECT_TRUE(Trace().empty());

    // Enabling calls OnEnable at once but leaves Start to the next frame, where it runs for the
    // first time. Awake is not repeated.
    behaviour->SetEnabled(true);
    EXPECT_THAT(TraceTexts(), ElementsAre("OnEnable"));
    ClearTrace();
    RunFrame();
    EXPECT_THAT(Trace(), ElementsAre("4 Start", "update Update"));
}

TEST_F(ScriptComponents, DeactivatingAndReactivatingGivesOnlyOnDisableAndOnEnable)
{
    GameObject* gameObject = MakeGameObject("Player");
    ASSERT_NE(AddScript(*gameObject, "LifeCycle"), nullptr);
    RunFrame();
    ClearTrace();

    gameObject->Deactivate();
    // The inactive frame adds nothing to the trace. The single Update and LateUpdate below belong
    // to the frame after reactivation, and neither Awake nor Start comes back.
    RunFrame();
    gameObject->Activate();
    RunFrame();
    EXPECT_THAT(TraceTexts(), ElementsAre("OnDisable", "OnEnable", "Update", "LateUpdate"));
}

TEST_F(ScriptComponents, OnDestroyOnlyAfterAwake)
{
    // A script on an inactive object has not had Awake, so its teardown calls neither OnDisable
    // nor OnDestroy. The active object further down is the counterpart that gets both.
    GameObject* inactive = MakeGameObject("Inactive", false);
    ASSERT_NE(AddScript(*inactive, "LifeCycle"), nullptr);
    EXPECT_TRUE(Trace().empty());
    DestroyGameObject(inactive->GetInstanceID());
    EXPECT_TRUE(Trace().empty());

    GameObject* active = MakeGameObject("Active");
    ASSERT_NE(AddScript(*active, "LifeCycle"), nullptr);
    ClearTrace();
    DestroyGameObject(active->GetInstanceID());
    EXPECT_THAT(TraceTexts(), ElementsAre("OnDisable", "OnDestroy"));
}

TEST_F(ScriptComponents, AnInactiveGameObjectAwakesItsScriptsWhenActivated)
{
    GameObject* gameObject = MakeGameObject("Later", false);
    MonoBehaviour* behaviour = AddScript(*gameObject, "LifeCycle");
    ASSERT_NE(behaviour, nullptr);
    EXPECT_FALSE(behaviour->IsAwakeCalled());
    gameObject->Activate();
    RunFrame();
    // The trace has not been cleared since the start, so a callback made while the object was
    // still inactive would appear ahead of Awake.
    EXPECT_THAT(TraceTexts(), ElementsAre("Awake 7", "OnEnable", "Start", "Update", "LateUpdate"));
}

TEST_F(ScriptComponents, UpdatesFollowTheScriptsExecutionOrder)
{
    // The order belongs to the script asset, not to the component, and is set before any component
    // uses it here. Lower values run first, so OrderedSecond is updated first although it is added
    // last. The cached script keeps the value after this test.
    ScriptFor("OrderedSecond").SetExecutionOrder(-5);
    GameObject* gameObject = MakeGameObject("Ordered");
    ASSERT_NE(AddScript(*gameObject, "OrderedFirst"), nullptr);
    ASSERT_NE(AddScript(*gameObject, "OrderedSecond"), nullptr);
    RunFrame();
    EXPECT_THAT(TraceTexts(), ElementsAre("second", "first"));
}

TEST_F(ScriptComponents, AnExceptionInACallbackIsLoggedAndTheFrameGoesOn)
{
    GameObject* gameObject = MakeGameObject("Thrower");
    ASSERT_NE(AddScript(*gameObject, "ThrowsInUpdate"), nullptr);
    ASSERT_NE(AddScript(*gameObject, "LifeCycle"), nullptr);
    ClearTrace();
    // Created after the setup, so that it counts only what the frame prints.
    LogRecorder log;
    RunFrame();
    EXPECT_EQ(log.Count("update failed"), 1);
    // LifeCycle accounts for Start, one Update and LateUpdate. The other Update comes from
    // ThrowsInUpdate, so its exception did not keep the second script from its turn.
    EXPECT_THAT(TraceTexts(), ElementsAre("Start", "Update", "Update", "LateUpdate"));
}

TEST_F(ScriptComponents, ScriptsThatCannotMakeAnInstanceWarnAndStayInert)
{
    struct Case
    {
        const char* className;
        const char* warning;
    };
    // LogRecorder looks for a substring, so the second entry gives just the end of its message and
    // leaves out what the console prints before it.
    const Case cases[] = {
        {"AbstractScript", "The class in script file named 'AbstractScript' is abstract. Change script to be not abstract!"},
        {"NotAScript", "is not derived from MonoBehaviour or ScriptableObject!"},
    };
    for (const Case& c : cases)
    {
        LogRecorder log;
        GameObject* gameObject = MakeGameObject(c.className);
        MonoBehaviour* behaviour = AddScript(*gameObject, c.className);
        // The component itself is made and stays attached; it is the managed instance that is
        // missing. The frame below shows that the loop copes with a behaviour that has no
        // instance.
        ASSERT_NE(behaviour, nullptr) << c.className;
        EXPECT_EQ(log.Count(c.warning), 1) << c.className;
        EXPECT_EQ(behaviour->GetInstance(), nullptr) << c.className;
        RunFrame();
    }

    LogRecorder log;
    GameObject* gameObject = MakeGameObject("Missing");
    // Attached without a script, as a scene file can hold one.
    MonoBehaviour* missing = static_cast<MonoBehaviour*>(Object::CreateByClassID(ClassID(MonoBehaviour)));
    missing->Reset();
    gameObject->AddComponentInternal(missing);
    // An empty reference is enough to bring the warning, without the later steps of AddScript.
    missing->SetScript(PPtr<MonoScript>());
    EXPECT_EQ(log.Count("The referenced script on this Behaviour is missing!"), 1);
    EXPECT_EQ(missing->GetInstance(), nullptr);
    RunFrame();
}

TEST_F(ScriptComponents, OnValidateRunsBeforeAwakeUnlessTheModeSaysReadFromAFile)
{
    // The object is inactive, so Awake stays out of the trace and OnValidate stands alone.
    GameObject* gameObject = MakeGameObject("Validated", false);
    MonoBehaviour* behaviour = AddScript(*gameObject, "Validated");
    ASSERT_NE(behaviour, nullptr);
    EXPECT_THAT(TraceTexts(), ElementsAre("OnValidate"));
    ClearTrace();
    // AddScript completed the load with mode 4, which ran OnValidate. The same call with mode 1
    // must leave it out.
    behaviour->CompleteLoad(1);
    EXPECT_TRUE(Trace().empty());
}

TEST_F(ScriptComponents, InvokeRepeatingRefusesTinyRatesAndTreatsZeroAsOnce)
{
    GameObject* gameObject = MakeGameObject("Invoker");
    MonoBehaviour* behaviour = AddScript(*gameObject, "Invoker");
    ASSERT_NE(behaviour, nullptr);

    // Call answers true because the method exists and was run. The refusal reaches the script as
    // an exception, which it records as "raised ...", and no invoke is left queued.
    ASSERT_TRUE(Call(*behaviour, "RepeatTiny"));
    EXPECT_THAT(TraceTexts(), ElementsAre("raised Invoke repeat rate has to be larger than 0.00001F)"));
    EXPECT_FALSE(behaviour->IsInvokingAny());
    ClearTrace();

    ASSERT_TRUE(Call(*behaviour, "RepeatZero"));
    // Three frames leave room for a second Ping, so the single one shows that a rate of zero does
    // not repeat.
    RunFrames(3);
    // Invokes run in the fixed passes too (mode 3): the first pass that comes.
    EXPECT_THAT(Trace(), ElementsAre(" scheduled", "1 Ping 1"));
    EXPECT_FALSE(behaviour->IsInvokingAny());
}

TEST_F(ScriptComponents, CancelInvokeByNameStopsTheRepeats)
{
    GameObject* gameObject = MakeGameObject("Invoker");
    MonoBehaviour* behaviour = AddScript(*gameObject, "Invoker");
    ASSERT_NE(behaviour, nullptr);
    ASSERT_TRUE(Call(*behaviour, "RepeatEvenly"));
    Call(*behaviour, "ReportInvoking");
    // Six frames of 0.05 s cover 0.3 s. The check at the end asks for at least five pings rather
    // than an exact number.
    RunFrames(6, 0.05);
    Call(*behaviour, "CancelPing");
    Call(*behaviour, "ReportInvoking");
    RunFrames(3, 0.05);
    const std::vector<std::string> texts = TraceTexts();
    // front() and back() need a vector that is not empty, so the test stops here if the trace is
    // too short.
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(texts.front(), "IsInvoking True True");
    // The last entry proves the cancel: a Ping from the three later frames would stand behind this
    // report.
    EXPECT_EQ(texts.back(), "IsInvoking False False");
    EXPECT_GE(std::count_if(texts.begin(), texts.end(), [](const std::string& t) { return t.rfind("Ping", 0) == 0; }), 5);
}

TEST_F(ScriptComponents, MessagesByNameConvertTheirArgument)
{
    GameObject* gameObject = MakeGameObject("Receiver");
    ASSERT_NE(AddScript(*gameObject, "Receiver"), nullptr);
    ClearTrace();
    // The boxed int reaches a float parameter as 3, so the value is converted and not refused for
    // its type.
    EXPECT_TRUE(SendScriptMessage(*gameObject, "Receive", BoxInt(3)));
    EXPECT_TRUE(SendScriptMessage(*gameObject, "Count", BoxInt(-4)));
    // A string to an int parameter is left to the managed side's conversion, which refuses it.
    LogRecorder log;
    // A managed string is itself an object, so its pointer can be passed as one without boxing.
    EXPECT_TRUE(SendScriptMessage(*gameObject, "Named", reinterpret_cast<ScriptingObjectPtr>(CreateManagedString("tag"))));
    EXPECT_FALSE(SendScriptMessage(*gameObject, "NoSuchMethod", nullptr));
    EXPECT_THAT(TraceTexts(), ElementsAre("Receive float 3", "Count -4", "Named tag"));
}

// A running Messenger script on a game object of its own.
MonoBehaviour* AddMessenger(const char* name, GameObject* parent = nullptr)
{
    GameObject* gameObject = MakeGameObject(name);
    // Parenting goes through the Transforms, which MakeGameObject always adds. It is done before
    // the script is attached, so the hierarchy already stands when the script's first callbacks
    // run.
    if (parent != nullptr)
        static_cast<Transform*>(gameObject->GetTransformComponent())->SetParent(static_cast<Transform*>(parent->GetTransformComponent()));
    return AddScript(*gameObject, "Messenger");
}

TEST_F(ScriptComponents, MessagesSentFromScriptsConvertStartCoroutinesAndReportMissingArguments)
{
    MonoBehaviour* messenger = AddMessenger("Messenger");
    ASSERT_NE(messenger, nullptr);
    RunFrame();
    ClearTrace();

    ASSERT_TRUE(Call(*messenger, "SendThreeToAFloat"));
    EXPECT_THAT(TraceTexts(), ElementsAre("Receive float 3"));
    ClearTrace();

    // The receiver's first step runs inside the send, the next after the next frame's Update.
    ASSERT_TRUE(Call(*messenger, "SendToACoroutine"));
    EXPECT_THAT(Trace(), ElementsAre(" routine first step"));
    RunFrame();
    // The trace was not cleared after the send, so this also shows that the first step is not run
    // twice. "2u" is the delayed pass right after Update.
    EXPECT_THAT(Trace(), ElementsAre(" routine first step", "2u routine second step"));
    ClearTrace();

    LogRecorder log;
    // Call reports only that the sending method ran. The failed delivery inside it shows solely in
    // the log, as one message of two lines.
    ASSERT_TRUE(Call(*messenger, "SendWithoutTheArgument"));
    EXPECT_TRUE(Trace().empty());
    EXPECT_EQ(log.Count("Failed to call function Count of class Messenger\nCalling function Count with no parameters but the function requires 1."), 1)
        << log.Text();
}

TEST_F(ScriptComponents, FloatArgumentsForAnIntParameterAreTruncatedAndClampedToTheIntRange)
{
    MonoBehaviour* messenger = AddMessenger("Messenger");
    ASSERT_NE(messenger, nullptr);
    ClearTrace();
    ASSERT_TRUE(Call(*messenger, "SendFloatsToAnInt"));
    // Truncation goes toward zero: a value such as -3.7 gives -3, where rounding down would give
    // -4. Values beyond the int range stop at its ends instead of wrapping round.
    EXPECT_THAT(TraceTexts(), ElementsAre("Count 3", "Count -3", "Count 0", "Count 2147483647", "Count -2147483648", "Count 2147483647",
                                          "Count 2147483647", "Count 0"));
}

TEST_F(ScriptComponents, AMethodADelayedCallMissedStillReceivesMessages)
{
    GameObject* gameObject = MakeGameObject("DelayedMiss");
    MonoBehaviour* behaviour = AddScript(*gameObject, "DelayedMiss");
    ASSERT_NE(behaviour, nullptr);
    ASSERT_TRUE(Call(*behaviour, "InvokeThenSend"));
    // The frame lets the delayed call come due and miss. The later send must still find the
    // method, so a failed lookup on one path may not hide it from the other.
    RunFrame();
    EXPECT_FALSE(behaviour->IsInvokingAny());
    ClearTrace();
    ASSERT_TRUE(Call(*behaviour, "SendAfterTheInvoke"));
    EXPECT_THAT(TraceTexts(), ElementsAre("Count -4"));
}

TEST_F(ScriptComponents, MessagesFromScriptsGoUpToTheRootAndDownToTheChildren)
{
    MonoBehaviour* root = AddMessenger("Root");
    ASSERT_NE(root, nullptr);
    MonoBehaviour* middle = AddMessenger("Middle", root->GetGameObject());
    ASSERT_NE(middle, nullptr);
    ASSERT_NE(AddMessenger("Leaf", middle->GetGameObject()), nullptr);
    ClearTrace();
    ASSERT_TRUE(Call(*middle, "SendUpwardsAndBroadcast"));
    // The entries don't name their receiver, but their number tells: going up reaches Middle and
    // Root, going down reaches Middle and Leaf. A message that reached all three objects would
    // appear three times.
    EXPECT_THAT(TraceTexts(), ElementsAre("Receive float 2", "Receive float 2", "Count 2", "Count 2"));
}

TEST_F(ScriptComponents, ScriptsAddScriptComponentsByTypeAndByName)
{
    // Makes the script asset beforehand, so that the class can be found when managed code asks for
    // it by type or by name. The returned reference is not needed.
    ScriptFor("LifeCycle");
    GameObject* gameObject = MakeGameObject("Builder");
    MonoBehaviour* assembler = AddScript(*gameObject, "Assembler");
    ASSERT_NE(assembler, nullptr);
    ClearTrace();
    ASSERT_TRUE(Call(*assembler, "AddByTypeAndByName"));
    EXPECT_THAT(TraceTexts(), ElementsAre("Awake 7", "OnEnable", "Awake 7", "OnEnable", "found True True True"));
    // The four are the Transform, Assembler and two LifeCycle components in the order they were
    // added, so index 2 is the first one the script added.
    ASSERT_EQ(gameObject->GetComponentCount(), 4);
    Component& added = *gameObject->GetComponentPtrAtIndex(2);
    EXPECT_TRUE(CanRemoveComponent(added, nullptr));
    ClearTrace();
    RunFrame();
    // Each pass finishes for both components before the next pass begins, which is why the entries
    // come in pairs.
    EXPECT_THAT(TraceTexts(), ElementsAre("Start", "Start", "Update", "Update", "LateUpdate", "LateUpdate"));
}

TEST_F(ScriptComponents, CollisionMessagesReachScriptsAsManagedCollisions)
{
    GameObject* gameObject = MakeGameObject("Hit");
    ASSERT_NE(AddScript(*gameObject, "CollisionRecorder"), nullptr);
    ClearTrace();
    ContactRecord record{};
    record.relativeVelocity = Vector3f(1.0f, 2.0f, 3.0f);
    record.points.resize(2);
    MessageData data;
    // The message carries the address of the local record, so the record has to live until
    // DispatchMessage returns.
    data.SetPointer(&record, kMessageParameterCollision);
    // The first side sees B's velocity relative to A's.
    gameObject->DispatchMessage(kOnCollisionEnter, data);
    EXPECT_THAT(TraceTexts(), ElementsAre("OnCollisionEnter -1 -2 -3 2 True"));
}

TEST_F(ScriptComponents, AReceiverThatDestroysItsGameObjectStopsDelivery)
{
    GameObject* gameObject = MakeGameObject("Target");
    ASSERT_NE(AddScript(*gameObject, "DestroyingReceiver"), nullptr);
    // Added second, so it stands behind the script that destroys the object, where delivery would
    // go next.
    ASSERT_NE(AddScript(*gameObject, "Receiver"), nullptr);
    // Read before the send, because afterwards gameObject points to a destroyed object and only
    // the ID can still be looked up.
    const SInt32 id = gameObject->GetInstanceID();
    ClearTrace();
    EXPECT_TRUE(SendScriptMessage(*gameObject, "Hit", nullptr));
    EXPECT_EQ(Object::IDToPointer(id), nullptr);
    EXPECT_THAT(TraceTexts(), ElementsAre("Hit and destroy"));
}

TEST_F(ScriptComponents, NativeMessagesCarryTheirPayload)
{
    GameObject* gameObject = MakeGameObject("Jointed");
    ASSERT_NE(AddScript(*gameObject, "Receiver"), nullptr);
    ClearTrace();

    MessageData force;
    const float breakForce = 1234.5f;
    int bits = 0;
    // Copies the bit pattern, since the message has an int slot for this float. A numeric
    // conversion would carry 1234 and lose the half. The value 1234.5 is exact in a float, so the
    // trace shows it unchanged.
    memcpy(&bits, &breakForce, sizeof(bits));
    force.SetInt(bits, kMessageParameterFloatAsInt);
    gameObject->DispatchMessage(kOnJointBreak, force);

    MessageData level;
    level.SetInt(4);
    gameObject->DispatchMessage(kOnLevelWasLoaded, level);
    EXPECT_THAT(TraceTexts(), ElementsAre("OnJointBreak 1234.5", "OnLevelWasLoaded 4"));
}

TEST_F(ScriptComponents, TheMessageMaskFollowsTheScriptsHandlers)
{
    GameObject* gameObject = MakeGameObject("Collider");
    MonoBehaviour* behaviour = AddScript(*gameObject, "Collides");
    ASSERT_NE(behaviour, nullptr);
    EXPECT_EQ(behaviour->QueryMessageMask(), kScriptHandlesCollisionEnterExit | kScriptHandlesWillRenderObject);
    EXPECT_EQ(gameObject->GetSupportedMessages(), UInt32(kScriptHandlesCollisionEnterExit | kScriptHandlesWillRenderObject));
    MonoBehaviour* plain = AddScript(*gameObject, "Receiver");
    ASSERT_NE(plain, nullptr);
    // Receiver does handle OnJointBreak and OnLevelWasLoaded, as the test above shows, yet its
    // mask is zero. A zero mask therefore doesn't mean that a script handles no native message.
    EXPECT_EQ(plain->QueryMessageMask(), 0);
}

TEST_F(ScriptComponents, TheGUIExitIsQuietAndARealExceptionIsLogged)
{
    GameObject* gameObject = MakeGameObject("GUI");
    MonoBehaviour* behaviour = AddScript(*gameObject, "GUIScript");
    ASSERT_NE(behaviour, nullptr);
    {
        LogRecorder log;
        // DoGUI answers false for a real exception and for the exit alike, so only the log tells
        // them apart. Each block has its own recorder, which keeps the first error out of the
        // second check.
        EXPECT_FALSE(behaviour->DoGUI(0, 0));
        EXPECT_EQ(log.Count("a broken GUI"), 1);
    }
    Call(*behaviour, "UseExit");
    {
        LogRecorder log;
        EXPECT_FALSE(behaviour->DoGUI(0, 0));
        EXPECT_EQ(log.Text(), "");
    }
    EXPECT_THAT(TraceTexts(), ElementsAre("OnGUI", "OnGUI"));
}

TEST_F(ScriptComponents, ScriptableObjectsAwakeAndEnableWithoutAGameObject)
{
    // The script asset must exist before the class is asked for by name.
    ScriptFor("Settings");
    ScriptingObjectPtr instance = CreateScriptableObjectByName("Settings");
    ASSERT_NE(instance, nullptr);
    EXPECT_THAT(TraceTexts(), ElementsAre("Settings.Awake 3", "Settings.OnEnable"));
    MonoBehaviour* behaviour = ScriptingObjectToObject<MonoBehaviour>(instance);
    ASSERT_NE(behaviour, nullptr);
    EXPECT_TRUE(behaviour->IsScriptableObjectKind());
    ClearTrace();
    // Preparing the removal brings OnDisable but not OnDestroy. The object itself remains, and
    // since it has no game object, World's destructor picks it up among the leftover behaviours.
    EXPECT_TRUE(behaviour->PrepareRemoval());
    EXPECT_THAT(TraceTexts(), ElementsAre("Settings.OnDisable"));

    LogRecorder log;
    // LifeCycle is a script component class and not a ScriptableObject, so the result is null with
    // one log entry.
    EXPECT_EQ(CreateScriptableObjectByName("LifeCycle"), nullptr);
    EXPECT_EQ(log.Count("Instance of LifeCycle couldn't be created. The the script class needs to derive from ScriptableObject."), 1);
}

TEST_F(ScriptComponents, AScriptableObjectMadeWithNewIsBoundWithAWarning)
{
    ScriptFor("Settings");
    ScriptingClassPtr settings = TestClass("Settings");
    ASSERT_NE(settings, nullptr);
    LogRecorder log;
    std::vector<SInt32> before;
    // The count is compared before and after, so behaviours that already exist don't matter. The
    // one more shows that plain "new" in managed code also got a native object.
    Object::FindAllDerivedObjectIDs(ClassID(MonoBehaviour), &before, false);
    CallStaticMethod(settings, "MakeWithNew", nullptr);
    std::vector<SInt32> after;
    Object::FindAllDerivedObjectIDs(ClassID(MonoBehaviour), &after, false);
    EXPECT_EQ(after.size(), before.size() + 1);
    EXPECT_EQ(log.Count("ScriptTests.Settings must be instantiated using the ScriptableObject.CreateInstance method instead of new Settings."), 1);
    EXPECT_THAT(TraceTexts(), ElementsAre("Settings.Awake 3", "Settings.OnEnable"));
}

// Invoke times out of the ordinary: a NaN is refused with one warning (it would never come due),
// huge and infinite times wait, and a repeat whose first time lies in the past runs once at the
// start and then at its rate; it never catches up on the runs before it was made (100000 s ago:
// 200001 calls in one pass; minus infinity: a call in every pass for ever).
TEST_F(ScriptComponents, InvokeTimesAtTheirExtremes)
{
    // Pings are counted from the call on, so the second number includes the first. RepeatHalf
    // reaches 3 with pings at about 0, 0.5 and 1 s. "invoking" tells whether a call is still
    // queued at the end: RepeatInfinitely has run once, but its next call stays waiting. A null
    // warning demands a completely empty log.
    const struct
    {
        const char* method;
        int pingsAtTheStart;
        int pingsAfterASecond;
        bool invoking;
        const char* warning;
    } cases[] = {
        {"InvokeNaN", 0, 0, false, "MonoBehaviour.Invoke: NaN is not a finite value and is ignored."},
        {"RepeatFromNaN", 0, 0, false, "MonoBehaviour.InvokeRepeating: NaN is not a finite value and is ignored."},
        {"InvokeInfinite", 0, 0, true, nullptr},
        {"InvokeHuge", 0, 0, true, nullptr},
        {"InvokeMinusHuge", 1, 1, false, nullptr},
        {"RepeatFromLongAgo", 1, 3, true, nullptr},
        {"RepeatFromMinusInfinity", 1, 2, true, nullptr},
        {"RepeatFromMinusHuge", 1, 2, true, nullptr},
        {"RepeatHalf", 1, 3, true, nullptr},
        {"RepeatInfinitely", 1, 1, true, nullptr},
        {"RepeatHugely", 1, 1, true, nullptr},
    };
    for (const auto& c : cases)
    {
        GameObject* gameObject = MakeGameObject("Invoker");
        MonoBehaviour* behaviour = AddScript(*gameObject, "Invoker");
        ASSERT_NE(behaviour, nullptr);
        // One frame goes by before the trace is cleared, so neither start-up callbacks nor the
        // previous case's teardown are counted.
        RunFrame();
        ClearTrace();
        LogRecorder log;
        ASSERT_TRUE(Call(*behaviour, c.method));
        const auto pings = [] {
            const std::vector<std::string> texts = TraceTexts();
            return std::count_if(texts.begin(), texts.end(), [](const std::string& t) { return t.rfind("Ping", 0) == 0; });
        };
        RunFrames(3);
        EXPECT_EQ(pings(), c.pingsAtTheStart) << c.method;
        // 1.06 s in frames of 0.02 s.
        RunFrames(50);
        EXPECT_EQ(pings(), c.pingsAfterASecond) << c.method;
        EXPECT_EQ(behaviour->IsInvokingAny(), c.invoking) << c.method;
        if (c.warning != nullptr)
            EXPECT_EQ(log.Count(c.warning), 1) << c.method;
        else
            EXPECT_EQ(log.Text(), "") << c.method;
        // Some cases repeat without end, so the object is destroyed before the next case to keep
        // its pings out of that count.
        DestroyGameObject(gameObject->GetInstanceID());
        RunFrame();
    }
}
