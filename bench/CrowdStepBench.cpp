// Crowd steps of 500 agents walking across a 32 x 32-tile mesh (16 squares a tile), with
// avoidance (neighbours, wall boundaries, velocity sampling) against the same crowd without it.

#include "bench/BenchRatio.h"

#include "Runtime/NavMesh/Tiles/CrowdSystem.h"
#include "Tools/databuilder/navtiles/NavFixtures.h"

#include <cstdio>
#include <vector>

namespace
{
const int kAgents = 500;
const float kSide = 320.0f; // 32 tiles of 10 units

// Builds its own mesh and crowd, places the agents and warms the simulation up, all in the
// constructor. Two instances differ only in the avoidance flag, as the fixed seed gives both the
// same agents and goals.
struct Crowd
{
    explicit Crowd(bool avoidance)
    {
        const std::vector<uint8_t> blob = navtiles::Blob(navtiles::Grid(32, 32, 4, true));
        mesh = allocTiledNavMesh();
        mesh->loadTileSet(blob.data(), static_cast<int>(blob.size()));
        crowd = allocCrowdSystem();
        crowd->init(4, 0.5f, mesh, 100);
        dtCrowdMemberParams p = {};
        p.radius = 0.5f;
        p.height = 2.0f;
        p.maxAcceleration = 8.0f;
        p.maxSpeed = 3.5f;
        p.priority = 50;
        p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_SEPARATION | (avoidance ? DT_CROWD_AVOIDANCE : 0);
        p.avoidanceType = 3;
        p.walkableMask = 0xFFFFFFFFu;
        // Agents in a block near the middle, each heading for the mirrored point: they cross.
        uint32_t seed = 777;
        for (int i = 0; i < kAgents; ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            // Dropping the low 8 bits leaves 24, which a float holds exactly; dividing by 2^24
            // gives a value from 0 up to but not including 1.
            const float u = static_cast<float>(seed >> 8) / 16777216.0f;
            seed = seed * 1664525u + 1013904223u;
            const float v = static_cast<float>(seed >> 8) / 16777216.0f;
            const float pos[3] = { 100.0f + u * 120.0f, 0.0f, 100.0f + v * 120.0f };
            const int idx = crowd->addMember(pos, &p);
            // Positions span 100 to 220 on x and z, so goals mirrored through the centre at 160
            // fall in the same block: (110, 200) heads for (210, 120).
            const float goal[3] = { kSide - pos[0], 0.0f, kSide - pos[2] };
            const float ext[3] = { 1, 1, 1 };
            dtNavPolyRef ref = 0;
            // The lookup uses the member's own filter. No nearest point is requested, so the
            // target below is the unsnapped goal.
            crowd->getNavQuery()->findNearestPoly(goal, ext, crowd->memberFilter(crowd->getMember(idx)), &ref, nullptr);
            crowd->requestTarget(idx, ref, goal);
        }
        // Let the searches finish before timing.
        for (int i = 0; i < 200; ++i)
            crowd->update(1.0f / 60.0f, nullptr, &context);
    }
    ~Crowd()
    {
        // The crowd goes first because it was initialised with a pointer to the mesh.
        freeCrowdSystem(crowd);
        freeTiledNavMesh(mesh);
    }
    dtTiledNavMesh* mesh;
    dtCrowdSystem* crowd;
    dtContext context{false, false};
};

void Run(benchmark::State& state, bool avoidance)
{
    // Both crowds are built on the first call, outside the timed loop, and live until the program
    // exits. Their state carries over between repetitions, so each one continues the walk where
    // the last left it.
    static Crowd with(true), without(false);
    Crowd& c = avoidance ? with : without;
    for (auto _ : state)
        c.crowd->update(1.0f / 60.0f, nullptr, &c.context);
    // Counts one item per agent and step, so the reported rate is agent updates per second.
    state.SetItemsProcessed(state.iterations() * kAgents);
}

void BM_CrowdStepAvoidance(benchmark::State& state)
{
    Run(state, true);
}
void BM_CrowdStepNoAvoidance(benchmark::State& state)
{
    Run(state, false);
}
}

BENCHMARK(BM_CrowdStepAvoidance)->Repetitions(5)->DisplayAggregatesOnly(true)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_CrowdStepNoAvoidance)->Repetitions(5)->DisplayAggregatesOnly(true)->ComputeStatistics("min", Fastest);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // These strings must match the registered function names, or Time returns 0 and no ratio is
    // printed.
    const double with = reporter.Time("BM_CrowdStepAvoidance");
    const double without = reporter.Time("BM_CrowdStepNoAvoidance");
    if (with > 0.0 && without > 0.0)
        printf("crowd step of %d agents, with avoidance / without time ratio: %.3f\n", kAgents, with / without);
    benchmark::Shutdown();
    return 0;
}
