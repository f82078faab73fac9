// A 10,000-vertex mesh rebuilt every frame from C# (vertices, uv, colours, triangles, bounds)
// through the mesh API, against the same engine setters called natively with the same data: the
// ratio of the two times over 200 frames.
#include "BenchRatio.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Misc/EngineClasses.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingObjectLink.h"

#include "bench/BenchScriptingRuntime.h"

#include <vector>

namespace
{
// The frame count is passed to the script, but the side of the grid is not. The script has to
// build the same 100 x 100 grid by itself for the two times to be comparable.
const int kFrames = 200;
const int kSide = 100;

// Each side has a mesh of its own, so neither run starts from buffers the other one left behind.
struct Scene
{
    MonoManager* scripts = nullptr;
    Mesh* managedMesh = nullptr;
    Mesh* nativeMesh = nullptr;
    Scene()
    {
        AddEngineClassRegistration();
        scripts = StartBenchScriptingRuntime();
        for (Mesh** mesh : {&managedMesh, &nativeMesh})
        {
            *mesh = static_cast<Mesh*>(Object::CreateByClassID(ClassID(Mesh)));
            (*mesh)->Reset();
            (*mesh)->CompleteLoad(4);
        }
    }
};

// The runtime is started on the first call, outside the timed loops, and both benchmarks then
// share the one scene.
Scene& TheScene()
{
    static Scene scene;
    return scene;
}

void BM_ManagedMeshRebuild(benchmark::State& state)
{
    Scene& scene = TheScene();
    for (auto _ : state)
    {
        // All 200 frames run inside one managed call, so finding the class and entering the script
        // are paid once, not per frame. The arguments go in the order mesh, then frame count.
        ScriptingInvocation call(scene.scripts->FindClass("IlvarBench", "MeshRebuild"), "Rebuild");
        call.AddObject(GetManagedWrapper(scene.managedMesh));
        call.AddInt(kFrames);
        benchmark::DoNotOptimize(call.InvokeChecked());
    }
}

// The script's work done natively: the same arrays built once, the positions moved and every
// setter called each frame.
void BM_NativeMeshRebuild(benchmark::State& state)
{
    Scene& scene = TheScene();
    for (auto _ : state)
    {
        const int count = kSide * kSide;
        std::vector<Vector3f> vertices(count);
        std::vector<Vector2f> uv(count);
        std::vector<ColorRGBAf> colors(count);
        std::vector<UInt32> triangles;
        // 99 * 99 squares of six indices make 58,806, reserved up front so that the pushes never
        // reallocate.
        triangles.reserve(size_t((kSide - 1) * (kSide - 1) * 6));
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
            {
                // Vertices are stored row by row: x = 25, y = 50 is index 5025, with uv (0.25,
                // 0.5).
                uv[size_t(y * kSide + x)] = Vector2f(x / float(kSide), y / float(kSide));
                colors[size_t(y * kSide + x)] = ColorRGBAf(x / float(kSide), y / float(kSide), 0.5f, 1.0f);
                // The last column and row have no neighbour to form a square with; without this
                // test the indices would wrap into the next row or run past the last vertex.
                if (x + 1 < kSide && y + 1 < kSide)
                {
                    const UInt32 i = UInt32(y * kSide + x);
                    // Two triangles sharing an edge; the square at index 0 gives 0, 100, 1 and 1,
                    // 100, 101.
                    for (UInt32 index : {i, i + kSide, i + 1, i + 1, i + kSide, i + kSide + 1})
                        triangles.push_back(index);
                }
            }
        Mesh& mesh = *scene.nativeMesh;
        for (int frame = 0; frame < kFrames; ++frame)
        {
            // The flat sheet rises by 0.01 a frame, up to 1.99, so positions and bounds differ in
            // each frame while uv, colours and triangles stay as they were.
            const float height = frame * 0.01f;
            for (int i = 0; i < count; ++i)
                vertices[size_t(i)] = Vector3f(float(i % kSide), height, float(i / kSide));
            mesh.SetVertices(vertices.data(), count);
            mesh.SetUv(0, uv.data(), count);
            mesh.SetColors(colors.data(), count);
            mesh.SetSubMeshCount(1);
            mesh.SetSubMeshIndices(triangles.data(), UInt32(triangles.size()), 0, kPrimitiveTriangles, 0);
            // Comes after SetVertices because the bounds depend on the frame's new positions.
            mesh.RecalculateBounds();
            benchmark::ClobberMemory();
        }
    }
}
} // namespace

// One iteration already covers 200 frames, so the count is fixed at 1 instead of being left to the
// library.
BENCHMARK(BM_ManagedMeshRebuild)->Iterations(1)->Repetitions(5)->DisplayAggregatesOnly(true)->ComputeStatistics("min", Fastest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NativeMeshRebuild)->Iterations(1)->Repetitions(5)->DisplayAggregatesOnly(true)->ComputeStatistics("min", Fastest)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double managed = reporter.Time("BM_ManagedMeshRebuild");
    const double native = reporter.Time("BM_NativeMeshRebuild");
    if (managed > 0.0 && native > 0.0)
        printf("10,000-vertex mesh rebuilt from C# / native time ratio: %.2f\n", managed / native);
    benchmark::Shutdown();
    return 0;
}
