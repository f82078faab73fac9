// 20,000 camera-facing particles written as billboards each frame through
// ParticleSystemRenderer::RenderParticleSystem (render data, the render-time pass, the geometry
// parameters and the quad generator, into a caller's buffer as in a batch) against the floor of a
// plain loop writing the same 52-byte vertices from the same particles. Prints the ratio
// pipeline / plain loop (fastest of five repetitions).
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/Math/Rand.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Particles/ParticlesModule.h"
#include "Runtime/Transform/Transform.h"
#include "bench/BenchRatio.h"
#include "bench/HeadlessGfxDevice.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
// Used for the particle store, the vertex buffer and the capacity passed to the renderer, which
// have to agree.
constexpr size_t kParticles = 20000;

struct Scene
{
    ParticleSystem* system = nullptr;
    ParticleSystemRenderer* renderer = nullptr;
    // Four vertices per particle, 80,000 in all. Both benchmarks write into this buffer, so they
    // touch the same memory.
    std::vector<ParticleVertex> vertices;

    Scene()
    {
        // The static's initialiser runs once per process, however many scenes are made.
        // Registration has to come before the first CreateByClassID, with InitializeAllClasses
        // after the last class is registered.
        static const bool registered = [] {
            RegisterAllClasses();
            RegisterClass_Renderer();
            RegisterClass_Mesh();
            RegisterParticleClasses();
            InitializeAllClasses();
            return true;
        }();
        (void)registered;
        GameObject* gameObject = static_cast<GameObject*>(Object::CreateByClassID(ClassID(GameObject)));
        gameObject->Reset();
        AddComponent(*gameObject, ClassID(Transform));
        renderer = static_cast<ParticleSystemRenderer*>(AddComponent(*gameObject, ClassID(ParticleSystemRenderer)));
        system = static_cast<ParticleSystem*>(AddComponent(*gameObject, ClassID(ParticleSystem)));
        gameObject->Activate();
        // The system is paused and nothing in the benchmarks steps it, so the particles keep the
        // values set below.
        system->Pause();
        // Positions are then in world space and need just the view matrix, which is all the plain
        // loop applies.
        system->GetReadOnlyState().useLocalSpace = false;
        ParticleStore& store = system->GetParticles();
        // The store must have its size before the loop, which writes by index and does not append.
        store.Resize(kParticles);
        Rand random(4920);
        for (size_t i = 0; i < kParticles; ++i)
        {
            // Spreads the particles over 20 units in x and y and puts them 5 to 25 units down the
            // negative z axis. Draws of 0.5 give (0, 0, -15).
            store.position[i] = Vector3f(random.GetFloat() * 20 - 10, random.GetFloat() * 20 - 10, -5 - random.GetFloat() * 20);
            store.rotation[i] = random.GetFloat() * 6.28f;
            store.size[i] = 0.2f + random.GetFloat();
            store.color[i] = ColorRGBA32(255, 200, 100, 255);
            store.lifetime[i] = store.startLifetime[i] = 5.0f;
            store.randomSeed[i] = random.Get();
        }
        vertices.resize(4 * kParticles);
    }
};

// The scene is made on the first call and shared by both benchmarks, so they read the same
// particles.
Scene& GetScene()
{
    static Scene scene;
    return scene;
}

void BM_RenderParticleSystem(benchmark::State& state)
{
    // The device is started before the scene and the view matrix are touched. Without a context
    // the benchmark is skipped, while the plain loop can still run because it makes no device
    // calls.
    if (!StartHeadlessGfxDevice())
    {
        state.SkipWithError("no OpenGL ES 2.0 context");
        return;
    }
    Scene& scene = GetScene();
    Matrix4x4f view;
    // Must equal the translation in the plain loop, or the two would not write the same quads. It
    // takes a particle at (0, 0, -15) to (0.5, -0.25, -16).
    view.SetTranslate(Vector3f(0.5f, -0.25f, -1.0f));
    GetGfxDevice().SetViewMatrix(view);
    ChannelAssigns channels;
    for (auto _ : state)
    {
        ParticleSystemRenderer::RenderParticleSystem(*scene.system, *scene.renderer, channels, scene.vertices.data(), kParticles);
        // Together these two lines make the compiler treat the vertices as read, so the writes
        // count as needed work. The plain loop ends the same way.
        benchmark::DoNotOptimize(scene.vertices.data());
        benchmark::ClobberMemory();
    }
}

// The same quads written by one loop: view-space centre, rotated corners, the facing normal, the
// colour, the fixed uv and tangent.
void BM_PlainBillboardLoop(benchmark::State& state)
{
    Scene& scene = GetScene();
    const ParticleStore& store = scene.system->GetParticles();
    Matrix4x4f view;
    view.SetTranslate(Vector3f(0.5f, -0.25f, -1.0f));
    // Texture corners in the order of dx and dy below: top left, top right, bottom right, bottom
    // left.
    static const float kU[4] = {0, 1, 1, 0};
    static const float kV[4] = {1, 1, 0, 0};
    for (auto _ : state)
    {
        ParticleVertex* out = scene.vertices.data();
        // Particle i fills vertices 4i to 4i + 3, so particle 3 writes 12 to 15.
        for (size_t i = 0; i < kParticles; ++i, out += 4)
        {
            const Vector3f p = view.MultiplyPoint3(store.position[i]);
            // The corner offsets below are for a quad two units wide, so half the particle size
            // scales them to the full size.
            const float h = 0.5f * store.size[i];
            const float cr = std::cos(store.rotation[i]);
            const float sr = std::sin(store.rotation[i]);
            // The corners (-1, 1), (1, 1), (1, -1) and (-1, -1), already multiplied by the
            // rotation. At angle 0 they come out unchanged; at a quarter turn the first moves to
            // (1, 1), so positive angles turn clockwise with x right and y up.
            const float dx[4] = {sr - cr, sr + cr, cr - sr, -sr - cr};
            const float dy[4] = {sr + cr, cr - sr, -sr - cr, sr - cr};
            for (int k = 0; k < 4; ++k)
            {
                // All four corners share the centre's depth, which keeps the quad parallel to the
                // view plane.
                out[k].position = Vector3f(p.x + h * dx[k], p.y + h * dy[k], p.z);
                out[k].normal = Vector3f(0, 0, 1);
                out[k].color = store.color[i];
                out[k].uv[0] = kU[k];
                out[k].uv[1] = kV[k];
                // The first two tangent components repeat the uv and the rest are zero.
                out[k].tangent[0] = kU[k];
                out[k].tangent[1] = kV[k];
                out[k].tangent[2] = 0.0f;
                out[k].tangent[3] = 0.0f;
            }
        }
        benchmark::DoNotOptimize(scene.vertices.data());
        benchmark::ClobberMemory();
    }
}
} // namespace

BENCHMARK(BM_RenderParticleSystem)->Repetitions(5)->DisplayAggregatesOnly(true)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_PlainBillboardLoop)->Repetitions(5)->DisplayAggregatesOnly(true)->ComputeStatistics("min", Fastest);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double pipeline = reporter.Time("BM_RenderParticleSystem");
    const double plain = reporter.Time("BM_PlainBillboardLoop");
    // Needs both times, so nothing is printed when the renderer benchmark was skipped for want of
    // a context.
    if (pipeline > 0.0 && plain > 0.0)
        printf("pipeline / plain billboard loop time ratio: %.2f\n", pipeline / plain);
    benchmark::Shutdown();
    // The device is started inside a benchmark but stopped here, after the last repetition, and
    // not by the benchmark itself.
    StopHeadlessGfxDevice();
    return 0;
}
