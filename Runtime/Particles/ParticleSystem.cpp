/*
 * Controls the life cycle of a particle system component: loading, playing, pausing, stopping,
 * clearing, and membership in the global list of active systems. Loading transfers and clamps the
 * settings, then CompleteLoad wakes the modules and may start playback. Play, Stop, Pause and
 * Clear steer the shared state through three flags: playing, stopped and stopEmitting. The list
 * holds raw pointers and each system stores its own index in it, so a system has to leave the list
 * before it is destroyed.
 */
#include "Runtime/Particles/ParticleSystem.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Particles/Modules/ClampVelocityModule.h"
#include "Runtime/Particles/Modules/CollisionModule.h"
#include "Runtime/Particles/Modules/ColorBySpeedModule.h"
#include "Runtime/Particles/Modules/ColorModule.h"
#include "Runtime/Particles/Modules/ExternalForcesModule.h"
#include "Runtime/Particles/Modules/ForceModule.h"
#include "Runtime/Particles/Modules/RotationBySpeedModule.h"
#include "Runtime/Particles/Modules/RotationModule.h"
#include "Runtime/Particles/Modules/SizeBySpeedModule.h"
#include "Runtime/Particles/Modules/SizeModule.h"
#include "Runtime/Particles/Modules/SubModule.h"
#include "Runtime/Particles/Modules/UVModule.h"
#include "Runtime/Particles/Modules/VelocityModule.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/LogAssert.h"

#include <string>

namespace
{
// Systems that may need updating, each holding its index. Main thread only.
std::vector<ParticleSystem*>* gActiveSystems = nullptr;

std::vector<ParticleSystem*>& ActiveSystems()
{
    if (gActiveSystems == nullptr)
    {
        // Created on first use, so the list also comes back if it is asked for after CleanupClass.
        gActiveSystems = new std::vector<ParticleSystem*>();
        gActiveSystems->reserve(32);
    }
    return *gActiveSystems;
}

// Transfers a module's node; the owning system clamps the module's settings right after it.
template<class Module, class TransferFunction>
void TransferModule(TransferFunction& transfer, Module& module, const char* name)
{
    transfer.Transfer(module, name);
}

template<class Module, class TransferFunction>
void TransferCheckedModule(TransferFunction& transfer, Module& module, const char* name)
{
    transfer.Transfer(module, name);
    // A type tree pass only describes the layout, so there are no loaded values to clamp. Writing
    // passes do clamp, which keeps out-of-range settings from being saved.
    if (!transfer.IsBuildingTypeTree())
        module.CheckConsistency();
}
} // namespace

ParticleSystem::ParticleSystem(MemLabelIdentifier label, ObjectCreationMode mode)
    : Component(label, mode),
      m_ReadOnlyState(new ParticleSystemReadOnlyState()),
      m_State(new ParticleSystemState()),
      m_SizeModule(new SizeModule()),
      m_RotationModule(new RotationModule()),
      m_ColorModule(new ColorModule()),
      m_UVModule(new UVModule()),
      m_VelocityModule(new VelocityModule()),
      m_ForceModule(new ForceModule()),
      m_ExternalForcesModule(new ExternalForcesModule()),
      m_ClampVelocityModule(new ClampVelocityModule()),
      m_SizeBySpeedModule(new SizeBySpeedModule()),
      m_RotationBySpeedModule(new RotationBySpeedModule()),
      m_ColorBySpeedModule(new ColorBySpeedModule()),
      m_CollisionModule(new CollisionModule()),
      m_SubModule(new SubModule())
{
}

ParticleSystem::~ParticleSystem()
{
    if (IsInManager())
    {
        // Jobs finish before the list lets go of the system, since one may still be working on its
        // particles. Without the removal the list would keep a dangling pointer.
        SyncJobs();
        RemoveFromManager();
    }
}

template<class TransferFunction>
void ParticleSystem::Transfer(TransferFunction& transfer)
{
    // Reading and writing share this one sequence, so moving or renaming an entry changes the
    // serialized layout.
    Super::Transfer(transfer);
    m_ReadOnlyState->Transfer(transfer);
    if (!transfer.IsBuildingTypeTree())
        m_ReadOnlyState->CheckConsistency();
    TransferCheckedModule(transfer, m_InitialModule, "InitialModule");
    TransferCheckedModule(transfer, m_ShapeModule, "ShapeModule");
    TransferCheckedModule(transfer, m_EmissionModule, "EmissionModule");
    TransferModule(transfer, *m_SizeModule, "SizeModule");
    TransferModule(transfer, *m_RotationModule, "RotationModule");
    TransferModule(transfer, *m_ColorModule, "ColorModule");
    TransferCheckedModule(transfer, *m_UVModule, "UVModule");
    TransferModule(transfer, *m_VelocityModule, "VelocityModule");
    TransferModule(transfer, *m_ForceModule, "ForceModule");
    TransferModule(transfer, *m_ExternalForcesModule, "ExternalForcesModule");
    TransferCheckedModule(transfer, *m_ClampVelocityModule, "ClampVelocityModule");
    TransferCheckedModule(transfer, *m_SizeBySpeedModule, "SizeBySpeedModule");
    TransferCheckedModule(transfer, *m_RotationBySpeedModule, "RotationBySpeedModule");
    TransferCheckedModule(transfer, *m_ColorBySpeedModule, "ColorBySpeedModule");
    TransferCheckedModule(transfer, *m_CollisionModule, "CollisionModule");
    TransferModule(transfer, *m_SubModule, "SubModule");
    if (transfer.IsReading())
    {
        // The new settings may have changed whether the analytic mode is possible, so the answer
        // is worked out again after all modules are read. CompleteLoad clears the invalidation for
        // an active system loaded with a nonzero mode.
        m_State->supportsAnalytic = CheckSupportsAnalytic();
        m_State->invalidateAnalytic = true;
    }
}

IMPLEMENT_CLASS_WITH_INIT(ParticleSystem, &ParticleSystem::InitializeClass, nullptr, &ParticleSystem::CleanupClass)
IMPLEMENT_OBJECT_SERIALIZE(ParticleSystem)

void ParticleSystem::InitializeClass()
{
    ActiveSystems();
    GameObject::RegisterMessageHandler(ClassID(ParticleSystem), kOnDidModifyMeshDelete, &ParticleSystem::DidDeleteMeshMessage,
                                       kMessageParameterNone);
    GameObject::RegisterMessageHandler(ClassID(ParticleSystem), kOnDidModifyMesh, &ParticleSystem::DidModifyMeshMessage,
                                       kMessageParameterNone);
}

void ParticleSystem::CleanupClass()
{
    delete gActiveSystems;
    gActiveSystems = nullptr;
}

void ParticleSystem::DidModifyMeshMessage(Object* receiver, int, MessageData&)
{
    // A running job may be sampling the caches that the rebuild replaces.
    SyncJobs();
    static_cast<ParticleSystem*>(receiver)->m_ShapeModule.BuildMeshCache();
}

void ParticleSystem::DidDeleteMeshMessage(Object* receiver, int, MessageData&)
{
    static_cast<ParticleSystem*>(receiver)->m_ShapeModule.DidDeleteMesh();
}


void ParticleSystem::ApplyContextDefaults()
{
    Super::ApplyContextDefaults();
    GameObject* gameObject = GetGameObject();
    // An object that already has a particle renderer keeps it and its materials untouched.
    if (gameObject == nullptr || gameObject->FindComponentDerivedFrom(ClassID(ParticleSystemRenderer)) != nullptr)
        return;
    std::string error;
    Renderer* renderer = static_cast<Renderer*>(AddComponent(*gameObject, ClassID(ParticleSystemRenderer), nullptr, &error));
    if (renderer == nullptr)
    {
        LogString(error);
        return;
    }
    // Slot 0 has to exist before the default material is put into it.
    if (renderer->GetMaterialCount() < 1)
        renderer->SetMaterialCount(1);
    Object* material = ResourceManager::GetBuiltinResource(GetResourceManager(), ClassID(Material), "Default-Particle.mat");
    renderer->SetMaterial(PPtr<Material>(static_cast<Material*>(material)), 0);
}

// Without a transform the previous matrices stay in place. The inverse is taken from the
// scale-free matrix, so going to world space and back gives the same point.
void ParticleSystem::UpdateEmitterMatrices()
{
    GameObject* gameObject = GetGameObject();
    Transform* transform = gameObject != nullptr ? static_cast<Transform*>(gameObject->GetTransformComponent()) : nullptr;
    if (transform == nullptr)
        return;
    transform->GetLocalToWorldMatrixNoScale(m_State->localToWorld);
    Matrix4x4f::InvertAffine(m_State->localToWorld, m_State->worldToLocal);
}

void ParticleSystem::CompleteLoad(int mode)
{
    Super::CompleteLoad(mode);
    m_InitialModule.AwakeFromLoad(*m_ReadOnlyState);
    m_ShapeModule.AwakeFromLoad(this, *m_ReadOnlyState);
    // The two modules above wake even when the system is inactive or the mode is 0; what follows
    // concerns running systems only.
    if (!IsActive() || mode == 0)
        return;
    UpdateEmitterMatrices();
    m_State->maxSize = 0.0f;
    m_State->invalidateAnalytic = false;
    if (IsWorldRunning() && m_ReadOnlyState->playOnAwake)
        Play(true);
    // Covers systems that hold particles or were already playing when Play was not called above.
    // If Play has listed the system, the second add does nothing.
    if (m_Particles.GetCount() > 0 || m_State->playing)
        AddToManager();
}

void ParticleSystem::Deactivate(int mode)
{
    Super::Deactivate(mode);
    SyncJobs();
    RemoveFromManager();
}

void ParticleSystem::Play(bool prewarm)
{
    // Sub-emitters cannot be started this way; MakePlaying has no such check.
    if (!IsActive() || m_State->isSubEmitter)
        return;
    ParticleSystemState& state = *m_State;
    state.stopEmitting = false;
    state.playing = true;
    // Only a stopped system rewinds. Pause clears the stopped flag, so playing after a pause keeps
    // time, loops and accumulators. Particles left over from before a Stop are not cleared here.
    if (state.stopped)
    {
        // Prewarming and the start delay exclude each other: with the setting on, the delay is not
        // loaded even if the caller declines the prewarm.
        if (m_ReadOnlyState->prewarm)
        {
            if (prewarm)
                AutoPrewarm();
        }
        else
            state.delayT = m_ReadOnlyState->startDelay;
        state.playing = true;
        // Reset after AutoPrewarm, so whatever it leaves in these fields is overwritten and
        // playback starts at time 0.
        state.t = 0.0f;
        state.numLoops = 0;
        state.accumulatedDt = 0.0f;
        state.emissionState.Clear();
        state.invalidateAnalytic = false;
    }
    // The system leaves the stopped state; a paused one simply continues.
    state.stopped = false;
    // A culled system that can use the analytic mode is handed to Cull() instead of being listed
    // here.
    if (state.culled && CanUseAnalytic())
    {
        Cull();
        return;
    }
    AddToManager();
}

// Ends emission only. The playing flag and the list entry stay, so living particles are not cut
// off.
void ParticleSystem::Stop()
{
    m_State->stopped = true;
    m_State->stopEmitting = true;
}

void ParticleSystem::Pause()
{
    m_State->playing = false;
    m_State->stopped = false;
    RemoveFromManager();
}

void ParticleSystem::Clear(bool updateBounds)
{
    m_Particles.Clear();
    m_ParticlesStaging.Clear();
    m_State->emitReplay.clear();
    // With emission ended and no particles left there is nothing to update, so the system retires.
    // One that still emits stays listed and fills up again.
    if (m_State->stopEmitting)
    {
        m_State->playing = false;
        RemoveFromManager();
    }
    if (updateBounds)
    {
        UpdateBounds(m_Particles);
        FinishUpdate();
    }
}

bool ParticleSystem::IsAlive() const
{
    // A paused system counts as alive because its stopped flag is false. After Stop and then
    // Clear, both flags and the particle count say otherwise, and the result is false.
    if (m_State->playing || !m_State->stopped)
        return true;
    return m_Particles.GetCount() > 0;
}

void ParticleSystem::GetNumTiles(int& tilesX, int& tilesY) const
{
    // With the module disabled the whole texture is one frame, a 1 by 1 grid.
    tilesX = tilesY = 1;
    if (m_UVModule->GetEnabled())
        m_UVModule->GetNumTiles(tilesX, tilesY);
}

void ParticleSystem::MakePlaying()
{
    if (!IsActive())
        return;
    m_State->playing = true;
    // The system gets updated without emitting on its own, and its clock is not rewound as Play
    // would do.
    m_State->stopEmitting = true;
    AddToManager();
}

void ParticleSystem::AddToManager()
{
    // The index is -1 while unlisted, so repeated calls cannot add a duplicate.
    if (m_ManagerIndex >= 0)
        return;
    std::vector<ParticleSystem*>& systems = ActiveSystems();
    m_ManagerIndex = int(systems.size());
    systems.push_back(this);
}

void ParticleSystem::RemoveFromManager()
{
    if (m_ManagerIndex < 0)
        return;
    std::vector<ParticleSystem*>& systems = ActiveSystems();
    const int index = m_ManagerIndex;
    // The last entry fills the gap, which avoids shifting but changes the order. Removing index 1
    // of 4 moves the system at 3 to 1 and updates its stored index to match.
    ParticleSystem* last = systems.back();
    systems[index] = last;
    last->m_ManagerIndex = index;
    systems.pop_back();
    // Has to follow the index update above: when this system is itself the last entry, that line
    // writes its old index back.
    m_ManagerIndex = -1;
}

const std::vector<ParticleSystem*>& ParticleSystem::GetActiveSystems()
{
    return ActiveSystems();
}
