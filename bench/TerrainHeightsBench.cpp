// A 64 x 64 height edit on a 513 x 513 terrain whose collider stands in a physics world: the edit as
// the engine makes it (the kit's field block replaced in place, the collider's shape rebuilt, the
// patch errors of the block refreshed) against the same edit followed by a full reload of the kit's
// field, which is what the edit cost before the block replace. Printed as a ratio.

#include "bench/BenchRatio.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Terrain/TerrainCollider.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Transform/Transform.h"
#include "Tools/databuilder/DataBuilder.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
// Sets up a physics manager, a terrain and an object with a terrain collider, then times repeated
// edits of one square block of heights. Both benchmarks share that scene and the loop in Run; the
// reload variant performs the same edit and then rebuilds the whole field as well. Its time
// therefore contains the other's, and the printed ratio should lie below 1: an edit of 1 ms with a
// reload of 4 ms gives 1 / 5 = 0.2.
constexpr int kResolution = 513;
constexpr int kBlock = 64;
// 224 + 64 / 2 = 256 is the middle sample of 0 to 512, so the block covers samples 224 to 287 and
// stays clear of the terrain's borders.
constexpr int kBlockBase = 224;

struct Scene
{
    Scene()
    {
        databuilder::StartObjectModel(nullptr);
        manager = static_cast<PhysicsManager*>(Object::CreateByClassID(ClassID(PhysicsManager)));
        // The manager is in its slot and loaded before the collider is added further down, so that
        // the collider has a physics world to stand in.
        SetManagerSlot(ManagerContext::kPhysicsManager, manager);
        manager->CompleteLoad(0);

        terrain = static_cast<TerrainData*>(Object::CreateByClassID(ClassID(TerrainData)));
        Heightmap& heightmap = terrain->GetHeightmap();
        heightmap.SetResolution(kResolution);
        terrain->CompleteLoad(4);
        heightmap.SetSize(Vector3f(1000, 200, 1000));
        std::vector<float> hills(size_t(kResolution) * kResolution);
        // The remainder runs from 0 to 100, which keeps the heights within 0 to 1: x = 3, y = 2
        // gives 47 and so 0.47. Neighbouring samples differ, which makes the surface rough.
        for (int y = 0; y < kResolution; ++y)
            for (int x = 0; x < kResolution; ++x)
                hills[size_t(y) * kResolution + size_t(x)] = float((x * 7 + y * 13) % 101) / 100.0f;
        heightmap.SetHeights(0, 0, kResolution, kResolution, hills.data(), false);

        gameObject = static_cast<GameObject*>(Object::CreateByClassID(ClassID(GameObject)));
        gameObject->Reset();
        AddComponent(*gameObject, ClassID(Transform));
        gameObject->Activate();
        collider = static_cast<TerrainCollider*>(AddComponent(*gameObject, ClassID(TerrainCollider)));
        collider->SetTerrainData(terrain);
        // Without a shape or a field the edit would skip the very work being compared and still
        // yield a plausible ratio, so the run stops here.
        if (collider->GetShape().IsNull() || heightmap.GetHeightField().IsNull())
        {
            std::fprintf(stderr, "the terrain collider has no height field shape\n");
            std::exit(1);
        }
        // The two blocks differ at every sample, because the offset of 17 is not a multiple of 97:
        // the first sample is 0 in one and 17 / 96 in the other.
        for (int k = 0; k < 2; ++k)
        {
            blocks[k].resize(size_t(kBlock) * kBlock);
            for (size_t i = 0; i < blocks[k].size(); ++i)
                blocks[k][i] = float((i * 31 + size_t(k) * 17) % 97) / 96.0f;
        }
    }

    PhysicsManager* manager = nullptr;
    TerrainData* terrain = nullptr;
    GameObject* gameObject = nullptr;
    TerrainCollider* collider = nullptr;
    std::vector<float> blocks[2];
};

// Built on the first call, before the timed loop, and kept for the rest of the process.
Scene& TheScene()
{
    static Scene scene;
    return scene;
}

void Run(benchmark::State& state, bool reload)
{
    Scene& scene = TheScene();
    Heightmap& heightmap = scene.terrain->GetHeightmap();
    int turn = 0;
    for (auto _ : state)
    {
        heightmap.SetHeights(kBlockBase, kBlockBase, kBlock, kBlock, scene.blocks[turn].data(), false);
        if (reload)
            heightmap.UpdateHeightField();
        // Switches between the blocks, so that successive edits in a run really change the heights
        // and cannot be passed over as equal.
        turn ^= 1;
    }
    // Counts single heights: 64 * 64 = 4096 per iteration.
    state.SetItemsProcessed(state.iterations() * kBlock * kBlock);
}

void BM_TerrainEditBlockReplace(benchmark::State& state)
{
    Run(state, false);
}
void BM_TerrainEditFullReload(benchmark::State& state)
{
    Run(state, true);
}
} // namespace

BENCHMARK(BM_TerrainEditBlockReplace)->Repetitions(5)->DisplayAggregatesOnly(true)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_TerrainEditFullReload)->Repetitions(5)->DisplayAggregatesOnly(true)->ComputeStatistics("min", Fastest);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double blockReplace = reporter.Time("BM_TerrainEditBlockReplace");
    const double fullReload = reporter.Time("BM_TerrainEditFullReload");
    if (blockReplace > 0.0 && fullReload > 0.0)
        std::printf("%d x %d edit on a %d x %d terrain with a collider, block replace / full reload time ratio: %.3f\n", kBlock, kBlock,
                    kResolution, kResolution, blockReplace / fullReload);
    benchmark::Shutdown();
    return 0;
}
