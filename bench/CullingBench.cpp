// Culling 10,000 renderer-scene nodes with one camera's planes against the floor: a plain
// TestPlanesAABB6 loop over the same bounds array, keeping the indices that pass.

#include "BenchRatio.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Geometry/Intersection.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace
{
// MakeBounds lays the nodes out in rows of 100, so this count also sets how far the grid reaches
// in z: 10,000 gives 100 rows, with z from -200 to 196.
const int kNodes = 10000;

// A renderer reduced to its bounds. The constructor writes the world box directly and
// UpdateTransformInfo is empty, so that override never replaces the box.
class BenchRenderer : public BaseRenderer
{
public:
    explicit BenchRenderer(const AABB& box) : BaseRenderer(kRendererMesh) { m_TransformInfo.worldAABB = box; }
    void Render(int, const ChannelAssigns&) override {}
    void UpdateTransformInfo() override {}
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 1; }
    PPtr<Material> GetMaterial(int) const override { return PPtr<Material>(); }
};

// Boxes on a grid around a camera at the origin looking down -z; about a fifth are in view.
std::vector<AABB> MakeBounds()
{
    std::vector<AABB> bounds;
    for (int i = 0; i < kNodes; ++i)
    {
        // The column comes from i % 100 and the row from i / 100, both 4 units apart: i = 250 is
        // column 50, row 2, so x = 0 and z = -192.
        const float x = static_cast<float>(i % 100) * 4.0f - 200.0f;
        const float z = static_cast<float>(i / 100) * 4.0f - 200.0f;
        bounds.emplace_back(Vector3f(x, 0.0f, z), Vector3f(1.0f, 1.0f, 1.0f));
    }
    return bounds;
}

// Both benchmarks cull with this setup. No view matrix is multiplied in, so world space is camera
// space and the planes come from the projection alone.
CullingSetup MakeSetup()
{
    CullingSetup setup;
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.5f, 0.3f, 1000.0f);
    setup.worldToClip = projection;
    ExtractProjectionPlanes(projection, setup.planes);
    setup.planeCount = 6;
    // All bits are set, so the mask excludes no layer, including layer 0, which BenchRenderer
    // reports.
    setup.cullingMask = ~0u;
    return setup;
}

// Counts the calls through userData, which must point to an int; BM_CullRendererScene passes the
// address of kept.
int Keep(void* userData, const RendererSceneNode&, const AABB&)
{
    ++*static_cast<int*>(userData);
    return 1;
}

void BM_CullRendererScene(benchmark::State& state)
{
    // This vector owns the renderers while the scene is given raw pointers, so it has to outlive
    // the timed loop; DestroyRendererScene runs before it goes out of scope.
    std::vector<std::unique_ptr<BenchRenderer>> renderers;
    for (const AABB& box : MakeBounds())
    {
        renderers.push_back(std::make_unique<BenchRenderer>(box));
        renderers.back()->RefreshTransformInfoIfDirty();
        GetRendererScene().AddRenderer(renderers.back().get());
    }
    CullingSetup setup = MakeSetup();
    for (auto _ : state)
    {
        int kept = 0;
        CullRendererScene(setup, &Keep, &kept, nullptr);
        benchmark::DoNotOptimize(kept);
        // Inside the timed loop, so its cost is part of the scene's figure.
        GetRendererScene().AgeVisibility();
    }
    DestroyRendererScene();
}

void BM_PlaneLoopFloor(benchmark::State& state)
{
    const std::vector<AABB> bounds = MakeBounds();
    const CullingSetup setup = MakeSetup();
    // Sized once for the case where every box passes, so the timed loop neither allocates nor
    // writes past the end.
    std::vector<int> kept(kNodes);
    for (auto _ : state)
    {
        int count = 0;
        for (int i = 0; i < kNodes; ++i)
            if (TestPlanesAABB6(setup.planes, bounds[i]))
                kept[count++] = i;
        // Makes the stored indices count as used, so the compiler can't drop the writes and leave
        // only the counting.
        benchmark::DoNotOptimize(kept.data());
        benchmark::DoNotOptimize(count);
    }
}
} // namespace

BENCHMARK(BM_CullRendererScene)->Repetitions(5)->DisplayAggregatesOnly(true)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_PlaneLoopFloor)->Repetitions(5)->DisplayAggregatesOnly(true)->ComputeStatistics("min", Fastest);

int main(int argc, char** argv)
{
    GetMemoryManager().ThreadInitialize();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double scene = reporter.Time("BM_CullRendererScene");
    const double floor = reporter.Time("BM_PlaneLoopFloor");
    // Prints only when both times are positive, which also keeps zero out of the divisor.
    if (scene > 0.0 && floor > 0.0)
        printf("renderer scene cull / plain plane loop time ratio: %.2f\n", scene / floor);
    benchmark::Shutdown();
    return 0;
}
