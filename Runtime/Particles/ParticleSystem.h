#pragma once
// The particle system component (class 198): one set of particles in two stores (the main store,
// simulated and drawn, and the pending store that collects sub-emissions made during an update),
// the serialized settings, the run-time state, and the sixteen modules in their fixed order. Control
// operations (Play, Stop, Pause, Clear) and the active list of systems that may need updating are
// main thread only; an update touches only its own system.

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/Particles/Modules/EmissionModule.h"
#include "Runtime/Particles/Modules/InitialModule.h"
#include "Runtime/Particles/Modules/ShapeModule.h"
#include "Runtime/Particles/ParticleStore.h"
#include "Runtime/Particles/ParticleSystemState.h"

#include <memory>
#include <vector>

// The particle record scripts exchange with Emit, GetParticles and SetParticles: 21 words.
struct ParticleSystemParticle
{
    Vector3f position;
    Vector3f velocity;
    Vector3f animatedVelocity;
    Vector3f axisOfRotation;
    float rotation;
    float angularVelocity;
    float size;
    ColorRGBA32 color;
    UInt32 randomSeed;
    float lifetime;
    float startLifetime;
    float emitAccumulator[2];
};
static_assert(sizeof(ParticleSystemParticle) == 84, "a scripted particle is 21 words");

class ClampVelocityModule;
class CollisionModule;
class ColorBySpeedModule;
class ColorModule;
class ExternalForcesModule;
class ForceModule;
class RotationBySpeedModule;
class RotationModule;
class SizeBySpeedModule;
class SizeModule;
class SubModule;
class UVModule;
class VelocityModule;

class ParticleSystem : public Component
{
    REGISTER_DERIVED_CLASS(ParticleSystem, Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    ParticleSystem(MemLabelIdentifier label, ObjectCreationMode mode);
    ~ParticleSystem() override;

    // Registers the two mesh messages the shape module follows and reserves the active list.
    static void InitializeClass();
    static void CleanupClass();

    // ---- Object and component operations ----
    // A renderer (class 199) with "Default-Particle.mat" in slot 0 when the game object has none.
    void ApplyContextDefaults() override;
    // The modules' awake; with an active game object and a mode other than 0: the emitter
    // matrices, play on awake, and the active list when there is something to update.
    void CompleteLoad(int mode) override;
    // Waits for the jobs and leaves the active list; particles stay.
    void Deactivate(int mode) override;

    // ---- Control ----
    void Play(bool prewarm = true);
    void Stop();
    void Pause();
    void Clear(bool updateBounds = true);
    bool IsAlive() const;
    bool IsPlaying() const { return m_State->playing; }
    bool IsStopped() const { return !m_State->playing && m_State->stopped; }
    bool IsPaused() const { return !m_State->playing && !m_State->stopped; }
    size_t GetParticleCount() const { return m_Particles.GetCount(); }
    void GetNumTiles(int& tilesX, int& tilesY) const;
    // Playing and stop emitting: lives until its particles die, never starts emitting by itself.
    void MakePlaying();

    // ---- Frame scheduling ----
    // Prepares every listed system and hands its simulation to the job scheduler; systems that
    // raycast are complete on return. Main thread, once per frame.
    static void BeginFrameUpdate();
    static void BeginFrameUpdate(float deltaTime);
    // Waits for the jobs, finishes every system and unlists the ones that died out.
    static void EndFrameUpdate();
    // Waits for every running particle job and finishes the frame's systems; cheap when none run.
    static void SyncJobs();
    static bool JobsPending();
    // Shares the frame's raycast budget out among the systems colliding with the world.
    static void AssignRaycastBudgets();
    static void AssignRaycastBudgets(int total);
    int GetRaycastBudget() const { return m_RaycastBudget; }

    // ---- Simulation ----
    void PrepareForUpdate(float dt, bool fixedTimeStep);
    // The simulation over dt; a worker or the main thread. Touches only this system.
    void Update(ParticleStore& particles, float dt, bool fixedTimeStep, bool analytic, int raycastBudget);
    void FinishUpdate();
    // Prepare, update and finish at once on the calling thread (Simulate and prewarm).
    void UpdateImmediate(float dt, bool fixedTimeStep = false, bool analytic = false);
    void EmitParticles(ParticleStore& particles, float t, float dt, int rateCount, int count, int remainingSteps);
    void StartParticles(ParticleSystemEmissionState& emissionState, const Vector3f& emitterVelocity, const Matrix4x4f& emitMatrix,
                        ParticleStore& particles, size_t first, float dt, float t, int rateCount, int remainingSteps);
    // The particle's death sub-emitters fire, then the last particle takes its place.
    void KillParticle(ParticleStore& particles, size_t index);
    void UpdateBounds(const ParticleStore& particles);
    // The box every particle the system can make stays in (systems that could run analytically).
    void CalculateAnalyticBounds(Vector3f& low, Vector3f& high);
    // At most maxSteps steps; accumulated time beyond them is dropped.
    void UpdateSteps(ParticleStore& particles, float s, bool analytic, int maxSteps);
    void UpdateStep(ParticleStore& particles, size_t first, float s);
    void UpdateBirthSubEmitters(ParticleStore& particles, size_t first, size_t end, float dt);
    float GetJobTimeStep() const { return m_JobTimeStep; }
    void RunModulesBeforeIntegration(ParticleStore& particles, size_t first, size_t end, float dt);
    void RunModulesAfterIntegration(ParticleStore& particles, size_t first, float dt);
    // Sub-emitters: the tables of one update, one trigger, and the playback of a command.
    void InitializeSubEmitters();
    void TriggerSubEmitter(int kind, int index, ParticleStore& particles, size_t particle, float t0, float window, float cycleLength,
                           ParticleSystemEmissionState& emissionState);
    void EmitFromSubEmitterCommand(SubEmissionCommand& command, bool toPending);
    void ProcessSubEmitterQueue();
    // The settings allow the analytic mode: run after every read of the serialized data.
    bool CheckSupportsAnalytic() const;
    // Supported, not invalidated by a script, and not drawn as stretched particles. Main thread.
    bool CanUseAnalytic() const;
    // Each remembered emission (analytic mode) and the rebuild of the whole particle set from it.
    void RecordEmission(float time, float step, int rateCount, int count);
    void UpdateAnalytic(ParticleStore& particles);

    // ---- Fast-forward, prewarm and culling (main thread) ----
    // Advances t seconds from where the system is, or, with restart, simulates only the last stretch
    // of t that can still hold living particles. Leaves the system paused (stopped and empty when
    // nothing emitted could still live).
    void Simulate(float t, bool restart);
    bool ComputeSimulationStart(float t, float& length);
    float GetMaxSubEmitterLifetime(float baseLifetime) const;
    // A looping "prewarm" system starts as if it had been running.
    void AutoPrewarm();
    void BecameVisible();
    void BecameInvisible();
    void Cull();

    // ---- Drawing ----
    // Drawn colours and sizes of [first, end) from the store, through the colour, size and sheet
    // modules.
    void ApplyRenderTimeModules(const ParticleStore& particles, struct ParticleSystemRenderData& output, size_t first, size_t end);

    // ---- Scripted particle access (main thread, jobs waited for) ----
    void Emit(int count);
    void Emit(const ParticleSystemParticle& particle);
    void SetParticles(const ParticleSystemParticle* records, int count);
    void GetParticles(ParticleSystemParticle* records, int count);
    // ---- The active list ----
    void AddToManager();
    void RemoveFromManager();
    bool IsInManager() const { return m_ManagerIndex >= 0; }
    int GetManagerIndex() const { return m_ManagerIndex; }
    static const std::vector<ParticleSystem*>& GetActiveSystems();

    // ---- Data ----
    ParticleStore& GetParticles() { return m_Particles; }
    ParticleStore& GetPendingParticles() { return m_ParticlesStaging; }
    ParticleSystemReadOnlyState& GetReadOnlyState() { return *m_ReadOnlyState; }
    const ParticleSystemReadOnlyState& GetReadOnlyState() const { return *m_ReadOnlyState; }
    ParticleSystemState& GetState() { return *m_State; }
    const ParticleSystemState& GetState() const { return *m_State; }

    InitialModule& GetInitialModule() { return m_InitialModule; }
    ShapeModule& GetShapeModule() { return m_ShapeModule; }
    EmissionModule& GetEmissionModule() { return m_EmissionModule; }
    SizeModule& GetSizeModule() { return *m_SizeModule; }
    RotationModule& GetRotationModule() { return *m_RotationModule; }
    ColorModule& GetColorModule() { return *m_ColorModule; }
    UVModule& GetUVModule() { return *m_UVModule; }
    VelocityModule& GetVelocityModule() { return *m_VelocityModule; }
    ForceModule& GetForceModule() { return *m_ForceModule; }
    ExternalForcesModule& GetExternalForcesModule() { return *m_ExternalForcesModule; }
    ClampVelocityModule& GetClampVelocityModule() { return *m_ClampVelocityModule; }
    SizeBySpeedModule& GetSizeBySpeedModule() { return *m_SizeBySpeedModule; }
    RotationBySpeedModule& GetRotationBySpeedModule() { return *m_RotationBySpeedModule; }
    ColorBySpeedModule& GetColorBySpeedModule() { return *m_ColorBySpeedModule; }
    CollisionModule& GetCollisionModule() { return *m_CollisionModule; }
    SubModule& GetSubModule() { return *m_SubModule; }

private:
    static void DidModifyMeshMessage(Object* receiver, int, MessageData& data);
    static void DidDeleteMeshMessage(Object* receiver, int, MessageData& data);
    // The emitter's world position and rotation (no scale) and their inverse.
    void UpdateEmitterMatrices();

    ParticleStore m_Particles;
    ParticleStore m_ParticlesStaging;
    std::unique_ptr<ParticleSystemReadOnlyState> m_ReadOnlyState;
    std::unique_ptr<ParticleSystemState> m_State;

    InitialModule m_InitialModule;
    ShapeModule m_ShapeModule;
    EmissionModule m_EmissionModule;
    std::unique_ptr<SizeModule> m_SizeModule;
    std::unique_ptr<RotationModule> m_RotationModule;
    std::unique_ptr<ColorModule> m_ColorModule;
    std::unique_ptr<UVModule> m_UVModule;
    std::unique_ptr<VelocityModule> m_VelocityModule;
    std::unique_ptr<ForceModule> m_ForceModule;
    std::unique_ptr<ExternalForcesModule> m_ExternalForcesModule;
    std::unique_ptr<ClampVelocityModule> m_ClampVelocityModule;
    std::unique_ptr<SizeBySpeedModule> m_SizeBySpeedModule;
    std::unique_ptr<RotationBySpeedModule> m_RotationBySpeedModule;
    std::unique_ptr<ColorBySpeedModule> m_ColorBySpeedModule;
    std::unique_ptr<CollisionModule> m_CollisionModule;
    std::unique_ptr<SubModule> m_SubModule;

    // Frame scheduling.
    float m_JobTimeStep = 1.0f;
    int m_LastCollisionQuality = 0;
    int m_SkipCounterReload = 0;
    int m_SkipCounter = 0;
    int m_RaycastBudget = 0;
    int m_ManagerIndex = -1;
    // How deep immediate sub-emitter playback is nested into this system.
    int m_SubEmitterDepth = 0;
};

int RegisterClass_ParticleSystem();
