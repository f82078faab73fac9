#pragma once
// The legacy particle components. An emitter (base class 88; the ellipsoid emitter 15 and the mesh
// emitter 87) owns a flat array of at most 16250 particles and the bounds of their positions; once
// a frame every listed emitter emits (at its rate, with the fraction carried over, or in one-shot
// bursts), then hands the array to the animator (12: ageing, colour keys, forces, damping, size
// growth, autodestruct) and the world collider (76: one ray per moving particle, bounce, kill,
// "OnParticleCollision"), and puts its renderer (26) on the renderer update list; the renderer
// draws camera-facing, axis-aligned or stretched quads with UV tiles through the dynamic buffer.
// The components find each other through their game object at every step. Scripts reach them
// through emitting a count or one particle, reading and writing all particles, clearing, the
// animator's colour keys and the renderer's UV tiles. Main thread only.

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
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
// The most UV animation frames a particle renderer builds (a grid of 256 x 256 tiles).
const int kMaxLegacyUVFrames = 65536;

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

class Mesh;
class Rand;
class Transform;
class ParticleAnimator;
class Matrix3x3f;

// The generators of the legacy components, shared by every instance of a class and seeded again
// with their start values after every single level load: the emitter base's rate draw (5), the
// ellipsoid (3) and mesh (4) emitters' particle set-up and the animator's random force (2).
Rand& GetLegacyEmitterRand();
Rand& GetEllipsoidEmitterRand();
Rand& GetMeshEmitterRand();
Rand& GetParticleAnimatorRand();

// t x min + (1 - t) x max of one float draw (t = 0 gives max).
float RandomRange(Rand& rand, float min, float max);

class ParticleEmitter : public Component
{
    REGISTER_DERIVED_CLASS(ParticleEmitter, Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    ParticleEmitter(MemLabelIdentifier label, ObjectCreationMode mode);
    ~ParticleEmitter() override;

    void CompleteLoad(int mode) override;
    void Deactivate(int mode) override;

    // Steps every listed emitter with the time manager's frame delta time; nothing below 0.0001 s.
    // An emitter destroyed during the walk (by a collision handler, say) is skipped.
    static void UpdateLegacyParticleEmitters();
    // The number of listed emitters.
    static size_t GetUpdateListSize();
    bool IsInUpdateList() const { return m_ListNext != nullptr || gListTail == this; }

    // One step: emission, then the animator, the collider and the renderer's update request; nothing
    // while the game object is missing or inactive or the emitter is disabled.
    void Simulate(float deltaTime);
    // Appends up to count particles (never past 16250) and has the emitter kind place them;
    // inverseDeltaTime scales the inherited emitter motion (0: none). The first emission resets the
    // remembered positions.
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
    ParticleArray& GetParticles() { return m_Particles; }
    const ParticleEmitterInfo& GetInfo() const { return m_Info; }
    ParticleEmitterInfo& GetInfo() { return m_Info; }
    float GetEmissionAccumulator() const { return m_EmissionAccumulator; }
    const Vector3f& GetCurrentEmitterPosition() const { return m_CurrentEmitterPosition; }
    const Vector3f& GetPreviousEmitterPosition() const { return m_PreviousEmitterPosition; }

    bool GetEmit() const { return m_Emit; }
    void SetEmit(bool emit);
    bool GetEnabled() const { return m_Enabled; }
    void SetEnabled(bool enabled) { m_Enabled = enabled; }

    // The base velocity and rotation of new particles: in world space the transform's rotation and
    // localVelocity turned by it, worldVelocity and the emitter's travel; in local space identity
    // and worldVelocity turned into the local frame.
    void CalculateEmitterVelocity(Vector3f& velocity, Matrix3x3f& rotation, float inverseDeltaTime);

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
    // Sets up the particles from firstIndex on (zero when called) and grows the bounds by each.
    virtual void PlaceNewParticles(ParticleArray& particles, const Vector3f& velocity, const Matrix3x3f& rotation, size_t firstIndex) = 0;

    // The set-up steps every emitter kind applies, each drawing from the kind's generator.
    void InitParticleEnergy(Rand& rand, Particle& particle, float deltaTime) const;
    void SpreadAlongPath(Rand& rand, Particle& particle, const Vector3f& baseVelocity, float deltaTime) const;
    void AddRandomVelocity(Rand& rand, Particle& particle, const Matrix3x3f& rotation) const;
    void InitRotationSizeAndColor(Rand& rand, Particle& particle) const;
    Transform* GetTransformPtr() const;

    Vector3f m_CurrentEmitterPosition = Vector3f(0, 0, 0);
    Vector3f m_PreviousEmitterPosition = Vector3f(0, 0, 0);
    ParticleArray m_Particles;
    ParticleEmitterInfo m_Info;
    float m_EmissionAccumulator = 0.0f;
    bool m_Enabled = true;
    bool m_Emit = true;
    bool m_FirstEmission = true;

private:
    void EmitForTimeStep(float deltaTime);
    void UpdateListMembership();
    void SetInUpdateList(bool join);

    static ParticleEmitter* gListHead;
    static ParticleEmitter* gListTail;
    ParticleEmitter* m_ListPrevious = nullptr;
    ParticleEmitter* m_ListNext = nullptr;
};

class EllipsoidParticleEmitter : public ParticleEmitter
{
    REGISTER_DERIVED_CLASS(EllipsoidParticleEmitter, ParticleEmitter)
    DECLARE_OBJECT_SERIALIZE()
public:
    EllipsoidParticleEmitter(MemLabelIdentifier label, ObjectCreationMode mode) : ParticleEmitter(label, mode) {}

    Vector3f ellipsoid = Vector3f(1, 1, 1);
    // Below 0 it is used as 0 (the stored value is kept).
    float minEmitterRange = 0.0f;

protected:
    void PlaceNewParticles(ParticleArray& particles, const Vector3f& velocity, const Matrix3x3f& rotation, size_t firstIndex) override;
};

class MeshParticleEmitter : public ParticleEmitter
{
    REGISTER_DERIVED_CLASS(MeshParticleEmitter, ParticleEmitter)
    DECLARE_OBJECT_SERIALIZE()
public:
    MeshParticleEmitter(MemLabelIdentifier label, ObjectCreationMode mode) : ParticleEmitter(label, mode) {}

    void Reset() override;

    // The mesh filter of the game object hands its mesh over here.
    void SetMesh(PPtr<Mesh> mesh) { m_Mesh = mesh; }
    PPtr<Mesh> GetMesh() const { return m_Mesh; }
    int GetSystematicIndex() const { return m_SystematicIndex; }

    bool interpolateTriangles = false;
    bool systematic = false;
    float minNormalVelocity = 0.0f;
    float maxNormalVelocity = 0.0f;

protected:
    void PlaceNewParticles(ParticleArray& particles, const Vector3f& velocity, const Matrix3x3f& rotation, size_t firstIndex) override;

private:
    struct Placement;
    void PlaceParticle(Placement& placement, Particle& particle, const Vector3f& point, const Vector3f* normal, bool drawEnergy);

    int m_SystematicIndex = 0;
    PPtr<Mesh> m_Mesh;
};

class ParticleAnimator : public Component
{
    REGISTER_DERIVED_CLASS(ParticleAnimator, Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    ParticleAnimator(MemLabelIdentifier label, ObjectCreationMode mode);

    // Ages, colours, pushes, moves, grows and spins the particles and rebuilds the bounds; removes
    // dead ones (the last moves into the slot). An empty array may destroy the game object
    // (autodestruct).
    void Update(ParticleArray& particles, ParticleEmitterInfo& info, float deltaTime);
    bool ShouldAutodestruct(const ParticleEmitterInfo& info) const;

    // The five key colours, each byte / 255.
    void GetColorAnimation(ColorRGBAf out[5]) const;
    // Each channel: 0 below 0 (or not a number), 255 above 1, else channel x 255 + 0.5 truncated.
    void SetColorAnimation(const ColorRGBAf colors[5]);

    bool doesAnimateColor = true;
    Vector3f worldRotationAxis = Vector3f(0, 0, 0);
    Vector3f localRotationAxis = Vector3f(0, 0, 0);
    Vector3f rndForce = Vector3f(0, 0, 0);
    Vector3f force = Vector3f(0, 0, 0);
    float damping = 1.0f;
    float sizeGrow = 0.0f;
    // 0 off, 1 on, 2 on with particles seen since.
    int autodestruct = 0;
    bool stopSimulation = false;

private:
    ColorRGBA32 m_ColorAnimation[5];
};

class WorldParticleCollider : public Component
{
    REGISTER_DERIVED_CLASS(WorldParticleCollider, Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    WorldParticleCollider(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode) {}

    void Reset() override;

    // Casts one ray per moving particle over this frame's move; a hit puts the particle back on the
    // surface with its velocity reflected and reduced, takes energy, may kill it and may send
    // "OnParticleCollision" both ways. The emitter is named by instance ID: a collision handler
    // may destroy it, this collider or their game object, and clear or refill the array. False
    // when the emitter or this collider is gone afterwards (nothing more may touch them).
    bool Update(ParticleArray& particles, ParticleEmitterInfo& info, float deltaTime, SInt32 emitterInstanceID);

    float minKillVelocity = 0.0f;
    float bounceFactor = 0.5f;
    float collisionEnergyLoss = 0.0f;
    UInt32 collidesWith = 0xFFFFFFFFu;
    bool sendCollisionMessage = false;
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

// One vertex of the legacy quads: view-space position, normal (0, 0, 1), colour, uv.
struct LegacyParticleVertex
{
    Vector3f position;
    Vector3f normal;
    ColorRGBA32 color;
    float u, v;
};
static_assert(sizeof(LegacyParticleVertex) == 36, "the legacy particle vertex");

// What a draw needs of the camera: the view matrix of the particles' space, the size limit's
// slope (perspective) or constant (orthographic), the camera velocity in the particles' space and
// its forward direction (for the vertical billboards).
struct LegacyParticleView
{
    Matrix4x4f modelView;
    float sizeSlope = 0.0f;
    float sizeConstant = 0.0f;
    bool limitSize = false;
    Vector3f cameraVelocity = Vector3f(0, 0, 0);
    Vector3f cameraForward = Vector3f(0, 0, -1);
};

class ParticleRenderer : public Renderer
{
    REGISTER_DERIVED_CLASS(ParticleRenderer, Renderer)
    DECLARE_OBJECT_SERIALIZE()
public:
    ParticleRenderer(MemLabelIdentifier label, ObjectCreationMode mode);

    void Reset() override;
    void CompleteLoad(int mode) override;
    void CheckConsistency() override;
    void UpdateTransformInfo() override;
    void UpdateRenderer() override;
    // Draws every particle of the emitter as a quad in view space through the dynamic buffer.
    void Render(int subset, const ChannelAssigns& channels) override;
    void RequestUpdate() { SetInUpdateList(true); }

    // Writes 4 vertices a particle for the mode (after sorting the emitter's array in mode 2);
    // modes outside 0-5 draw as mode 0. The particles' view comes from the current camera.
    void GenerateQuads(ParticleArray& particles, const LegacyParticleView& view, LegacyParticleVertex* out);
    // The view of the emitter's particles from the render manager's current camera and the
    // device's view matrix.
    LegacyParticleView MakeView(const ParticleEmitter& emitter);

    // Tiles below 1 become 1; one tile gives an empty table (the whole texture), else tile i runs
    // left to right, then downwards, from the top-left cell. More than kMaxLegacyUVFrames tiles
    // give an empty table too, with one error, and the answer false.
    bool BuildUVTiles();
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
    // maxParticleSize not above 0 becomes 0, tiles below 2 become 1, cycles below 0 become 0.
    void ClampSettings();

    UVAnimation m_UVAnimation;
    std::vector<Rectf> m_UVTiles;
};

// The emitter of a game object (its first component derived from class 88), or null.
ParticleEmitter* FindLegacyEmitter(GameObject* gameObject);

int RegisterClass_MeshParticleEmitter();
int RegisterClass_WorldParticleCollider();
void RegisterLegacyParticleClasses();
// Installs the mesh filter's hand-over to a mesh emitter (run when the mesh emitter class
// initializes).
void InitializeLegacyParticleClasses();
// The player's per-frame step and the mesh filter's hand-over to a mesh emitter.
void InstallLegacyParticleServices();
