// 16 particle systems of 2000 particles each, with curve-driven velocity, force, rotation and
// limit-velocity modules, simulated for 300 frames of 1/60 s: through the frame update, which runs
// one job per system on the job scheduler's workers, against the same updates run one system after
// the other on the calling thread (prepare, update, finish). Prints the ratio serial / workers
// (fastest of five repetitions; above 1 means the workers win).
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Math/Rand.h"
#include "Runtime/Particles/Modules/ClampVelocityModule.h"
#include "Runtime/Particles/Modules/ForceModule.h"
#include "Runtime/Particles/Modules/RotationModule.h"
#include "Runtime/Particles/Modules/VelocityModule.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticlesModule.h"
#include "Runtime/Threads/JobScheduler.h"
#include "Runtime/Transform/Transform.h"
#include "bench/BenchRatio.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace
{
constexpr int kSystems = 16;
constexpr int kParticles = 2000;
// At kFrameTime this makes 5 seconds of simulated time per iteration, and 4,800 system updates
// over the 16 systems.
constexpr int kFrames = 300;
constexpr float kFrameTime = 1.0f / 60.0f;

// A curve rising from low to high over the particle's life, or a random pick between two curves.
void SetCurve(MinMaxCurve& curve, int state, float low, float high)
{
    // The second curve is the first one mirrored around zero. For low -2 and high 1, the maximum
    // goes from -2 to 1 and the minimum from -1 to 2.
    const Keyframe maxKeys[] = {Keyframe(0.0f, low), Keyframe(1.0f, high)};
    const Keyframe minKeys[] = {Keyframe(0.0f, -high), Keyframe(1.0f, -low)};
    curve.GetMaxCurve().SetKeys(maxKeys, 2);
    curve.GetMinCurve().SetKeys(minKeys, 2);
    curve.SetMinMaxState(state);
    curve.SetScalar(1.0f);
    // Comes last, when the keys, the state and the scalar are all in place.
    curve.BakeCurves();
}

struct Scene
{
    std::vector<ParticleSystem*> systems;
    // The starting particles, filled once and copied into the systems by Restart, so both
    // benchmarks simulate the same input.
    std::vector<ParticleSystemParticle> records;

    Scene()
    {
        // The engine is brought up in order: classes are registered, then initialised, and the
        // managers and message tables follow, before any object is made. The constructor runs
        // once, through GetScene, so none of this is repeated.
        RegisterAllClasses();
        RegisterClass_Renderer();
        RegisterClass_Mesh();
        RegisterParticleClasses();
        InitializeAllClasses();
        GameObject::InitializeMessageHandlers();
        InitializeManagerContext();
        CallInitializeClass();
        CallPostInitializeClass();
        GameObject::InitializeMessageIdentifiers();
        // The scheduler has to exist before the first frame update and is destroyed in main.
        CreateJobScheduler();

        // A fixed seed gives the same particles on each run, so results can be compared between
        // runs.
        Rand random(4921);
        records.resize(kParticles);
        for (ParticleSystemParticle& p : records)
        {
            p = ParticleSystemParticle{};
            p.position = Vector3f(random.GetFloat() * 2 - 1, random.GetFloat() * 2 - 1, random.GetFloat() * 2 - 1);
            p.velocity = Vector3f(random.GetFloat() * 4 - 2, random.GetFloat() * 4, random.GetFloat() * 4 - 2);
            p.size = 1.0f;
            p.randomSeed = random.Get();
            p.startLifetime = 1000.0f;
            // Between 500 and 1000 seconds remain, 750 for a draw of 0.5. The simulation covers 5
            // seconds, so no particle runs out of life and the load stays at 2,000 per system.
            p.lifetime = 1000.0f - random.GetFloat() * 500.0f;
        }
        for (int s = 0; s < kSystems; ++s)
        {
            GameObject* gameObject = static_cast<GameObject*>(Object::CreateByClassID(ClassID(GameObject)));
            gameObject->Reset();
            AddComponent(*gameObject, ClassID(Transform));
            ParticleSystem* system = static_cast<ParticleSystem*>(AddComponent(*gameObject, ClassID(ParticleSystem)));
            gameObject->Activate();
            // With emission off, the particles come from Restart alone and their number does not
            // grow while being timed.
            system->GetEmissionModule().SetEnabled(false);
            // Matches the number of records, so a full set fits in the system.
            system->GetInitialModule().SetMaxNumParticles(kParticles);
            VelocityModule& velocity = system->GetVelocityModule();
            velocity.SetEnabled(true);
            // The modules mix both curve states, so single-curve and two-curve evaluation are both
            // part of the load.
            SetCurve(velocity.GetXCurve(), kMMCTwoCurves, 0.0f, 1.0f);
            SetCurve(velocity.GetYCurve(), kMMCCurve, 0.0f, 0.5f);
            SetCurve(velocity.GetZCurve(), kMMCTwoCurves, 0.0f, 1.0f);
            ForceModule& force = system->GetForceModule();
            force.SetEnabled(true);
            SetCurve(force.GetXCurve(), kMMCCurve, 0.0f, 0.5f);
            SetCurve(force.GetYCurve(), kMMCTwoCurves, -2.0f, 1.0f);
            SetCurve(force.GetZCurve(), kMMCCurve, 0.0f, 0.5f);
            RotationModule& rotation = system->GetRotationModule();
            rotation.SetEnabled(true);
            SetCurve(rotation.GetCurve(), kMMCTwoCurves, 0.5f, 2.0f);
            ClampVelocityModule& clamp = system->GetClampVelocityModule();
            clamp.SetEnabled(true);
            clamp.SetDampen(0.5f);
            // Here the first value is the larger one: the speed limit falls from 3 to 1 over a
            // particle's life.
            SetCurve(clamp.GetMagnitudeCurve(), kMMCCurve, 3.0f, 1.0f);
            system->Play(false);
            systems.push_back(system);
        }
        // Has to follow the loop, because it loads the particles into the systems collected there.
        Restart();
    }

    // Every system back to the same particles at time 0.
    void Restart()
    {
        for (ParticleSystem* system : systems)
        {
            system->SetParticles(records.data(), kParticles);
            // Replacing the particles does not stand in for resetting the clock: without these two
            // lines a repetition would begin at the time, and with the leftover step, of the one
            // before.
            system->GetState().t = 0.0f;
            system->GetState().accumulatedDt = 0.0f;
        }
    }
};

Scene& GetScene()
{
    static Scene scene;
    return scene;
}

void BM_FrameUpdateOnWorkers(benchmark::State& state)
{
    Scene& scene = GetScene();
    for (auto _ : state)
    {
        // Restoring the particles is kept out of the timing; what is measured is the 300 frames
        // alone.
        state.PauseTiming();
        scene.Restart();
        state.ResumeTiming();
        for (int frame = 0; frame < kFrames; ++frame)
        {
            // Begin and end are paired within a frame, so one frame's updates are finished before
            // the next frame starts.
            ParticleSystem::BeginFrameUpdate(kFrameTime);
            ParticleSystem::EndFrameUpdate();
        }
    }
    // Reported beside the time, since the gain depends on how many workers the machine gave the
    // scheduler.
    state.counters["workers"] = GetJobScheduler().GetThreadCount();
}

void BM_SameUpdatesSerially(benchmark::State& state)
{
    Scene& scene = GetScene();
    for (auto _ : state)
    {
        state.PauseTiming();
        scene.Restart();
        state.ResumeTiming();
        // Frames are the outer loop and systems the inner one, so all systems reach a frame before
        // any goes on to the next, as in the frame update.
        for (int frame = 0; frame < kFrames; ++frame)
            for (ParticleSystem* system : scene.systems)
            {
                // The three stages run in this order for one system before the next is touched,
                // all on the calling thread.
                system->PrepareForUpdate(kFrameTime, false);
                system->Update(system->GetParticles(), kFrameTime, false, false, 0);
                system->FinishUpdate();
            }
    }
}
} // namespace

// One iteration is already 300 frames, so the count is fixed at 1 and the library does not search
// for a longer run. The spread is covered by the five repetitions.
BENCHMARK(BM_FrameUpdateOnWorkers)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->DisplayAggregatesOnly(true)
    ->ComputeStatistics("min", Fastest);
BENCHMARK(BM_SameUpdatesSerially)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->DisplayAggregatesOnly(true)
    ->ComputeStatistics("min", Fastest);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double workers = reporter.Time("BM_FrameUpdateOnWorkers");
    const double serial = reporter.Time("BM_SameUpdatesSerially");
    // Serial time is on top, so 90 ms against 30 ms prints 3.00. The check also means that a
    // benchmark has run and built the scene, and with it the scheduler whose thread count is
    // printed.
    if (workers > 0.0 && serial > 0.0)
        printf("serial / workers time ratio (%d workers): %.2f\n", GetJobScheduler().GetThreadCount(), serial / workers);
    benchmark::Shutdown();
    // Comes after the line above has read the thread count, and after the last benchmark that
    // hands work to the workers.
    DestroyJobScheduler();
    return 0;
}
