#include "Runtime/Particles/LegacyParticles.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameObject.h"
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

const float kDegreesToRadians = 2.0f * 3.14159265358979f / 360.0f;
} // namespace

// ---- ParticleArray ----

ParticleArray::~ParticleArray()
{
    if (m_Data != nullptr)
        ILVAR_FREE(kMemParticles, m_Data);
}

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
    if (size > m_Capacity)
        reserve(std::max(size, m_Capacity * 2));
    if (size > m_Size)
        std::memset(static_cast<void*>(m_Data + m_Size), 0, (size - m_Size) * sizeof(Particle));
    m_Size = size;
}

// ---- ParticleEmitterInfo ----

void ParticleEmitterInfo::ResetBounds()
{
    const float inf = std::numeric_limits<float>::infinity();
    aabbMin = Vector3f(inf, inf, inf);
    aabbMax = Vector3f(-inf, -inf, -inf);
}

void ParticleEmitterInfo::Encapsulate(const Vector3f& position)
{
    aabbMin = Vector3f(std::min(aabbMin.x, position.x), std::min(aabbMin.y, position.y), std::min(aabbMin.z, position.z));
    aabbMax = Vector3f(std::max(aabbMax.x, position.x), std::max(aabbMax.y, position.y), std::max(aabbMax.z, position.z));
}

// ---- ParticleEmitter ----

template<class TransferFunction>
void ParticleEmitter::Transfer(TransferFunction& transfer)
{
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

void ParticleEmitter::CompleteLoad(int mode)
{
    Super::CompleteLoad(mode);
    if (GetGameObject() != nullptr && GetGameObject()->IsActive())
        ResetEmitterPosition();
    if (oneShot)
        ClearParticles();
}

void ParticleEmitter::Deactivate(int mode)
{
    Super::Deactivate(mode);
    m_Info.hasEmitted = false;
}

void ParticleEmitter::Simulate(float)
{
}

void ParticleEmitter::SetEmit(bool emit)
{
    if (m_Emit == emit)
        return;
    m_Emit = emit;
    if (emit)
        ResetEmitterPosition();
}

void ParticleEmitter::ResetEmitterPosition()
{
    Vector3f position(0, 0, 0);
    if (useWorldSpace)
        if (Transform* transform = GetGameObject() != nullptr ? GetGameObject()->QueryComponent<Transform>() : nullptr)
            position = transform->GetPosition();
    m_CurrentEmitterPosition = position;
    m_PreviousEmitterPosition = position;
}

void ParticleEmitter::Emit(unsigned count, float)
{
    if (count == 0)
        return;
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
    PlaceNewParticles(m_Particles, old);
}

void ParticleEmitter::EmitParticle(const Vector3f& position, const Vector3f& velocity, float size, float energy, const ColorRGBA32& color,
                                   float rotation, float angularVelocityDegrees)
{
    if (m_Particles.size() >= size_t(kMaxLegacyParticles))
        return;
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
}

void ParticleEmitter::ReadParticles(float* out, int first, int count) const
{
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
        Particle& particle = m_Particles[kept];
        particle.position = Vector3f(in[0], in[1], in[2]);
        particle.velocity = Vector3f(in[3], in[4], in[5]);
        particle.size = in[6];
        particle.rotation = in[7] * kDegreesToRadians;
        particle.angularVelocity = in[8] * kDegreesToRadians;
        particle.energy = in[9];
        particle.startEnergy = std::max(in[10], in[9]);
        particle.color = ColorRGBA32(ColorRGBAf(in[11], in[12], in[13], in[14]));
        m_Info.Encapsulate(particle.position);
        if (particle.energy > 0.0f)
            ++kept;
    }
    m_Particles.resize(kept);
}

void ParticleEmitter::ClearParticles()
{
    m_Particles.clear();
}

// ---- EllipsoidParticleEmitter ----

template<class TransferFunction>
void EllipsoidParticleEmitter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Align();
    transfer.Transfer(ellipsoid, "m_Ellipsoid", kLegacyParticleFieldFlag);
    transfer.Transfer(minEmitterRange, "m_MinEmitterRange");
}

IMPLEMENT_CLASS(EllipsoidParticleEmitter)
IMPLEMENT_OBJECT_SERIALIZE(EllipsoidParticleEmitter)

// ---- ParticleAnimator ----

ParticleAnimator::ParticleAnimator(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode)
{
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
    damping = std::min(std::max(damping, 0.0f), 1.0f);
    bool autodestructFlag = autodestruct != 0;
    transfer.Transfer(autodestructFlag, "autodestruct");
    if (transfer.IsReading())
        autodestruct = autodestructFlag ? 1 : 0;
}

IMPLEMENT_CLASS(ParticleAnimator)
IMPLEMENT_OBJECT_SERIALIZE(ParticleAnimator)

void ParticleAnimator::GetColorAnimation(ColorRGBAf out[5]) const
{
    for (int i = 0; i < 5; ++i)
        out[i] = ColorRGBAf(m_ColorAnimation[i].r / 255.0f, m_ColorAnimation[i].g / 255.0f, m_ColorAnimation[i].b / 255.0f,
                            m_ColorAnimation[i].a / 255.0f);
}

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
    transfer.Transfer(cameraVelocityScale, "m_CameraVelocityScale");
    transfer.Transfer(particleRenderMode, "m_StretchParticles", kLegacyParticleFieldFlag);
    transfer.Transfer(lengthScale, "m_LengthScale", kLegacyParticleFieldFlag);
    transfer.Transfer(velocityScale, "m_VelocityScale");
    transfer.Transfer(maxParticleSize, "m_MaxParticleSize");
    transfer.Transfer(m_UVAnimation, "UV Animation");
}

IMPLEMENT_CLASS(ParticleRenderer)
IMPLEMENT_OBJECT_SERIALIZE(ParticleRenderer)

void ParticleRenderer::CompleteLoad(int mode)
{
    Super::CompleteLoad(mode);
    BuildUVTiles();
}

void ParticleRenderer::CheckConsistency()
{
    Super::CheckConsistency();
    if (!(maxParticleSize > 0.0f))
        maxParticleSize = 0.0f;
    if (m_UVAnimation.xTile < 2)
        m_UVAnimation.xTile = 1;
    if (m_UVAnimation.yTile < 2)
        m_UVAnimation.yTile = 1;
    if (m_UVAnimation.cycles < 0.0f)
        m_UVAnimation.cycles = 0.0f;
}

void ParticleRenderer::BuildUVTiles()
{
    const int x = std::max(m_UVAnimation.xTile, 1);
    const int y = std::max(m_UVAnimation.yTile, 1);
    m_UVTiles.clear();
    const long count = long(x) * long(y);
    if (count <= 1)
        return;
    m_UVTiles.resize(size_t(count));
    for (long i = 0; i < count; ++i)
        m_UVTiles[size_t(i)] = Rectf(float(i % x) / float(x), 1.0f - 1.0f / float(y) - float(i / x) / float(y), 1.0f / float(x), 1.0f / float(y));
}

void ParticleRenderer::SetUVAnimationXTile(int tiles)
{
    tiles = std::max(tiles, 1);
    if (tiles == m_UVAnimation.xTile)
        return;
    m_UVAnimation.xTile = tiles;
    BuildUVTiles();
}

void ParticleRenderer::SetUVAnimationYTile(int tiles)
{
    tiles = std::max(tiles, 1);
    if (tiles == m_UVAnimation.yTile)
        return;
    m_UVAnimation.yTile = tiles;
    BuildUVTiles();
}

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
    RegisterClass_ParticleRenderer();
}
