// One frame of the animator's pose work on a 100-node skeleton: the global conversion, a 4-pose
// blend and an override blend of a layer, through the runtime's kernels, against a plain scalar
// program of the same formulas over bare float arrays.

#include "BenchRatio.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Animation/vorrant/memory/ChainedAllocator.h"
#include "Runtime/Animation/vorrant/skeleton/PoseKernels.h"
#include "Runtime/Animation/vorrant/skeleton/SkeletonPoseHelpers.h"

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

using namespace vorrant;
using namespace vorrant::math;
using namespace vorrant::skeleton;

namespace
{
// Times one animation frame two ways on identical input. A shared static fixture holds a skeleton
// of 100 nodes, four random poses and a layer pose; the kernel benchmark works on them directly,
// while the scalar one first copies them into plain float arrays outside its timed loop. Both then
// run the same three stages in the same order: the weighted blend, the override by the layer, and
// the walk from local to global. The program's entry point runs both and prints the kernels' time
// divided by the scalar time.
const UInt32 kNodes = 100;
const UInt32 kPoses = 4;

// A bushy tree: spines of five nodes branching off earlier nodes.
SInt32 ParentOf(UInt32 i)
{
    // A parent's index is smaller than its child's: node 7 hangs on 6, node 5 on 1 and node 10 on
    // 3. A single forward pass can therefore build global transforms, and only node 0 has the
    // parent -1.
    return i == 0 ? -1 : (i % 5 == 0 ? SInt32(i / 3) : SInt32(i - 1));
}

float4 RandomQuat(std::mt19937& random)
{
    std::uniform_real_distribution<float> lane(-1.0f, 1.0f);
    return Normalize(float4(lane(random), lane(random), lane(random), lane(random)));
}

xform RandomXform(std::mt19937& random)
{
    // Scales stay between 0.8 and 1.2 because the blends raise them to fractional powers, which
    // gives NaN for negative bases. The fourth lanes are 0 for t and 1 for s, values that the
    // scalar blends and products leave as they are.
    std::uniform_real_distribution<float> lane(-1.0f, 1.0f);
    std::uniform_real_distribution<float> scale(0.8f, 1.2f);
    return xform{float4(lane(random), lane(random), lane(random), 0.0f), RandomQuat(random),
                 float4(scale(random), scale(random), scale(random), 1.0f)};
}

struct Fixture
{
    // Must stay the first member: the initialiser of skeleton already draws on it, and members are
    // initialised in the order of their declaration.
    memory::ChainedAllocator allocator{0x10000};
    Skeleton* skeleton = CreateBlobRecord<Skeleton>(allocator, 4);
    SkeletonPose* poses[kPoses];
    SkeletonPose* blended;
    SkeletonPose* layer;
    SkeletonPose* global;
    std::vector<UInt32> flags;
    // The weights add up to 1, so the normalised blend has practically nothing left to fill with
    // the identity rotation.
    float weights[kPoses] = {0.4f, 0.3f, 0.2f, 0.1f};

    Fixture()
    {
        Node* nodes = CreateBlobArray<Node>(allocator, kNodes, 4);
        UInt32* ids = CreateBlobArray<UInt32>(allocator, kNodes, 4);
        for (UInt32 i = 0; i < kNodes; ++i)
        {
            nodes[i].m_ParentId = ParentOf(i);
            ids[i] = i;
        }
        skeleton->m_Node.m_Count = kNodes;
        skeleton->m_Node.m_Data.Set(nodes);
        skeleton->m_ID.Set(ids);
        // The fixed seed makes the poses repeatable from run to run. The layer is drawn later from
        // the same generator, so it differs from the four poses.
        std::mt19937 random(100);
        for (SkeletonPose*& pose : poses)
        {
            pose = CreateSkeletonPose(*skeleton, allocator);
            for (UInt32 i = 0; i < kNodes; ++i)
                pose->m_X[i] = RandomXform(random);
        }
        blended = CreateSkeletonPose(*skeleton, allocator);
        layer = CreateSkeletonPose(*skeleton, allocator);
        global = CreateSkeletonPose(*skeleton, allocator);
        for (UInt32 i = 0; i < kNodes; ++i)
            layer->m_X[i] = RandomXform(random);
        // Most nodes in the layer's mask and animated by it.
        flags.resize(kNodes);
        // Nodes 0, 7, 14 and so on up to 98 get no flags, so 15 nodes skip the override and 85
        // take it.
        for (UInt32 i = 0; i < kNodes; ++i)
            flags[i] = i % 7 == 0 ? 0u : (kNodeInMaskBit | kNodeLayerAnimatedBit | 0x1000u);
    }
};

Fixture& GetFixture()
{
    // Built on the first call, which both benchmarks make before their timed loops, so the set-up
    // is not measured and repetitions reuse it.
    static Fixture fixture;
    return fixture;
}

void BM_PoseKernels(benchmark::State& state)
{
    Fixture& f = GetFixture();
    const float4 weight(0.5f, 0.5f, 0.5f, 0.5f);
    for (auto _ : state)
    {
        // The order matters: the override works on the blended pose, and the global conversion
        // reads the result of both.
        SkeletonPoseBlend(*f.blended, f.poses, f.weights, kPoses);
        SkeletonPoseBlendOverride(*f.blended, *f.layer, weight, f.flags.data());
        SkeletonPoseComputeGlobal(*f.skeleton, *f.blended, *f.global);
        benchmark::DoNotOptimize(f.global->m_X[kNodes - 1].t.x);
        benchmark::ClobberMemory();
    }
}

// The same formulas written out over plain arrays of 12 floats (t, q, s).
struct Plain
{
    float t[4], q[4], s[4];
};

void PlainNormalize(float* q)
{
    const float l = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
    // A zero quaternion gets the factor 0 and stays zero instead of dividing by zero. For (0, 0,
    // 0, 2) l is 4 and r is 0.5, which gives (0, 0, 0, 1).
    const float r = l == 0.0f ? 0.0f : 1.0f / std::sqrt(l);
    for (int k = 0; k < 4; ++k)
        q[k] *= r;
}

// Places child b in the space of parent a: b's translation is scaled, rotated and then offset by
// a, the rotations multiply, and the scales multiply lane by lane. o must be neither a nor b,
// since their fields are still read after o's have been written.
void PlainMul(const Plain& a, const Plain& b, Plain& o)
{
    const float v[3] = {a.s[0] * b.t[0], a.s[1] * b.t[1], a.s[2] * b.t[2]};
    const float u[3] = {2.0f * v[0], 2.0f * v[1], 2.0f * v[2]};
    const float* q = a.q;
    const float c[3] = {q[1] * u[2] - q[2] * u[1], q[2] * u[0] - q[0] * u[2], q[0] * u[1] - q[1] * u[0]};
    const float d = q[0] * u[0] + q[1] * u[1] + q[2] * u[2];
    // Rotates v by q without a matrix, which holds only for a unit q. A quarter turn about z, q =
    // (0, 0, 0.707, 0.707), with v = (1, 0, 0) gives c = (0, 1.414, 0) and d = 0, hence (0, 1, 0).
    for (int k = 0; k < 3; ++k)
        o.t[k] = a.t[k] + (q[3] * (c[k] + q[3] * u[k]) + q[k] * d - v[k]);
    o.t[3] = a.t[3] + a.s[3] * b.t[3];
    const float* p = b.q;
    o.q[0] = q[3] * p[0] + q[0] * p[3] + q[1] * p[2] - q[2] * p[1];
    o.q[1] = q[3] * p[1] + q[1] * p[3] + q[2] * p[0] - q[0] * p[2];
    o.q[2] = q[3] * p[2] + q[2] * p[3] + q[0] * p[1] - q[1] * p[0];
    o.q[3] = q[3] * p[3] - q[0] * p[0] - q[1] * p[1] - q[2] * p[2];
    PlainNormalize(o.q);
    for (int k = 0; k < 4; ++k)
        o.s[k] = a.s[k] * b.s[k];
}

void BM_PlainScalar(benchmark::State& state)
{
    Fixture& f = GetFixture();
    std::vector<SInt32> parents(kNodes);
    std::vector<Plain> poses[kPoses], layer(kNodes), blended(kNodes), global(kNodes);
    for (UInt32 i = 0; i < kNodes; ++i)
    {
        parents[i] = ParentOf(i);
        const auto copy = [](const xform& x, Plain& p) {
            const float4* lanes[3] = {&x.t, &x.q, &x.s};
            float* out[3] = {p.t, p.q, p.s};
            for (int r = 0; r < 3; ++r)
            {
                out[r][0] = lanes[r]->x;
                out[r][1] = lanes[r]->y;
                out[r][2] = lanes[r]->z;
                out[r][3] = lanes[r]->w;
            }
        };
        for (UInt32 k = 0; k < kPoses; ++k)
        {
            poses[k].resize(kNodes);
            copy(f.poses[k]->m_X[i], poses[k][i]);
        }
        copy(f.layer->m_X[i], layer[i]);
    }
    const float w = 0.5f;
    for (auto _ : state)
    {
        // N-way blend.
        for (UInt32 i = 0; i < kNodes; ++i)
        {
            Plain& o = blended[i];
            for (int k = 0; k < 4; ++k)
            {
                // Neutral start values: t and q are sums and begin at 0, s is a product and begins
                // at 1.
                o.t[k] = 0.0f;
                o.q[k] = 0.0f;
                o.s[k] = 1.0f;
            }
        }
        float total = 0.0f;
        for (UInt32 p = 0; p < kPoses; ++p)
        {
            const float pw = f.weights[p];
            total += pw;
            for (UInt32 i = 0; i < kNodes; ++i)
            {
                Plain& o = blended[i];
                const Plain& x = poses[p][i];
                const float dot = o.q[0] * x.q[0] + o.q[1] * x.q[1] + o.q[2] * x.q[2] + o.q[3] * x.q[3];
                // q and -q are the same rotation, so a pose pointing away from the sum so far is
                // added negated; otherwise the two would cancel. The first pose meets a zero sum,
                // has dot 0 and keeps its sign.
                const float sign = dot < 0.0f ? -pw : pw;
                for (int k = 0; k < 4; ++k)
                {
                    o.t[k] += pw * x.t[k];
                    o.q[k] += sign * x.q[k];
                    // A weighted geometric mean: scales 0.8 and 1.25 at weight 0.5 each give 1.
                    o.s[k] *= std::pow(x.s[k], pw);
                }
            }
        }
        // Weight missing from 1 goes to the identity rotation: a total of 0.6 would add 0.4 to q's
        // w. The clamp keeps totals above 1 from subtracting.
        const float fill = std::fmin(std::fmax(1.0f - total, 0.0f), 1.0f);
        for (UInt32 i = 0; i < kNodes; ++i)
        {
            blended[i].q[3] += fill;
            PlainNormalize(blended[i].q);
        }
        // Override blend at half weight.
        for (UInt32 i = 0; i < kNodes; ++i)
        {
            if ((f.flags[i] & (kNodeInMaskBit | kNodeLayerAnimatedBit)) != (kNodeInMaskBit | kNodeLayerAnimatedBit))
                continue;
            Plain& o = blended[i];
            const Plain& x = layer[i];
            const float dot = o.q[0] * x.q[0] + o.q[1] * x.q[1] + o.q[2] * x.q[2] + o.q[3] * x.q[3];
            // Unlike the comparison in the blend above, signbit also counts a dot of -0.0 as
            // negative.
            const float sigma = std::signbit(dot) ? -1.0f : 1.0f;
            for (int k = 0; k < 4; ++k)
            {
                o.t[k] += w * (x.t[k] - o.t[k]);
                o.q[k] += w * (sigma * x.q[k] - o.q[k]);
                // The geometric counterpart of the lerp used for t: at half weight, scales 1 and
                // 1.21 give 1.1.
                o.s[k] = std::pow(o.s[k], 1.0f - w) * std::pow(x.s[k], w);
            }
            PlainNormalize(o.q);
        }
        // Local to global.
        global[0] = blended[0];
        // Starts at 1 because the root has no parent to multiply by. Going upwards guarantees that
        // the parent's global transform is finished before a child reads it.
        for (UInt32 i = 1; i < kNodes; ++i)
            PlainMul(global[UInt32(parents[i])], blended[i], global[i]);
        benchmark::DoNotOptimize(global[kNodes - 1].t[0]);
        benchmark::ClobberMemory();
    }
}
} // namespace

BENCHMARK(BM_PoseKernels)->Repetitions(10)->DisplayAggregatesOnly(true)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_PlainScalar)->Repetitions(10)->DisplayAggregatesOnly(true)->ComputeStatistics("min", Fastest);

int main(int argc, char** argv)
{
    // Comes before the benchmarks run, since the fixture with its allocator is first built inside
    // them.
    GetMemoryManager().ThreadInitialize();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The names must match the registered functions. The ratio is printed only if both times are
    // above zero.
    const double kernels = reporter.Time("BM_PoseKernels");
    const double plain = reporter.Time("BM_PlainScalar");
    if (kernels > 0.0 && plain > 0.0)
        printf("pose kernels / plain scalar time ratio: %.2f\n", kernels / plain);
    benchmark::Shutdown();
    return 0;
}
