// A trivial managed Update on 10,000 objects: through the engine's prepared calls (direct entry, and
// the runtime's invoke path), and as the PlayerLoop runs it, the update pass of the behaviour manager
// over 10,000 script components on active game objects, against a bare loop over the method's
// unmanaged thunk. Counters give the time per call and each path's ratio to the bare loop; the goal
// for the behaviour manager's pass is 1.15 at most.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/BehaviourManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Transform/Transform.h"

#include "bench/BenchScriptingRuntime.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
// Measures what the engine adds to a managed Update call by running four passes over 10,000
// targets in every iteration. Three of them call the method on bare managed objects: through the
// raw entry pointer, through a prepared invocation, and through an invocation whose record lacks
// the direct entry. The fourth runs the behaviour manager over as many script components. All
// targets are created once and shared, the pass times are summed, and the sums become nanoseconds
// per call and ratios to the raw loop.
constexpr int kObjects = 10000;

// Must agree with the signature behind directEntry, because the pointer is cast to this type and
// called without any check.
typedef void (*UpdateEntry)(ScriptingObjectPtr target, ScriptingObjectPtr* exception);

struct BenchRuntime
{
    ScriptingMethodPtr update = nullptr;
    // Used by the three passes that bypass the behaviour manager. The collector does not see
    // pointers held in this native vector, so each object has a pinned handle at the same index
    // that keeps it alive and in place.
    std::vector<ScriptingObjectPtr> objects;
    std::vector<uint32_t> handles;

    std::vector<MonoBehaviour*> behaviours;

    BenchRuntime()
    {
        RegisterBehaviourManagerCallbacks();
        MonoManager* manager = StartBenchScriptingRuntime();
        ScriptingClassPtr klass = manager->FindClass("IlvarBench", "CountingBehaviour");
        update = manager->GetScriptingMethodRegistry().GetMethod(klass, "Update", kScriptingMethodInstanceOnly);
        // Without a direct entry the bare pass would call through null, and there would be no base
        // for the ratios, so the program stops here.
        if (update == nullptr || update->directEntry == nullptr)
        {
            fprintf(stderr, "IlvarBench.CountingBehaviour.Update has no direct entry\n");
            exit(1);
        }
        for (int i = 0; i < kObjects; ++i)
        {
            objects.push_back(CreateManagedObject(klass));
            handles.push_back(CreatePinnedGCHandle(objects.back()));
        }
        // Script components as adding them at run time makes them: each joins the behaviour
        // manager's update list.
        MonoScript* script = CreateScriptForClass(klass);
        for (int i = 0; i < kObjects; ++i)
        {
            GameObject* gameObject = static_cast<GameObject*>(Object::CreateByClassID(ClassID(GameObject)));
            gameObject->Reset();
            gameObject->CompleteLoad(4);
            AddComponent(*gameObject, ClassID(Transform));
            // The game object is already active when the behaviour is attached and loaded.
            gameObject->Activate();
            MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(Object::CreateByClassID(ClassID(MonoBehaviour)));
            behaviour->Reset();
            gameObject->AddComponentInternal(behaviour);
            behaviour->SetScript(PPtr<MonoScript>(script));
            behaviour->Reset();
            behaviour->ApplyContextDefaults();
            behaviour->CompleteLoad(4);
            behaviours.push_back(behaviour);
        }
        // The first pass runs each Start; the passes measured only update.
        GetBehaviourManager().Update();
        // The per-call figures divide by kObjects, so a different number of registered behaviours
        // would falsify the manager's time and ratio.
        if (GetBehaviourManager().GetBehaviourCount() != kObjects)
        {
            fprintf(stderr, "the behaviour manager holds %d behaviours, not %d\n", GetBehaviourManager().GetBehaviourCount(), kObjects);
            exit(1);
        }
    }
};

BenchRuntime& Runtime()
{
    // The library may call the benchmark function several times while it looks for an iteration
    // count; the static keeps set-up to the first call and outside the timed passes.
    static BenchRuntime runtime;
    return runtime;
}

double SecondsOf(void (*pass)(BenchRuntime&), BenchRuntime& runtime)
{
    // Times a whole pass rather than single calls, so the cost of reading the clock is spread over
    // 10,000 calls.
    const auto start = std::chrono::steady_clock::now();
    pass(runtime);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BareThunkPass(BenchRuntime& runtime)
{
    // The entry is read once before the loop, which leaves little more than the call itself and
    // the clearing of the exception slot to be measured.
    UpdateEntry entry = reinterpret_cast<UpdateEntry>(runtime.update->directEntry);
    for (ScriptingObjectPtr object : runtime.objects)
    {
        ScriptingObjectPtr exception = nullptr;
        entry(object, &exception);
    }
}

void DirectInvocationPass(BenchRuntime& runtime)
{
    for (ScriptingObjectPtr object : runtime.objects)
    {
        // The invocation is built anew for each object, so its construction counts towards the
        // measured cost.
        ScriptingInvocationNoArgs invocation(runtime.update);
        invocation.object = object;
        ScriptingObjectPtr exception = nullptr;
        invocation.Invoke(&exception);
    }
}

void BehaviourManagerPass(BenchRuntime&)
{
    // Needs no argument: the manager's list was filled when the runtime object was constructed,
    // and its first update there has already dealt with each Start.
    GetBehaviourManager().Update();
}

// A copy of the method's record with the direct entry removed, which sends Invoke down the
// runtime's own path. It is a copy so that the original keeps its entry for the other passes, and
// it must be filled before RuntimeInvokePass runs.
ScriptingMethod gRuntimeInvokeRecord;

void RuntimeInvokePass(BenchRuntime& runtime)
{
    for (ScriptingObjectPtr object : runtime.objects)
    {
        ScriptingInvocationNoArgs invocation(&gRuntimeInvokeRecord);
        invocation.object = object;
        ScriptingObjectPtr exception = nullptr;
        invocation.Invoke(&exception);
    }
}

void ManagedUpdateOn10000Objects(benchmark::State& state)
{
    BenchRuntime& runtime = Runtime();
    gRuntimeInvokeRecord = *runtime.update;
    gRuntimeInvokeRecord.directEntry = nullptr;
    double bare = 0, direct = 0, slow = 0, manager = 0;
    for (auto _ : state)
    {
        // The four passes take turns within each iteration, so a slow spell of the machine tends
        // to spread over all of them rather than hit one.
        bare += SecondsOf(&BareThunkPass, runtime);
        const double pass = SecondsOf(&DirectInvocationPass, runtime);
        direct += pass;
        slow += SecondsOf(&RuntimeInvokePass, runtime);
        manager += SecondsOf(&BehaviourManagerPass, runtime);
        // Only the direct invocation pass is reported as the iteration's time, so it alone steers
        // how many iterations the library chooses; the others appear just in the counters.
        state.SetIterationTime(pass);
    }
    // 100 iterations make 1,000,000 calls, so a sum of 0.02 s would be 20 ns per call. The ratios
    // need no such division, as every pass makes the same number of calls.
    const double calls = double(state.iterations()) * kObjects;
    state.counters["bare_thunk_ns"] = bare / calls * 1e9;
    state.counters["invocation_ns"] = direct / calls * 1e9;
    state.counters["runtime_invoke_ns"] = slow / calls * 1e9;
    state.counters["invocation_ratio"] = direct / bare;
    state.counters["runtime_invoke_ratio"] = slow / bare;
    state.counters["behaviour_manager_ns"] = manager / calls * 1e9;
    state.counters["behaviour_manager_ratio"] = manager / bare;
}
BENCHMARK(ManagedUpdateOn10000Objects)->Unit(benchmark::kMillisecond)->UseManualTime();
} // namespace
