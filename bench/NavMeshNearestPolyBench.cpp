// findNearestPoly on a 16 x 16-tile mesh (64 squares a tile): through each tile's polygon tree
// against the same mesh written without tree nodes, where every polygon of a tile is tested.

#include "bench/BenchRatio.h"

#include "Runtime/NavMesh/Tiles/NavMeshQuery.h"
#include "Tools/databuilder/navtiles/NavFixtures.h"

#include <cstdio>
#include <vector>

namespace
{
// Owns the mesh and the query on it. The destructor frees both pointers, so an instance must not
// be copied; Run keeps two statics and uses them by reference.
struct Mesh
{
    explicit Mesh(bool tree)
    {
        // 16 x 16 tiles of 8 x 8 squares make 16,384 squares, each 160 / 128 = 1.25 units wide.
        const std::vector<uint8_t> blob = navtiles::Blob(navtiles::Grid(16, 16, 8, tree));
        mesh = allocTiledNavMesh();
        mesh->loadTileSet(blob.data(), static_cast<int>(blob.size()));
        query = allocNavQuery();
        query->init(mesh, 2048);
    }
    ~Mesh()
    {
        // The query goes first because it was set up on the mesh.
        freeNavQuery(query);
        freeTiledNavMesh(mesh);
    }
    dtTiledNavMesh* mesh;
    dtNavQuery* query;
};

// The same 1024 points for both runs, spread over the mesh's 160 x 160 units.
const std::vector<float>& Points()
{
    static std::vector<float> points;
    if (points.empty())
    {
        uint32_t seed = 12345;
        for (int i = 0; i < 1024; ++i)
            for (int k = 0; k < 3; ++k)
            {
                // A fixed seed makes the points repeatable, and the unsigned product wraps modulo
                // 2^32 by definition.
                seed = seed * 1664525u + 1013904223u;
                // The top 24 bits fit a float exactly and give a value from 0 up to but not
                // including 1: 8388608 becomes 0.5, which is 80 units across the mesh or a height
                // of 0.
                const float unit = static_cast<float>(seed >> 8) / 16777216.0f;
                points.push_back(k == 1 ? unit - 0.5f : unit * 160.0f);
            }
    }
    return points;
}

void Run(benchmark::State& state, bool tree)
{
    // Both meshes are built on the first call, whichever benchmark makes it, and stay outside the
    // timing.
    static Mesh withTree(true), withoutTree(false);
    const Mesh& m = tree ? withTree : withoutTree;
    const std::vector<float>& points = Points();
    const dtNavFilter filter;
    // The search reaches 1 unit from the point along each axis, which covers the heights of -0.5
    // to 0.5 that Points gives out.
    const float ext[3] = { 1.0f, 1.0f, 1.0f };
    for (auto _ : state)
    {
        for (size_t i = 0; i < points.size(); i += 3)
        {
            dtNavPolyRef ref = 0;
            float pt[3];
            m.query->findNearestPoly(&points[i], ext, &filter, &ref, pt);
            benchmark::DoNotOptimize(ref);
        }
    }
    // One iteration makes 1024 queries, so the reported rate is in queries, not in passes over the
    // points.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(points.size() / 3));
}

void BM_NearestPolyTree(benchmark::State& state)
{
    Run(state, true);
}
void BM_NearestPolyBruteForce(benchmark::State& state)
{
    Run(state, false);
}
}

BENCHMARK(BM_NearestPolyTree)->Repetitions(5)->DisplayAggregatesOnly(true)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_NearestPolyBruteForce)->Repetitions(5)->DisplayAggregatesOnly(true)->ComputeStatistics("min", Fastest);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double tree = reporter.Time("BM_NearestPolyTree");
    const double brute = reporter.Time("BM_NearestPolyBruteForce");
    if (tree > 0.0 && brute > 0.0)
        printf("findNearestPoly through the tree / brute force time ratio: %.3f\n", tree / brute);
    benchmark::Shutdown();
    return 0;
}
