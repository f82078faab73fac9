// The liveness walk over the runtime's heap: what it reports from the statics of script classes and
// from roots, in batches and once each, with and without a class filter, past its starting
// capacity, again after it ended, and while another thread wants to run managed code.

#include "Tests/ScriptComponents/ScriptComponentTestSupport.h"

#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/IlvarLiveness.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptingObjectLink.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/TextAsset.h"

#include <mono/metadata/appdomain.h>
#include <mono/metadata/class.h>
#include <mono/metadata/object.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>

using namespace scripttest;

namespace
{
const bool kInstalled = InstallEnvironment();

// What one walk reported: every object in order, and the size of each batch.
struct Reported
{
    std::vector<ScriptingObjectPtr> objects;
    std::vector<int> batches;

    int Count(ScriptingObjectPtr object) const { return int(std::count(objects.begin(), objects.end(), object)); }
};

void Record(ScriptingObjectPtr* objects, int count, void* reported)
{
    Reported& into = *static_cast<Reported*>(reported);
    into.batches.push_back(count);
    into.objects.insert(into.objects.end(), objects, objects + count);
}

ScriptingClassPtr EngineObjectClass()
{
    return GetMonoManager().GetCommonClass(kCommonEngineObject);
}

void CallStatic(const char* className, const char* method, ScriptingObjectPtr argument = nullptr)
{
    void* arguments[1] = {argument};
    CallStaticMethod(TestClass(className), method, argument != nullptr ? arguments : nullptr);
}

// Engine objects with their wrappers, destroyed with the test.
class Liveness : public ::testing::Test
{
protected:
    ~Liveness() override
    {
        CallStatic("LivenessStatics", "Clear");
        for (TextAsset* asset : m_Assets)
            DestroySingleObject(asset);
    }

    ScriptingObjectPtr MakeAsset(const char* name)
    {
        TextAsset* asset = static_cast<TextAsset*>(Object::CreateByClassID(ClassID(TextAsset)));
        asset->SetName(name);
        m_Assets.push_back(asset);
        return GetManagedWrapper(asset);
    }

    Reported FromStatics(ScriptingClassPtr filter)
    {
        Reported reported;
        LivenessState* state = LivenessCalculationBegin(filter, 0, &Record, &reported);
        LivenessCalculationFromStatics(state);
        LivenessCalculationEnd(state);
        return reported;
    }

    std::vector<TextAsset*> m_Assets;
};

TEST_F(Liveness, StaticsOfScriptClassesAreWalkedAndThoseOfTheCoreLibraryAndThreadsAreNot)
{
    ScriptingObjectPtr held = MakeAsset("held");
    ScriptingObjectPtr inValue = MakeAsset("in a static value");
    ScriptingObjectPtr generic = MakeAsset("in a generic class's static");
    ScriptingObjectPtr perThread = MakeAsset("thread static");
    ScriptingObjectPtr coreLibrary = MakeAsset("kept by the core library");
    CallStatic("LivenessStatics", "Hold", held);
    CallStatic("LivenessStatics", "HoldInValue", inValue);
    CallStatic("LivenessStatics", "HoldGeneric", generic);
    CallStatic("LivenessStatics", "HoldPerThread", perThread);
    CallStatic("LivenessStatics", "HoldInCoreLibrary", coreLibrary);

    const Reported reported = FromStatics(EngineObjectClass());
    EXPECT_EQ(reported.Count(held), 1);
    EXPECT_EQ(reported.Count(inValue), 1);
    EXPECT_EQ(reported.Count(generic), 1);
    EXPECT_EQ(reported.Count(perThread), 0);
    EXPECT_EQ(reported.Count(coreLibrary), 0);
}

TEST_F(Liveness, ARootReachesValuesInArraysAndEachObjectIsReportedOnce)
{
    ScriptingObjectPtr inArray = MakeAsset("in an array element");
    ScriptingObjectPtr twice = MakeAsset("on two paths");
    void* arguments[2] = {inArray, twice};
    ScriptingObjectPtr root = CallStaticMethod(TestClass("LivenessRoot"), "Make", arguments);
    ASSERT_NE(root, nullptr);

    Reported filtered;
    LivenessState* state = LivenessCalculationBegin(EngineObjectClass(), 0, &Record, &filtered);
    LivenessCalculationFromRoot(root, state);
    EXPECT_EQ(filtered.objects, (std::vector<ScriptingObjectPtr>{twice, inArray}));
    // A later walk of the same calculation reports only what it adds.
    Reported before = filtered;
    LivenessCalculationFromRoot(root, state);
    EXPECT_EQ(filtered.objects, before.objects);
    LivenessCalculationEnd(state);

    // Without a filter every reached object is reported: the values array, the inner root and the
    // two assets. Neither the root nor the text fields (strings hold no references, their fields
    // are not followed) are.
    Reported everything;
    state = LivenessCalculationBegin(nullptr, 0, &Record, &everything);
    LivenessCalculationFromRoot(root, state);
    LivenessCalculationEnd(state);
    EXPECT_EQ(everything.Count(root), 0);
    EXPECT_EQ(everything.Count(twice), 1);
    EXPECT_EQ(everything.Count(inArray), 1);
    for (ScriptingObjectPtr object : everything.objects)
        EXPECT_STRNE(GetScriptingClassName(GetManagedObjectClass(object)), "String");
    EXPECT_EQ(everything.objects.size(), 4u);
}

TEST_F(Liveness, AWalkPastItsStartingCapacityReportsEverythingInBatchesAndAgainAfterItEnded)
{
    // A hint of 0 starts the reached list at 4000 objects.
    const int kCount = 10000;
    void* arguments[1] = {nullptr};
    int count = kCount;
    arguments[0] = &count;
    CallStaticMethod(TestClass("LivenessStatics"), "HoldMany", arguments);

    const Reported first = FromStatics(nullptr);
    // Each box and the array of each box's element.
    EXPECT_GE(first.objects.size(), size_t(kCount) * 2 + 1);
    for (int batch : first.batches)
    {
        EXPECT_GT(batch, 0);
        EXPECT_LE(batch, kLivenessReportBatch);
    }
    std::map<ScriptingObjectPtr, int> seen;
    for (ScriptingObjectPtr object : first.objects)
        ++seen[object];
    EXPECT_EQ(seen.size(), first.objects.size()) << "an object reported twice";

    // No mark stays behind: the next calculation finds the same objects.
    const Reported second = FromStatics(nullptr);
    EXPECT_EQ(second.objects.size(), first.objects.size());
}

TEST_F(Liveness, TheFilterChoosesTheClassesReported)
{
    ScriptingObjectPtr asset = MakeAsset("text");
    CallStatic("LivenessStatics", "Hold", asset);
    int count = 3;
    void* arguments[1] = {&count};
    CallStaticMethod(TestClass("LivenessStatics"), "HoldMany", arguments);

    ScriptingClassPtr textAssetClass = GetManagedObjectClass(asset);
    const Reported texts = FromStatics(textAssetClass);
    EXPECT_EQ(texts.Count(asset), 1);
    for (ScriptingObjectPtr object : texts.objects)
        EXPECT_EQ(GetManagedObjectClass(object), textAssetClass);
    const Reported everything = FromStatics(nullptr);
    EXPECT_EQ(everything.Count(asset), 1);
    EXPECT_GT(everything.objects.size(), texts.objects.size());
}

// A thread attached through the engine waits at the gate while a calculation runs.
TEST_F(Liveness, OtherThreadsRunNoManagedCodeThroughTheEngineWhileTheWalkRuns)
{
    ScriptingClassPtr probe = TestClass("GateProbe");
    ASSERT_NE(probe, nullptr);
    MonoClassField* calls = mono_class_get_field_from_name(probe, "calls");
    auto readCalls = [&] {
        int value = 0;
        mono_field_static_get_value(mono_class_vtable(mono_domain_get(), probe), calls, &value);
        return value;
    };
    const int before = readCalls();

    Reported reported;
    LivenessState* state = LivenessCalculationBegin(nullptr, 0, &Record, &reported);
    std::atomic<bool> started{false};
    std::thread other([&] {
        AttachCurrentThreadToScripting(GetScriptingRootDomain());
        started = true;
        CallStaticMethod(probe, "Enter", nullptr);
        DetachCurrentThreadFromScripting();
    });
    while (!started)
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(readCalls(), before) << "the call ran during the walk";
    LivenessCalculationFromStatics(state);
    LivenessCalculationEnd(state);
    other.join();
    EXPECT_EQ(readCalls(), before + 1);
}
} // namespace
