// 16250 legacy particles written as quads each frame by ParticleRenderer::GenerateQuads in mode 2
// (the emitter's own array sorted back to front with the gnome sort, then billboards) under a
// camera that turns 0.2 degrees a frame, against mode 0 (billboards, no sort) of the same
// particles under the same camera. Prints the ratio mode 2 / mode 0 (fastest of five repetitions).
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Rand.h"
#include "Runtime/Particles/LegacyParticles.h"
#include "Runtime/Particles/ParticlesModule.h"
#include "Runtime/Transform/Transform.h"
#include "bench/BenchRatio.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace
{
struct Scene
{
    EllipsoidParticleEmitter* emitter = nullptr;
    ParticleRenderer* renderer = nullptr;
    std::vector<LegacyParticleVertex> vertices;

    Scene()
    {
        RegisterAllClasses();
        RegisterClass_Renderer();
        RegisterClass_Mesh();
        RegisterParticleClasses();
        InitializeAllClasses();
        GameObject* gameObject = static_cast<GameObject*>(Object::CreateByClassID(ClassID(GameObject)));
        gameObject->Reset();
        AddComponent(*gameObject, ClassID(Transform));
        emitter = static_cast<EllipsoidParticleEmitter*>(AddComponent(*gameObject, ClassID(EllipsoidParticleEmitter)));
        renderer = static_cast<ParticleRenderer*>(AddComponent(*gameObject, ClassID(ParticleRenderer)));
        gameObject->Activate();
        Rand random(4920);
        for (int i = 0; i < kMaxLegacyParticles; ++i)
        {
            const Vector3f position(random.GetFloat() * 20 - 10, random.GetFloat() * 20 - 10, random.GetFloat() * 20 - 10);
            emitter->EmitParticle(position, Vector3f(0, 0, 0), 0.2f + random.GetFloat(), 5.0f, ColorRGBA32(255, 200, 100, 255),
                                  random.GetFloat() * 360.0f, 0.0f);
        }
        vertices.resize(4 * size_t(kMaxLegacyParticles));
    }
};

Scene& GetScene()
{
    static Scene scene;
    return scene;
}

// The camera 20 units out on its orbit, turned a further 0.2 degrees about y each frame.
LegacyParticleView ViewAt(int frame)
{
    LegacyParticleView view;
    const Quaternionf turn = AxisAngleToQuaternion(Vector3f(0, 1, 0), float(frame) * 0.2f * 3.14159265f / 180.0f);
    Matrix4x4f rotation, translation;
    rotation.SetTR(Vector3f(0, 0, 0), Inverse(turn));
    translation.SetTranslate(Vector3f(0, 0, -20));
    MultiplyMatrices4x4(&translation, &rotation, &view.modelView);
    return view;
}

void Draw(benchmark::State& state, int mode)
{
    Scene& scene = GetScene();
    scene.renderer->particleRenderMode = mode;
    // Sorted once before timing, so that the timed frames start from last frame's order.
    scene.renderer->GenerateQuads(scene.emitter->GetParticles(), ViewAt(0), scene.vertices.data());
    int frame = 0;
    for (auto _ : state)
    {
        scene.renderer->GenerateQuads(scene.emitter->GetParticles(), ViewAt(++frame), scene.vertices.data());
        benchmark::DoNotOptimize(scene.vertices.data());
        benchmark::ClobberMemory();
    }
}

void BM_SortedBillboards(benchmark::State& state) { Draw(state, 2); }
void BM_Billboards(benchmark::State& state) { Draw(state, 0); }
} // namespace

BENCHMARK(BM_SortedBillboards)->Repetitions(5)->DisplayAggregatesOnly(true)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_Billboards)->Repetitions(5)->DisplayAggregatesOnly(true)->ComputeStatistics("min", Fastest);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double sorted = reporter.Time("BM_SortedBillboards");
    const double plain = reporter.Time("BM_Billboards");
    if (sorted > 0.0 && plain > 0.0)
        printf("mode 2 (sorted) / mode 0 billboards time ratio: %.2f\n", sorted / plain);
    benchmark::Shutdown();
    return 0;
}
