// Animation events calling C# script methods: the argument by parameter type, refused signatures,
// inactive objects, the destroy guard, coroutines; and events fired by playing states: order at
// loop and bounce points, callbacks that set the time, reverse the speed or change what the update
// walks.

#include "Tests/ScriptComponents/ScriptComponentTestSupport.h"

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationEventDispatch.h"
#include "Runtime/Animation/AnimationManager.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingObjectLink.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Transform/Transform.h"

#include <cmath>
#include <cstring>
#include <functional>

using namespace scripttest;

// Drives a native Animation component whose events call methods on C# test scripts, and compares
// the text those scripts trace with the expected calls. The early tests hand one event straight to
// the dispatch through Fire; the later ones play clips with Play and move the clock with At, so
// that events fire from inside the update. Scripts reach back into the running test through the
// Mark method, which ends in AnimationHooks_Fired and runs the action held in gOnFired. That
// action is shared state: the fixture clears it before and after a test, because actions capture
// the test's locals by reference.
int RegisterClass_Motion();
int RegisterClass_AnimationClip();

namespace
{
void RegisterAnimationClasses()
{
    RegisterClass_Motion();
    RegisterClass_AnimationClip();
    RegisterClass_Animation();
    RegisterClass_AnimationManager();
}

// Runs during static initialisation, so the environment learns of the extra native classes before
// a test body starts. The first test asserts the result.
const bool kInstalled = InstallEnvironment(&RegisterAnimationClasses);

// What the current test does when a script's Mark(data) runs.
std::function<void(const std::string&)> gOnFired;

// Native end of the script's hook. It runs synchronously inside the event dispatch, so an action
// can change the states and clips while the update is still walking them.
void AnimationHooks_Fired(MonoString* data)
{
    // Calling an empty std::function throws, and many tests let Mark run with no action set.
    if (gOnFired)
    {
        // The action may replace itself.
        std::function<void(const std::string&)> action = gOnFired;
        // Runs the local copy, so assigning gOnFired from within the action does not destroy the
        // function object that is executing.
        action(ManagedStringToString(data));
    }
}

// Fixture that adds clips, playback and direct dispatch to the script test world. Clips are
// tracked by instance ID and destroyed at the end; game objects are left to World unless a test
// destroys them itself.
class AnimationEvents : public World
{
protected:
    AnimationEvents()
    {
        // The constructor runs once for each test, but the internal call needs registering only
        // once in the process, hence the function-local flag.
        static bool registered = false;
        if (!registered)
        {
            registered = true;
            mono_add_internal_call("ScriptTests.AnimationHooks::Fired", reinterpret_cast<const void*>(&AnimationHooks_Fired));
        }
        // The callback is a single static slot on AnimationClip that other fixtures may set or
        // clear, so it is set again for each test.
        AnimationClip::SetDidModifyClipCallback(&Animation::DidModifyClip);
        gOnFired = nullptr;
    }
    ~AnimationEvents() override
    {
        // By now the test body's locals are gone. Clearing the action first keeps anything fired
        // during teardown from reaching them through dangling references.
        gOnFired = nullptr;
        // Looks clips up by ID because a test may already have destroyed one, in which case the
        // lookup gives null and the clip is skipped. A stored pointer could not show that.
        for (int id : clipIDs)
            if (Object* clip = Object::IDToPointer(id))
                DestroySingleObject(clip);
    }

    // A game object with an Animation component and the scripts.
    Animation& Animated(std::initializer_list<const char*> scripts, bool active = true)
    {
        GameObject* go = MakeGameObject("Prop", active);
        for (const char* script : scripts)
            EXPECT_NE(nullptr, AddScript(*go, script));
        // Added after the scripts, so a prop with one script ends with three components:
        // transform, script and Animation.
        Animation* animation = static_cast<Animation*>(AddComponent(*go, ClassID(Animation)));
        EXPECT_NE(nullptr, animation);
        return *animation;
    }
    // A clip of the length with the events (time, function, string parameter).
    AnimationClip* EventClip(const char* name, float length, int wrapMode, std::initializer_list<std::tuple<float, const char*, const char*>> events)
    {
        AnimationClip* clip = static_cast<AnimationClip*>(Object::CreateByClassID(ClassID(AnimationClip)));
        clip->Reset();
        clip->SetName(name);
        clip->CompleteLoad(4);
        clip->SetWrapMode(wrapMode);
        // The curve exists to fix the clip's length independently of its events. With a length of
        // 1 and the last event at 0.8, the loop still wraps at 1.
        AnimationCurve curve;
        curve.AddKey(Keyframe(0.0f, 0.0f));
        curve.AddKey(Keyframe(length, 1.0f));
        clip->SetCurve("", ClassID(Transform), 0, "m_LocalPosition.x", &curve);
        for (const auto& [time, function, data] : events)
        {
            AnimationEvent event;
            event.time = time;
            event.functionName = function;
            event.data = data;
            clip->AddEvent(event);
        }
        // Recorded for the destructor, which owns the cleanup. Tests must not assume the clip
        // outlives the fixture.
        clipIDs.push_back(clip->GetInstanceID());
        return clip;
    }
    // The component plays the clip from time 0 of the clock.
    AnimationState& Play(Animation& animation, AnimationClip* clip)
    {
        // The state that Play looks up by name comes from this list, so the clips must be set
        // first. The clock goes back to 0 before Play so that a following At(animation, 0.5)
        // advances the state by 0.5 s.
        animation.SetClips({PPtr<AnimationClip>(clip)});
        Time().SetTime(0.0);
        animation.Play(clip->GetName(), Animation::kSameLayer);
        return *animation.GetState(clip->GetName());
    }
    // Sets the game clock and the update to the same time, so code that reads the clock from a
    // callback agrees with the update. Events fire before this returns, and the trace can be read
    // at once.
    void At(Animation& animation, double t)
    {
        Time().SetTime(t);
        animation.UpdateAnimation(t);
    }
    // Leaves time, parameters and object reference at their defaults; tests fill in what the
    // called method takes.
    AnimationEvent Event(const char* function)
    {
        AnimationEvent event;
        event.functionName = function;
        return event;
    }
    // Straight through the dispatch.
    void Fire(Animation& animation, AnimationEvent& event)
    {
        // The state lives only for this call. The dispatch must therefore clear the event's
        // pointer to it before returning, or the event would keep the address of a dead local.
        AnimationState state;
        FireAnimationEvent(event, state, animation);
        EXPECT_EQ(nullptr, event.animationState);
    }

    std::vector<int> clipIDs;
};

// One event reaches the method of that name on both scripts, in the order the scripts were added.
TEST_F(AnimationEvents, EveryScriptComponentInOrder)
{
    ASSERT_TRUE(kInstalled);
    Animation& animation = Animated({"EventReceiver", "SecondReceiver"});
    AnimationEvent event = Event("NoArgument");
    // Drops whatever was traced during setup, so the exact comparison sees only this dispatch.
    ClearTrace();
    Fire(animation, event);
    EXPECT_THAT(TraceTexts(), ::testing::ElementsAre("first NoArgument", "second NoArgument"));

    // An exception ends that call only.
    event = Event("Throw");
    // Must exist before Fire, since it has to be recording when the exception is logged.
    LogRecorder log;
    ClearTrace();
    Fire(animation, event);
    EXPECT_NE(std::string::npos, log.Text().find("thrown in an event"));
    // The first script threw before tracing anything, and the second was still called.
    EXPECT_THAT(TraceTexts(), ::testing::ElementsAre("second Throw"));
}

TEST_F(AnimationEvents, TheArgumentByParameterType)
{
    Animation& animation = Animated({"EventReceiver"});
    GameObject* referenced = MakeGameObject("Referenced");
    // Some rows fill parameters that the method does not take. TakeFloat gets 2.5, 9 and "x" and
    // must trace 2.5, which shows that the choice follows the parameter type and not whichever
    // field is set.
    const struct
    {
        const char* function;
        float floatParameter;
        int intParameter;
        const char* data;
        Object* reference;
        const char* expected;
    } cases[] = {
        {"TakeFloat", 2.5f, 9, "x", nullptr, "float 2.5"},
        {"TakeInt", 2.5f, 9, "x", nullptr, "int 9"},
        {"TakeEnum", 0.0f, 7, "", nullptr, "enum Large"},
        // Widened with its sign to an 8-byte enum.
        {"TakeWideEnum", 0.0f, -1, "", nullptr, "wide -1"},
        {"TakeString", 1.0f, 1, "hello", nullptr, "string hello"},
        {"TakeGameObject", 0.0f, 0, "", referenced, "gameObject Referenced"},
        {"TakeGameObject", 0.0f, 0, "", nullptr, "gameObject null"},
        // A reference the parameter cannot hold passes as null.
        {"TakeTransform", 0.0f, 0, "", referenced, "transform null"},
    };
    for (const auto& c : cases)
    {
        AnimationEvent event = Event(c.function);
        event.floatParameter = c.floatParameter;
        event.intParameter = c.intParameter;
        event.data = c.data;
        event.objectReferenceParameter = c.reference;
        ClearTrace();
        Fire(animation, event);
        EXPECT_THAT(TraceTexts(), ::testing::ElementsAre(c.expected)) << c.function;
    }
}

// A script can store the event object it was given, but the native event may be a local of the
// caller. The dispatch therefore has to cut the link once the call returns.
TEST_F(AnimationEvents, TheEventWrapperIsOutOfScopeAfterTheCall)
{
    Animation& animation = Animated({"EventReceiver"});
    AnimationEvent event = Event("TakeEvent");
    ClearTrace();
    Fire(animation, event);
    // The traced number is the address of the local event, so the script's wrapper pointed at the
    // caller's own event and not at a copy.
    EXPECT_THAT(TraceTexts(), ::testing::ElementsAre("event " + std::to_string(reinterpret_cast<intptr_t>(&event)) + " 0"));
    EXPECT_EQ(nullptr, GetDispatchedAnimationEventWrapper());
    // The wrapper the script kept points nowhere now.
    MonoClass* klass = TestClass("EventReceiver");
    // The script stores its event in a static field, which is read through the class's vtable in
    // the current domain and needs no instance.
    MonoClassField* field = mono_class_get_field_from_name(klass, "kept");
    MonoObject* kept = nullptr;
    mono_field_static_get_value(mono_class_vtable(mono_domain_get(), klass), field, &kept);
    ASSERT_NE(nullptr, kept);
    // Starts as a non-null value, so a null afterwards can only have come from the wrapper's
    // memory.
    void* pointer = reinterpret_cast<void*>(1);
    // The wrapper's native pointer is its first field, directly behind the managed object header.
    // It is copied out as raw bytes.
    std::memcpy(&pointer, reinterpret_cast<char*>(kept) + kManagedObjectHeaderSize, sizeof(pointer));
    EXPECT_EQ(nullptr, pointer);
}

// Uses two dispatches: the first script call reads the event and tries to write to it, the second
// reads the wrapper kept from the first.
TEST_F(AnimationEvents, AHandedEventIsReadOnlyDuringTheCallAndOutOfScopeAfterIt)
{
    Animation& animation = Animated({"EventReceiver"});
    AnimationEvent event = Event("InspectEvent");
    event.floatParameter = 1.5f;
    event.data = "text";
    ClearTrace();
    Fire(animation, event);
    EXPECT_THAT(TraceTexts(), ::testing::ElementsAre("reads InspectEvent 1.5 text state True",
                                                     "refused: AnimationEvents sent by an Animation Event callback may not modify the AnimationEvent data"));
    // The refused write left the native value alone.
    EXPECT_EQ(1.5f, event.floatParameter);
    // A separate event whose handler touches the kept wrapper of the earlier one. The scope is
    // that of the first call, so a dispatch now in progress does not make the old wrapper valid
    // again.
    AnimationEvent later = Event("ReadKept");
    ClearTrace();
    Fire(animation, later);
    EXPECT_THAT(TraceTexts(), ::testing::ElementsAre("out of scope: Animation Event is out of scope"));
}

// A parameter of an unsupported type and a second parameter are both refused before the call. The
// empty trace covers both scripts, while the count covers the message that names EventReceiver.
TEST_F(AnimationEvents, RefusedSignaturesLogAndAreNotCalled)
{
    Animation& animation = Animated({"EventReceiver", "SecondReceiver"});
    for (const char* function : {"TakeBool", "TakeTwo"})
    {
        AnimationEvent event = Event(function);
        LogRecorder log;
        ClearTrace();
        Fire(animation, event);
        EXPECT_TRUE(TraceTexts().empty()) << function;
        EXPECT_EQ(1, log.Count(std::string("Failed to call AnimationEvent ") + function +
                               " of class EventReceiver.\nThe function must have either 0 or 1 parameters and the parameter can only be: "
                               "string, float, int, enum, Object and AnimationEvent."))
            << log.Text();
    }
}

// The scripts are attached and the method exists; only the inactive game object stops the call.
TEST_F(AnimationEvents, AnInactiveObjectCallsNothing)
{
    Animation& animation = Animated({"EventReceiver"}, false);
    AnimationEvent event = Event("NoArgument");
    ClearTrace();
    Fire(animation, event);
    EXPECT_TRUE(TraceTexts().empty());
}

// Destroying a component from inside the callback would free objects that the dispatch is still
// using. The request is refused with a log message, and the script carries on after it.
TEST_F(AnimationEvents, DestroyImmediateIsRefusedDuringTheCall)
{
    Animation& animation = Animated({"EventReceiver"});
    AnimationEvent event = Event("DestroyNow");
    LogRecorder log;
    ClearTrace();
    Fire(animation, event);
    EXPECT_THAT(TraceTexts(), ::testing::ElementsAre("after DestroyImmediate"));
    EXPECT_EQ(1, log.Count("Destroying components immediately is not permitted during physics trigger/contact or animation event callbacks. "
                           "You must use Destroy instead."));
    // The guard has to be lifted when the dispatch ends, otherwise later immediate destruction
    // outside callbacks would be refused too.
    EXPECT_FALSE(IsImmediateDestroyForbidden());
    // Transform, script and Animation are all still there.
    EXPECT_EQ(3, animation.GetGameObject()->GetComponentCount());
}

// The first step of the enumerator runs inside the dispatch itself and the second only once frames
// pass. NotARoutine shows the contrast: it runs once and adds nothing later.
TEST_F(AnimationEvents, AnEnumeratorStartsACoroutine)
{
    Animation& animation = Animated({"EventReceiver"});
    AnimationEvent event = Event("Routine");
    ClearTrace();
    Fire(animation, event);
    event = Event("NotARoutine");
    Fire(animation, event);
    EXPECT_THAT(TraceTexts(), ::testing::ElementsAre("routine first step", "not a routine"));
    RunFrames(2);
    EXPECT_THAT(TraceTexts(), ::testing::ElementsAre("routine first step", "not a routine", "routine second step"));
}

// ---- Events of playing states ----

TEST_F(AnimationEvents, ALoopCrossingItsEndFiresTheTailThenTheHead)
{
    Animation& animation = Animated({"EventReceiver"});
    AnimationState& state = Play(animation, EventClip("Loop", 1.0f, WrapLoop, {{0.2f, "Mark", "head"}, {0.8f, "Mark", "tail"}}));
    At(animation, 0.5);
    ClearTrace();
    // Moves from 0.5 to 1.3: the tail at 0.8 comes first, then the wrap at 1.0, then the head of
    // the next cycle at 1.2. The wrapped time is 1.3 - 1.0 = 0.3.
    At(animation, 1.3);
    EXPECT_THAT(TraceTexts(), ::testing::ElementsAre("Mark tail", "Mark head"));
    EXPECT_NEAR(0.3f, state.GetTime(), 1e-5f);
}

// A clip looping for 4 s at a fixed frame rate, forward or backward, with one event at half its
// length: the event fires once a cycle whatever the length and rate, frames landing on the loop's
// end included (1/50 s steps reach 0.5 s as a double just below it).
TEST_F(AnimationEvents, ALoopingClipFiresItsEventOncePerCycleAtEveryLengthAndFrameRate)
{
    for (float length : {0.5f, 1.0f, 1.5f, 2.0f})
        for (int rate : {24, 30, 50, 60})
            for (float speed : {1.0f, -1.0f})
            {
                SCOPED_TRACE(::testing::Message() << length << " s at " << rate << " frames/s, speed " << speed);
                Animation& animation = Animated({"EventReceiver"});
                AnimationState& state = Play(animation, EventClip("Loop", length, WrapLoop, {{length / 2.0f, "Mark", "middle"}}));
                // Played backward from time 0, the state enters the clip from its end. With the
                // event at the middle, both directions meet it after the same delay, so one
                // expected count serves both speeds.
                state.SetSpeed(speed);
                ClearTrace();
                // The game clock of a fixed capture rate: a double advanced by one frame's time.
                double t = 0.0;
                // Four seconds of frames. The clock is accumulated by addition so that its
                // rounding errors reach the update, as they would in a game.
                for (int frame = 0; frame < 4 * rate; ++frame)
                    At(animation, t += 1.0 / rate);
                const std::vector<std::string> trace = TraceTexts();
                // Events at length/2 + k·length up to 4 s: 8, 4, 3 and 2 of them.
                const int cycles = int(std::floor((4.0f - length / 2.0f) / length)) + 1;
                EXPECT_EQ(cycles, std::count(trace.begin(), trace.end(), "Mark middle"));
            }
}

TEST_F(AnimationEvents, ABounceFiresAnEventOnItsEndOncePerBounce)
{
    Animation& animation = Animated({"EventReceiver"});
    Play(animation, EventClip("Bounce", 1.0f, WrapBounce, {{0.5f, "Mark", "middle"}, {1.0f, "Mark", "end"}}));
    ClearTrace();
    // Thirteen steps, the last at 3.9. They pass the middle at 0.5, 1.5, 2.5 and 3.5 and the end
    // at 1.0 and 3.0. The turning point belongs to both the way up and the way down, so a double
    // count would show here.
    for (double t = 0.3; t < 4.05; t += 0.3)
        At(animation, t);
    // 0 → 1 → 0 → 1 → 0 (at 4.0): the middle four times, the end twice.
    std::vector<std::string> trace = TraceTexts();
    EXPECT_EQ(2, std::count(trace.begin(), trace.end(), "Mark end"));
    EXPECT_EQ(4, std::count(trace.begin(), trace.end(), "Mark middle"));
}

TEST_F(AnimationEvents, ACallbackSettingTheTimeStopsTheRest)
{
    Animation& animation = Animated({"EventReceiver"});
    AnimationState& state = Play(animation, EventClip("Walk", 1.0f, WrapLoop, {{0.2f, "Mark", "a"}, {0.4f, "Mark", "b"}}));
    // Sets the time while the update is between events. The new time wins over the 0.5 that the
    // update was heading for, and b at 0.4 is not fired.
    gOnFired = [&](const std::string& data) {
        if (data == "a")
            state.SetTime(0.1f);
    };
    ClearTrace();
    At(animation, 0.5);
    EXPECT_THAT(TraceTexts(), ::testing::ElementsAre("Mark a"));
    EXPECT_NEAR(0.1f, state.GetTime(), 1e-6f);
}

TEST_F(AnimationEvents, ACallbackReversingTheSpeedResumesFromThatEvent)
{
    Animation& animation = Animated({"EventReceiver"});
    AnimationState& state = Play(animation, EventClip("Walk", 1.0f, WrapLoop, {{0.2f, "Mark", "a"}, {0.4f, "Mark", "b"}, {0.6f, "Mark", "c"}}));
    gOnFired = [&](const std::string& data) {
        if (data == "b")
            state.SetSpeed(-1.0f);
    };
    At(animation, 0.3);
    ClearTrace();
    // On the way from 0.3 to 0.7 the callback at b turns the speed round. The update stops at 0.4,
    // the time of b, so c at 0.6 is not reached.
    At(animation, 0.7);
    EXPECT_THAT(TraceTexts(), ::testing::ElementsAre("Mark b"));
    EXPECT_NEAR(0.4f, state.GetTime(), 1e-6f);
    ClearTrace();
    // Another 0.3 s at speed -1 goes from 0.4 to 0.1 and passes a at 0.2. The event b, where the
    // state turned, must not fire a second time.
    At(animation, 1.0);
    EXPECT_THAT(TraceTexts(), ::testing::ElementsAre("Mark a"));
    EXPECT_NEAR(0.1f, state.GetTime(), 1e-5f);
}

TEST_F(AnimationEvents, AComponentVisibleAgainFiresTheEventsOfTheWholeSpan)
{
    // The manager's list is what visibility joins.
    Object* previous = GetManagerSlot(ManagerContext::kAnimationManager);
    AnimationManager* manager = static_cast<AnimationManager*>(Object::CreateByClassID(ClassID(AnimationManager)));
    SetManagerSlot(ManagerContext::kAnimationManager, manager);
    Animation& animation = Animated({"EventReceiver"});
    AnimationState& state = Play(animation, EventClip("Walk", 2.0f, WrapLoop, {{0.5f, "Mark", "a"}, {1.5f, "Mark", "b"}}));
    At(animation, 0.1);
    ASSERT_TRUE(animation.IsInUpdateList());
    // Nothing has reported the component visible yet, so switching to this culling type takes it
    // out of the update list.
    animation.SetCullingType(Animation::kCulling_BasedOnUserBounds);
    ASSERT_FALSE(animation.IsInUpdateList());
    ClearTrace();
    Time().SetTime(1.8);
    // No update is called here. Becoming visible itself catches up from 0.1 to the clock's 1.8 and
    // fires the events in between.
    animation.SetCullingVisible(true);
    EXPECT_THAT(TraceTexts(), ::testing::ElementsAre("Mark a", "Mark b"));
    EXPECT_NEAR(1.8f, state.GetTime(), 1e-5f);
    // The component goes while its manager is still in the slot. Restoring the slot or destroying
    // the manager first would leave the component registered with a list that is gone or not its
    // own.
    DestroyGameObject(animation.GetGameObject()->GetInstanceID());
    SetManagerSlot(ManagerContext::kAnimationManager, previous);
    DestroySingleObject(manager);
}

// Callbacks that change what the update walks; each must leave no freed state or list behind.
TEST_F(AnimationEvents, CallbacksChangingTheStatesAndClips)
{
    // Each action runs from inside the event at 0.2 of First. secondGoesOn tells whether the
    // events of Second are still expected afterwards, which is false only for stopping everything.
    const struct
    {
        const char* what;
        bool secondGoesOn;
        std::function<void(Animation&, AnimationClip&)> action;
    } cases[] = {
        {"remove the firing clip", true, [](Animation& a, AnimationClip& clip) { a.RemoveClip(clip); }},
        {"replace the firing state", true, [](Animation& a, AnimationClip& clip) { a.AddClip(clip, "First", INT32_MIN, INT32_MAX, false); }},
        {"queue a copy", true, [](Animation& a, AnimationClip&) { a.PlayQueued("Second", Animation::kPlayNow, Animation::kSameLayer); }},
        {"stop everything", false, [](Animation& a, AnimationClip&) { a.Stop(); }},
        {"add an event", true, [](Animation&, AnimationClip& clip) {
             // Twenty additions make the event list grow while one of its entries is firing, so
             // its storage may move under the walk. Their time of 0.05 lies before the firing
             // event at 0.2.
             AnimationEvent event;
             event.time = 0.05f;
             event.functionName = "Mark";
             event.data = "added";
             for (int i = 0; i < 20; ++i)
                 clip.AddEvent(event);
         }},
        {"change a curve", true, [](Animation&, AnimationClip& clip) {
             // A curve on a property that the clip did not animate before, so the clip's set of
             // curves changes during the update.
             AnimationCurve curve;
             curve.AddKey(Keyframe(0.0f, 5.0f));
             curve.AddKey(Keyframe(1.0f, 6.0f));
             clip.SetCurve("", ClassID(Transform), 0, "m_LocalPosition.y", &curve);
         }},
        {"destroy the clip", true, [](Animation&, AnimationClip& clip) { DestroySingleObject(&clip); }},
    };
    for (const auto& c : cases)
    {
        Animation& animation = Animated({"EventReceiver"});
        AnimationClip* first = EventClip("First", 1.0f, WrapLoop, {{0.2f, "Mark", "act"}, {0.3f, "Mark", "after"}});
        AnimationClip* second = EventClip("Second", 1.0f, WrapLoop, {{0.25f, "Mark", "second"}});
        animation.SetClips({PPtr<AnimationClip>(first), PPtr<AnimationClip>(second)});
        Time().SetTime(0.0);
        animation.Play("First", Animation::kSameLayer);
        // Full weight with no fade time makes Second play beside First, so there is another state
        // to walk after the action has run.
        animation.Blend("Second", 1.0f, 0.0f);
        // First loops, so its event comes round again at 1.2. The flag limits the action to one
        // run, which matters because *first may already have been destroyed.
        bool acted = false;
        gOnFired = [&](const std::string& data) {
            if (data == "act" && !acted)
            {
                acted = true;
                c.action(animation, *first);
            }
        };
        ClearTrace();
        // Second has its event at 0.25 and, after the wrap, at 1.25. The three updates therefore
        // cover the change itself, a plain step and a loop end after it.
        At(animation, 0.5);
        At(animation, 0.9);
        At(animation, 1.4);
        EXPECT_TRUE(acted) << c.what;
        std::vector<std::string> trace = TraceTexts();
        EXPECT_FALSE(trace.empty()) << c.what;
        EXPECT_EQ("Mark act", trace.front()) << c.what;
        // The other state's events go on (a copy's, when queued).
        EXPECT_EQ(c.secondGoesOn, std::find(trace.begin(), trace.end(), "Mark second") != trace.end()) << c.what;
        // The action refers to acted and first, which end with this iteration, so it is cleared
        // before they go.
        gOnFired = nullptr;
        DestroyGameObject(animation.GetGameObject()->GetInstanceID());
    }
}

// The state is removed from within its own event. The next event, at 0.3, was due in the same
// update and must be dropped with it, and no state may remain once the update is over.
TEST_F(AnimationEvents, EventsOfAStateStoppedWhileFiringStopToo)
{
    Animation& animation = Animated({"EventReceiver"});
    AnimationClip* clip = EventClip("Walk", 1.0f, WrapLoop, {{0.2f, "Mark", "a"}, {0.3f, "Mark", "b"}});
    Play(animation, clip);
    gOnFired = [&](const std::string& data) {
        if (data == "a")
            animation.RemoveClip(*clip);
    };
    ClearTrace();
    At(animation, 0.5);
    EXPECT_THAT(TraceTexts(), ::testing::ElementsAre("Mark a"));
    EXPECT_EQ(0, animation.GetStateCount());
}
} // namespace
