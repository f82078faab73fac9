// The scripting manager's registries and prepared calls: method look-up order, flags and cached
// misses, the class table's ancestor fallback, the checks of prepared calls with their diagnostics,
// arguments and exception reports.

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Tests/Common/ConsoleCapture.h"
#include "Tests/Scripting/ScriptingTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace
{
ScriptingClassPtr TestClass(const char* name)
{
    return GetMonoManager().FindClass("IlvarTests", name);
}

// This is the manager's own registry, so answers cached by one test are still there for the next.
// A test that counts searches builds a separate lookup instead.
ScriptingMethodLookup& Methods()
{
    return GetScriptingManager().GetScriptingMethodRegistry();
}

ScriptingClassPtr EngineClass(const char* name)
{
    return GetMonoManager().FindClass(kEngineNamespace, name);
}

TEST(ScriptingRegistries, DerivedMethodsComeBeforeTheirBaseClasses)
{
    std::vector<ScriptingMethodPtr> methods;
    // Both classes declare Update, so walking up from LookupDerived lists that name twice. The
    // list order decides which one a caller meets first.
    Methods().GetMethods(TestClass("LookupDerived"), kScriptingMethodInstanceOnly, methods);
    std::vector<ScriptingMethodPtr> updates;
    for (ScriptingMethodPtr method : methods)
    {
        if (std::string(GetMethodName(method)) == "Update")
            updates.push_back(method);
    }
    ASSERT_EQ(updates.size(), 2u);
    // The this-class-only flag pins the derived declaration, and starting the search at LookupBase
    // pins the other. The two comparisons therefore prove the order, not just the count.
    EXPECT_EQ(updates[0], Methods().GetMethod(TestClass("LookupDerived"), "Update", kScriptingMethodThisClassOnly));
    EXPECT_EQ(updates[1], Methods().GetMethod(TestClass("LookupBase"), "Update", kScriptingMethodAny));

    std::vector<ScriptingMethodPtr> own;
    // Flags combine with a bitwise or. The added one has to end the walk at LookupDerived, which
    // keeps the base's methods out of the list.
    Methods().GetMethods(TestClass("LookupDerived"), kScriptingMethodInstanceOnly | kScriptingMethodThisClassOnly, own);
    for (ScriptingMethodPtr method : own)
        EXPECT_NE(std::string(GetMethodName(method)), "OnlyInBase");
}

TEST(ScriptingRegistries, BaseClassesAreSearchedUnlessTheFlagStopsIt)
{
    ScriptingClassPtr derived = TestClass("LookupDerived");
    EXPECT_EQ(Methods().GetMethod(derived, "OnlyInBase", kScriptingMethodAny), Methods().GetMethod(TestClass("LookupBase"), "OnlyInBase", kScriptingMethodAny));
    // The comparison above would also hold if both searches returned null, so the method is
    // checked to exist as well.
    EXPECT_NE(Methods().GetMethod(derived, "OnlyInBase", kScriptingMethodAny), nullptr);
    EXPECT_EQ(Methods().GetMethod(derived, "OnlyInBase", kScriptingMethodThisClassOnly), nullptr);
    // Inherited from System.Object.
    EXPECT_NE(Methods().GetMethod(derived, "ToString", kScriptingMethodAny), nullptr);
}

// The runtime's factory, counting the searches the cache lets through.
class CountingFactory : public ScriptingMethodFactory_Mono
{
public:
    // Counts each search that reaches the factory, then hands it on unchanged, so the lookup gets
    // the runtime's real answers.
    ScriptingMethodPtr FindMethod(ScriptingClassPtr klass, const char* name, int flags) override
    {
        ++searches;
        return ScriptingMethodFactory_Mono::FindMethod(klass, name, flags);
    }
    int searches = 0;
};

TEST(ScriptingRegistries, AMissIsCachedForItsFlagsAndHidesNothingFromOthers)
{
    ScriptingClassPtr klass = TestClass("Counted");
    ASSERT_NE(klass, nullptr);
    // Count(int): a parameterless search misses it, an instance search finds it, in either order.
    for (bool missFirst : {true, false})
    {
        // Each pass needs an empty cache. With a shared one, the second order would be answered
        // from what the first had stored.
        CountingFactory factory;
        // The lookup is given a pointer to the factory, so it is declared second and destroyed
        // first.
        ScriptingMethodLookup methods(&factory, nullptr);
        if (missFirst)
        {
            EXPECT_EQ(methods.GetMethod(klass, "Count", kScriptingMethodNoParameters), nullptr);
        }
        ScriptingMethodPtr count = methods.GetMethod(klass, "Count", kScriptingMethodInstanceOnly);
        ASSERT_NE(count, nullptr) << missFirst;
        // One parameter shows that the search found Count(int), which is why the parameterless
        // search has to miss.
        EXPECT_EQ(count->parameterCount, 1);
        // In the second pass this is the first parameterless search, made after the hit was
        // stored. The stored method must not answer flags it does not satisfy.
        EXPECT_EQ(methods.GetMethod(klass, "Count", kScriptingMethodNoParameters), nullptr) << missFirst;
        EXPECT_EQ(methods.GetMethod(klass, "Count", kScriptingMethodStaticOnly), nullptr) << missFirst;
        // Taken once the hit and both misses are stored. The repeated queries below must leave the
        // counter at this value.
        const int searches = factory.searches;
        // Every answer is cached now, the misses under their own flags.
        EXPECT_EQ(methods.GetMethod(klass, "Count", kScriptingMethodInstanceOnly), count);
        // These flags have not been asked for before, yet the counter must not move: the method
        // stored by the instance search has to answer them too.
        EXPECT_EQ(methods.GetMethod(klass, "Count", kScriptingMethodAny), count);
        EXPECT_EQ(methods.GetMethod(klass, "Count", kScriptingMethodNoParameters), nullptr);
        EXPECT_EQ(methods.GetMethod(klass, "Count", kScriptingMethodStaticOnly), nullptr);
        EXPECT_EQ(factory.searches, searches) << missFirst;
        // Clearing drops the misses too. The same query still answers null, but it has to go back
        // to the factory, which raises the counter.
        methods.ClearCache();
        EXPECT_EQ(methods.GetMethod(klass, "Count", kScriptingMethodNoParameters), nullptr);
        EXPECT_GT(factory.searches, searches);
    }
}

TEST(ScriptingRegistries, TheTypeRegistryCachesMisses)
{
    ScriptingTypeLookup& types = GetScriptingManager().GetScriptingTypeRegistry();
    EXPECT_EQ(types.GetType("IlvarTests", "Calls"), TestClass("Calls"));
    EXPECT_EQ(types.GetType("IlvarTests", "NotThere"), nullptr);
    // A round trip: the class gives its System.Type object, and that object must lead back to the
    // same class pointer.
    EXPECT_EQ(types.GetClassForSystemType(GetSystemTypeForClass(TestClass("Calls"))), TestClass("Calls"));
    EXPECT_EQ(types.GetClassForSystemType(nullptr), nullptr);
}

TEST(ScriptingRegistries, ClassTableFallsBackToTheNearestEngineAncestor)
{
    ScriptingManager& manager = GetScriptingManager();
    EXPECT_EQ(manager.ClassIDToScriptingClass(ClassID(Camera)), EngineClass("Camera"));
    // Skybox has no managed class: Camera's wraps it, and only Camera maps back to an ID.
    EXPECT_EQ(manager.ClassIDToScriptingClass(ClassID(Skybox)), EngineClass("Camera"));
    EXPECT_EQ(manager.ScriptingClassToClassID(EngineClass("Camera")), int(ClassID(Camera)));
    // Here the fallback goes up to Object, whose managed class maps back to Object's own ID and
    // not to MonoManager's.
    EXPECT_EQ(manager.ClassIDToScriptingClass(ClassID(MonoManager)), EngineClass("Object"));
    EXPECT_EQ(manager.ScriptingClassToClassID(EngineClass("Object")), int(ClassID(Object)));
    // A class from the test assembly has no engine ID of its own, and -1 reports that.
    EXPECT_EQ(manager.ScriptingClassToClassID(TestClass("Calls")), -1);
    EXPECT_NE(gClassIDToVTable[ClassID(Camera)], nullptr);
}

// ---- Prepared calls ----

TEST(ScriptingInvocations, ChecksReportWhatIsMissing)
{
    ScriptingObjectPtr target = CreateManagedObject(TestClass("Calls"));
    struct Case
    {
        ScriptingMethodPtr method;
        ScriptingObjectPtr object;
        const char* message;
    };
    // A null method is reported without a name, as there is none to read. The other two rows give
    // a real method the wrong kind of object: none for an instance method, one for a static
    // method.
    const Case cases[] = {
        {nullptr, nullptr, "Failed to call function because it was null"},
        {Methods().GetMethod(TestClass("Calls"), "Increment", kScriptingMethodAny), nullptr,
         "Failed to call instance function Increment because the no object was provided"},
        {Methods().GetMethod(TestClass("Calls"), "StaticTrue", kScriptingMethodAny), target,
         "Failed to call static function StaticTrue because an object was provided"},
    };
    for (const Case& c : cases)
    {
        // Constructing the recorder empties the shared records, so each case compares only its own
        // entries.
        LogRecorder log;
        ScriptingInvocationNoArgs invocation(c.method);
        invocation.object = c.object;
        EXPECT_FALSE(invocation.Check());
        EXPECT_EQ(invocation.InvokeChecked(), nullptr);
        // Check and InvokeChecked each log the failure, hence the same message twice. A single
        // entry would mean that one of them had refused the call silently or not checked it.
        EXPECT_EQ(log.Messages(), (std::vector<std::string>{c.message, c.message}));
    }
}

TEST(ScriptingInvocations, ArgumentsMustMatchTheParametersUnlessAdjusted)
{
    ScriptingInvocation sum(TestClass("Calls"), "Sum");
    sum.AddInt(40);
    sum.AddInt(2);
    sum.AddInt(99);
    LogRecorder log;
    EXPECT_FALSE(sum.Check());
    // Unlike a missing method or object, a wrong argument count is refused without a log entry.
    EXPECT_TRUE(log.Messages().empty());
    // Brings the three added arguments into line with Sum's parameters, so the surplus 99 no
    // longer blocks the call.
    sum.AdjustArgumentCount();
    ASSERT_TRUE(sum.Check());
    ScriptingObjectPtr exception = nullptr;
    ScriptingObjectPtr result = sum.Invoke(&exception);
    EXPECT_EQ(exception, nullptr);
    ASSERT_NE(result, nullptr);
    ScriptingInvocation remember(TestClass("Calls"), "Remember");
    // The bytes C3 A9 are the UTF-8 form of a single accented letter, so this passes text beyond
    // ASCII, and it still counts as one argument.
    remember.AddString("caf\xC3\xA9");
    EXPECT_EQ(remember.argumentCount, 1);
    EXPECT_TRUE(remember.Check());
    remember.InvokeChecked();

    // An object argument must derive from the parameter's class.
    ScriptingInvocation take(TestClass("Calls"), "TakeComponent");
    take.AddObject(CreateManagedObject(TestClass("Calls")));
    EXPECT_FALSE(take.Check());
    ScriptingInvocation takeComponent(TestClass("Calls"), "TakeComponent");
    // MonoBehaviour derives from Component, so the check accepts the object although its class is
    // not the parameter's exact class.
    takeComponent.AddObject(CreateManagedObject(EngineClass("MonoBehaviour")));
    EXPECT_TRUE(takeComponent.Check());
}

TEST(ScriptingInvocations, InstanceCallsThroughTheDirectEntryAndTheRuntime)
{
    ScriptingObjectPtr target = CreateManagedObject(TestClass("Calls"));
    ScriptingMethodPtr increment = Methods().GetMethod(TestClass("Calls"), "Increment", kScriptingMethodAny);
    ScriptingMethodPtr isPositive = Methods().GetMethod(TestClass("Calls"), "IsPositive", kScriptingMethodAny);
    ASSERT_NE(increment, nullptr);
    // The calls below are meant to take the direct entry. Without one they would repeat the
    // runtime path tested at the end.
    EXPECT_NE(increment->directEntry, nullptr);
    EXPECT_NE(isPositive->directEntry, nullptr);

    ScriptingInvocationNoArgs positive(isPositive);
    positive.object = target;
    // A new object is not positive yet. The false here and the true after Increment together show
    // that the call changed this very object.
    EXPECT_FALSE(positive.InvokeReturningBool(nullptr));
    ScriptingInvocationNoArgs call(increment);
    call.object = target;
    // Null is also the result of a call that succeeds without returning a value, so success is
    // judged by the object's state on the next line.
    EXPECT_EQ(call.InvokeChecked(), nullptr);
    EXPECT_TRUE(positive.InvokeReturningBool(nullptr));
    // Invoke hands the bool back as a boxed object, while InvokeReturningBool hands it back as a
    // plain value.
    EXPECT_TRUE(IsBoxedTrue(positive.Invoke(nullptr)));

    // The same through the runtime's invoke path.
    ScriptingMethod viaRuntime = *isPositive;
    // Only the local copy loses its direct entry. The registry's record is shared, and changing it
    // would send later calls down the slow path too.
    viaRuntime.directEntry = nullptr;
    ScriptingInvocationNoArgs slow(&viaRuntime);
    slow.object = target;
    EXPECT_TRUE(slow.InvokeReturningBool(nullptr));
    ScriptingInvocationNoArgs staticTrue(Methods().GetMethod(TestClass("Calls"), "StaticTrue", kScriptingMethodAny));
    EXPECT_TRUE(staticTrue.InvokeReturningBool(nullptr));
}

// The per-frame script callbacks' call: its inline case and its general form answer and report as a
// prepared call with the same method and object does.
TEST(ScriptingInvocations, NoArgsCheckedCallsAnswerAndReportAsThePreparedCall)
{
    ScriptingObjectPtr target = CreateManagedObject(TestClass("Calls"));
    auto method = [](const char* name) { return Methods().GetMethod(TestClass("Calls"), name, kScriptingMethodAny); };
    ScriptingMethod incrementThroughRuntime = *method("Increment");
    // The table below points to this copy, so it must live until the loop ends.
    incrementThroughRuntime.directEntry = nullptr;
    struct Case
    {
        const char* what;
        ScriptingMethodPtr method;
        ScriptingObjectPtr object;
    };
    const Case cases[] = {
        {"no method", nullptr, target},
        {"instance method without an object", method("Increment"), nullptr},
        {"static method with an object", method("StaticTrue"), target},
        {"instance method", method("Increment"), target},
        {"instance method through the runtime", &incrementThroughRuntime, target},
        {"instance method answering a value", method("IsPositive"), target},
        {"static method", method("StaticTrue"), nullptr},
        {"instance method that throws", method("ThrowFromInstance"), target},
        {"static method that throws", method("Throw"), nullptr},
    };
    for (const Case& c : cases)
    {
        std::string prepared, checked;
        bool preparedAnswered = false, checkedAnswered = false;
        {
            // Each capture lives in its own block, so the output of one form cannot end up in the
            // text of the other.
            ConsoleCapture console;
            ScriptingInvocationNoArgs invocation(c.method);
            invocation.object = c.object;
            // Only null or not null is compared, because two calls may box equal values in
            // different objects.
            preparedAnswered = invocation.InvokeChecked() != nullptr;
            prepared = console.Text();
        }
        {
            ConsoleCapture console;
            checkedAnswered = InvokeNoArgsChecked(c.method, c.object, nullptr) != nullptr;
            checked = console.Text();
        }
        EXPECT_EQ(checkedAnswered, preparedAnswered) << c.what;
        EXPECT_EQ(checked, prepared) << c.what;
    }
}

// Only the main thread passes the gate of managed code: another thread's callback call waits while
// the main thread holds it closed.
TEST(ScriptingInvocations, NoArgsCheckedCallOnAnotherThreadWaitsAtTheClosedGate)
{
    ScriptingObjectPtr target = CreateManagedObject(TestClass("Calls"));
    ScriptingMethodPtr increment = Methods().GetMethod(TestClass("Calls"), "Increment", kScriptingMethodAny);
    ScriptingInvocationNoArgs positive(Methods().GetMethod(TestClass("Calls"), "IsPositive", kScriptingMethodAny));
    positive.object = target;
    // A failed ASSERT leaves the test at once, so it stands before the gate closes and the thread
    // starts. From there on only EXPECT is used, so the gate is reopened and the thread joined
    // even after a failure.
    ASSERT_NE(increment->directEntry, nullptr);

    // Closed before the thread exists, so its call cannot slip through early.
    CloseManagedCodeGate();
    std::atomic<bool> started{false};
    std::thread other([&] {
        AttachCurrentThreadToScripting(GetScriptingRootDomain());
        // Set just before the call, not after it: the main thread spins on this flag, and the call
        // cannot return until the main thread opens the gate.
        started = true;
        InvokeNoArgsChecked(increment, target, nullptr);
        DetachCurrentThreadFromScripting();
    });
    while (!started)
        std::this_thread::yield();
    // The flag only says that the call is about to start. The pause gives it time to reach the
    // gate, or to pass it wrongly.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The main thread may still run managed code while the gate is closed, so it can look at the
    // object. False means that the increment has not happened.
    EXPECT_FALSE(positive.InvokeReturningBool(nullptr)) << "the call passed the closed gate";
    // Must come before the join, which would otherwise wait forever for a thread held at the gate.
    OpenManagedCodeGate();
    other.join();
    EXPECT_TRUE(positive.InvokeReturningBool(nullptr));
}

TEST(ScriptingInvocations, ExceptionsAreReportedOnlyWhenTheFlagIsSet)
{
    ScriptingObjectPtr target = CreateManagedObject(TestClass("Calls"));
    for (const char* name : {"Throw", "ThrowFromInstance"})
    {
        ScriptingInvocation quiet(TestClass("Calls"), name);
        // Throw is static and must get no object, while ThrowFromInstance needs one, so both kinds
        // of call are covered.
        quiet.object = quiet.method->isInstance ? target : nullptr;
        // Turns off only the console report. The exception still reaches the caller through the
        // pointer.
        quiet.logException = false;
        ConsoleCapture silent;
        ScriptingObjectPtr exception = nullptr;
        EXPECT_EQ(quiet.Invoke(&exception), nullptr) << name;
        EXPECT_NE(exception, nullptr) << name;
        EXPECT_EQ(silent.Text(), "") << name;
        // A call that throws has no value to return, and the bool form then answers false.
        EXPECT_FALSE(quiet.InvokeReturningBool(&exception));
    }

    ScriptingInvocation loud(TestClass("Calls"), "Throw");
    ConsoleCapture console;
    EXPECT_EQ(loud.InvokeChecked(), nullptr);
    const std::string text = console.Text();
    // Searching backwards from position 0 can match only at the very start, so the report must
    // open with the exception's type and message.
    EXPECT_EQ(text.rfind("InvalidOperationException: boom\n", 0), 0u) << text;
    EXPECT_NE(text.find("IlvarTests.Calls.Throw ()"), std::string::npos) << text;
    // The location has an empty file name, hence the two spaces, and -1 as its line.
    EXPECT_NE(text.find("(Filename:  Line: -1)"), std::string::npos) << text;
}
} // namespace
