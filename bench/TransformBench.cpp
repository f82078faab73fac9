// World-matrix reads of every node of a 10,000-node hierarchy that changes each frame: through the
// per-node cache against a product recomputed up each node's chain. Each frame moves the root and
// turns every 16th node, then reads all world matrices.
#include "Runtime/Transform/Transform.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace
{
// Builds a tree of transforms, disturbs it once per frame and sums one element of each node's
// world matrix. FrameCached asks the transforms for their matrices, while FrameRecomputed
// multiplies the local values up the parent chain and touches no cache. Two benchmarks time one
// way each; the third alternates them on one scene and reports the ratio itself, so drift in
// machine speed hits both alike. Change is part of the time in each case.
constexpr int kNodes = 10000;
// Four children per node: about seven levels, like a scene of characters and props.
constexpr int kBranching = 4;

struct Scene
{
    std::vector<Transform*> nodes;
    int frame = 0;

    Scene()
    {
        // A Scene is built on each entry to a benchmark, but the classes must be registered once
        // per process.
        static const bool registered = [] {
            RegisterAllClasses();
            InitializeAllClasses();
            return true;
        }();
        (void)registered;
        nodes.reserve(kNodes);
        for (int i = 0; i < kNodes; ++i)
        {
            Transform* node = static_cast<Transform*>(Object::CreateByClassID(ClassID(Transform)));
            node->Reset();
            const float f = float(i % 17);
            node->SetLocalTRS(Vector3f(0.1f * f, 0.2f, -0.05f * f), EulerToQuaternion(Vector3f(0.01f * f, 0.02f, 0.0f)),
                              i % 5 == 0 ? Vector3f(1.1f, 1.1f, 1.1f) : Vector3f(1, 1, 1));
            // Nodes 1 to 4 get parent 0, nodes 5 to 8 parent 1. The parent's index is below i, so
            // it already exists. The local values set above are kept, and the world placement
            // follows from the parent.
            if (i > 0)
                node->SetParent(nodes[(i - 1) / kBranching], kLocalValuesStay);
            nodes.push_back(node);
        }
    }
    ~Scene()
    {
        for (Transform* node : nodes)
            DestroySingleObject(node);
    }

    void Change()
    {
        ++frame;
        // Moving the root changes the world matrix of every node below it, so no matrix from the
        // last frame can be reused.
        nodes[0]->SetLocalPosition(Vector3f(0.001f * float(frame), 0, 0));
        // Turns nodes 1, 17, 33 and so on, 625 in total, spread over the levels of the tree.
        for (int i = 1; i < kNodes; i += 16)
            nodes[i]->RotateAroundLocal(Vector3f(0, 1, 0), 0.001f);
    }
};

Matrix4x4f RecomputedWorldMatrix(Transform& node)
{
    Matrix4x4f world;
    world.SetTRS(node.GetLocalPosition(), node.GetLocalRotation(), node.GetLocalScale());
    for (Transform* parent = node.GetParent(); parent != nullptr; parent = parent->GetParent())
    {
        Matrix4x4f local;
        local.SetTRS(parent->GetLocalPosition(), parent->GetLocalRotation(), parent->GetLocalScale());
        // The parent's matrix goes on the left, and the result overwrites the right operand. Node
        // 9999 climbs through 2499, 624, 155, 38, 9, 2 and 0, which makes seven products.
        MultiplyMatrices4x4(&local, &world, &world);
    }
    return world;
}

float FrameCached(Scene& scene)
{
    scene.Change();
    float sum = 0;
    Matrix4x4f world;
    for (Transform* node : scene.nodes)
    {
        node->GetLocalToWorldMatrix(world);
        // Element 12 is the x translation. Summing it gives each matrix a use, so the reads cannot
        // be dropped. Parents precede their children in nodes, so a node's parent has already been
        // read.
        sum += world[12];
    }
    return sum;
}

float FrameRecomputed(Scene& scene)
{
    scene.Change();
    float sum = 0;
    for (Transform* node : scene.nodes)
        sum += RecomputedWorldMatrix(*node)[12];
    return sum;
}

void WorldMatricesCached(benchmark::State& state)
{
    Scene scene;
    for (auto _ : state)
        benchmark::DoNotOptimize(FrameCached(scene));
    state.SetItemsProcessed(state.iterations() * kNodes);
}

void WorldMatricesRecomputed(benchmark::State& state)
{
    Scene scene;
    for (auto _ : state)
        benchmark::DoNotOptimize(FrameRecomputed(scene));
    state.SetItemsProcessed(state.iterations() * kNodes);
}

// Both ways over the same frames, alternating, with the ratio of their times as a counter.
void WorldMatricesRecomputedOverCached(benchmark::State& state)
{
    Scene scene;
    double cached = 0;
    double recomputed = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(FrameCached(scene));
        const auto middle = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(FrameRecomputed(scene));
        const auto end = std::chrono::steady_clock::now();
        cached += std::chrono::duration<double>(middle - start).count();
        recomputed += std::chrono::duration<double>(end - middle).count();
    }
    // Above 1 the cache wins: 2 ms cached and 10 ms recomputed give 5.
    state.counters["recomputed_over_cached"] = cached > 0 ? recomputed / cached : 0;
}
} // namespace

BENCHMARK(WorldMatricesCached)->Unit(benchmark::kMicrosecond);
BENCHMARK(WorldMatricesRecomputed)->Unit(benchmark::kMicrosecond);
BENCHMARK(WorldMatricesRecomputedOverCached)->Unit(benchmark::kMicrosecond);
