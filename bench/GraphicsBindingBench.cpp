// Camera.WorldToScreenPoint and Material.SetFloat called 1,000,000 times from C# through their
// internal calls, against the same engine operations called natively in a loop: the ratio of the
// two times for each.
#include "BenchRatio.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Misc/EngineClasses.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingObjectLink.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Transform/Transform.h"

#include "bench/BenchScriptingRuntime.h"
#include "bench/HeadlessGfxDevice.h"

namespace
{
// Two pairs of benchmarks share the camera and material of one Scene, which TheScene builds on
// first use and keeps for the whole process. A managed benchmark enters the scripting runtime once
// per iteration and passes the object's wrapper and kCalls, leaving the repetition to the script
// method; its native partner loops here over the same object. As both sides are given the same
// count, the ratio of two iterations is also the ratio per call. main prints one ratio for each
// pair.
const int kCalls = 1000000;
// The property name _Value must match the FastPropertyName in BM_NativeSetFloat.
const char kShader[] = "Shader \"Bench/Value\" { Properties { _Value (\"Value\", Float) = 0 } SubShader { Pass { Color (1, 1, 1, 1) } } }";

// Holds plain pointers and has no destructor, so nothing here touches the engine objects after
// main has stopped the device.
struct Scene
{
    MonoManager* scripts = nullptr;
    Camera* camera = nullptr;
    Material* material = nullptr;
    Scene()
    {
        AddEngineClassRegistration();
        scripts = StartBenchScriptingRuntime();
        if (!StartHeadlessGfxDevice())
        {
            // Ends the whole process instead of skipping one benchmark, since all four need this
            // scene.
            fprintf(stderr, "no OpenGL ES 2.0 context\n");
            exit(1);
        }
        RenderManager* manager = static_cast<RenderManager*>(Object::CreateByClassID(ClassID(RenderManager)));
        SetManagerSlot(ManagerContext::kRenderManager, manager);
        manager->SetWindowRect(Rectf(0.0f, 0.0f, 640.0f, 480.0f));
        GameObject* gameObject = static_cast<GameObject*>(Object::CreateByClassID(ClassID(GameObject)));
        gameObject->Reset();
        gameObject->CompleteLoad(4);
        // The transform and the camera are both attached before the object is activated.
        AddComponent(*gameObject, ClassID(Transform));
        camera = static_cast<Camera*>(AddComponent(*gameObject, ClassID(Camera)));
        gameObject->Activate();
        material = Material::CreateMaterialFromText(kShader, 0);
    }
};

// The benchmarks call this before their timing loops, so the one-time construction is not
// measured.
Scene& TheScene()
{
    static Scene scene;
    return scene;
}

void BM_ManagedWorldToScreenPoint(benchmark::State& state)
{
    Scene& scene = TheScene();
    for (auto _ : state)
    {
        // The class lookup and the set-up of the call are timed, but happen once per million calls
        // and so hardly weigh on the result. The arguments are added in the order the script
        // method takes them: the object, then the count.
        ScriptingInvocation call(scene.scripts->FindClass("IlvarBench", "GraphicsCalls"), "WorldToScreen");
        call.AddObject(GetManagedWrapper(scene.camera));
        call.AddInt(kCalls);
        benchmark::DoNotOptimize(call.InvokeChecked());
    }
}

void BM_NativeWorldToScreenPoint(benchmark::State& state)
{
    Scene& scene = TheScene();
    const Vector3f point(0.5f, 0.25f, 10.0f);
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int i = 0; i < kCalls; ++i)
        {
            // Adding up x gives each result a use, so the compiler cannot drop the calls.
            sum += scene.camera->WorldToScreenPoint(point).x;
            // Makes the compiler assume that memory has changed, so it cannot compute the point
            // once and reuse it for the other rounds.
            benchmark::ClobberMemory();
        }
        benchmark::DoNotOptimize(sum);
    }
}

void BM_ManagedSetFloat(benchmark::State& state)
{
    Scene& scene = TheScene();
    for (auto _ : state)
    {
        ScriptingInvocation call(scene.scripts->FindClass("IlvarBench", "GraphicsCalls"), "SetFloats");
        call.AddObject(GetManagedWrapper(scene.material));
        call.AddInt(kCalls);
        benchmark::DoNotOptimize(call.InvokeChecked());
    }
}

void BM_NativeSetFloat(benchmark::State& state)
{
    Scene& scene = TheScene();
    // Built once outside the loop, so the native time covers setting the value and not making the
    // name from its text.
    const FastPropertyName name("_Value");
    for (auto _ : state)
    {
        for (int i = 0; i < kCalls; ++i)
        {
            // The value differs on every call. Up to 999,999 each integer is exact in a float,
            // which holds integers exactly up to 2^24.
            scene.material->SetFloat(name, float(i));
            // Keeps the compiler from merging the stores and leaving only the last one.
            benchmark::ClobberMemory();
        }
    }
}
} // namespace

// A single iteration is already a million calls. The fastest of the five repetitions is reported
// as "min".
BENCHMARK(BM_ManagedWorldToScreenPoint)->Iterations(1)->Repetitions(5)->DisplayAggregatesOnly(true)->ComputeStatistics("min", Fastest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NativeWorldToScreenPoint)->Iterations(1)->Repetitions(5)->DisplayAggregatesOnly(true)->ComputeStatistics("min", Fastest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManagedSetFloat)->Iterations(1)->Repetitions(5)->DisplayAggregatesOnly(true)->ComputeStatistics("min", Fastest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NativeSetFloat)->Iterations(1)->Repetitions(5)->DisplayAggregatesOnly(true)->ComputeStatistics("min", Fastest)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double managedPoint = reporter.Time("BM_ManagedWorldToScreenPoint");
    const double nativePoint = reporter.Time("BM_NativeWorldToScreenPoint");
    const double managedFloat = reporter.Time("BM_ManagedSetFloat");
    const double nativeFloat = reporter.Time("BM_NativeSetFloat");
    // Each pair is checked by itself, so one ratio can still be printed when the other pair has no
    // times. 300 ms managed against 100 ms native prints 3.00.
    if (managedPoint > 0.0 && nativePoint > 0.0)
        printf("Camera.WorldToScreenPoint from C# / native time ratio: %.2f\n", managedPoint / nativePoint);
    if (managedFloat > 0.0 && nativeFloat > 0.0)
        printf("Material.SetFloat from C# / native time ratio: %.2f\n", managedFloat / nativeFloat);
    benchmark::Shutdown();
    StopHeadlessGfxDevice();
    return 0;
}
