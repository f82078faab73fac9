#pragma once
// The legacy particle components: the emitter base (class 88) with its particle array of at most
// 16250 particles and the bounds of their positions, the ellipsoid emitter (class 15), the animator
// (class 12) and the particle renderer (class 26). They hold their serialized settings and the
// operations scripts reach: emitting a count (new particles zeroed until an emitter kind places
// them), emitting one particle, reading and writing all particles, clearing, the animator's colour
// keys and the renderer's UV tiles. The per-frame step (emission over time, ageing, drawing) is not
// here yet: Simulate does nothing. Main thread only.

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector3.h"

#include <cstddef>
#include <vector>

// One legacy particle (48 bytes): angles in radians, the colour as bytes.
struct Particle
{
    Vector3f position;
    Vector3f velocity;
    float size;
    float rotation;
    float angularVelocity;
    float energy;
    float startEnergy;
    ColorRGBA32 color;
};
static_assert(sizeof(Particle) == 48, "the legacy particle record");

const int kMaxLegacyParticles = 16250;

// A growable array of particles in the "Particles" label, 16-byte aligned. Growing appends zeroed
// particles; reserving never shrinks the capacity.
class ParticleArray
{
public:
    ParticleArray() = default;
    ~ParticleArray();
    ParticleArray(const ParticleArray&) = delete;
    ParticleArray& operator=(const ParticleArray&) = delete;

    size_t size() const { return m_Size; }
    size_t capacity() const { return m_Capacity; }
    bool empty() const { return m_Size == 0; }
    Particle* data() { return m_Data; }
    const Particle* data() const { return m_Data; }
    Particle& operator[](size_t index) { return m_Data[index]; }
    const Particle& operator[](size_t index) const { return m_Data[index]; }

    void reserve(size_t capacity);
    void resize(size_t size);
    void clear() { m_Size = 0; }

private:
    Particle* m_Data = nullptr;
    size_t m_Size = 0;
    size_t m_Capacity = 0;
};

// What an emitter hands to its animator and collider with the array.
struct ParticleEmitterInfo
{
    Vector3f aabbMin;
    Vector3f aabbMax;
    float maxEmitterParticleSize = 0.0f;
    float maxParticleSize = 0.0f;
    float maxEnergy = 0.0f;
    bool useWorldSpace = false;
    bool hasEmitted = false;
    bool isEmitting = false;

    ParticleEmitterInfo() { ResetBounds(); }
    // Min (+inf, +inf, +inf), max (-inf, -inf, -inf).
    void ResetBounds();
    void Encapsulate(const Vector3f& position);
};

class ParticleEmitter : public Component
{
    REGISTER_DERIVED_CLASS(ParticleEmitter, Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    ParticleEmitter(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode) {}

    void CompleteLoad(int mode) override;
    void Deactivate(int mode) override;

    // One step of the emitter; the per-frame step is not built yet, so this does nothing.
    void Simulate(float deltaTime);
    // Appends up to count particles (never past 16250), zeroed, then has the emitter kind place
    // them. The first emission resets the remembered positions.
    void Emit(unsigned count, float inverseDeltaTime);
    // Appends one particle (angles in degrees); nothing at 16250 particles.
    void EmitParticle(const Vector3f& position, const Vector3f& velocity, float size, float energy, const ColorRGBA32& color, float rotation,
                      float angularVelocity);
    // Particles first .. first + count - 1 as 15 script floats each (angles in degrees, colour / 255);
    // an out-of-range request logs "Reading out of bounds particles" and writes nothing.
    void ReadParticles(float* out, int first, int count) const;
    // Replaces every particle by count script particles; those with energy 0 or less are dropped.
    void WriteParticles(const float* in, int count);
    void ClearParticles();
    void ResetEmitterPosition();

    int GetParticleCount() const { return int(m_Particles.size()); }
    const ParticleArray& GetParticles() const { return m_Particles; }
    const ParticleEmitterInfo& GetInfo() const { return m_Info; }

    bool GetEmit() const { return m_Emit; }
    void SetEmit(bool emit);
    bool GetEnabled() const { return m_Enabled; }
    void SetEnabled(bool enabled) { m_Enabled = enabled; }

    float minSize = 0.1f;
    float maxSize = 0.1f;
    float minEnergy = 3.0f;
    float maxEnergy = 3.0f;
    float minEmission = 50.0f;
    float maxEmission = 50.0f;
    float emitterVelocityScale = 0.05f;
    Vector3f worldVelocity = Vector3f(0, 0, 0);
    Vector3f localVelocity = Vector3f(0, 0, 0);
    Vector3f tangentVelocity = Vector3f(0, 0, 0);
    Vector3f rndVelocity = Vector3f(0, 0, 0);
    bool useWorldSpace = true;
    bool rndRotation = false;
    float rndAngularVelocity = 0.0f;
    float angularVelocity = 0.0f;
    bool oneShot = false;

protected:
    // Sets up the particles from firstIndex on (zero when called); the kinds override it.
    virtual void PlaceNewParticles(ParticleArray& particles, size_t firstIndex) {}

    Vector3f m_CurrentEmitterPosition = Vector3f(0, 0, 0);
    Vector3f m_PreviousEmitterPosition = Vector3f(0, 0, 0);
    ParticleArray m_Particles;
    ParticleEmitterInfo m_Info;
    float m_EmissionAccumulator = 0.0f;
    bool m_Enabled = true;
    bool m_Emit = true;
    bool m_FirstEmission = true;
};

class EllipsoidParticleEmitter : public ParticleEmitter
{
    REGISTER_DERIVED_CLASS(EllipsoidParticleEmitter, ParticleEmitter)
    DECLARE_OBJECT_SERIALIZE()
public:
    EllipsoidParticleEmitter(MemLabelIdentifier label, ObjectCreationMode mode) : ParticleEmitter(label, mode) {}

    Vector3f ellipsoid = Vector3f(1, 1, 1);
    float minEmitterRange = 0.0f;
};

class ParticleAnimator : public Component
{
    REGISTER_DERIVED_CLASS(ParticleAnimator, Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    ParticleAnimator(MemLabelIdentifier label, ObjectCreationMode mode);

    // The five key colours, each byte / 255.
    void GetColorAnimation(ColorRGBAf out[5]) const;
    // Each channel: 0 below 0 (or not a number), 255 above 1, else channel x 255 + 0.5 truncated.
    void SetColorAnimation(const ColorRGBAf colors[5]);

    bool doesAnimateColor = false;
    Vector3f worldRotationAxis = Vector3f(0, 0, 0);
    Vector3f localRotationAxis = Vector3f(0, 0, 0);
    Vector3f rndForce = Vector3f(0, 0, 0);
    Vector3f force = Vector3f(0, 0, 0);
    float damping = 1.0f;
    float sizeGrow = 0.0f;
    // 0 off, 1 on, 2 on with particles seen since.
    int autodestruct = 0;

private:
    ColorRGBA32 m_ColorAnimation[5];
};

// The UV animation settings of the particle renderer.
struct UVAnimation
{
    int xTile = 1;
    int yTile = 1;
    float cycles = 1.0f;
    static const char* GetTypeString() { return "UVAnimation"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class ParticleRenderer : public Renderer
{
    REGISTER_DERIVED_CLASS(ParticleRenderer, Renderer)
    DECLARE_OBJECT_SERIALIZE()
public:
    ParticleRenderer(MemLabelIdentifier label, ObjectCreationMode mode);

    void CompleteLoad(int mode) override;
    void CheckConsistency() override;
    void UpdateTransformInfo() override {}
    void Render(int, const ChannelAssigns&) override {}

    // Tiles below 1 become 1; one tile gives an empty table (the whole texture), else tile i runs
    // left to right, then downwards, from the top-left cell.
    void BuildUVTiles();
    void SetUVAnimationXTile(int tiles);
    void SetUVAnimationYTile(int tiles);
    void SetUVAnimationCycles(float cycles);
    const UVAnimation& GetUVAnimation() const { return m_UVAnimation; }
    const std::vector<Rectf>& GetUVTiles() const { return m_UVTiles; }
    void SetUVTiles(const Rectf* tiles, size_t count) { m_UVTiles.assign(tiles, tiles + count); }

    int particleRenderMode = 0;
    float lengthScale = 2.0f;
    float velocityScale = 0.0f;
    float maxParticleSize = 0.25f;
    float cameraVelocityScale = 0.0f;

private:
    UVAnimation m_UVAnimation;
    std::vector<Rectf> m_UVTiles;
};

void RegisterLegacyParticleClasses();
