#pragma once
// The two state records of a particle system: its serialized settings (`ParticleSystemReadOnlyState`,
// read-only to the update) and its run-time state (`ParticleSystemState`, never serialized), with the
// records of emission carried between steps, sub-emitter slots and queued sub-emissions, emissions
// remembered for the analytic mode, and the process-wide seed counter of the module generators.

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Particles/ParticleSystemCurves.h"

#include <vector>

class ParticleSystem;

// What emission carries from one count to the next.
struct ParticleSystemEmissionState
{
    // Fraction of the counted span between two rate-emitted particles: 1 / amount, or 1.0 when
    // the amount is below 0.0001.
    float m_ParticleSpacing = 0.0f;
    // Part of a particle not yet emitted, in [0, 1).
    float m_ToEmitAccumulator = 0.0f;

    void Clear()
    {
        m_ParticleSpacing = 0.0f;
        m_ToEmitAccumulator = 0.0f;
    }
};

// The emission settings the emission module counts with, copied per sub-emitter.
struct ParticleSystemEmissionData
{
    enum { kMaxBursts = 4 };

    int type = 0;
    MinMaxCurve rate;
    UInt16 burstParticleCount[kMaxBursts] = {30, 30, 30, 30};
    float burstTime[kMaxBursts] = {};
    UInt8 burstCount = 0;
};

struct SubEmitterSlot
{
    ParticleSystemEmissionData emissionData;
    float startLifetime = 0.0f;
    float startDelay = 0.0f;
    // "lengthInSec", or the largest finite float when the sub-emitter loops.
    float duration = 0.0f;
    ParticleSystem* system = nullptr;
};

struct SubEmissionCommand
{
    ParticleSystemEmissionState emissionState;
    Vector3f position;
    Vector3f velocity;
    // 0 birth, 1 collision, 2 death.
    int kind = 0;
    int subEmitterIndex = 0;
    int particleCount = 0;
    int rateCount = 0;
    float emissionWindow = 0.0f;
    float cycleTime = 0.0f;
    float age = 0.0f;
};

struct EmissionReplay
{
    float emissionTime;
    float aging;
    float emissionOffset;
    float emissionGap;
    UInt32 particleCount;
    UInt32 rateCount;
    UInt32 reserved;
};
static_assert(sizeof(EmissionReplay) == 28, "an emission record is seven words");

// A collision plane of one frame: points p with normal · p + distance = 0.
struct ParticleCollisionPlane
{
    Vector3f normal;
    float distance;
};

// A wind zone as one system update sees it.
struct ParticleWindZone
{
    Vector3f position;
    // The zone's z axis, scale included.
    Vector3f direction;
    float mode;
    float radius;
    float strength;
};

struct ParticleSystemReadOnlyState
{
    float lengthInSec = 5.0f;
    float startDelay = 0.0f;
    float speed = 1.0f;
    UInt32 randomSeed = 0;
    bool looping = true;
    bool prewarm = false;
    bool playOnAwake = true;
    bool useLocalSpace = true;

    // "lengthInSec" at least 0.1, "startDelay" and "speed" at least 0; NaN takes the low end.
    void CheckConsistency();

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(lengthInSec, "lengthInSec");
        transfer.Transfer(startDelay, "startDelay");
        transfer.Transfer(speed, "speed");
        transfer.TransferWithTypeString(randomSeed, "randomSeed", "UInt32");
        transfer.Transfer(looping, "looping");
        transfer.Transfer(prewarm, "prewarm");
        transfer.Transfer(playOnAwake, "playOnAwake");
        transfer.Transfer(useLocalSpace, "moveWithTransform");
    }
};

struct ParticleSystemState
{
    ParticleSystemState();

    float accumulatedDt = 0.0f;
    float delayT = 0.0f;
    bool playing = false;
    bool stopped = true;
    bool stopEmitting = false;
    int rayBudget = 0;
    int nextParticleToTrace = 0;
    bool isSubEmitter = false;
    bool isJobUpdate = false;
    bool supportsAnalytic = true;
    bool invalidateAnalytic = false;
    bool culled = false;
    double cullTime = 0.0;
    int numLoops = 0;
    Matrix4x4f localToWorld;
    Matrix4x4f worldToLocal;
    Vector3f emitterVelocity;
    Vector3f emitterScale;
    // The initial module's gravity in simulation space, taken when the update is prepared.
    Vector3f gravity;
    Vector3f minBounds;
    Vector3f maxBounds;
    float maxSize = 0.0f;
    float t = 0.0f;
    // The renderer's stretching, taken when the update is prepared (the bounds take in the tails).
    bool stretchedParticles = false;
    // Whether the bounds are the analytic estimate (the system could run analytically when the
    // update was prepared).
    bool analyticBounds = false;
    float stretchVelocityScale = 0.0f;
    float stretchLengthScale = 0.0f;
    std::vector<SubEmitterSlot> subEmittersBirth;
    std::vector<SubEmitterSlot> subEmittersCollision;
    std::vector<SubEmitterSlot> subEmittersDeath;
    std::vector<SubEmissionCommand> subEmitterCommands;
    size_t subEmitterCapacity = 0;
    std::vector<ParticleCollisionPlane> collisionPlanes;
    std::vector<ParticleWindZone> windZones;
    std::vector<EmissionReplay> emitReplay;
    ParticleSystemEmissionState emissionState;
};

// The module generators' automatic seed: a process-wide counter that starts at 4919 and is
// incremented before each draw. Main thread only (systems load and restart there).
UInt32 GetNextParticleSystemSeed();
// "randomSeed" when it is not 0, else the next automatic seed.
UInt32 ResolveParticleSystemSeed(const ParticleSystemReadOnlyState& settings);
