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
    // Waits for every running particle job. The jobs arrive with the frame update; until then
    // there is nothing to wait for.
    static void SyncJobs();
    // The analytic fast-forward: prewarm and the culling test arrive with it; until then a played
    // prewarm system starts cold and no system counts as able to run analytically.
    void AutoPrewarm() {}
    bool CheckSupportsAnalytic() const { return false; }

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
};

int RegisterClass_ParticleSystem();
