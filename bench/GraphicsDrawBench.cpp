// Scripts drawing outside the scene's renderers against the engine operations they reach, as time
// ratios: a frame of 100,000 GL.Vertex3 calls from C# against the device's immediate-mode calls
// made natively, and 10,000 Graphics.DrawMesh calls from C# against one-frame renderers created and
// queued natively (both emptied after the frame).
#include "BenchRatio.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Misc/EngineClasses.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingObjectLink.h"
#include "Runtime/Shaders/Material.h"

#include "bench/BenchScriptingRuntime.h"
#include "bench/HeadlessGfxDevice.h"

namespace
{
// Two pairs of benchmarks use the material and mesh of one Scene, built by TheScene on first use.
// In the vertex pair each iteration sends one batch of lines and finishes rendering; in the mesh
// pair it fills the renderer scene's queue of intermediate renderers and empties it again, without
// drawing. The managed side makes a single script call that is given the count, and the native
// side loops here. Device and queue are shared state, so each iteration must leave them ready for
// the next.
const int kVertices = 100000;
const int kMeshes = 10000;
const char kShader[] = "Shader \"Bench/Lines\" { SubShader { Pass { Color (1, 1, 1, 1) } } }";

// The mesh is a single triangle, so the mesh pair measures the cost of each queued renderer and
// not of geometry.
struct Scene
{
    MonoManager* scripts = nullptr;
    Material* material = nullptr;
    Mesh* mesh = nullptr;
    Scene()
    {
        AddEngineClassRegistration();
        scripts = StartBenchScriptingRuntime();
        if (!StartHeadlessGfxDevice())
        {
            fprintf(stderr, "no OpenGL ES 2.0 context\n");
            exit(1);
        }
        material = Material::CreateMaterialFromText(kShader, 0);
        mesh = static_cast<Mesh*>(Object::CreateByClassID(ClassID(Mesh)));
        mesh->Reset();
        const Vector3f positions[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        // The vertices go in before the indices 0 to 2 that refer to them.
        mesh->SetVertices(positions, 3);
        const UInt32 triangle[3] = {0, 1, 2};
        mesh->SetIndices(triangle, 3, 0, kPrimitiveTriangles);
    }
};

Scene& TheScene()
{
    static Scene scene;
    return scene;
}

void BM_ManagedImmediateVertices(benchmark::State& state)
{
    Scene& scene = TheScene();
    // The pass is set once before the loop, here and in the native partner, so neither time
    // includes it and both draw with the same state.
    scene.material->SetPass(0);
    for (auto _ : state)
    {
        ScriptingInvocation call(scene.scripts->FindClass("IlvarBench", "GraphicsCalls"), "ImmediateLines");
        call.AddInt(kVertices);
        benchmark::DoNotOptimize(call.InvokeChecked());
        // Done on both sides of the pair, so work still pending from the vertices counts towards
        // the iteration that caused it.
        GetGfxDevice().FinishRendering();
    }
}

void BM_NativeImmediateVertices(benchmark::State& state)
{
    Scene& scene = TheScene();
    scene.material->SetPass(0);
    GfxDevice& device = GetGfxDevice();
    for (auto _ : state)
    {
        // Lines take their vertices in pairs, so 100,000 vertices make 50,000 lines. Keep
        // kVertices even, or the last vertex has no partner.
        device.ImmediateBegin(kPrimitiveLines);
        // The shift binds tighter than the mask, so y is (i >> 6) & 63. Vertex 200 lands at (8,
        // 3), and the 64 x 64 pattern starts again after 4096 vertices.
        for (int i = 0; i < kVertices; ++i)
            device.ImmediateVertex(float(i & 63), float(i >> 6 & 63), 0.0f);
        device.ImmediateEnd();
        device.FinishRendering();
    }
}

void BM_ManagedDrawMesh(benchmark::State& state)
{
    Scene& scene = TheScene();
    for (auto _ : state)
    {
        ScriptingInvocation call(scene.scripts->FindClass("IlvarBench", "GraphicsCalls"), "QueueMeshes");
        // The mesh comes before the material, then the count, in the order the script method takes
        // them.
        call.AddObject(GetManagedWrapper(scene.mesh));
        call.AddObject(GetManagedWrapper(scene.material));
        call.AddInt(kMeshes);
        benchmark::DoNotOptimize(call.InvokeChecked());
        // Without this, every iteration would pile another 10,000 renderers on those already
        // queued. It is timed in both partners, so the cost of removing the renderers is part of
        // the ratio.
        GetRendererScene().ClearIntermediateRenderers();
    }
}

void BM_NativeOneFrameRenderers(benchmark::State& state)
{
    Scene& scene = TheScene();
    // Made once outside the loop, so turning the material into a PPtr is not part of the native
    // time.
    const PPtr<Material> material(scene.material);
    for (auto _ : state)
    {
        Matrix4x4f matrix = Matrix4x4f::identity;
        for (int i = 0; i < kMeshes; ++i)
        {
            // Only the x translation changes, in row 0, column 3, and the rest stays identity.
            // Renderer 70 sits at x = 6.
            matrix.Get(0, 3) = float(i & 63);
            // The new renderer is handed straight to the queue and no pointer is kept here, so
            // clearing the queue is all the clean-up this loop does.
            AddIntermediateRenderer(IntermediateRenderer::Create(matrix, scene.mesh, scene.mesh->GetBounds(), material, 0, true, true, 0), nullptr);
        }
        GetRendererScene().ClearIntermediateRenderers();
    }
}
} // namespace

// A fixed 20 iterations gives both partners the same number of frames in each repetition, whatever
// their speed.
BENCHMARK(BM_ManagedImmediateVertices)->Iterations(20)->Repetitions(5)->DisplayAggregatesOnly(true)->ComputeStatistics("min", Fastest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NativeImmediateVertices)->Iterations(20)->Repetitions(5)->DisplayAggregatesOnly(true)->ComputeStatistics("min", Fastest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManagedDrawMesh)->Iterations(20)->Repetitions(5)->DisplayAggregatesOnly(true)->ComputeStatistics("min", Fastest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NativeOneFrameRenderers)->Iterations(20)->Repetitions(5)->DisplayAggregatesOnly(true)->ComputeStatistics("min", Fastest)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double managedVertices = reporter.Time("BM_ManagedImmediateVertices");
    const double nativeVertices = reporter.Time("BM_NativeImmediateVertices");
    const double managedMeshes = reporter.Time("BM_ManagedDrawMesh");
    const double nativeMeshes = reporter.Time("BM_NativeOneFrameRenderers");
    // Needs both times, so a pair that was only half run prints nothing.
    if (managedVertices > 0.0 && nativeVertices > 0.0)
        printf("GL.Vertex3 x %d from C# / native immediate mode time ratio: %.2f\n", kVertices, managedVertices / nativeVertices);
    if (managedMeshes > 0.0 && nativeMeshes > 0.0)
        printf("Graphics.DrawMesh x %d from C# / native one-frame renderers time ratio: %.2f\n", kMeshes, managedMeshes / nativeMeshes);
    benchmark::Shutdown();
    // The static scene outlives this call, but has no destructor that would reach for the stopped
    // device.
    StopHeadlessGfxDevice();
    return 0;
}
