// The liveness walk from the statics over 200,000 managed objects reachable from one static field,
// against a full collection of the same heap by the runtime's collector (the floor: the collector
// marks the same objects, and more). The collection is the runtime's own mono_gc_collect, reached
// through System.GC.Collect: called straight from an embedding thread it aborts in stopping the
// world, as the thread is not in managed-code state. The counter gives the walk's time as a ratio
// to the collection.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Mono/IlvarLiveness.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptModules.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Utilities/PathNameUtility.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace
{
constexpr int kObjects = 200000;

struct BenchRuntime
{
    BenchRuntime()
    {
        AddModuleClassRegistration(&RegisterScriptingClasses);
        RegisterAllClasses();
        InitializeAllClasses();
        GameObject::InitializeMessageHandlers();
        InitializeManagerContext();
        CallInitializeClass();
        CallPostInitializeClass();
        GameObject::InitializeMessageIdentifiers();
        RegisterAotModules();
        if (!InitializeMonoRuntime({ILVAR_MONO_ASSEMBLY_ROOT, ILVAR_MONO_CLASS_LIBRARY_DIR, ILVAR_MANAGED_DIR}, ILVAR_MONO_CONFIG_DIR))
        {
            fprintf(stderr, "the scripting runtime did not start\n");
            exit(1);
        }
        SetBaseFolder(DeleteLastPathNameComponent(ILVAR_MANAGED_DIR));
        MonoManager* manager = static_cast<MonoManager*>(Object::CreateByClassID(ClassID(MonoManager)));
        manager->SetAssemblyNames({"IlvarEngine.dll", "IlvarReserved.dll", "IlvarBenchScripts.dll"});
        manager->CompleteLoad(0);
        ScriptingClassPtr graph = manager->FindClass("IlvarBench", "LivenessGraph");
        if (graph == nullptr)
        {
            fprintf(stderr, "IlvarBench.LivenessGraph is missing\n");
            exit(1);
        }
        int count = kObjects;
        void* arguments[1] = {&count};
        CallStaticMethod(graph, "Build", arguments);
    }
};

BenchRuntime& Runtime()
{
    static BenchRuntime runtime;
    return runtime;
}

void CountReported(ScriptingObjectPtr*, int count, void* total)
{
    *static_cast<long*>(total) += count;
}

double Seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void LivenessWalkOver200000Objects(benchmark::State& state)
{
    Runtime();
    double walk = 0, collect = 0;
    long reported = 0;
    for (auto _ : state)
    {
        reported = 0;
        auto start = std::chrono::steady_clock::now();
        LivenessState* liveness = LivenessCalculationBegin(nullptr, kObjects, &CountReported, &reported);
        LivenessCalculationFromStatics(liveness);
        LivenessCalculationEnd(liveness);
        const double pass = Seconds(start);
        walk += pass;
        start = std::chrono::steady_clock::now();
        CollectAllGarbage();
        collect += Seconds(start);
        state.SetIterationTime(pass);
    }
    state.counters["reported"] = double(reported);
    state.counters["walk_ms"] = walk / double(state.iterations()) * 1e3;
    state.counters["collect_ms"] = collect / double(state.iterations()) * 1e3;
    state.counters["walk_to_collect_ratio"] = walk / collect;
}
BENCHMARK(LivenessWalkOver200000Objects)->Unit(benchmark::kMillisecond)->UseManualTime();
} // namespace
