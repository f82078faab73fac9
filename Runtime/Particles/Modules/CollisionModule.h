#pragma once
// Collision: particles bounce off up to six planes given by transforms, or off the physics world.
// Disabled by default. Runs in every step after the particles moved. World collision casts each
// step's rays in one batch into the physics scene; above quality 0 it casts only a slice of the
// particles within the system's raycast budget (static colliders only) and serves the others from
// a cache of the planes hit, keyed by voxel and direction of travel.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"

#include <memory>
#include <vector>

class ParticleCollisionCache;
class ParticleStore;
class ParticleSystem;
class PhysXRaycast;
class Transform;
struct ParticleCollisionPlane;
struct ParticleCollisionRecord;

// A 32-bit layer mask, serialized as one "m_Bits" word.
struct ParticleLayerMask
{
    UInt32 m_Bits = 0xFFFFFFFFu;

    static const char* GetTypeString() { return "BitField"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferWithTypeString(m_Bits, "m_Bits", "UInt32");
    }
};

class CollisionModule : public ParticleSystemModule
{
public:
    enum { kMaxPlanes = 6 };
    enum { kCollisionPlanes = 0, kCollisionWorld = 1 };

    CollisionModule();
    ~CollisionModule();

    int GetType() const { return m_Type; }
    PPtr<Transform> GetPlane(int index) const { return m_Planes[index]; }
    void SetPlane(int index, PPtr<Transform> plane) { m_Planes[index] = plane; }
    float GetDampen() const { return m_Dampen; }
    float GetBounce() const { return m_Bounce; }
    float GetEnergyLossOnCollision() const { return m_EnergyLossOnCollision; }
    float GetMinKillSpeed() const { return m_MinKillSpeed; }
    float GetParticleRadius() const { return m_ParticleRadius; }
    UInt32 GetCollidesWith() const { return m_CollidesWith.m_Bits; }
    int GetQuality() const { return m_Quality; }
    void SetType(int type) { m_Type = type; }
    void SetQuality(int quality) { m_Quality = quality; }
    void SetDampen(float value) { m_Dampen = value; }
    void SetBounce(float value) { m_Bounce = value; }
    void SetEnergyLossOnCollision(float value) { m_EnergyLossOnCollision = value; }
    void SetMinKillSpeed(float value) { m_MinKillSpeed = value; }
    void SetParticleRadius(float value) { m_ParticleRadius = value; }
    void SetCollidesWith(UInt32 mask) { m_CollidesWith.m_Bits = mask; }
    void SetVoxelSize(float value) { m_VoxelSize = value; }
    // The planes world collision has hit so far (never emptied). Touched only by the system's update.
    const ParticleCollisionCache& GetCache() const { return *m_Cache; }

    // The frame's planes from the live plane transforms, in simulation space, normalized. Main thread.
    void BuildPlanes(const ParticleSystemReadOnlyState& settings, ParticleSystemState& state) const;
    static void FreePlanes(ParticleSystemState& state);
    // Detection and response for particles [first, count) after a step of dt. World collision
    // spends the state's raycast budget and moves its slice start on.
    void Update(ParticleSystem& system, ParticleStore& particles, size_t first, float dt);
    float GetVoxelSize() const { return m_VoxelSize; }

    // "dampen" and "energyLossOnCollision" in [0, 1], "bounce" in [0, 2], "particleRadius" at least
    // 0.01 (NaN takes the low end); the other settings as they are.
    void CheckConsistency()
    {
        m_Dampen = ClampRange(m_Dampen, 0.0f, 1.0f);
        m_Bounce = ClampRange(m_Bounce, 0.0f, 2.0f);
        m_EnergyLossOnCollision = ClampRange(m_EnergyLossOnCollision, 0.0f, 1.0f);
        m_ParticleRadius = ClampLow(m_ParticleRadius, 0.01f);
    }

    DECLARE_SERIALIZED_TYPE(CollisionModule)

private:
    int m_Type = kCollisionPlanes;
    PPtr<Transform> m_Planes[kMaxPlanes];
    float m_Dampen = 0.0f;
    float m_Bounce = 1.0f;
    float m_EnergyLossOnCollision = 0.0f;
    float m_MinKillSpeed = 0.0f;
    float m_ParticleRadius = 0.01f;
    ParticleLayerMask m_CollidesWith;
    int m_Quality = 0;
    float m_VoxelSize = 0.5f;
    std::unique_ptr<ParticleCollisionCache> m_Cache;

    bool DetectPlanes(const ParticleSystemState& state, const ParticleStore& particles, size_t first,
                      ParticleCollisionRecord* records) const;
    bool DetectWorld(const ParticleSystemReadOnlyState& settings, ParticleSystemState& state, PhysXRaycast& raycast,
                     const ParticleStore& particles, size_t first, float dt, ParticleCollisionRecord* records);
    void ApplyResponses(ParticleSystem& system, ParticleStore& particles, size_t first, float dt,
                        std::vector<ParticleCollisionRecord>& records) const;
};

template<class TransferFunction>
void CollisionModule::Transfer(TransferFunction& transfer)
{
    static const char* const kPlaneNames[kMaxPlanes] = {"plane0", "plane1", "plane2", "plane3", "plane4", "plane5"};
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(m_Type, "type");
    for (int i = 0; i < kMaxPlanes; ++i)
        transfer.Transfer(m_Planes[i], kPlaneNames[i]);
    transfer.Transfer(m_Dampen, "dampen");
    transfer.Transfer(m_Bounce, "bounce");
    transfer.Transfer(m_EnergyLossOnCollision, "energyLossOnCollision");
    transfer.Transfer(m_MinKillSpeed, "minKillSpeed");
    transfer.Transfer(m_ParticleRadius, "particleRadius");
    transfer.Align();
    transfer.Transfer(m_CollidesWith, "collidesWith");
    transfer.Transfer(m_Quality, "quality");
    transfer.Align();
    transfer.Transfer(m_VoxelSize, "voxelSize");
}
