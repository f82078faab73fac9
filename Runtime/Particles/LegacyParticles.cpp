/*
 * Emits, ages, moves and colours simple particles for game objects, one step per frame.
 * UpdateLegacyParticleEmitters walks a global linked list of emitters on active game objects, and
 * Simulate takes each one through emission, the ParticleAnimator, the WorldParticleCollider and
 * finally a render request. These stages share the emitter's ParticleArray and its
 * ParticleEmitterInfo, which carries bounds, size limits and emission flags. Emission sizes the
 * array and leaves the placing of new entries to PlaceNewParticles, as the ellipsoid emitter does
 * here. Random draws come from level generators, so changing their number or order changes the
 * particles a given seed produces.
 */
#include "Runtime/Particles/LegacyParticles.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Rand.h"
#include "Runtime/Misc/DelayedCallManager.h"
#include "Runtime/Misc/LevelLoading.h"
#include "Runtime/Misc/PlayerServices.h"
#include "Runtime/Filters/Renderer/MeshFilter.h"
#include "Runtime/Serialize/SerializeMathTypes.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// The editor's meta flag of the legacy particle fields, kept in their type trees.
const TransferMetaFlags kLegacyParticleFieldFlag = 0x800;

const float kPi = 3.14159265358979f;
const float kTwoPi = 2.0f * kPi;
const float kDegreesToRadians = 2.0f * kPi / 360.0f;
// Frames shorter than this step no emitter.
const float kMinimumLegacyStep = 0.0001f;

// Below 0 (or not a number) 0, else at most 1e20.
float ClampEnergy(float energy)
{
    return energy > 0.0f ? std::min(energy, 1e20f) : 0.0f;
}

// Without a time manager the delta is 0, which is below kMinimumLegacyStep, so the update walk
// then steps nothing.
float LegacyFrameDeltaTime()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetDeltaTime() : 0.0f;
}
} // namespace

// The level loader keeps the generators and seeds them again after every single load: 1 the
// animator (seed 2), 2 the ellipsoid emitter (3), 3 the mesh emitter (4), 4 the emitter base (5).
Rand& GetLegacyEmitterRand()
{
    return GetLevelRandomGenerator(4);
}
Rand& GetEllipsoidEmitterRand()
{
    return GetLevelRandomGenerator(2);
}
Rand& GetMeshEmitterRand()
{
    return GetLevelRandomGenerator(3);
}
Rand& GetParticleAnimatorRand()
{
    return GetLevelRandomGenerator(1);
}

// The draw weights min, not max: a draw of 0 gives max and a draw near 1 comes close to min. With
// min 2, max 6 and a draw of 0.25 the result is 0.5 + 4.5 = 5. One number is consumed even when
// min equals max, which keeps later draws in place.
float RandomRange(Rand& rand, float min, float max)
{
    const float t = rand.GetFloat();
    return t * min + (1.0f - t) * max;
}

// The result is null both for a null game object and when no emitter component is found, so
// callers need just one check.
ParticleEmitter* FindLegacyEmitter(GameObject* gameObject)
{
    return gameObject != nullptr ? static_cast<ParticleEmitter*>(gameObject->FindComponentDerivedFrom(ClassID(ParticleEmitter))) : nullptr;
}

// ---- ParticleArray ----

ParticleArray::~ParticleArray()
{
    if (m_Data != nullptr)
        ILVAR_FREE(kMemParticles, m_Data);
}

// Grows only; a smaller request keeps the block. Growth moves the particles bytewise, so Particle
// must stay a type that memcpy may copy, and references into the array from before the call no
// longer hold. Slots past m_Size are left unset until resize zeroes them.
void ParticleArray::reserve(size_t capacity)
{
    if (capacity <= m_Capacity)
        return;
    Particle* grown = static_cast<Particle*>(ILVAR_MALLOC_ALIGNED(kMemParticles, capacity * sizeof(Particle), 16));
    if (m_Size != 0)
        std::memcpy(static_cast<void*>(grown), m_Data, m_Size * sizeof(Particle));
    if (m_Data != nullptr)
        ILVAR_FREE(kMemParticles, m_Data);
    m_Data = grown;
    m_Capacity = capacity;
}

void ParticleArray::resize(size_t size)
{
    // Growing at least doubles the block, so adding one particle at a time does not copy the array
    // each time: going to 9 with a capacity of 8 reserves 16.
    if (size > m_Capacity)
        reserve(std::max(size, m_Capacity * 2));
    // New slots start as zero bytes, also where a removed particle lay before, because shrinking
    // keeps the block and its old contents.
    if (size > m_Size)
        std::memset(static_cast<void*>(m_Data + m_Size), 0, (size - m_Size) * sizeof(Particle));
    m_Size = size;
}

// ---- ParticleEmitterInfo ----

void ParticleEmitterInfo::ResetBounds()
{
    // The box starts inside out, so the first Encapsulate sets both corners to that position. If
    // nothing is encapsulated afterwards, it stays inverted and infinite.
    const float inf = std::numeric_limits<float>::infinity();
    aabbMin = Vector3f(inf, inf, inf);
    aabbMax = Vector3f(-inf, -inf, -inf);
}

// The argument order matters: a coordinate that is not a number fails the comparison inside min
// and max, and the old bound is kept.
void ParticleEmitterInfo::Encapsulate(const Vector3f& position)
{
    aabbMin = Vector3f(std::min(aabbMin.x, position.x), std::min(aabbMin.y, position.y), std::min(aabbMin.z, position.z));
    aabbMax = Vector3f(std::max(aabbMax.x, position.x), std::max(aabbMax.y, position.y), std::max(aabbMax.z, position.z));
}

// ---- ParticleEmitter ----

template<class TransferFunction>
void ParticleEmitter::Transfer(TransferFunction& transfer)
{
    // The order of these calls and their name strings are the stored layout, odd names such as
    // "Simulate in Worldspace?" included. Renaming or moving one affects data already saved. The
    // Align follows the two one-byte flags so that the floats start on an aligned offset.
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Enabled, "m_Enabled", kHideInEditorMask);
    transfer.Transfer(m_Emit, "m_Emit", kLegacyParticleFieldFlag);
    transfer.Align();
    transfer.Transfer(minSize, "minSize", kLegacyParticleFieldFlag);
    transfer.Transfer(maxSize, "maxSize", kLegacyParticleFieldFlag);
    transfer.Transfer(minEnergy, "minEnergy", kLegacyParticleFieldFlag);
    transfer.Transfer(maxEnergy, "maxEnergy", kLegacyParticleFieldFlag);
    transfer.Transfer(minEmission, "minEmission", kLegacyParticleFieldFlag);
    transfer.Transfer(maxEmission, "maxEmission", kLegacyParticleFieldFlag);
    transfer.Transfer(worldVelocity, "worldVelocity", kLegacyParticleFieldFlag);
    transfer.Transfer(localVelocity, "localVelocity", kLegacyParticleFieldFlag);
    transfer.Transfer(rndVelocity, "rndVelocity", kLegacyParticleFieldFlag);
    transfer.Transfer(emitterVelocityScale, "emitterVelocityScale");
    transfer.Transfer(tangentVelocity, "tangentVelocity");
    transfer.Transfer(angularVelocity, "angularVelocity", kLegacyParticleFieldFlag);
    transfer.Transfer(rndAngularVelocity, "rndAngularVelocity", kLegacyParticleFieldFlag);
    transfer.Transfer(rndRotation, "rndRotation", kLegacyParticleFieldFlag);
    transfer.Transfer(useWorldSpace, "Simulate in Worldspace?");
    transfer.Transfer(oneShot, "m_OneShot");
}

IMPLEMENT_ABSTRACT_CLASS(ParticleEmitter)
IMPLEMENT_OBJECT_SERIALIZE(ParticleEmitter)

ParticleEmitter* ParticleEmitter::gListHead = nullptr;
// Head and tail of a doubly linked list threaded through the emitters themselves; joining and
// leaving cost the same however many emitters there are.
ParticleEmitter* ParticleEmitter::gListTail = nullptr;

namespace
{
// The successor of the emitter being stepped; an emitter that leaves the list while it is the
// successor hands its own successor on, so the walk never reaches a freed emitter.
ParticleEmitter* gWalkNext = nullptr;
// Set while the walk runs. It stops a nested update, for instance from a collision handler, from
// overwriting gWalkNext.
bool gWalking = false;
} // namespace

ParticleEmitter::ParticleEmitter(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode)
{
}

// Leaving the list here keeps neighbours, head, tail and gWalkNext from pointing at a destroyed
// emitter.
ParticleEmitter::~ParticleEmitter()
{
    SetInUpdateList(false);
}

// Joins at the tail or unlinks, and does nothing when the state already matches, so callers may
// repeat it freely. An emitter that joins while the last one is being stepped waits for the next
// walk, since the successor was already read as null.
void ParticleEmitter::SetInUpdateList(bool join)
{
    if (join == IsInUpdateList())
        return;
    if (join)
    {
        m_ListPrevious = gListTail;
        m_ListNext = nullptr;
        if (gListTail != nullptr)
            gListTail->m_ListNext = this;
        else
            gListHead = this;
        gListTail = this;
        return;
    }
    // This must happen before m_ListNext is cleared below, as the walk continues from that link.
    if (gWalkNext == this)
        gWalkNext = m_ListNext;
    if (m_ListPrevious != nullptr)
        m_ListPrevious->m_ListNext = m_ListNext;
    else
        gListHead = m_ListNext;
    if (m_ListNext != nullptr)
        m_ListNext->m_ListPrevious = m_ListPrevious;
    else
        gListTail = m_ListPrevious;
    m_ListPrevious = nullptr;
    m_ListNext = nullptr;
}

// Membership depends on the active game object alone. A disabled or non-emitting emitter stays
// listed: Simulate skips the disabled one, while the non-emitting one still has to age its
// remaining particles.
void ParticleEmitter::UpdateListMembership()
{
    GameObject* gameObject = GetGameObject();
    SetInUpdateList(gameObject != nullptr && gameObject->IsActive());
}

// Counts by walking the whole list, so the cost grows with the number of emitters.
size_t ParticleEmitter::GetUpdateListSize()
{
    size_t count = 0;
    for (ParticleEmitter* emitter = gListHead; emitter != nullptr; emitter = emitter->m_ListNext)
        ++count;
    return count;
}

void ParticleEmitter::UpdateLegacyParticleEmitters()
{
    const float deltaTime = LegacyFrameDeltaTime();
    // The negated comparison also turns away a delta that is not a number.
    if (!(deltaTime >= kMinimumLegacyStep) || gWalking)
        return;
    gWalking = true;
    ParticleEmitter* emitter = gListHead;
    while (emitter != nullptr)
    {
        // The successor is stored before the step because Simulate may destroy the emitter, after
        // which its own link cannot be read.
        gWalkNext = emitter->m_ListNext;
        emitter->Simulate(deltaTime);
        emitter = gWalkNext;
    }
    gWalkNext = nullptr;
    gWalking = false;
}

// The position is reset so that the first step after loading does not spread particles along a
// path from an old place. One-shot emitters drop their loaded particles because EmitForTimeStep
// fires a burst only into an empty array.
void ParticleEmitter::CompleteLoad(int mode)
{
    Super::CompleteLoad(mode);
    if (GetGameObject() != nullptr && GetGameObject()->IsActive())
        ResetEmitterPosition();
    if (oneShot)
        ClearParticles();
    UpdateListMembership();
}

void ParticleEmitter::Deactivate(int mode)
{
    Super::Deactivate(mode);
    // After reactivation, an animator with autodestruct 1 has to see a new emission before it may
    // destroy the object. The particles themselves are kept.
    m_Info.hasEmitted = false;
    SetInUpdateList(false);
}

Transform* ParticleEmitter::GetTransformPtr() const
{
    GameObject* gameObject = GetGameObject();
    return gameObject != nullptr ? gameObject->QueryComponent<Transform>() : nullptr;
}

// Runs one step in a fixed order. The info fields come first because the animator reads them;
// emission comes before the animator, so new particles are aged and moved in the same step; the
// renderer is asked last, once positions are final.
void ParticleEmitter::Simulate(float deltaTime)
{
    GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr || !gameObject->IsActive() || !m_Enabled)
        return;
    m_Info.maxEmitterParticleSize = maxSize;
    // This is the value that stands when there is no animator; otherwise the animator may replace
    // it with a limit that includes growth.
    m_Info.maxParticleSize = maxSize;
    m_Info.maxEnergy = ClampEnergy(maxEnergy);
    m_Info.useWorldSpace = useWorldSpace;
    if (m_Emit)
        m_Info.hasEmitted = true;
    m_Info.isEmitting = m_Emit;

    ParticleAnimator* animator = static_cast<ParticleAnimator*>(gameObject->FindComponentDerivedFrom(ClassID(ParticleAnimator)));
    if (m_Emit)
    {
        // Keeps a finished one-shot from firing again. In its first step autodestruct is 1 and the
        // emitter is emitting, so the burst goes out and the animator raises autodestruct to 2.
        // Once the array is empty, ShouldAutodestruct is true, emission is skipped, and the
        // animator finds the array still empty and destroys the object.
        if (animator == nullptr || !oneShot || !m_Particles.empty() || !animator->ShouldAutodestruct(m_Info))
            EmitForTimeStep(deltaTime);
    }
    if (animator != nullptr)
        animator->Update(m_Particles, m_Info, deltaTime);

    // A collision handler may destroy this emitter, its game object or the collider: the step
    // ends there.
    const SInt32 self = GetInstanceID();
    if (Component* collider = gameObject->FindComponentDerivedFrom(ClassID(WorldParticleCollider)))
    {
        if (!static_cast<WorldParticleCollider*>(collider)->Update(m_Particles, m_Info, deltaTime, self))
            return;
        // The id was copied to a local before the call, so this test touches no member of an
        // emitter that may already be gone.
        if (Object::IDToPointer(self) != this)
            return;
        // Fetched again because the handler may have changed or removed the game object while
        // leaving the emitter alive.
        gameObject = GetGameObject();
        if (gameObject == nullptr)
            return;
    }
    if (Component* renderer = gameObject->FindComponentDerivedFrom(ClassID(ParticleRenderer)))
        static_cast<ParticleRenderer*>(renderer)->RequestUpdate();
}

// Works out how many particles this step owes, moves the emitter path on by one frame and hands
// over to Emit. Looping emitters carry fractions over between steps; one-shot emitters release a
// single burst when the array is empty.
void ParticleEmitter::EmitForTimeStep(float deltaTime)
{
    // The steady-state count (a burst for one-shot emitters); not a number or below 0 reserves
    // nothing.
    // In double: 20 + 0.99999994 in float rounds up to 21, not the ceiling 20.
    const double steady = oneShot ? double(std::min(maxEmission, float(kMaxLegacyParticles))) + 0.5
                                  : double(std::min(maxEmission * maxEnergy, float(kMaxLegacyParticles))) + 0.99999994;
    // The steady-state count is emission times lifetime, rounded up: 6.5 per second living 3
    // seconds gives 19.5, then 20.49999994, so 20 slots. The comparison with 1 comes before the
    // cast because casting a negative value or one that is not a number to unsigned is undefined.
    const unsigned reserveCount = steady >= 1.0 ? unsigned(std::min(steady, double(kMaxLegacyParticles))) : 0u;
    // Must come before the count is limited below, since that limit is the free capacity.
    m_Particles.reserve(std::min(reserveCount, unsigned(kMaxLegacyParticles)));

    // Drawn in each call, even when a one-shot emitter still has particles and the rate goes
    // unused.
    float rate = RandomRange(GetLegacyEmitterRand(), minEmission, maxEmission);
    rate = std::min(rate, float(reserveCount));

    unsigned count = 0;
    if (!oneShot)
    {
        // The fraction is carried into the next step, so low rates still emit. A rate of 50 with a
        // step of 0.03 and 0.7 carried over gives 2.2: two particles now and 0.2 kept.
        const float x = rate * deltaTime + m_EmissionAccumulator;
        count = x >= 1.0f ? unsigned(std::min(x, float(kMaxLegacyParticles))) : 0u;
        m_EmissionAccumulator = x >= 0.0f ? x - float(count) : 0.0f;
        // Catches a remainder of 1 or more, left when the count hit its cap, and one that is not a
        // number; either would otherwise spoil the following steps.
        if (!(m_EmissionAccumulator < 1.0f))
            m_EmissionAccumulator = 0.0f;
    }
    else if (m_Particles.empty())
    {
        // Adding a half before truncating rounds to the nearest count: 7.4 gives 7 and 7.6 gives
        // 8.
        const float burst = rate + 0.5f;
        count = burst >= 1.0f ? unsigned(std::min(burst, float(kMaxLegacyParticles))) : 0u;
    }
    // With the count held to the free capacity, the resize in Emit does not reallocate on this
    // path.
    count = unsigned(std::min(size_t(count), m_Particles.capacity() - m_Particles.size()));

    if (useWorldSpace)
    {
        // The positions advance even when nothing is emitted, so the path that new particles are
        // spread over covers one frame and not the whole time since the last emission.
        m_PreviousEmitterPosition = m_CurrentEmitterPosition;
        Transform* transform = GetTransformPtr();
        m_CurrentEmitterPosition = transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
    }
    else
    {
        // In local space the particles move with the transform, so the emitter stands still at the
        // origin and its path has no length.
        m_PreviousEmitterPosition = Vector3f(0, 0, 0);
        m_CurrentEmitterPosition = Vector3f(0, 0, 0);
    }
    if (count >= 1)
        Emit(count, deltaTime > 0.00001f ? 1.0f / deltaTime : 1.0f);
}

// Acts on a change only. Switching on resets the path, so an emitter that was moved while off does
// not leave a streak from its old place.
void ParticleEmitter::SetEmit(bool emit)
{
    if (m_Emit == emit)
        return;
    m_Emit = emit;
    UpdateListMembership();
    if (emit)
        ResetEmitterPosition();
}

// Giving both ends of the path the same position makes it zero length, which removes the path
// spread and the inherited emitter velocity from the next placement.
void ParticleEmitter::ResetEmitterPosition()
{
    Vector3f position(0, 0, 0);
    if (useWorldSpace)
        if (Transform* transform = GetTransformPtr())
            position = transform->GetPosition();
    m_CurrentEmitterPosition = position;
    m_PreviousEmitterPosition = position;
}

// Produces the common start velocity and the rotation for local offsets, both in the space the
// particles are simulated in. World space rotates localVelocity and adds the emitter's own motion;
// local space turns worldVelocity into local axes instead and leaves the rotation as identity.
void ParticleEmitter::CalculateEmitterVelocity(Vector3f& velocity, Matrix3x3f& rotation, float inverseDeltaTime)
{
    Transform* transform = GetTransformPtr();
    if (useWorldSpace)
    {
        rotation.SetIdentity();
        if (transform != nullptr)
        {
            // Read again here so that an Emit that did not come through EmitForTimeStep still uses
            // the current position.
            m_CurrentEmitterPosition = transform->GetPosition();
            QuaternionToMatrix(transform->GetRotation(), rotation);
        }
        // The last term is the emitter's speed: moving 0.5 units in 0.02 seconds gives 0.5 * 50 =
        // 25, and with a scale of 0.1 the particles inherit 2.5.
        velocity = rotation.MultiplyVector3(localVelocity) + worldVelocity +
                   (m_CurrentEmitterPosition - m_PreviousEmitterPosition) * inverseDeltaTime * emitterVelocityScale;
    }
    else
    {
        rotation.SetIdentity();
        velocity = localVelocity + (transform != nullptr ? transform->InverseTransformDirection(worldVelocity) : worldVelocity);
    }
}

// Appends up to count particles, fewer near kMaxLegacyParticles, and fills them through
// PlaceNewParticles. Existing particles keep their indices, though growth may move them in memory.
void ParticleEmitter::Emit(unsigned count, float inverseDeltaTime)
{
    if (count == 0)
        return;
    // The first emission starts from a path of zero length, because no earlier step has left a
    // meaningful previous position.
    if (m_FirstEmission)
    {
        ResetEmitterPosition();
        m_FirstEmission = false;
    }
    const size_t old = m_Particles.size();
    const size_t target = std::min(old + size_t(count), size_t(kMaxLegacyParticles));
    if (target <= old)
        return;
    m_Particles.resize(target);
    Vector3f velocity;
    Matrix3x3f rotation;
    CalculateEmitterVelocity(velocity, rotation, inverseDeltaTime);
    // The old size tells the placing code where the new, zeroed entries begin; entries before it
    // are live and must not be touched.
    PlaceNewParticles(m_Particles, velocity, rotation, old);
}

void ParticleEmitter::InitParticleEnergy(Rand& rand, Particle& particle, float deltaTime) const
{
    const float value = ClampEnergy(RandomRange(rand, minEnergy, maxEnergy));
    // The added step time offsets what the animator subtracts in this same step, and the 0.001
    // keeps even a lifetime of 0 alive through it. A value of 2 with a step of 0.02 is stored as
    // 2.021 and stands at 2.001 after the animator.
    particle.energy = value + deltaTime + 0.001f;
    particle.startEnergy = value;
}

// Sets the position outright, so offsets must be added after it. The first draw moves the particle
// as if born at a random moment of the frame, the second picks a point on the emitter's path;
// without them, fast emitters would leave a clump per frame.
void ParticleEmitter::SpreadAlongPath(Rand& rand, Particle& particle, const Vector3f& baseVelocity, float deltaTime) const
{
    particle.position = m_PreviousEmitterPosition;
    particle.position += baseVelocity * RandomRange(rand, 0.0f, deltaTime);
    particle.position += (m_CurrentEmitterPosition - m_PreviousEmitterPosition) * rand.GetFloat();
}

// Picks a point spread evenly through a unit ball, stretches it by rndVelocity and rotates it into
// simulation space. The draws are taken in the order height, angle, radius.
void ParticleEmitter::AddRandomVelocity(Rand& rand, Particle& particle, const Matrix3x3f& rotation) const
{
    const float a = rand.GetFloat();
    const float u = (1.0f - a) - a;
    const float theta = RandomRange(rand, 0.0f, kTwoPi);
    // The cube root evens out the volume: half the radius encloses one eighth of the ball, so a
    // draw of 0.125 becomes 0.5. Using the draw directly would crowd points at the centre.
    const float r = powf(rand.GetFloat(), 0.33333334f);
    // The max guards the square root against a slightly negative argument from rounding.
    const float s = sqrtf(std::max(1.0f - u * u, 0.0f));
    const Vector3f local(rndVelocity.x * r * s * cosf(theta), rndVelocity.y * r * s * sinf(theta), rndVelocity.z * r * u);
    particle.velocity += rotation.MultiplyVector3(local);
}

// The rotation draw is taken only when rndRotation is on, so switching it shifts the draws that
// follow.
void ParticleEmitter::InitRotationSizeAndColor(Rand& rand, Particle& particle) const
{
    particle.rotation = rndRotation ? RandomRange(rand, 0.0f, kTwoPi) : 0.0f;
    // Settings are in degrees per second, particles store radians: 90 / 360 * 2 * pi is about
    // 1.571.
    particle.angularVelocity = (angularVelocity + RandomRange(rand, -rndAngularVelocity, rndAngularVelocity)) / 360.0f * 2.0f * kPi;
    particle.color = ColorRGBA32(255, 255, 255, 255);
    particle.size = RandomRange(rand, minSize, maxSize);
}

// Adds one particle with exactly the given values: no random draws, and no step time added to the
// energy. Angles arrive in degrees. At kMaxLegacyParticles the call does nothing.
void ParticleEmitter::EmitParticle(const Vector3f& position, const Vector3f& velocity, float size, float energy, const ColorRGBA32& color,
                                   float rotation, float angularVelocityDegrees)
{
    if (m_Particles.size() >= size_t(kMaxLegacyParticles))
        return;
    // Grow first and take the reference afterwards, since growing can move the array.
    m_Particles.resize(m_Particles.size() + 1);
    Particle& particle = m_Particles[m_Particles.size() - 1];
    particle.position = position;
    particle.velocity = velocity;
    particle.size = size;
    particle.rotation = rotation * kDegreesToRadians;
    particle.angularVelocity = angularVelocityDegrees * kDegreesToRadians;
    particle.energy = energy;
    particle.startEnergy = energy;
    particle.color = color;
    m_Info.Encapsulate(position);
    UpdateListMembership();
}

// Writes 15 floats per particle, so out must hold 15 * count. Angles are turned back into degrees
// and colours into 0..1, the same record that WriteParticles takes in. A bad range logs an error
// and leaves out untouched.
void ParticleEmitter::ReadParticles(float* out, int first, int count) const
{
    // The signs are checked first, then the sum is formed in size_t, where two large ints do not
    // overflow as they could in int.
    if (first < 0 || count < 0 || size_t(first) + size_t(count) > m_Particles.size())
    {
        ErrorString("Reading out of bounds particles");
        return;
    }
    const float kRadiansToDegrees = 0.5f / 3.14159265358979f * 360.0f;
    for (int k = 0; k < count; ++k, out += 15)
    {
        const Particle& particle = m_Particles[size_t(first + k)];
        out[0] = particle.position.x;
        out[1] = particle.position.y;
        out[2] = particle.position.z;
        out[3] = particle.velocity.x;
        out[4] = particle.velocity.y;
        out[5] = particle.velocity.z;
        out[6] = particle.size;
        out[7] = particle.rotation * kRadiansToDegrees;
        out[8] = particle.angularVelocity * kRadiansToDegrees;
        out[9] = particle.energy;
        out[10] = particle.startEnergy;
        out[11] = particle.color.r / 255.0f;
        out[12] = particle.color.g / 255.0f;
        out[13] = particle.color.b / 255.0f;
        out[14] = particle.color.a / 255.0f;
    }
}

// Replaces all particles from records of 15 floats. A negative count clears the array, and records
// past the cap are ignored after an error.
void ParticleEmitter::WriteParticles(const float* in, int count)
{
    if (count < 0)
        count = 0;
    if (count > kMaxLegacyParticles)
    {
        ErrorString(Format("You are assigning more than %d particles", kMaxLegacyParticles));
        count = kMaxLegacyParticles;
    }
    m_Info.ResetBounds();
    m_Particles.resize(size_t(count));
    size_t kept = 0;
    for (int i = 0; i < count; ++i, in += 15)
    {
        // Writing to slot kept packs the array as it goes. With three records of which the second
        // has energy 0, the second lands in slot 1, the third overwrites it, and the final resize
        // leaves two.
        Particle& particle = m_Particles[kept];
        particle.position = Vector3f(in[0], in[1], in[2]);
        particle.velocity = Vector3f(in[3], in[4], in[5]);
        particle.size = in[6];
        particle.rotation = in[7] * kDegreesToRadians;
        particle.angularVelocity = in[8] * kDegreesToRadians;
        particle.energy = in[9];
        // The start energy is never below the energy, so the remaining share of life is at most 1:
        // energy 5 with a start of 3 is stored as 5 and 5.
        particle.startEnergy = std::max(in[10], in[9]);
        particle.color = ColorRGBA32(ColorRGBAf(in[11], in[12], in[13], in[14]));
        m_Info.Encapsulate(particle.position);
        if (particle.energy > 0.0f)
            ++kept;
    }
    m_Particles.resize(kept);
}

// An empty array also lets a one-shot emitter that is still emitting fire its burst again.
void ParticleEmitter::ClearParticles()
{
    m_Particles.clear();
    UpdateListMembership();
}

// ---- EllipsoidParticleEmitter ----

template<class TransferFunction>
void EllipsoidParticleEmitter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The base fields end with one-byte flags, so the vector that follows needs aligning.
    transfer.Align();
    transfer.Transfer(ellipsoid, "m_Ellipsoid", kLegacyParticleFieldFlag);
    transfer.Transfer(minEmitterRange, "m_MinEmitterRange");
}

IMPLEMENT_CLASS(EllipsoidParticleEmitter)
IMPLEMENT_OBJECT_SERIALIZE(EllipsoidParticleEmitter)

namespace
{
// The unit direction of v, or zero when it is shorter than 0.00001.
Vector3f DirectionOrZero(const Vector3f& v, float length)
{
    return length > 0.00001f ? v / length : Vector3f(0, 0, 0);
}
} // namespace

// Places each new particle in an ellipsoid shell around the emitter's path and gives it its
// velocity. Energy and path position come first, since SpreadAlongPath overwrites the position
// that the shell offset is added to. The step time is the frame delta, not derived from what Emit
// was given.
void EllipsoidParticleEmitter::PlaceNewParticles(ParticleArray& particles, const Vector3f& baseVelocity, const Matrix3x3f& rotation,
                                                 size_t firstIndex)
{
    Rand& rand = GetEllipsoidEmitterRand();
    const float deltaTime = LegacyFrameDeltaTime();
    // A range below 0 would take the cube root of negative radius draws.
    const float range = minEmitterRange > 0.0f ? minEmitterRange : 0.0f;
    for (size_t i = firstIndex; i < particles.size(); ++i)
    {
        Particle& particle = particles[i];
        InitParticleEnergy(rand, particle, deltaTime);
        SpreadAlongPath(rand, particle, baseVelocity, deltaTime);

        const float a = rand.GetFloat();
        const float u = (1.0f - a) - a;
        const float theta = RandomRange(rand, 0.0f, kTwoPi);
        // Draws between range and 1 before the cube root, which fills the shell evenly. A
        // minEmitterRange of 0.125 keeps particles outside half the radius, 1 puts them on the
        // surface, and 0 fills the whole ellipsoid.
        const float k = powf(RandomRange(rand, range, 1.0f), 0.33333334f);
        const float s = sqrtf(std::max(1.0f - u * u, 0.0f));
        const Vector3f offset(ellipsoid.x * k * s * cosf(theta), ellipsoid.y * k * s * sinf(theta), ellipsoid.z * k * u);
        particle.position += rotation.MultiplyVector3(offset);

        particle.velocity = baseVelocity;
        AddRandomVelocity(rand, particle, rotation);
        // Spin, colour and size follow the same formulas and draw order as
        // InitRotationSizeAndColor, so a change to one usually belongs in the other.
        particle.rotation = rndRotation ? RandomRange(rand, 0.0f, kTwoPi) : 0.0f;
        particle.angularVelocity = (angularVelocity + RandomRange(rand, -rndAngularVelocity, rndAngularVelocity)) / 360.0f * 2.0f * kPi;

        const float x = offset.x, y = offset.y, z = offset.z;
        // The three tangentVelocity components push around the y axis, around the z axis and away
        // from the centre. They use the unrotated offset and are rotated when added. An offset of
        // (3, 0, 4) has length 5 and gives (0.8, 0, -0.6) around y; on the axis the direction is
        // zero and adds nothing.
        const Vector3f around = DirectionOrZero(Vector3f(z, 0, -x), sqrtf(x * x + z * z));
        const Vector3f aroundZ = DirectionOrZero(Vector3f(-y, x, 0), sqrtf(x * x + y * y));
        const Vector3f outward = DirectionOrZero(offset, sqrtf(x * x + y * y + z * z));
        particle.velocity += rotation.MultiplyVector3(around * tangentVelocity.x);
        particle.velocity += rotation.MultiplyVector3(aroundZ * tangentVelocity.y);
        particle.velocity += rotation.MultiplyVector3(outward * tangentVelocity.z);

        particle.color = ColorRGBA32(255, 255, 255, 255);
        particle.size = RandomRange(rand, minSize, maxSize);
        m_Info.Encapsulate(particle.position);
    }
}

// ---- ParticleAnimator ----

ParticleAnimator::ParticleAnimator(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode)
{
    // By default particles are white, fade in from birth and fade out towards death.
    const UInt8 alphas[5] = {10, 180, 255, 180, 10};
    for (int i = 0; i < 5; ++i)
        m_ColorAnimation[i] = ColorRGBA32(255, 255, 255, alphas[i]);
}

template<class TransferFunction>
void ParticleAnimator::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(doesAnimateColor, "Does Animate Color?");
    transfer.Align();
    static const char* const kNames[5] = {"colorAnimation[0]", "colorAnimation[1]", "colorAnimation[2]", "colorAnimation[3]", "colorAnimation[4]"};
    for (int i = 0; i < 5; ++i)
        transfer.Transfer(m_ColorAnimation[i], kNames[i], kLegacyParticleFieldFlag);
    transfer.Transfer(worldRotationAxis, "worldRotationAxis");
    transfer.Transfer(localRotationAxis, "localRotationAxis");
    transfer.Transfer(sizeGrow, "sizeGrow", kLegacyParticleFieldFlag);
    transfer.Transfer(rndForce, "rndForce", kLegacyParticleFieldFlag);
    transfer.Transfer(force, "force", kLegacyParticleFieldFlag);
    transfer.Transfer(damping, "damping", kLegacyParticleFieldFlag);
    // Clamped after every transfer, because Update raises damping to a power: a negative base
    // would not give a number, and one above 1 would speed particles up.
    damping = damping > 0.0f ? std::min(damping, 1.0f) : 0.0f;
    transfer.Transfer(stopSimulation, "stopSimulation", kHideInEditorMask);
    // autodestruct has three states but is stored as a flag. Reading true keeps a state of 2 that
    // was already reached and otherwise sets 1; reading false sets 0.
    bool autodestructFlag = autodestruct != 0;
    transfer.Transfer(autodestructFlag, "autodestruct");
    if (transfer.IsReading())
        autodestruct = !autodestructFlag ? 0 : (autodestruct != 0 ? autodestruct : 1);
}

IMPLEMENT_CLASS(ParticleAnimator)
IMPLEMENT_OBJECT_SERIALIZE(ParticleAnimator)

bool ParticleAnimator::ShouldAutodestruct(const ParticleEmitterInfo& info) const
{
    // State 1 waits until the emitter has emitted and then stopped. State 2, set once live
    // particles have been seen, needs neither. Update acts on the answer only when the array is
    // empty.
    return autodestruct != 0 && IsWorldRunning() && (autodestruct == 2 || (info.hasEmitted && !info.isEmitting));
}

// Ages, colours and moves the particles, removes the dead ones and rebuilds the bounds from the
// survivors. An empty array returns early, and that is the one point where the game object is
// scheduled for destruction.
void ParticleAnimator::Update(ParticleArray& particles, ParticleEmitterInfo& info, float deltaTime)
{
    if (particles.empty())
    {
        if (ShouldAutodestruct(info))
            DestroyObjectDelayed(GetGameObject(), -100.0f);
        return;
    }
    // Stands before the stopSimulation return, so a frozen system is armed as well.
    if (autodestruct == 1)
        autodestruct = 2;
    if (stopSimulation)
        return;
    info.ResetBounds();

    const float dt = deltaTime;
    Vector3f axis;
    Transform* transform = GetGameObject() != nullptr ? GetGameObject()->QueryComponent<Transform>() : nullptr;
    // Both axes are brought into the space the particles are simulated in, world or local, before
    // they are added.
    if (info.useWorldSpace)
        axis = worldRotationAxis + (transform != nullptr ? transform->TransformDirection(localRotationAxis) : localRotationAxis);
    else
        axis = localRotationAxis + (transform != nullptr ? transform->InverseTransformDirection(worldRotationAxis) : worldRotationAxis);
    // Raising to the power of the step makes damping independent of the frame rate: 0.25 over half
    // a second keeps 0.5 of the velocity, and two such steps keep 0.25, the same as one full
    // second. Growth below works alike.
    const float keep = powf(damping, dt);
    const float grow = powf(1.0f + sizeGrow, dt);
    const Vector3f pushed = force * dt;
    const Vector3f random = rndForce * dt;
    const Vector3f turn = axis * dt;
    // Keys from death to birth: quarter k of the remaining life blends entries 4 - k and 3 - k.
    ColorRGBA32 keys[5];
    for (int i = 0; i < 5; ++i)
        keys[i] = m_ColorAnimation[4 - i];
    Rand& rand = GetParticleAnimatorRand();

    size_t i = 0;
    while (i < particles.size())
    {
        Particle& p = particles[i];
        p.energy -= dt;
        // Written as a negation so that an energy that is not a number also counts as dead.
        if (!(p.energy > 0.0f))
        {
            // The last particle fills the gap, so removal is cheap but order is not kept. The
            // index stays put, because the particle moved in has not been stepped yet.
            p = particles[particles.size() - 1];
            particles.resize(particles.size() - 1);
            continue;
        }
        if (doesAnimateColor)
        {
            // Any energy and start energy (0, negative, infinite, not a number) keeps the key in
            // 0..4: t outside [0, 4) is pulled in.
            float t = 4.0f * p.energy / p.startEnergy;
            if (!(t >= 0.0f))
                t = 0.0f;
            // Keeps k at 3 or less, so that k + 1 stays inside the five keys even for a particle
            // at full energy.
            t = std::min(t, 4.0f - 0.00001f);
            const int k = int(t);
            // Energy 1.25 of 2 gives t = 2.5, so k is 2 and u is 128. With the default alphas that
            // blends 255 towards 180: -75 * 128 / 256 is -37.5, floored to -38, giving 217.
            const int u = int((t - float(k)) * 255.0f + 0.5f);
            const ColorRGBA32& from = keys[k];
            const ColorRGBA32& to = keys[k + 1];
            const auto blend = [u](UInt8 a, UInt8 b) { return UInt8(int(a) + int(std::floor(float(int(b) - int(a)) * float(u) / 256.0f))); };
            p.color = ColorRGBA32(blend(from.r, to.r), blend(from.g, to.g), blend(from.b, to.b), blend(from.a, to.a));
        }
        Vector3f v = p.velocity * keep + pushed;
        v.x += RandomRange(rand, -random.x, random.x);
        v.y += RandomRange(rand, -random.y, random.y);
        v.z += RandomRange(rand, -random.z, random.z);
        // Adds the cross product of turn and v, a small rotation about the axis. Building a new
        // vector lets each component read the unturned v; assigning them one by one would mix old
        // and new values.
        v = Vector3f(v.x + (turn.y * v.z - turn.z * v.y), v.y + (turn.z * v.x - turn.x * v.z), v.z + (turn.x * v.y - turn.y * v.x));
        p.velocity = v;
        // Uses the velocity just computed, so forces of this step already affect the position.
        p.position += v * dt;
        p.size *= grow;
        info.Encapsulate(p.position);
        p.rotation += p.angularVelocity * dt;
        ++i;
    }

    // An upper limit for a particle that starts at the largest size and grows for the longest
    // life: size 2, sizeGrow 1 and energy 3 give 2 * 2^3 = 16. Shrinking particles are largest at
    // birth, so the start size serves.
    if (sizeGrow >= 0.0f)
        info.maxParticleSize = info.maxEmitterParticleSize * powf(sizeGrow + 1.0f, info.maxEnergy);
    else
        info.maxParticleSize = info.maxEmitterParticleSize;
}

void ParticleAnimator::GetColorAnimation(ColorRGBAf out[5]) const
{
    for (int i = 0; i < 5; ++i)
        out[i] = ColorRGBAf(m_ColorAnimation[i].r / 255.0f, m_ColorAnimation[i].g / 255.0f, m_ColorAnimation[i].b / 255.0f,
                            m_ColorAnimation[i].a / 255.0f);
}

// Entry 0 is the colour at birth and entry 4 the colour at death; Update reverses them for its
// lookup.
void ParticleAnimator::SetColorAnimation(const ColorRGBAf colors[5])
{
    for (int i = 0; i < 5; ++i)
        m_ColorAnimation[i] = ColorRGBA32(colors[i]);
}

// ---- ParticleRenderer ----

template<class TransferFunction>
void UVAnimation::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(xTile, "x Tile", kLegacyParticleFieldFlag);
    transfer.Transfer(yTile, "y Tile", kLegacyParticleFieldFlag);
    transfer.Transfer(cycles, "cycles", kLegacyParticleFieldFlag);
}

ParticleRenderer::ParticleRenderer(MemLabelIdentifier label, ObjectCreationMode mode) : Renderer(kRendererLegacyParticle, label, mode)
{
    SetVisible(false);
}

template<class TransferFunction>
void ParticleRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(cameraVelocityScale, "m_CameraVelocityScale");
    transfer.Transfer(particleRenderMode, "m_StretchParticles", kLegacyParticleFieldFlag);
    transfer.Transfer(lengthScale, "m_LengthScale", kLegacyParticleFieldFlag);
    transfer.Transfer(velocityScale, "m_VelocityScale");
    transfer.Transfer(maxParticleSize, "m_MaxParticleSize");
    transfer.Transfer(m_UVAnimation, "UV Animation");
    // Applied after each transfer so that values just read are in range before they are used.
    ClampSettings();
}

IMPLEMENT_CLASS(ParticleRenderer)
IMPLEMENT_OBJECT_SERIALIZE(ParticleRenderer)

void ParticleRenderer::CompleteLoad(int mode)
{
    Super::CompleteLoad(mode);
    // The tile rectangles are not transferred, only the grid size, so they are rebuilt after
    // loading.
    BuildUVTiles();
}

void ParticleRenderer::CheckConsistency()
{
    Super::CheckConsistency();
    ClampSettings();
}

// Corrects the settings but leaves m_UVTiles alone; a changed grid takes effect through
// BuildUVTiles.
void ParticleRenderer::ClampSettings()
{
    // The negated test also sets a size that is not a number to 0.
    if (!(maxParticleSize > 0.0f))
        maxParticleSize = 0.0f;
    if (m_UVAnimation.xTile < 2)
        m_UVAnimation.xTile = 1;
    if (m_UVAnimation.yTile < 2)
        m_UVAnimation.yTile = 1;
    if (m_UVAnimation.cycles < 0.0f)
        m_UVAnimation.cycles = 0.0f;
}

// Rebuilds the frame rectangles from the grid size. A 1 x 1 grid succeeds with an empty list;
// false means the grid was too large, and the list is then empty too.
bool ParticleRenderer::BuildUVTiles()
{
    m_UVAnimation.xTile = std::max(m_UVAnimation.xTile, 1);
    m_UVAnimation.yTile = std::max(m_UVAnimation.yTile, 1);
    const int x = m_UVAnimation.xTile;
    const int y = m_UVAnimation.yTile;
    m_UVTiles.clear();
    // Multiplied in 64 bits, as two large int tile counts could overflow before the limit is
    // checked.
    const long long count = (long long)x * (long long)y;
    if (count <= 1)
        return true;
    // A grid of more frames than a texture could show is refused before anything is allocated:
    // the particles then use the whole texture.
    if (count > kMaxLegacyUVFrames)
    {
        ErrorString(Format("ParticleRenderer: %d x %d UV animation tiles are more than %d frames", x, y, kMaxLegacyUVFrames));
        return false;
    }
    m_UVTiles.resize(size_t(count));
    // Frames run along x first, then down from the top row. In a 4 x 2 grid, frame 5 is column 1
    // of row 1, so x is 0.25 and y is 1 - 0.5 - 0.5 = 0, with a size of 0.25 by 0.5.
    for (long long i = 0; i < count; ++i)
        m_UVTiles[size_t(i)] = Rectf(float(i % x) / float(x), 1.0f - 1.0f / float(y) - float(i / x) / float(y), 1.0f / float(x), 1.0f / float(y));
    return true;
}

// A grid the tiles cannot be built for is refused: the old tiles and their frames stay.
void ParticleRenderer::SetUVAnimationXTile(int tiles)
{
    tiles = std::max(tiles, 1);
    if (tiles == m_UVAnimation.xTile)
        return;
    const int old = m_UVAnimation.xTile;
    m_UVAnimation.xTile = tiles;
    if (!BuildUVTiles())
    {
        m_UVAnimation.xTile = old;
        // The refused build has already cleared the list, so restoring the number alone is not
        // enough; the old grid has to be built again.
        BuildUVTiles();
    }
}

void ParticleRenderer::SetUVAnimationYTile(int tiles)
{
    tiles = std::max(tiles, 1);
    if (tiles == m_UVAnimation.yTile)
        return;
    const int old = m_UVAnimation.yTile;
    m_UVAnimation.yTile = tiles;
    if (!BuildUVTiles())
    {
        m_UVAnimation.yTile = old;
        BuildUVTiles();
    }
}

// No rebuild is needed, since the rectangles depend on the grid and not on cycles.
void ParticleRenderer::SetUVAnimationCycles(float cycles)
{
    cycles = std::max(cycles, 0.0f);
    if (cycles != m_UVAnimation.cycles)
        m_UVAnimation.cycles = cycles;
}

void RegisterLegacyParticleClasses()
{
    RegisterClass_ParticleEmitter();
    RegisterClass_EllipsoidParticleEmitter();
    RegisterClass_ParticleAnimator();
    RegisterClass_MeshParticleEmitter();
    RegisterClass_ParticleRenderer();
    RegisterClass_WorldParticleCollider();
}

namespace
{
// Passes the mesh to the object's mesh emitter, if it has one. With onlyWhenDifferent set, SetMesh
// is skipped for a mesh the emitter already holds; otherwise it is called even for the same one.
void HandMeshToEmitter(GameObject& gameObject, PPtr<Mesh> mesh, bool onlyWhenDifferent)
{
    Component* found = gameObject.FindComponentDerivedFrom(ClassID(MeshParticleEmitter));
    if (found == nullptr)
        return;
    MeshParticleEmitter& emitter = *static_cast<MeshParticleEmitter*>(found);
    if (!onlyWhenDifferent || emitter.GetMesh() != mesh)
        emitter.SetMesh(mesh);
}
} // namespace

void InitializeLegacyParticleClasses()
{
    // HandMeshToEmitter is local to this source, so other code reaches it through the pointer
    // registered here.
    SetMeshEmitterHandOverFunction(&HandMeshToEmitter);
}

void InstallLegacyParticleServices()
{
    // The current table is fetched, one entry changed and the whole written back, which leaves the
    // other services as they were.
    PlayerServices services = GetPlayerServices();
    // Frame steps and the level-load pass both read the time manager's frame delta.
    services.updateLegacyParticles = [](float) { ParticleEmitter::UpdateLegacyParticleEmitters(); };
    SetPlayerServices(services);
}
