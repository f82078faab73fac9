// Path queries (search and corners) and nearest-polygon queries on the data builder's own level
// baked by Recast (examples/navlevel), ours against Detour's dtNavMeshQuery on a mesh Detour
// builds from the same Recast polygons, in the same run. 10,000 queries of each kind per
// iteration, the same points for both; the ratios (ours / Detour) are printed.

#include "bench/BenchRatio.h"

#include "Runtime/NavMesh/Tiles/NavMeshQuery.h"
#include "Runtime/NavMesh/Tiles/TiledNavMesh.h"
#include "Tools/databuilder/NavMeshDescription.h"

#include "bench/DetourPeer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace
{
// Level keeps one point more than this, because path query i runs from point i to point i + 1, and
// the last one, 9999, ends at point 10,000.
constexpr int kQueries = 10000;
// Caps both the polygons in a path and the corners pulled from it, so one count sizes both result
// buffers in BM_PathOurs.
constexpr int kMaxPath = 2048;
// Shared by the setup and by both nearest-polygon benchmarks. A different box on one side would
// make that library look through a different amount of mesh.
const float kExtents[3] = { 2.0f, 4.0f, 2.0f };

// Holds both meshes and the query points, built once and then read by the four benchmarks. The two
// libraries number their polygons separately, so a ref from one must not be passed to the other.
struct Level
{
    Level()
    {
        std::string error;
        navtiles::TileSetDescription set;
        navtiles::BakedPolyMesh baked;
        // Without a level there is nothing to measure, so a failed bake ends the process with
        // status 1. The baked polygons are returned beside the tile set because the Detour peer is
        // built from them.
        if (!databuilder::BakeSceneFile(ILVAR_DATABUILDER_EXAMPLES "/navlevel/navlevel.json", set, error, &baked))
        {
            std::fprintf(stderr, "baking the level failed: %s\n", error.c_str());
            std::exit(1);
        }
        // Ours, as the engine loads it, with its links switched on and the engine's node count.
        std::vector<uint8_t> blob;
        navtiles::WriteTileSet(set, blob, error);
        mesh = allocTiledNavMesh();
        mesh->loadTileSet(blob.data(), static_cast<int>(blob.size()));
        int polys = 0;
        // Walks tile slots rather than tiles: a slot with a null header is empty and is passed
        // over. The polygon total gathered here sizes the node pools of both libraries.
        for (int t = 0; t < mesh->tileCapacity(); ++t)
        {
            dtNavTile* tile = mesh->getTile(t);
            if (tile->header == nullptr)
                continue;
            polys += tile->header->polyCount;
            // A polygon's ref is its tile's base with the polygon index or-ed into the low bits,
            // so refs can be formed in the loop without a lookup.
            const dtNavPolyRef base = mesh->getPolyRefBase(tile);
            for (int p = 0; p < tile->header->polyCount; ++p)
                if (tile->polys[p].type() == DT_POLYTYPE_OFFMESH)
                    mesh->setOffMeshActive(base | static_cast<dtNavPolyRef>(p), true);
        }
        query = allocNavQuery();
        // One node per polygon plus one, held between 2048 and 65535: 500 polygons give 2048, 3000
        // give 3001 and 70,000 give 65535. The peer gets the same figure below, so neither search
        // has the larger node budget.
        query->init(mesh, std::clamp(polys + 1, 2048, 65535));

        // Detour's, from Recast's own polygons and detail meshes.
        const navtiles::TileDescription& tile = set.tiles[0];
        // These flat arrays must outlive the MakeDetourPeer call, since the input struct holds
        // bare pointers into them. Link i takes six floats of linkVerts, its start at 6i and its
        // end at 6i + 3.
        std::vector<float> linkVerts, linkRadii;
        std::vector<uint8_t> linkBidirectional;
        for (const navtiles::OffMeshConnection& c : tile.offMesh)
        {
            linkVerts.insert(linkVerts.end(), c.start, c.start + 3);
            linkVerts.insert(linkVerts.end(), c.end, c.end + 3);
            linkRadii.push_back(c.radius);
            linkBidirectional.push_back(c.bidirectional ? 1 : 0);
        }
        // Zeroed first, so a field that is not set below reaches the peer as 0 or null.
        DetourPeerInput in = {};
        in.verts = baked.verts.data();
        in.vertCount = static_cast<int>(baked.verts.size() / 3);
        in.polys = baked.polys.data();
        in.areas = baked.areas.data();
        in.flags = baked.flags.data();
        // Counted from the areas, which have one entry per polygon; polys holds a run of indices
        // for each polygon, so its size would give too large a number.
        in.polyCount = static_cast<int>(baked.areas.size());
        in.nvp = baked.nvp;
        in.detailMeshes = baked.detailMeshes.data();
        in.detailVerts = baked.detailVerts.data();
        in.detailVertCount = static_cast<int>(baked.detailVerts.size() / 3);
        in.detailTris = baked.detailTris.data();
        // A detail triangle takes four entries, three corner indices and a flag, hence the
        // division by 4 and not by 3.
        in.detailTriCount = static_cast<int>(baked.detailTris.size() / 4);
        in.linkVerts = linkVerts.data();
        in.linkRadii = linkRadii.data();
        in.linkBidirectional = linkBidirectional.data();
        in.linkCount = static_cast<int>(linkRadii.size());
        in.walkableHeight = tile.walkableHeight;
        in.walkableRadius = tile.walkableRadius;
        in.walkableClimb = tile.walkableClimb;
        std::copy(baked.bmin, baked.bmin + 3, in.bmin);
        std::copy(baked.bmax, baked.bmax + 3, in.bmax);
        in.cs = baked.cs;
        in.ch = baked.ch;
        // Must stay the same expression as the one given to query->init, or the two searches stop
        // being comparable.
        in.nodes = std::clamp(polys + 1, 2048, 65535);
        peer = MakeDetourPeer(in);
        if (peer == nullptr)
        {
            std::fprintf(stderr, "Detour could not build the level's mesh\n");
            std::exit(1);
        }

        // Points on the mesh (both libraries find a polygon under each), from a fixed seed.
        const dtNavFilter filter;
        // A linear congruential generator that wraps at 32 bits, so the points are the same on
        // each run. The top 24 bits are divided by 2^24, which a float holds exactly and which
        // keeps the result below 1. The first draw turns 12345 into 87628868, and 342300 /
        // 16777216 is about 0.0204.
        uint32_t seed = 12345;
        auto unit = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return static_cast<float>(seed >> 8) / 16777216.0f;
        };
        // Rejected probes are drawn again, so the loop leaves exactly 10,001 points however many
        // probes miss.
        while (static_cast<int>(points.size() / 3) < kQueries + 1)
        {
            // Braced initialisers are evaluated left to right, which fixes the draws to x, y, z
            // order. Height is drawn from the lowest 2.5 units of the bounds, while x and z cover
            // their whole range.
            const float probe[3] = { baked.bmin[0] + unit() * (baked.bmax[0] - baked.bmin[0]), baked.bmin[1] + unit() * 2.5f,
                                     baked.bmin[2] + unit() * (baked.bmax[2] - baked.bmin[2]) };
            dtNavPolyRef ref = 0;
            float on[3];
            query->findNearestPoly(probe, kExtents, &filter, &ref, on);
            float peerOn[3];
            // Detour is asked about the point our query returned, not about the probe, so both
            // refs belong to the same spot on the mesh. A ref of 0 means no polygon was found, and
            // then Detour is not asked.
            const uint32_t peerRef = ref != 0 ? DetourNearest(peer, on, kExtents, peerOn) : 0;
            if (peerRef == 0)
                continue;
            // The four arrays grow together, which keeps index i in step: floats from 3i in probes
            // and points, entry i in refs and peerRefs.
            probes.insert(probes.end(), probe, probe + 3);
            points.insert(points.end(), on, on + 3);
            refs.push_back(ref);
            peerRefs.push_back(peerRef);
        }
        std::printf("level: %d polygons, %zu points\n", polys, refs.size());
    }
    ~Level()
    {
        // The query was initialised with the mesh, so it is freed before it.
        freeNavQuery(query);
        freeTiledNavMesh(mesh);
        FreeDetourPeer(peer);
    }

    // The three pointers are owned here and released by the destructor.
    dtTiledNavMesh* mesh = nullptr;
    dtNavQuery* query = nullptr;
    DetourPeer* peer = nullptr;
    std::vector<float> probes; // where the points were drawn, for the nearest-polygon queries
    std::vector<float> points; // on the mesh, for the path queries
    std::vector<dtNavPolyRef> refs;
    std::vector<uint32_t> peerRefs;
};

// Built on the first call and destroyed at process exit. All four benchmarks therefore share one
// mesh and one set of points.
Level& TheLevel()
{
    static Level level;
    return level;
}

void BM_PathOurs(benchmark::State& state)
{
    Level& l = TheLevel();
    const dtNavFilter filter;
    // Allocated once, outside the timed loop, so the measured time holds no allocation of these
    // buffers.
    std::vector<dtNavPolyRef> path(kMaxPath);
    std::vector<float> corners(kMaxPath * 3);
    for (auto _ : state)
    {
        int total = 0;
        for (int i = 0; i < kQueries; ++i)
        {
            const float* a = &l.points[size_t(i) * 3];
            const float* b = &l.points[size_t(i + 1) * 3];
            int count = 0, cornerCount = 0;
            // The sliced search is run in a single step with a budget of 65535, the same as the
            // largest node count. The order is fixed: begin sets the end points, step searches,
            // finish writes the polygons and their count, which straightPath then needs.
            l.query->beginPathSearch(l.refs[size_t(i)], l.refs[size_t(i + 1)], a, b, &filter);
            l.query->stepPathSearch(65535, nullptr);
            l.query->finishPathSearch(path.data(), &count, kMaxPath);
            // The corner flags and corner refs are not asked for, hence the two nulls.
            l.query->straightPath(a, b, path.data(), count, corners.data(), nullptr, nullptr, &cornerCount, kMaxPath);
            total += cornerCount;
        }
        // Summing the corner counts and handing the sum over keeps the compiler from dropping the
        // queries as unused work.
        benchmark::DoNotOptimize(total);
    }
    // Counts single queries, so the reported rate is per path and not per batch of 10,000.
    state.SetItemsProcessed(state.iterations() * kQueries);
}

void BM_PathDetour(benchmark::State& state)
{
    Level& l = TheLevel();
    // The loop over the queries lies inside DetourPaths, which receives the same points but
    // Detour's own refs.
    for (auto _ : state)
        benchmark::DoNotOptimize(DetourPaths(l.peer, l.points.data(), l.peerRefs.data(), kQueries));
    state.SetItemsProcessed(state.iterations() * kQueries);
}

void BM_NearestOurs(benchmark::State& state)
{
    Level& l = TheLevel();
    const dtNavFilter filter;
    for (auto _ : state)
    {
        int found = 0;
        for (int i = 0; i < kQueries; ++i)
        {
            dtNavPolyRef ref = 0;
            float on[3];
            // Starts from the raw probes, since the points already lie on the mesh and would make
            // the search easier than the one done in setup.
            l.query->findNearestPoly(&l.probes[size_t(i) * 3], kExtents, &filter, &ref, on);
            // Adds 1 for a hit. Setup kept just the probes that hit with this box and a default
            // filter, so 10,000 is the expected sum.
            found += ref != 0;
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kQueries);
}

void BM_NearestDetour(benchmark::State& state)
{
    Level& l = TheLevel();
    for (auto _ : state)
        benchmark::DoNotOptimize(DetourNearestAll(l.peer, l.probes.data(), kQueries, kExtents));
    state.SetItemsProcessed(state.iterations() * kQueries);
}
}

// With DisplayAggregatesOnly the display reporter gets the aggregates of the five repetitions and
// not the single runs. The library adds the median by itself; the minimum comes from Fastest.
BENCHMARK(BM_PathOurs)->Repetitions(5)->DisplayAggregatesOnly(true)->ComputeStatistics("min", Fastest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PathDetour)->Repetitions(5)->DisplayAggregatesOnly(true)->ComputeStatistics("min", Fastest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NearestOurs)->Repetitions(5)->DisplayAggregatesOnly(true)->ComputeStatistics("min", Fastest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NearestDetour)->Repetitions(5)->DisplayAggregatesOnly(true)->ComputeStatistics("min", Fastest)->Unit(benchmark::kMillisecond);

namespace
{
// The fastest repetitions' ratio, and the medians' beside it: on a shared machine the two
// libraries' runs meet different loads, which the median evens out better than the minimum.
class MedianRatioReporter : public RatioReporter
{
public:
    // Picks the medians out of the runs, then passes all of them on so that the base class still
    // does its own recording and output.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                m_Medians[run.run_name.function_name] = run.GetAdjustedRealTime();
        RatioReporter::ReportRuns(runs);
    }
    double Median(const std::string& name) const
    {
        auto found = m_Medians.find(name);
        // A benchmark that did not run, for instance because a filter left it out, gives 0, which
        // PrintRatio takes as a reason to stay silent.
        return found != m_Medians.end() ? found->second : 0.0;
    }

private:
    std::map<std::string, double> m_Medians;
};

void PrintRatio(const MedianRatioReporter& reporter, const char* what, const char* ours, const char* peer)
{
    const double fastest = reporter.Time(ours), peerFastest = reporter.Time(peer);
    const double median = reporter.Median(ours), peerMedian = reporter.Median(peer);
    // All four times must be there before anything is divided. As an example, 12 ms against 10 ms
    // prints 1.200, right at the goal.
    if (fastest > 0.0 && peerFastest > 0.0 && median > 0.0 && peerMedian > 0.0)
        std::printf("10,000 %s, ours / Detour time ratio: %.3f (medians %.3f; goal at most 1.2)\n", what, fastest / peerFastest, median / peerMedian);
}
}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Builds the level before any benchmark starts, so a failed bake or peer stops the program
    // before results appear.
    TheLevel();
    MedianRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintRatio(reporter, "path queries", "BM_PathOurs", "BM_PathDetour");
    PrintRatio(reporter, "nearest-polygon queries", "BM_NearestOurs", "BM_NearestDetour");
    benchmark::Shutdown();
    return 0;
}
