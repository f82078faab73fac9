// The legacy particle components stepped natively: the emitter list and its timed and one-shot
// emission, the ellipsoid and mesh emitters against an independent xorshift-128, the animator, the
// world collider over a Bullet floor, the quads of the renderer, the serialized forms and the
// script operations.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Dynamics/BoxCollider.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Renderer/MeshFilter.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Rand.h"
#include "Runtime/Misc/DelayedCallManager.h"
#include "Runtime/Misc/LevelLoading.h"
#include "Runtime/Misc/PlayerServices.h"
#include "Runtime/Particles/LegacyParticles.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Transform/Transform.h"
#include "Tests/BaseClasses/ObjectModelTestSupport.h"
#include "Tests/Common/ObjectStreamBytes.h"
#include "Tests/DataBuilder/DataFolderTestSupport.h"
#include "Tests/GfxDevice/GLTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using objectmodeltest::DestroyGameObject;
using objectmodeltest::MakeGameObject;
using objectmodeltest::TransformOf;

namespace
{
const float kTwoPi = 2.0f * 3.14159265358979f;

// An xorshift-128 written from its definition, to check the engine's draws against.
struct Reference
{
    // Each word is derived from the one before, with unsigned wraparound. Seed 0 gives x = 0 and y
    // = 1, so the state is not all zeros, a state from which xorshift could only produce zeros.
    explicit Reference(uint32_t seed) : x(seed), y(x * 1812433253u + 1u), z(y * 1812433253u + 1u), w(z * 1812433253u + 1u) {}
    uint32_t Get()
    {
        const uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        return w;
    }
    // Keeps the low 23 bits and scales them to the range from 0 to about 1.
    float Float() { return float(Get() & 0x7FFFFFu) * 1.1920930e-7f; }
    float Range(float min, float max)
    {
        // The draw weights min, not max: 0 gives max and 1 gives min. Swapping the weights would
        // keep the range and still mismatch each value drawn by the engine.
        const float t = Float();
        return t * min + (1.0f - t) * max;
    }
    // Advances the state past draws whose values a case doesn't check, so that the later ones
    // still line up.
    void Skip(int draws)
    {
        for (int i = 0; i < draws; ++i)
            Get();
    }
    // Compares the whole state and not just the last output. After a run, equality shows that the
    // engine made exactly as many draws as the reference did.
    bool Same(const Rand& rand) const { return rand.x == x && rand.y == y && rand.z == z && rand.w == w; }
    uint32_t x, y, z, w;
};

Reference ReferenceAt(const Rand& rand)
{
    // The seed is a placeholder, since all four words are overwritten. The copy starts at the
    // engine's current position, so a case can predict the draws that follow without reseeding
    // anything.
    Reference reference(0);
    reference.x = rand.x;
    reference.y = rand.y;
    reference.z = rand.z;
    reference.w = rand.w;
    return reference;
}

// Runs first in the process: nothing has drawn yet.
TEST(LegacyParticleGenerators, StartFromTheirSeedsAndAreTheLevelLoadersOwn)
{
    const struct
    {
        // Each row pairs an accessor with its starting seed and its index among the level loader's
        // generators.
        Rand& (*get)();
        uint32_t seed;
        int levelIndex;
    } cases[] = {{&GetParticleAnimatorRand, 2, 1}, {&GetEllipsoidEmitterRand, 3, 2}, {&GetMeshEmitterRand, 4, 3}, {&GetLegacyEmitterRand, 5, 4}};
    for (const auto& c : cases)
    {
        EXPECT_TRUE(Reference(c.seed).Same(c.get())) << c.seed;
        // The loader seeds these same states again after every single load.
        EXPECT_EQ(&c.get(), &GetLevelRandomGenerator(c.levelIndex)) << c.seed;
    }
}

// The level loader's five generators put back as they were when the case started, so that a case's
// draws leave the next case's generators where the loader left them.
struct KeptLevelGenerators
{
    KeptLevelGenerators()
    {
        // Saves the states by value; the destructor assigns them back through the same references,
        // so the generator objects themselves stay in place.
        for (int i = 0; i < 5; ++i)
            saved[i] = GetLevelRandomGenerator(i);
    }
    ~KeptLevelGenerators()
    {
        for (int i = 0; i < 5; ++i)
            GetLevelRandomGenerator(i) = saved[i];
    }
    LevelRandomState saved[5];
};

class LegacyParticleTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { databuilder::StartObjectModel(nullptr); }
    // As a member it is constructed before SetUp and destroyed after TearDown, so draws made in
    // either of them are undone too.
    KeptLevelGenerators keptGenerators;

    void SetUp() override
    {
        time = static_cast<TimeManager*>(Object::CreateByClassID(ClassID(TimeManager)));
        SetManagerSlot(ManagerContext::kTimeManager, time);
        delayed = static_cast<DelayedCallManager*>(Object::CreateByClassID(ClassID(DelayedCallManager)));
        SetManagerSlot(ManagerContext::kDelayedCallManager, delayed);
        // The IDs are kept beside the pointers because an object may be destroyed during a case.
        // An ID can be looked up afterwards, while the pointer would dangle.
        timeID = time->GetInstanceID();
        delayedID = delayed->GetInstanceID();
        // Gives the clock a frame delta of 0.1 before a case begins. Emitted particles get the
        // current delta added to their energy, so the expected energies depend on it.
        Frame(0.1f);
    }
    void TearDown() override
    {
        // Scene objects go first, while the managers they may call on are still in their slots.
        objectmodeltest::DestroyObjectsNewestFirst(objects);
        objects.clear();
        // A data folder's close destroys every live object, the managers included.
        const auto release = [](SInt32 manager, int slot) {
            // The slot is cleared whether or not the manager still lives; only a manager that the
            // ID still finds is destroyed.
            SetManagerSlot(slot, nullptr);
            if (Object* object = Object::IDToPointer(manager))
                DestroySingleObject(object);
        };
        // Physics is started only by some cases, and an ID of 0 stands for no manager.
        release(physics != nullptr ? physicsID : 0, ManagerContext::kPhysicsManager);
        release(delayedID, ManagerContext::kDelayedCallManager);
        release(timeID, ManagerContext::kTimeManager);
        // Destroying the objects must also have taken their emitters out of the global list, or
        // the next case would step dead ones.
        EXPECT_EQ(ParticleEmitter::GetUpdateListSize(), 0u);
    }

    // The time manager's frame delta becomes dt.
    void Frame(float dt) { time->SetTime(time->GetCurTime() + double(dt)); }
    // A frame of dt through the player's step.
    void Step(float dt)
    {
        // The clock moves first, because the emitter update takes its time step from the time
        // manager.
        Frame(dt);
        ParticleEmitter::UpdateLegacyParticleEmitters();
    }

    // Makes a game object with an emitter of type T and then the requested components in the given
    // order. Activation comes last, so the components are together when the object becomes active.
    // Only the ID is remembered for TearDown, which lets a case destroy the object early.
    template<class T = EllipsoidParticleEmitter>
    T& NewEmitter(std::initializer_list<int> classes = {}, bool activate = true)
    {
        GameObject* gameObject = MakeGameObject("Emitter");
        objects.push_back(gameObject->GetInstanceID());
        T& emitter = *static_cast<T*>(AddComponent(*gameObject, T::GetClassIDStatic()));
        for (int classID : classes)
            AddComponent(*gameObject, classID);
        if (activate)
            gameObject->Activate();
        return emitter;
    }
    // Finds a sibling component on the same game object. The result is dereferenced unchecked, so
    // the component must have been requested from NewEmitter.
    template<class T>
    static T& Get(Component& component)
    {
        return *static_cast<T*>(component.GetGameObject()->FindComponentDerivedFrom(T::GetClassIDStatic()));
    }
    Mesh& NewMesh(const std::vector<Vector3f>& positions, const std::vector<UInt32>& indices, int topology, bool withNormals)
    {
        Mesh* mesh = static_cast<Mesh*>(Object::CreateByClassID(ClassID(Mesh)));
        mesh->Reset();
        objects.push_back(mesh->GetInstanceID());
        mesh->SetVertices(positions.data(), UInt32(positions.size()));
        if (withNormals)
        {
            // Normals are the normalized positions, which point outward only for a shape around
            // the origin. A vertex at the origin itself has no direction to normalize.
            std::vector<Vector3f> normals;
            for (const Vector3f& p : positions)
                normals.push_back(Normalize(p));
            mesh->SetNormals(normals.data(), UInt32(normals.size()));
        }
        // The index data goes to submesh 0; refused data fails the case here and not later in an
        // emitter.
        EXPECT_TRUE(mesh->SetIndices(indices.data(), UInt32(indices.size()), 0, topology));
        return *mesh;
    }
    PhysicsManager& StartPhysics()
    {
        physics = static_cast<PhysicsManager*>(Object::CreateByClassID(ClassID(PhysicsManager)));
        // The manager is in its slot before its load is completed, so code that looks it up during
        // the load finds it.
        SetManagerSlot(ManagerContext::kPhysicsManager, physics);
        physics->CompleteLoad(0);
        // TearDown releases the manager by this ID, so it has to be recorded whenever physics is
        // started.
        physicsID = physics->GetInstanceID();
        return *physics;
    }
    // Physics running, with a box floor 20 across whose top is at y = 0.
    void StartPhysicsOverAFloor()
    {
        StartPhysics();
        GameObject* floor = MakeGameObject("Floor");
        objects.push_back(floor->GetInstanceID());
        // A box one unit high and centred at -0.5 reaches from -1 to 0.
        TransformOf(*floor).SetLocalPosition(Vector3f(0, -0.5f, 0));
        TransformOf(*floor).SetLocalScale(Vector3f(20, 1, 20));
        AddComponent(*floor, ClassID(BoxCollider));
        floor->Activate();
    }

    TimeManager* time = nullptr;
    DelayedCallManager* delayed = nullptr;
    PhysicsManager* physics = nullptr;
    SInt32 timeID = 0, delayedID = 0, physicsID = 0;
    std::vector<SInt32> objects;
};

void ExpectNear(const Vector3f& expected, const Vector3f& actual, float tolerance = 1e-4f)
{
    // A tolerance of 0 demands equal components, which the cases use where no rounding is
    // expected.
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}

// ---- Emitter base ----

TEST_F(LegacyParticleTest, TimedEmissionCarriesTheFractionAndSkipsTinyFrames)
{
    // At 10 a second, a frame of 1/30 s adds a third of a particle. The fraction has to be carried
    // from frame to frame, or no frame would reach a whole particle.
    EllipsoidParticleEmitter& emitter = NewEmitter();
    emitter.minEmission = emitter.maxEmission = 10.0f;
    EXPECT_TRUE(emitter.IsInUpdateList());
    // 10 a second at 1/30 s: one every third frame.
    const int expected[] = {0, 0, 1, 1, 1, 2, 2, 2, 3};
    for (int count : expected)
    {
        Step(1.0f / 30.0f);
        EXPECT_EQ(emitter.GetParticleCount(), count);
    }
    // Five frames of 0.00005 s must leave both the count and the fraction as they are, so time
    // that short is not accumulated at all.
    const float carried = emitter.GetEmissionAccumulator();
    for (int i = 0; i < 5; ++i)
        Step(0.00005f);
    EXPECT_EQ(emitter.GetParticleCount(), 3);
    EXPECT_EQ(emitter.GetEmissionAccumulator(), carried);
    // Three normal frames bring exactly one more particle, which shows that the tiny frames did
    // not disturb the fraction.
    for (int i = 0; i < 3; ++i)
        Step(1.0f / 30.0f);
    EXPECT_EQ(emitter.GetParticleCount(), 4);
}

TEST_F(LegacyParticleTest, ReservedCapacityBoundsTimedEmission)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        // The expected capacity is maxEmission times maxEnergy, the largest number alive at once:
        // 50 a second living 3 s gives 150. The product is limited to 16250, and one that is not a
        // number counts as 0.
        float minEmission, maxEmission, maxEnergy;
        size_t capacity;
    } cases[] = {
        {50, 0, 3, 0},       // maxEmission x maxEnergy = 0 emits nothing, whatever minEmission is
        {10, 10, 0, 0},      //
        {100, 20, 1, 20},    // the rate draw is capped at the capacity
        {50, 50, 3, 150},    //
        {nan, nan, 3, 0},    // not a number reserves nothing
        {50, 50, nan, 0},    //
        {1e30f, 1e30f, 1e30f, 16250},
    };
    for (const Case& c : cases)
    {
        EllipsoidParticleEmitter& emitter = NewEmitter();
        emitter.minEmission = c.minEmission;
        emitter.maxEmission = c.maxEmission;
        // Only the maximum is made not a number in that case; the minimum stays an ordinary 1, so
        // the capacity is what is being tested.
        emitter.minEnergy = std::isnan(c.maxEnergy) ? 1.0f : c.maxEnergy;
        emitter.maxEnergy = c.maxEnergy;
        // Forty steps of 0.1 s are 4 s of emission, enough to reach the limit: 50 a second would
        // give 200 against a capacity of 150.
        for (int i = 0; i < 40; ++i)
            emitter.Simulate(0.1f);
        EXPECT_EQ(emitter.GetParticles().capacity(), c.capacity) << c.minEmission << " " << c.maxEmission << " " << c.maxEnergy;
        // Without an animator nothing dies: the array fills to the capacity and stops.
        EXPECT_EQ(size_t(emitter.GetParticleCount()), c.capacity);
        DestroyGameObject(emitter.GetGameObject());
    }
}

TEST_F(LegacyParticleTest, OneShotBurstsOnlyIntoAnEmptyArray)
{
    EllipsoidParticleEmitter& emitter = NewEmitter({ClassID(ParticleAnimator)});
    emitter.oneShot = true;
    emitter.minEmission = emitter.maxEmission = 30.0f;
    emitter.minEnergy = emitter.maxEnergy = 1.0f;
    // Simulate takes its time step directly, so the case runs without moving the clock or going
    // through the emitter list.
    emitter.Simulate(0.1f);
    EXPECT_EQ(emitter.GetParticleCount(), 30);
    // A particle starts with 1.101 and loses 0.1 a step, the emitting step included, so after
    // these ten steps 0.101 is left. While any particle lives, no second burst may be added.
    for (int i = 0; i < 9; ++i)
    {
        emitter.Simulate(0.1f);
        EXPECT_EQ(emitter.GetParticleCount(), 30) << i;
    }
    // Energy 1 + dt + 0.001 runs out at the twelfth step; the next finds the array empty.
    emitter.Simulate(0.1f);
    emitter.Simulate(0.1f);
    EXPECT_EQ(emitter.GetParticleCount(), 0);
    // The array was empty when this step began, so the full burst of 30 comes again.
    emitter.Simulate(0.1f);
    EXPECT_EQ(emitter.GetParticleCount(), 30);
}

TEST_F(LegacyParticleTest, ScriptEmitCapsAndLocalSpaceTurnsWorldVelocity)
{
    EllipsoidParticleEmitter& emitter = NewEmitter();
    // Takes the current position as the previous one, so later travel is measured from the origin.
    emitter.ResetEmitterPosition();
    // A request far above the limit is cut to 16250 and not refused.
    emitter.Emit(100000, 0.0f);
    EXPECT_EQ(emitter.GetParticleCount(), 16250);

    EllipsoidParticleEmitter& local = NewEmitter();
    local.useWorldSpace = false;
    local.worldVelocity = Vector3f(1, 2, 3);
    local.localVelocity = Vector3f(0, 0, 0);
    // A large scale makes inherited travel obvious: if the move of 5 units below counted in local
    // space, the velocity would be far from the expected one.
    local.emitterVelocityScale = 100.0f;
    Vector3f velocity;
    Matrix3x3f rotation;
    local.CalculateEmitterVelocity(velocity, rotation, 10.0f);
    ExpectNear(Vector3f(1, 2, 3), velocity);
    TransformOf(*local.GetGameObject()).SetPosition(Vector3f(5, 0, 0));
    // After half a turn about y, the world velocity (1, 2, 3) reads (-1, 2, -3) in the emitter's
    // own axes, because x and z change sign and y stays.
    TransformOf(*local.GetGameObject()).SetRotation(AxisAngleToQuaternion(Vector3f(0, 1, 0), kTwoPi / 2.0f));
    local.CalculateEmitterVelocity(velocity, rotation, 10.0f);
    ExpectNear(Vector3f(-1, 2, -3), velocity);
    // The rotation handed back stays the identity in local space. It does not carry the half turn,
    // whose first entry would be -1.
    EXPECT_EQ(rotation.Get(0, 0), 1.0f);

    // In world space the emitter's travel over the frame is inherited, scaled.
    emitter.worldVelocity = Vector3f(0, 0, 0);
    emitter.emitterVelocityScale = 0.5f;
    TransformOf(*emitter.GetGameObject()).SetPosition(Vector3f(2, 0, 0));
    // The last argument is a rate per second, the inverse of a 0.1 s frame: 2 units of travel
    // times 10 times the scale 0.5 gives 10.
    emitter.CalculateEmitterVelocity(velocity, rotation, 10.0f);
    ExpectNear(Vector3f(10, 0, 0), velocity);
}

TEST_F(LegacyParticleTest, DisabledFreezesAndReactivationKeepsOnlyContinuousParticles)
{
    EllipsoidParticleEmitter& continuous = NewEmitter({ClassID(ParticleAnimator)});
    EllipsoidParticleEmitter& oneShot = NewEmitter({ClassID(ParticleAnimator)});
    oneShot.oneShot = true;
    // With the default settings a step of 0.1 s gives 5 particles to the continuous emitter, while
    // the one-shot emitter bursts 50 at once.
    Step(0.1f);
    ASSERT_EQ(continuous.GetParticleCount(), 5);
    ASSERT_EQ(oneShot.GetParticleCount(), 50);

    // A disabled emitter keeps its place in the update list, but its particles neither age nor
    // grow in number.
    continuous.SetEnabled(false);
    const float energy = continuous.GetParticles()[0].energy;
    Step(0.1f);
    EXPECT_EQ(continuous.GetParticleCount(), 5);
    EXPECT_EQ(continuous.GetParticles()[0].energy, energy);
    EXPECT_TRUE(continuous.IsInUpdateList());
    continuous.SetEnabled(true);

    for (EllipsoidParticleEmitter* emitter : {&continuous, &oneShot})
    {
        GameObject& gameObject = *emitter->GetGameObject();
        // Deactivation, unlike disabling, does remove the emitter from the list, and it clears the
        // hasEmitted flag as well.
        gameObject.Deactivate(0);
        EXPECT_FALSE(emitter->IsInUpdateList());
        EXPECT_FALSE(emitter->GetInfo().hasEmitted);
        gameObject.Activate();
        EXPECT_TRUE(emitter->IsInUpdateList());
    }
    // The continuous emitter picks up its old particles. The one-shot emitter starts empty, which
    // it needs to burst again, since a burst requires an empty array.
    EXPECT_EQ(continuous.GetParticleCount(), 5);
    EXPECT_EQ(oneShot.GetParticleCount(), 0);
}

TEST_F(LegacyParticleTest, OneStepEmitsThenAgesThenAsksTheRendererToUpdate)
{
    EllipsoidParticleEmitter& emitter = NewEmitter({ClassID(ParticleAnimator), ClassID(ParticleRenderer)});
    emitter.minEnergy = emitter.maxEnergy = 2.0f;
    ParticleRenderer& renderer = Get<ParticleRenderer>(emitter);
    // Taken out of the renderer's own update list first, so finding it there afterwards proves
    // that the step put it back.
    renderer.SetInUpdateList(false);
    Step(0.1f);
    ASSERT_EQ(emitter.GetParticleCount(), 5);
    // Emitted with 2 + 0.1 + 0.001, then aged by the same step.
    EXPECT_FLOAT_EQ(emitter.GetParticles()[0].energy, 2.001f);
    EXPECT_TRUE(renderer.IsInUpdateList());
    // Updating the renderer by hand stands in for the rest of the frame; with live particles it
    // must become visible.
    renderer.UpdateRenderer();
    EXPECT_TRUE(renderer.GetVisible());
}

// ---- Ellipsoid emitter ----

TEST_F(LegacyParticleTest, EllipsoidDrawsElevenOrTwelveAndMatchesTheReference)
{
    for (bool randomRotation : {false, true})
    {
        EllipsoidParticleEmitter& emitter = NewEmitter();
        emitter.ellipsoid = Vector3f(1, 2, 3);
        emitter.minEnergy = 1.0f;
        emitter.maxEnergy = 2.0f;
        emitter.minSize = 0.5f;
        emitter.maxSize = 1.5f;
        emitter.rndVelocity = Vector3f(1, 1, 1);
        emitter.rndRotation = randomRotation;
        emitter.angularVelocity = 90.0f;
        emitter.rndAngularVelocity = 30.0f;
        // Both generators are copied before the emit. One drives the particle's properties and the
        // other the emission rate, so draws made from the wrong one show up in either comparison.
        Reference reference = ReferenceAt(GetEllipsoidEmitterRand());
        Reference base = ReferenceAt(GetLegacyEmitterRand());
        emitter.ResetEmitterPosition();
        emitter.Emit(3, 0.0f);
        ASSERT_EQ(emitter.GetParticleCount(), 3);

        // The particle's energy includes the clock's delta, so the expected value is built from
        // the clock and not from the argument of Emit.
        const float dt = time->GetDeltaTime();
        for (int i = 0; i < 3; ++i)
        {
            const Particle& p = emitter.GetParticles()[size_t(i)];
            // The reference must draw in the engine's order from here on: one draw out of place
            // would shift every value after it. Energy comes first and size last.
            const float energy = reference.Range(1.0f, 2.0f);
            EXPECT_FLOAT_EQ(p.energy, energy + dt + 0.001f);
            // The start energy is the drawn value without the added delta and 0.001, so a new
            // particle's energy is slightly above its start energy.
            EXPECT_FLOAT_EQ(p.startEnergy, energy);
            reference.Skip(2); // spread along a path of zero length at rest
            const float a = reference.Float();
            // Turns the draw into 1 - 2a, from 1 down to -1: the height on a unit sphere. A
            // uniform height with a uniform angle spreads points evenly over the surface.
            const float u = (1.0f - a) - a;
            const float theta = reference.Range(0.0f, kTwoPi);
            // The cube root spreads the points evenly through the volume; a plain uniform radius
            // would crowd them at the centre.
            const float k = powf(reference.Range(0.0f, 1.0f), 0.33333334f);
            // The radius of the circle at height u. For u = 0.6 it is 0.8.
            const float s = sqrtf(1.0f - u * u);
            ExpectNear(Vector3f(1.0f * k * s * cosf(theta), 2.0f * k * s * sinf(theta), 3.0f * k * u), p.position);
            reference.Skip(3); // random velocity
            // The rotation is drawn only when random rotation is on. That conditional draw is the
            // difference between 11 and 12.
            const float rotation = randomRotation ? reference.Range(0.0f, kTwoPi) : 0.0f;
            EXPECT_FLOAT_EQ(p.rotation, rotation);
            // Velocities are set in degrees a second and stored in radians: 90 plus or minus up to
            // 30, divided by 360 and multiplied by a full turn.
            EXPECT_NEAR(p.angularVelocity, (90.0f + reference.Range(-30.0f, 30.0f)) / 360.0f * kTwoPi, 1e-5f);
            EXPECT_FLOAT_EQ(p.size, reference.Range(0.5f, 1.5f));
            EXPECT_EQ(p.color, ColorRGBA32(255, 255, 255, 255));
        }
        EXPECT_TRUE(reference.Same(GetEllipsoidEmitterRand())) << (randomRotation ? 12 : 11) << " draws a particle";
        // A script emit draws no rate; a step draws one.
        EXPECT_TRUE(base.Same(GetLegacyEmitterRand()));
        // The step consumes one draw of the base generator for its rate, even though minimum and
        // maximum are a fixed range.
        emitter.Simulate(0.1f);
        base.Skip(1);
        EXPECT_TRUE(base.Same(GetLegacyEmitterRand()));
        DestroyGameObject(emitter.GetGameObject());
    }
}

TEST_F(LegacyParticleTest, EllipsoidShellAndTangentVelocity)
{
    struct Case
    {
        // The minimum range is a fraction of the volume, so the smallest radius is its cube root:
        // 0.125 gives 0.5, and 1 leaves only the surface.
        Vector3f axes;
        float range;
        Vector3f tangent;
        float minRadius, maxRadius; // of the offset over the axes
    } cases[] = {
        {{0, 0, 0}, 0.0f, {1, 1, 1}, 0.0f, 0.0f}, // no offset, no tangent velocity
        {{1, 2, 3}, 1.0f, {0, 0, 0}, 1.0f, 1.0f}, // on the surface
        {{1, 2, 3}, 0.125f, {0, 0, 0}, 0.5f, 1.0f},
        {{1, 1, 1}, -0.5f, {0, 0, 2}, 0.0f, 1.0f}, // used as 0: no cube root of a negative draw
    };
    for (const Case& c : cases)
    {
        EllipsoidParticleEmitter& emitter = NewEmitter();
        emitter.ellipsoid = c.axes;
        emitter.minEmitterRange = c.range;
        emitter.tangentVelocity = c.tangent;
        emitter.ResetEmitterPosition();
        // Two hundred particles, so that the radius limits are tried over many draws and not just
        // a lucky few.
        emitter.Emit(200, 0.0f);
        for (size_t i = 0; i < 200; ++i)
        {
            const Particle& p = emitter.GetParticles()[i];
            ASSERT_FALSE(std::isnan(p.position.x) || std::isnan(p.position.y) || std::isnan(p.position.z));
            // With zero axes the offset can't be divided by them, so this case is checked
            // separately: position and velocity must be exactly zero, even though a tangent
            // velocity is set.
            if (c.axes.x == 0.0f)
            {
                ExpectNear(Vector3f(0, 0, 0), p.position, 0.0f);
                ExpectNear(Vector3f(0, 0, 0), p.velocity, 0.0f);
                continue;
            }
            // Dividing each component by its axis maps the ellipsoid to a unit sphere, where one
            // radius can be compared for all directions.
            const float radius = Magnitude(Vector3f(p.position.x / c.axes.x, p.position.y / c.axes.y, p.position.z / c.axes.z));
            EXPECT_GE(radius, c.minRadius - 1e-4f);
            EXPECT_LE(radius, c.maxRadius + 1e-4f);
            // For the unit sphere, the z part of the tangent velocity acts along the outward
            // direction, here at speed 2. Points very near the centre are left out because their
            // direction is dominated by rounding.
            if (c.tangent.z != 0.0f && Magnitude(p.position) > 0.001f)
                ExpectNear(Normalize(p.position) * c.tangent.z, p.velocity);
        }
        DestroyGameObject(emitter.GetGameObject());
    }
}

// ---- Mesh emitter ----

TEST_F(LegacyParticleTest, MeshEmitterWalksVerticesInOrderEvenOverTriangles)
{
    const std::vector<Vector3f> square = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    // Two triangles share the diagonal, so vertices 0 and 2 are each listed twice in the indices.
    // A walk over the indices would visit them twice in six steps; a walk over the vertices has a
    // cycle of four.
    Mesh& mesh = NewMesh(square, {0, 1, 2, 0, 2, 3}, kPrimitiveTriangles, false);
    // The systematic walk must win over triangle interpolation, so both settings expect the same
    // sequence.
    for (bool triangles : {false, true})
    {
        MeshParticleEmitter& emitter = NewEmitter<MeshParticleEmitter>();
        emitter.Reset();
        emitter.systematic = true;
        emitter.interpolateTriangles = triangles;
        emitter.minNormalVelocity = emitter.maxNormalVelocity = 5.0f;
        emitter.SetMesh(&mesh);
        const int expected[] = {0, 1, 2, 3, 0, 1, 2, 3, 0};
        for (int frame = 0; frame < 3; ++frame)
        {
            // Clearing makes the new particles start at index 0 again. The walk must not restart
            // with it: the second emission begins at vertex 3.
            emitter.ClearParticles();
            emitter.Emit(3, 0.0f);
            for (int i = 0; i < 3; ++i)
            {
                // Positions must equal the corners exactly, which a point interpolated inside a
                // triangle would not.
                ExpectNear(square[size_t(expected[3 * frame + i])], emitter.GetParticles()[size_t(i)].position, 0.0f);
                // No normals: no normal speed.
                ExpectNear(Vector3f(0, 0, 0), emitter.GetParticles()[size_t(i)].velocity, 0.0f);
            }
        }
        DestroyGameObject(emitter.GetGameObject());
    }
}

TEST_F(LegacyParticleTest, MeshEmitterNormalsScaleAndDraws)
{
    // An octahedron whose normals point outward.
    const std::vector<Vector3f> octahedron = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    // The vertices lie at distance 1 from the origin, so each normal made by NewMesh equals its
    // vertex position.
    Mesh& mesh = NewMesh(octahedron, {0, 2, 4, 1, 3, 5}, kPrimitiveTriangles, true);
    for (float scale : {1.0f, 2.0f})
    {
        MeshParticleEmitter& emitter = NewEmitter<MeshParticleEmitter>();
        emitter.Reset();
        emitter.minNormalVelocity = emitter.maxNormalVelocity = 1.0f;
        // The second pass also draws a rotation.
        emitter.rndRotation = scale == 2.0f;
        // The scale has to reach the positions but not the speed: a normal scaled along with its
        // vertex would make the second pass emit at speed 2.
        TransformOf(*emitter.GetGameObject()).SetLocalScale(Vector3f(scale, scale, scale));
        emitter.SetMesh(&mesh);
        // Copied just before the emit, so the comparison covers only the draws of these 20
        // particles: 200 in the first pass and 220 in the second.
        Reference reference = ReferenceAt(GetMeshEmitterRand());
        emitter.Emit(20, 0.0f);
        reference.Skip(20 * (emitter.rndRotation ? 11 : 10)); // 9 (10) a vertex particle and the vertex draw
        EXPECT_TRUE(reference.Same(GetMeshEmitterRand()));
        for (size_t i = 0; i < 20; ++i)
        {
            const Particle& p = emitter.GetParticles()[i];
            EXPECT_NEAR(Magnitude(p.position), scale, 1e-5f);
            // Speed 1 straight outward: the normal stays unit under the scale.
            ExpectNear(p.position / scale, p.velocity);
        }
        DestroyGameObject(emitter.GetGameObject());
    }
}

TEST_F(LegacyParticleTest, MeshEmitterTrianglesStripsAndUnusableMeshes)
{
    // Strip triangles end at 2, 3 and 4 are degenerate; the one ending at 5 lies in z = 0.
    const std::vector<Vector3f> points = {{10, 10, 10}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    // The strip reads as the triangles (0, 0, 1), (0, 1, 1), (1, 1, 2) and (1, 2, 3). The first
    // two touch the point (10, 10, 10), so a particle placed on either would usually leave the
    // plane z = 0 that is checked below.
    Mesh& strip = NewMesh(points, {0, 0, 1, 1, 2, 3}, kPrimitiveTriangleStripDeprecated, false);
    Mesh& allDegenerate = NewMesh(points, {0, 0, 1, 1}, kPrimitiveTriangleStripDeprecated, false);
    Mesh& list = NewMesh(points, {1, 2, 3}, kPrimitiveTriangles, false);
    // Two indices can't form a triangle, so the number of triangles must not go below zero.
    Mesh& shortStrip = NewMesh(points, {1, 2}, kPrimitiveTriangleStripDeprecated, false);
    struct Case
    {
        Mesh* mesh;
        bool onTriangle; // else every particle starts at the emitter
    } cases[] = {{&strip, true}, {&list, true}, {&allDegenerate, false}, {&shortStrip, false}, {nullptr, false}};
    for (const Case& c : cases)
    {
        MeshParticleEmitter& emitter = NewEmitter<MeshParticleEmitter>();
        emitter.Reset();
        emitter.interpolateTriangles = true;
        emitter.SetMesh(c.mesh);
        // An unusable mesh must not reduce the number of particles; it only changes where they
        // start.
        emitter.Emit(100, 0.0f);
        ASSERT_EQ(emitter.GetParticleCount(), 100);
        for (size_t i = 0; i < 100; ++i)
        {
            const Particle& p = emitter.GetParticles()[i];
            // Holds for the unusable meshes too, so their particles have to be initialized and not
            // merely counted.
            EXPECT_GT(p.energy, 0.0f);
            if (c.onTriangle)
            {
                EXPECT_EQ(p.position.z, 0.0f);
                EXPECT_GE(p.position.x, -1e-6f);
                EXPECT_GE(p.position.y, -1e-6f);
                // The triangle has its corners at the origin, at x = 1 and at y = 1, so points
                // inside it satisfy x + y <= 1. The small allowances cover rounding of the
                // weights.
                EXPECT_LE(p.position.x + p.position.y, 1.0f + 1e-5f);
            }
            else
                ExpectNear(Vector3f(0, 0, 0), p.position, 0.0f);
        }
        DestroyGameObject(emitter.GetGameObject());
    }
}

TEST_F(LegacyParticleTest, TheMeshFilterHandsItsMeshToTheMeshEmitter)
{
    Mesh& mesh = NewMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}, kPrimitiveTriangles, false);
    MeshParticleEmitter& emitter = NewEmitter<MeshParticleEmitter>({ClassID(MeshFilter)});
    MeshFilter& filter = Get<MeshFilter>(emitter);
    // Setting the filter's mesh passes it on at once to the emitter on the same game object.
    filter.SetSharedMesh(&mesh);
    EXPECT_EQ(emitter.GetMesh(), PPtr<Mesh>(&mesh));
    // Emptied by hand, so the next check can only succeed if the explicit assignment passes the
    // mesh on again.
    emitter.SetMesh(PPtr<Mesh>());
    filter.AssignMeshToRenderer();
    EXPECT_EQ(emitter.GetMesh(), PPtr<Mesh>(&mesh));
}

// ---- Animator ----

TEST_F(LegacyParticleTest, AnimatorDampsAndGrowsAtAnyFrameRate)
{
    // Both step counts cover one second. A per-frame factor would give different results at 10 and
    // 50 steps; a power of the time step gives the same.
    for (int steps : {10, 50})
    {
        EllipsoidParticleEmitter& emitter = NewEmitter({ClassID(ParticleAnimator)});
        ParticleAnimator& animator = Get<ParticleAnimator>(emitter);
        animator.damping = 0.5f;
        animator.sizeGrow = 1.0f;
        emitter.EmitParticle(Vector3f(0, 0, 0), Vector3f(4, 0, 0), 1.0f, 10.0f, ColorRGBA32(255, 255, 255, 255), 0.0f, 90.0f);
        // A copy, so the limits set here and the results written by the animator stay out of the
        // emitter's own info.
        ParticleEmitterInfo info = emitter.GetInfo();
        info.maxEmitterParticleSize = 0.5f;
        info.maxEnergy = 3.0f;
        for (int i = 0; i < steps; ++i)
            animator.Update(emitter.GetParticles(), info, 1.0f / float(steps));
        const Particle& p = emitter.GetParticles()[0];
        // After one second the velocity is 4 x 0.5, the size is 1 x (1 + 1), and 90 degrees a
        // second has made a quarter turn.
        EXPECT_NEAR(p.velocity.x, 2.0f, 1e-4f) << steps;
        EXPECT_NEAR(p.size, 2.0f, 1e-4f) << steps;
        EXPECT_NEAR(p.rotation, kTwoPi / 4.0f, 1e-4f) << steps;
        // The largest size is the emitter's 0.5 grown over the longest life: (1 + 1) to the power
        // of 3 is 8.
        EXPECT_FLOAT_EQ(info.maxParticleSize, 0.5f * 8.0f);
        // When particles shrink, they are largest at birth, so the bound is the emitter's own 0.5
        // and not a smaller one.
        animator.sizeGrow = -0.5f;
        animator.Update(emitter.GetParticles(), info, 0.1f);
        EXPECT_FLOAT_EQ(info.maxParticleSize, 0.5f);
        EXPECT_LT(emitter.GetParticles()[0].size, 2.0f);
        DestroyGameObject(emitter.GetGameObject());
    }
}

TEST_F(LegacyParticleTest, AnimatorRemovesAtZeroAndAgesTheMovedParticle)
{
    EllipsoidParticleEmitter& emitter = NewEmitter({ClassID(ParticleAnimator)});
    ParticleAnimator& animator = Get<ParticleAnimator>(emitter);
    // The x position repeats the starting energy, which identifies each particle after the array
    // has been reordered.
    for (float energy : {0.5f, 2.0f, 1.5f})
        emitter.EmitParticle(Vector3f(energy, 0, 0), Vector3f(0, 0, 0), 1.0f, energy, ColorRGBA32(255, 255, 255, 255), 0.0f, 0.0f);
    animator.Update(emitter.GetParticles(), emitter.GetInfo(), 0.5f);
    // Half a second takes the first particle to exactly 0, which already removes it. The last
    // particle moves into its slot and must still be aged in this pass, from 1.5 to 1.0; moving on
    // too soon would leave it at 1.5.
    ASSERT_EQ(emitter.GetParticleCount(), 2);
    EXPECT_EQ(emitter.GetParticles()[0].position.x, 1.5f);
    EXPECT_EQ(emitter.GetParticles()[0].energy, 1.0f);
    EXPECT_EQ(emitter.GetParticles()[1].energy, 1.5f);
    // The bounds cover only the survivors, so the removed particle at x = 0.5 must not widen them.
    ExpectNear(Vector3f(1.5f, 0, 0), emitter.GetInfo().aabbMin, 0.0f);
    ExpectNear(Vector3f(2.0f, 0, 0), emitter.GetInfo().aabbMax, 0.0f);

    // A stopped simulation doesn't age the particles, but the bounds must still be valid after the
    // update.
    animator.stopSimulation = true;
    animator.Update(emitter.GetParticles(), emitter.GetInfo(), 0.5f);
    EXPECT_EQ(emitter.GetParticles()[0].energy, 1.0f);
    ExpectNear(Vector3f(1.5f, 0, 0), emitter.GetInfo().aabbMin, 0.0f);
}

TEST_F(LegacyParticleTest, AnimatorColourKeysStayInRangeForAnyEnergy)
{
    EllipsoidParticleEmitter& emitter = NewEmitter({ClassID(ParticleAnimator)});
    ParticleAnimator& animator = Get<ParticleAnimator>(emitter);
    // Five keys give four spans. The position is 4 times the remaining share of the life, so 4
    // stands for entry 0 and 0 for entry 4. The keys differ clearly, so that a wrong entry can't
    // pass for the right one.
    const ColorRGBAf keys[5] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 0, 1}, {0, 0, 0, 0}};
    animator.SetColorAnimation(keys);
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float energy, startEnergy;
        ColorRGBA32 expected;
    } cases[] = {
        {100.001f, 100.0f, ColorRGBA32(255, 0, 0, 255)}, // newborn: entry 0 to within a step
        {0.0011f, 100.0f, ColorRGBA32(0, 0, 0, 0)},      // dying: entry 4
        {5.001f, 0.0f, ColorRGBA32(255, 0, 0, 255)},     // 4 x e / 0 is infinite: entry 0
        {5.001f, -1.0f, ColorRGBA32(0, 0, 0, 0)},        // negative: entry 4
        {inf, inf, ColorRGBA32(0, 0, 0, 0)},             // inf / inf
        {5.001f, nan, ColorRGBA32(0, 0, 0, 0)},
    };
    for (const Case& c : cases)
    {
        emitter.ClearParticles();
        // The starting colour belongs to none of the keys, so a colour that was not written would
        // be noticed.
        emitter.EmitParticle(Vector3f(0, 0, 0), Vector3f(0, 0, 0), 1.0f, c.energy, ColorRGBA32(9, 9, 9, 9), 0.0f, 0.0f);
        // Overwritten after emission, because the emit call has no parameter for the start energy.
        emitter.GetParticles()[0].startEnergy = c.startEnergy;
        animator.Update(emitter.GetParticles(), emitter.GetInfo(), 0.001f);
        ASSERT_EQ(emitter.GetParticleCount(), 1);
        const ColorRGBA32 color = emitter.GetParticles()[0].color;
        // Walks the four colour bytes from r onwards, allowing one step of difference for rounding
        // in the interpolation.
        for (int channel = 0; channel < 4; ++channel)
            EXPECT_NEAR(int((&color.r)[channel]), int((&c.expected.r)[channel]), 1) << c.energy << " / " << c.startEnergy;
    }
    animator.doesAnimateColor = false;
    // With the animation off, a colour set from outside has to survive the update.
    emitter.GetParticles()[0].color = ColorRGBA32(9, 9, 9, 9);
    animator.Update(emitter.GetParticles(), emitter.GetInfo(), 0.001f);
    EXPECT_EQ(emitter.GetParticles()[0].color, ColorRGBA32(9, 9, 9, 9));
}

TEST_F(LegacyParticleTest, AutodestructGoesOnlyWhenEmissionIsOverOrParticlesWereSeen)
{
    struct Case
    {
        const char* what;
        bool emitsFirst;      // a step with emission on and particles
        bool emitAfterwards;  // emission during the empty step
        bool neverEmitted;    // emission off from the start
        bool destroyed;
    } cases[] = {
        {"never emitted", false, false, true, false},
        {"emitted, then off, last one died", true, false, false, true},
        {"state 2, empty while still emitting", true, true, false, true},
    };
    for (const Case& c : cases)
    {
        EllipsoidParticleEmitter& emitter = NewEmitter({ClassID(ParticleAnimator)});
        ParticleAnimator& animator = Get<ParticleAnimator>(emitter);
        // State 1 means armed. A step that sees particles while emission is on moves it to 2,
        // after which an empty array is enough to destroy the object, even if emission is still
        // on.
        animator.autodestruct = 1;
        // Kept as an ID, because the object may be gone when it is checked and a pointer could not
        // tell.
        const SInt32 gameObject = emitter.GetGameObject()->GetInstanceID();
        if (c.neverEmitted)
            emitter.SetEmit(false);
        if (c.emitsFirst)
        {
            emitter.Simulate(0.1f);
            EXPECT_EQ(animator.autodestruct, 2) << c.what;
        }
        emitter.SetEmit(c.emitAfterwards);
        // Particles die; then an empty step.
        for (int i = 0; i < 3 && Object::IDToPointer(gameObject) != nullptr; ++i)
        {
            emitter.ClearParticles();
            animator.Update(emitter.GetParticles(), emitter.GetInfo(), 0.1f);
            // Runs the frame's delayed calls, so a destruction queued by the animator has taken
            // effect before the ID is looked up.
            delayed->Update(DelayedCallManager::kRunDynamicFrameRate);
        }
        EXPECT_EQ(Object::IDToPointer(gameObject) == nullptr, c.destroyed) << c.what;
    }
}

// ---- World collider ----

TEST_F(LegacyParticleTest, ColliderBouncesKillsAndFiltersOnABulletFloor)
{
    StartPhysicsOverAFloor();

    struct Case
    {
        // A particle is killed when its speed after the bounce is below the limit, so 4 x 0.5 = 2
        // against a limit of 2 survives. An energy loss equal to the particle's energy of 5 also
        // kills it.
        float fallSpeed, bounce, minKill, energyLoss;
        UInt32 layers;
        bool hit, alive;
    } cases[] = {
        {10.0f, 0.5f, 0.0f, 0.0f, 0xFFFFFFFFu, true, true},
        {3.8f, 0.5f, 2.0f, 0.0f, 0xFFFFFFFFu, true, false}, // leaves at 1.9
        {4.0f, 0.5f, 2.0f, 0.0f, 0xFFFFFFFFu, true, true},  // leaves at 2
        {10.0f, 0.5f, 0.0f, 5.0f, 0xFFFFFFFFu, true, false}, // the bounce takes all its energy
        {10.0f, 0.5f, 0.0f, 0.0f, 0u, false, true},          // collides with nothing
    };
    const float size = 0.2f, dt = 0.1f;
    for (const Case& c : cases)
    {
        EllipsoidParticleEmitter& emitter = NewEmitter({ClassID(WorldParticleCollider)});
        WorldParticleCollider& collider = Get<WorldParticleCollider>(emitter);
        // Starts from the defaults, then sets only what the case varies.
        collider.Reset();
        collider.bounceFactor = c.bounce;
        collider.minKillVelocity = c.minKill;
        collider.collisionEnergyLoss = c.energyLoss;
        collider.collidesWith = c.layers;
        // Already moved this frame from 0.2 above the floor to below it.
        const Vector3f velocity(0, -c.fallSpeed, 0);
        // The collider runs after the move, so it must work back along velocity x dt to find the
        // crossing. At speed 10 the particle fell from 0.2 to -0.8.
        const Vector3f position = Vector3f(0, 0.2f, 0) + velocity * dt;
        emitter.EmitParticle(position, velocity, size, 5.0f, ColorRGBA32(255, 255, 255, 255), 0.0f, 0.0f);
        // Called directly with the emitter's ID, without an animator, so nothing else changes the
        // particle.
        ASSERT_TRUE(collider.Update(emitter.GetParticles(), emitter.GetInfo(), dt, emitter.GetInstanceID()));
        ASSERT_EQ(emitter.GetParticleCount(), c.alive ? 1 : 0) << c.fallSpeed << " " << c.minKill << " " << c.energyLoss;
        if (c.alive)
        {
            const Particle& p = emitter.GetParticles()[0];
            if (c.hit)
            {
                ExpectNear(Vector3f(0, c.fallSpeed * c.bounce, 0), p.velocity);
                // The particle comes to rest just over half its size above the surface: 0.51 x 0.2
                // = 0.102. The margin keeps it from starting the next frame in contact.
                ExpectNear(Vector3f(0, 0.51f * size, 0), p.position, 1e-3f);
            }
            else
                ExpectNear(position, p.position, 0.0f);
        }
        DestroyGameObject(emitter.GetGameObject());
    }
}

TEST_F(LegacyParticleTest, TheColliderSeesTheAnimatorsMoveOfTheSameStep)
{
    StartPhysicsOverAFloor();
    EllipsoidParticleEmitter& emitter = NewEmitter({ClassID(ParticleAnimator), ClassID(WorldParticleCollider)});
    Get<WorldParticleCollider>(emitter).Reset();
    // With emission off, the hand-made particle is the only one, and its index 0 is certain.
    emitter.SetEmit(false);
    emitter.EmitParticle(Vector3f(0, 0.2f, 0), Vector3f(0, -10, 0), 0.2f, 5.0f, ColorRGBA32(255, 255, 255, 255), 0.0f, 0.0f);
    // Through the player's hook: the animator moves it below the floor, then the collider bounces it.
    InstallLegacyParticleServices();
    Frame(0.1f);
    // The hook is given 0 while the clock's delta is 0.1. The particle still moves, so the step is
    // taken from the clock.
    GetPlayerServices().updateLegacyParticles(0.0f);
    ASSERT_EQ(emitter.GetParticleCount(), 1);
    // Falling at 10 with the default bounce of one half, it goes up at 5. In the opposite order
    // the collider would have worked on the position before the move.
    ExpectNear(Vector3f(0, 5, 0), emitter.GetParticles()[0].velocity);
    EXPECT_NEAR(emitter.GetParticles()[0].position.y, 0.51f * 0.2f, 1e-3f);
}

// ---- Serialized forms ----

struct FieldForm
{
    // One serialized field reduced to what the comparison needs: its name, its type name and its
    // flags.
    std::string name, type;
    UInt32 flags;
};

// Lists the top-level fields from the one named first, itself included, to the end. This skips the
// fields of the base classes; a name that isn't found gives an empty list.
std::vector<FieldForm> FieldsAfter(Object& object, const char* first)
{
    TypeTree tree;
    GenerateTypeTree(object, tree);
    std::vector<FieldForm> fields;
    bool on = false;
    for (const TypeTree& child : tree.m_Children)
    {
        // Once set, the switch stays on, so the fields after the first match are taken too.
        on = on || child.m_Name == first;
        if (on)
            fields.push_back({child.m_Name.c_str(), child.m_Type.c_str(), UInt32(child.m_MetaFlag)});
    }
    return fields;
}

std::string Describe(const std::vector<FieldForm>& fields)
{
    std::string text;
    for (const FieldForm& field : fields)
    {
        char flags[16];
        // Only the low 12 bits are printed, in hexadecimal, so higher flag bits don't take part in
        // the comparison.
        std::snprintf(flags, sizeof(flags), "%x", field.flags & 0xFFFu);
        text += field.name + ":" + field.type + ":" + flags + " ";
    }
    return text;
}

TEST_F(LegacyParticleTest, SerializedFormsListTheirFieldsInOrder)
{
    MeshParticleEmitter& mesh = NewEmitter<MeshParticleEmitter>({ClassID(ParticleAnimator), ClassID(ParticleRenderer), ClassID(WorldParticleCollider)});
    EllipsoidParticleEmitter& ellipsoid = NewEmitter();
    TypeTree emitterTree;
    GenerateTypeTree(ellipsoid, emitterTree);
    EXPECT_EQ(emitterTree.m_Version, 2);
    // Names, types and order are compared as one string. The names are part of the stored form,
    // including those with spaces or a question mark, so renaming a member in the code must not
    // change them.
    EXPECT_EQ(Describe(FieldsAfter(ellipsoid, "m_Enabled")),
              "m_Enabled:bool:1 m_Emit:bool:800 minSize:float:800 maxSize:float:800 minEnergy:float:800 maxEnergy:float:800 "
              "minEmission:float:800 maxEmission:float:800 worldVelocity:Vector3f:800 localVelocity:Vector3f:800 "
              "rndVelocity:Vector3f:800 emitterVelocityScale:float:0 tangentVelocity:Vector3f:0 angularVelocity:float:800 "
              "rndAngularVelocity:float:800 rndRotation:bool:800 Simulate in Worldspace?:bool:0 m_OneShot:bool:0 "
              "m_Ellipsoid:Vector3f:800 m_MinEmitterRange:float:0 ");
    EXPECT_EQ(Describe(FieldsAfter(mesh, "m_InterpolateTriangles")),
              "m_InterpolateTriangles:bool:0 m_Systematic:bool:0 m_MinNormalVelocity:float:0 m_MaxNormalVelocity:float:0 m_Mesh:PPtr<Mesh>:0 ");
    EXPECT_EQ(Describe(FieldsAfter(Get<ParticleAnimator>(mesh), "Does Animate Color?")),
              "Does Animate Color?:bool:0 colorAnimation[0]:ColorRGBA:800 colorAnimation[1]:ColorRGBA:800 colorAnimation[2]:ColorRGBA:800 "
              "colorAnimation[3]:ColorRGBA:800 colorAnimation[4]:ColorRGBA:800 worldRotationAxis:Vector3f:0 localRotationAxis:Vector3f:0 "
              "sizeGrow:float:800 rndForce:Vector3f:800 force:Vector3f:800 damping:float:800 stopSimulation:bool:1 autodestruct:bool:0 ");
    ParticleRenderer& renderer = Get<ParticleRenderer>(mesh);
    TypeTree rendererTree;
    GenerateTypeTree(renderer, rendererTree);
    EXPECT_EQ(rendererTree.m_Version, 2);
    EXPECT_EQ(Describe(FieldsAfter(renderer, "m_CameraVelocityScale")),
              "m_CameraVelocityScale:float:0 m_StretchParticles:int:800 m_LengthScale:float:800 m_VelocityScale:float:0 "
              "m_MaxParticleSize:float:0 UV Animation:UVAnimation:0 ");
    // The UV animation is the renderer's last field and has children of its own, which FieldsAfter
    // doesn't descend into. Flags are printed in decimal here, so 2048 is the 800 of the lists
    // above.
    std::string tiles;
    for (const TypeTree& child : rendererTree.m_Children.back().m_Children)
        tiles += std::string(child.m_Name.c_str()) + ":" + child.m_Type.c_str() + ":" + std::to_string(child.m_MetaFlag & 0xFFF) + " ";
    EXPECT_EQ(tiles, "x Tile:int:2048 y Tile:int:2048 cycles:float:2048 ");
    EXPECT_EQ(Describe(FieldsAfter(Get<WorldParticleCollider>(mesh), "m_BounceFactor")),
              "m_BounceFactor:float:0 m_CollisionEnergyLoss:float:0 m_CollidesWith:BitField:0 m_SendCollisionMessage:bool:0 "
              "m_MinKillVelocity:float:0 ");
}

TEST_F(LegacyParticleTest, DataBuilderRoundTripsTheComponentsWithTheirClamps)
{
    // Several values lie outside their ranges on purpose, to show that loading corrects them:
    // damping 3 and -1, a maximum size of -1, 0 tiles across and -2 cycles. The local numbers are
    // the ones used by LoadAs below.
    const char* description = R"({"files": [{"path": "mainData", "objects": [
      {"class": "EllipsoidParticleEmitter", "local": 2, "fields": {"minEmission": 7.0, "Simulate in Worldspace?": false,
        "m_OneShot": true, "m_Ellipsoid": {"x": 1, "y": 2, "z": 3}, "m_MinEmitterRange": 0.25, "tangentVelocity": {"x": 0, "y": 0, "z": 4}}},
      {"class": "ParticleAnimator", "local": 3, "fields": {"damping": 3.0, "autodestruct": true, "stopSimulation": true,
        "colorAnimation[2]": {"rgba": 4278190335}}},
      {"class": "ParticleAnimator", "local": 4, "fields": {"damping": -1.0}},
      {"class": "ParticleRenderer", "local": 5, "fields": {"m_StretchParticles": 3, "m_MaxParticleSize": -1.0,
        "UV Animation": {"x Tile": 0, "y Tile": 3, "cycles": -2.0}}},
      {"class": "WorldParticleCollider", "local": 6, "fields": {"m_BounceFactor": 0.25, "m_CollidesWith": {"m_Bits": 6},
        "m_SendCollisionMessage": true, "m_MinKillVelocity": 1.5}},
      {"class": "MeshParticleEmitter", "local": 7, "fields": {"m_Systematic": true, "m_MaxNormalVelocity": 2.0}}]}]})";
    DataFolder data;
    BuildInto(description, data.Folder());
    data.Open();
    EllipsoidParticleEmitter* ellipsoid = data.LoadAs<EllipsoidParticleEmitter>("mainData", 2);
    ASSERT_NE(ellipsoid, nullptr);
    EXPECT_EQ(ellipsoid->minEmission, 7.0f);
    EXPECT_FALSE(ellipsoid->useWorldSpace);
    EXPECT_TRUE(ellipsoid->oneShot);
    ExpectNear(Vector3f(1, 2, 3), ellipsoid->ellipsoid, 0.0f);
    EXPECT_EQ(ellipsoid->minEmitterRange, 0.25f);
    ExpectNear(Vector3f(0, 0, 4), ellipsoid->tangentVelocity, 0.0f);
    ParticleAnimator* animator = data.LoadAs<ParticleAnimator>("mainData", 3);
    ASSERT_NE(animator, nullptr);
    // Damping is held between 0 and 1, so 3 loads as 1, and the -1 of the other animator as 0.
    EXPECT_EQ(animator->damping, 1.0f);
    EXPECT_EQ(animator->autodestruct, 1);
    EXPECT_TRUE(animator->stopSimulation);
    ColorRGBAf colors[5];
    animator->GetColorAnimation(colors);
    // The number 4278190335 is 0xFF0000FF. Red is the lowest byte, so red and alpha are full while
    // green and blue are 0.
    EXPECT_EQ(colors[2].r, 1.0f);
    EXPECT_EQ(colors[2].g, 0.0f);
    EXPECT_EQ(data.LoadAs<ParticleAnimator>("mainData", 4)->damping, 0.0f);
    ParticleRenderer* renderer = data.LoadAs<ParticleRenderer>("mainData", 5);
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(renderer->particleRenderMode, 3);
    EXPECT_EQ(renderer->maxParticleSize, 0.0f);
    EXPECT_EQ(renderer->GetUVAnimation().xTile, 1);
    EXPECT_EQ(renderer->GetUVAnimation().cycles, 0.0f);
    // The tile count across is raised from 0 to 1, and 1 x 3 gives a table of three. Without the
    // correction the table would be empty.
    EXPECT_EQ(renderer->GetUVTiles().size(), 3u);
    WorldParticleCollider* collider = data.LoadAs<WorldParticleCollider>("mainData", 6);
    ASSERT_NE(collider, nullptr);
    EXPECT_EQ(collider->bounceFactor, 0.25f);
    EXPECT_EQ(collider->collidesWith, 6u);
    EXPECT_TRUE(collider->sendCollisionMessage);
    EXPECT_EQ(collider->minKillVelocity, 1.5f);
    MeshParticleEmitter* mesh = data.LoadAs<MeshParticleEmitter>("mainData", 7);
    ASSERT_NE(mesh, nullptr);
    EXPECT_TRUE(mesh->systematic);
    EXPECT_EQ(mesh->maxNormalVelocity, 2.0f);

    // A state-2 autodestruct survives a write and read as a bool.
    animator->autodestruct = 2;
    ParticleAnimator& target = *data.LoadAs<ParticleAnimator>("mainData", 4);
    const std::vector<UInt8> bytes = WriteObjectBytes(*animator);
    // The stored form holds only a bool, so reading true must leave a state of 2 alone and not put
    // it back to 1.
    target.autodestruct = 2;
    // The bytes consumed must equal the bytes written, or reading and writing disagree about the
    // layout.
    EXPECT_EQ(ReadObjectBytes(target, bytes), bytes.size());
    EXPECT_EQ(target.autodestruct, 2);
    // This target was loaded with damping 0, so the 1 shows that the read really replaced its
    // fields.
    EXPECT_EQ(target.damping, 1.0f);
}

// ---- Script operations ----

TEST_F(LegacyParticleTest, ReadingOutOfBoundsLogsAndWritingNothingClears)
{
    EllipsoidParticleEmitter& emitter = NewEmitter();
    emitter.ResetEmitterPosition();
    emitter.Emit(6, 0.0f);
    // A particle takes 15 floats here, so this holds four. The filler -7 reveals whether anything
    // was written.
    std::vector<float> out(15 * 4, -7.0f);
    {
        ConsoleCapture console;
        // The first index 3 and the count 4 reach past the six particles, so the whole request is
        // refused and the buffer stays as it was.
        emitter.ReadParticles(out.data(), 3, 4);
        const std::string text = console.Text();
        EXPECT_NE(text.find("Reading out of bounds particles"), std::string::npos);
        // The first and the last match are the same, so the message was logged exactly once.
        EXPECT_EQ(text.find("Reading out of bounds particles"), text.rfind("Reading out of bounds particles"));
    }
    EXPECT_EQ(out[0], -7.0f);
    // Starting at 2, four particles end exactly at the sixth, which is still allowed. The energy
    // is the tenth float of a particle.
    emitter.ReadParticles(out.data(), 2, 4);
    EXPECT_EQ(out[9], emitter.GetParticles()[2].energy);

    emitter.WriteParticles(nullptr, 0);
    EXPECT_EQ(emitter.GetParticleCount(), 0);
    // An empty array leaves inverted bounds, with the minimum at plus infinity and the maximum at
    // minus infinity, so the first point added later defines both.
    EXPECT_TRUE(std::isinf(emitter.GetInfo().aabbMin.x) && emitter.GetInfo().aabbMin.x > 0.0f);
    EXPECT_TRUE(std::isinf(emitter.GetInfo().aabbMax.x) && emitter.GetInfo().aabbMax.x < 0.0f);
}

// ---- Renderer ----

class LegacyRendererTest : public GLES20DeviceTest
{
protected:
    static void SetUpTestSuite() { databuilder::StartObjectModel(nullptr); }
    KeptLevelGenerators keptGenerators;
    void TearDown() override
    {
        // The render manager lets go of the camera before the camera's game object is destroyed
        // below.
        if (manager != nullptr)
            manager->SetCurrentCamera(nullptr);
        // Newest first, and by ID, so an object that is already gone is skipped by the cast of a
        // null pointer.
        for (auto it = objects.rbegin(); it != objects.rend(); ++it)
            if (GameObject* gameObject = dynamic_cast<GameObject*>(Object::IDToPointer(*it)))
                DestroyGameObject(gameObject);
        objects.clear();
        if (manager != nullptr)
        {
            SetManagerSlot(ManagerContext::kRenderManager, nullptr);
            DestroySingleObject(manager);
        }
        // The device is shut down last, after the objects that were made while it was running.
        GLES20DeviceTest::TearDown();
    }
    EllipsoidParticleEmitter& NewSystem()
    {
        GameObject* gameObject = MakeGameObject("Legacy");
        objects.push_back(gameObject->GetInstanceID());
        EllipsoidParticleEmitter& emitter = *static_cast<EllipsoidParticleEmitter*>(AddComponent(*gameObject, ClassID(EllipsoidParticleEmitter)));
        // No animator is added, so particles keep the energy and position that a case gives them.
        AddComponent(*gameObject, ClassID(ParticleRenderer));
        gameObject->Activate();
        return emitter;
    }
    static ParticleRenderer& RendererOf(ParticleEmitter& emitter)
    {
        return *static_cast<ParticleRenderer*>(emitter.GetGameObject()->FindComponentDerivedFrom(ClassID(ParticleRenderer)));
    }
    // The colour has different values in its first three channels, which would reveal swapped
    // channels in the vertices.
    static void Add(ParticleEmitter& emitter, const Vector3f& position, float size, const Vector3f& velocity = Vector3f(0, 0, 0),
                    float energy = 1.0f, float rotation = 0.0f)
    {
        emitter.EmitParticle(position, velocity, size, energy, ColorRGBA32(255, 128, 0, 255), rotation, 0.0f);
    }
    std::vector<LegacyParticleVertex> Quads(ParticleEmitter& emitter, const LegacyParticleView& view)
    {
        // Room for four vertices a particle, since GenerateQuads writes into the caller's buffer.
        // Nothing is drawn here, so the geometry can be checked without the device.
        std::vector<LegacyParticleVertex> vertices(4 * size_t(emitter.GetParticleCount()));
        RendererOf(emitter).GenerateQuads(emitter.GetParticles(), view, vertices.data());
        return vertices;
    }
    Camera& NewOrthographicCamera(float size)
    {
        manager = static_cast<RenderManager*>(Object::CreateByClassID(ClassID(RenderManager)));
        SetManagerSlot(ManagerContext::kRenderManager, manager);
        GameObject* gameObject = MakeGameObject("Camera");
        objects.push_back(gameObject->GetInstanceID());
        Camera* camera = static_cast<Camera*>(AddComponent(*gameObject, ClassID(Camera)));
        camera->SetOrthographic(true);
        // The size is half the height of the view, so 4 shows 8 units. With an aspect of 1 the
        // width is the same.
        camera->SetOrthographicSize(size);
        camera->SetAspect(1.0f);
        manager->SetCurrentCamera(camera);
        return *camera;
    }

    std::vector<SInt32> objects;
    RenderManager* manager = nullptr;
};

TEST_F(LegacyRendererTest, BillboardCornersSizeLimitAndTiles)
{
    // Leaves early when the case has been marked as skipped, before any renderer is made.
    if (IsSkipped())
        return;
    EllipsoidParticleEmitter& emitter = NewSystem();
    ParticleRenderer& renderer = RendererOf(emitter);
    Add(emitter, Vector3f(0, 0, -10), 1.0f);
    LegacyParticleView view;
    // With the identity as model-view matrix, the corners come out in the same coordinates as the
    // particle.
    view.modelView = Matrix4x4f::identity;
    std::vector<LegacyParticleVertex> quad = Quads(emitter, view);
    // Corners run clockwise from the top left, and v is 1 at the top. The texture coordinates
    // below have to follow the same order.
    const Vector3f corners[4] = {{-0.5f, 0.5f, -10}, {0.5f, 0.5f, -10}, {0.5f, -0.5f, -10}, {-0.5f, -0.5f, -10}};
    const float uvs[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    for (int k = 0; k < 4; ++k)
    {
        ExpectNear(corners[k], quad[size_t(k)].position, 1e-6f);
        ExpectNear(Vector3f(0, 0, 1), quad[size_t(k)].normal, 0.0f);
        EXPECT_EQ(quad[size_t(k)].color, ColorRGBA32(255, 128, 0, 255));
        EXPECT_EQ(quad[size_t(k)].u, uvs[k][0]);
        EXPECT_EQ(quad[size_t(k)].v, uvs[k][1]);
    }

    // An orthographic view 8 units across: at most 0.25 of it, 2 units.
    NewOrthographicCamera(4.0f);
    GetGfxDevice().SetViewMatrix(Matrix4x4f::identity);
    emitter.GetParticles()[0].size = 5.0f;
    quad = Quads(emitter, renderer.MakeView(emitter));
    EXPECT_NEAR(quad[1].position.x - quad[0].position.x, 2.0f, 1e-5f);

    // 2 x 2 tiles, one cycle: tile 0 at birth, tile 3 at three quarters of the life.
    renderer.SetUVAnimationXTile(2);
    renderer.SetUVAnimationYTile(2);
    // Turns the size limit off for the rest of the case, so that only the texture coordinates are
    // of interest.
    view.limitSize = false;
    struct Case
    {
        float energy;
        float u, v; // of the first corner
    } cases[] = {{1.0f, 0.0f, 1.0f}, {0.25f, 0.5f, 0.5f}};
    // With the start energy at 1, an energy of 0.25 means three quarters of the life has passed:
    // 0.75 x 4 tiles is tile 3, in the second column and second row, whose top left corner is
    // (0.5, 0.5).
    for (const Case& c : cases)
    {
        emitter.GetParticles()[0].energy = c.energy;
        quad = Quads(emitter, view);
        EXPECT_EQ(quad[0].u, c.u) << c.energy;
        EXPECT_EQ(quad[0].v, c.v) << c.energy;
    }
    // Whatever a script writes, the tile is one of the table.
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (float cycles : {1e30f, inf})
        for (float energy : {inf, nan, -1.0f, 1e30f})
        {
            renderer.SetUVAnimationCycles(cycles);
            emitter.GetParticles()[0].energy = energy;
            // Dividing 1e30 by 1e-30 overflows a float to infinity. The other energies are divided
            // by themselves, which is not a number for inf and nan.
            emitter.GetParticles()[0].startEnergy = energy == 1e30f ? 1e-30f : energy;
            quad = Quads(emitter, view);
            // The left edge of a 2 x 2 tile can only be 0 or 0.5, and its top only 0.5 or 1. Other
            // values would mean that the index had left the table.
            EXPECT_TRUE(quad[0].u == 0.0f || quad[0].u == 0.5f) << cycles << " " << energy;
            EXPECT_TRUE(quad[0].v == 0.5f || quad[0].v == 1.0f) << cycles << " " << energy;
        }
}

TEST_F(LegacyRendererTest, StretchedAtRestVanishesAndSortedModeReordersTheArray)
{
    if (IsSkipped())
        return;
    EllipsoidParticleEmitter& emitter = NewSystem();
    ParticleRenderer& renderer = RendererOf(emitter);
    LegacyParticleView view;
    view.modelView = Matrix4x4f::identity;

    // Mode 3, moving with the camera: a quad of no area.
    Add(emitter, Vector3f(1, 2, -10), 1.0f, Vector3f(3, 0, 0));
    renderer.particleRenderMode = 3;
    renderer.cameraVelocityScale = 1.0f;
    // The camera's velocity equals the particle's, so their relative speed is 0. The stretch
    // direction can't be normalized then, and the quad has to collapse onto the particle instead
    // of giving invalid numbers.
    view.cameraVelocity = Vector3f(3, 0, 0);
    std::vector<LegacyParticleVertex> quad = Quads(emitter, view);
    for (int k = 0; k < 4; ++k)
        ExpectNear(Vector3f(1, 2, -10), quad[size_t(k)].position, 0.0f);
    // Not moving with it: a tail of velocityScale + lengthScale x size / speed behind it.
    view.cameraVelocity = Vector3f(0, 0, 0);
    quad = Quads(emitter, view);
    // The relative speed is 3 and the factor 2/3, so the tail is 2 units long and ends at x = -1.
    EXPECT_NEAR(quad[1].position.x, 1.0f - 3.0f * (2.0f / 3.0f), 1e-5f);

    // Mode 2 sorts the emitter's own array back to front; out-of-range modes draw as mode 0.
    emitter.ClearParticles();
    for (float depth : {-5.0f, -1.0f, -9.0f})
        Add(emitter, Vector3f(0, 0, depth), 1.0f);
    renderer.particleRenderMode = 2;
    // The vertices are ignored; what matters is the side effect on the particle array. The view
    // looks along negative z, so -9 is the farthest and comes first.
    Quads(emitter, view);
    EXPECT_EQ(emitter.GetParticles()[0].position.z, -9.0f);
    EXPECT_EQ(emitter.GetParticles()[1].position.z, -5.0f);
    EXPECT_EQ(emitter.GetParticles()[2].position.z, -1.0f);
    renderer.particleRenderMode = 77;
    quad = Quads(emitter, view);
    // The array is still sorted from the mode 2 pass, so the first quad belongs to the particle at
    // -9 and shows the plain billboard's corner.
    ExpectNear(Vector3f(-0.5f, 0.5f, -9), quad[0].position, 1e-6f);
}

TEST_F(LegacyRendererTest, ChecksAndBoundsWidenedByTheLargestSize)
{
    if (IsSkipped())
        return;
    EllipsoidParticleEmitter& emitter = NewSystem();
    ParticleRenderer& renderer = RendererOf(emitter);
    renderer.SetUVAnimationXTile(0);
    EXPECT_EQ(renderer.GetUVAnimation().xTile, 1);
    // Written straight to the member, past any setter, so the value stays negative until
    // CheckConsistency corrects it.
    renderer.maxParticleSize = -1.0f;
    renderer.CheckConsistency();
    EXPECT_EQ(renderer.maxParticleSize, 0.0f);

    Add(emitter, Vector3f(1, 2, 3), 1.0f);
    Add(emitter, Vector3f(-1, 0, 5), 1.0f);
    // A step of no time emits and moves nothing but computes the bounds from the two particles.
    emitter.Simulate(0.0f);
    emitter.GetInfo().maxParticleSize = 2.0f;
    // These particles live in world space, so moving the emitter by 10 must not shift their
    // bounds.
    TransformOf(*emitter.GetGameObject()).SetPosition(Vector3f(10, 0, 0));
    renderer.UpdateTransformInfo();
    // Half the diagonal of a square with side 2, about 1.414: however a billboard is turned, its
    // corners stay within this distance of its centre.
    const float margin = 2.0f * 0.70710677f;
    AABB world;
    renderer.GetWorldAABB(world);
    ExpectNear(Vector3f(-1 - margin, 0 - margin, 3 - margin), world.GetMin());
    ExpectNear(Vector3f(1 + margin, 2 + margin, 5 + margin), world.GetMax());
    renderer.UpdateRenderer();
    EXPECT_TRUE(renderer.GetVisible());
}

// The chunk a draw asks for and the view it is drawn with, kept instead of drawn.
class RecordingChunks : public DynamicVBO
{
public:
    bool AcquireChunk(UInt32 channelMask, UInt32 maxVertices, UInt32 maxIndices, DynamicChunkMode mode, void** outVertices,
                      void** outIndices) override
    {
        mask = channelMask;
        vertexCount = maxVertices;
        indexCount = maxIndices;
        quads = mode == kDrawQuads;
        // The vector owns the memory handed to the renderer and keeps it after the draw, so the
        // case can read the vertices. The next request replaces it.
        vertices.assign(size_t(maxVertices), LegacyParticleVertex());
        *outVertices = vertices.data();
        *outIndices = nullptr;
        return true;
    }
    void ReleaseChunk(UInt32 actualVertices, UInt32) override { released = actualVertices; }
    void DrawChunk(const ChannelAssigns&) override
    {
        ++draws;
        // The view matrix is copied at the moment of the draw, because Render puts the previous
        // one back before it returns.
        std::copy(GetGfxDevice().GetViewMatrix(), GetGfxDevice().GetViewMatrix() + 16, viewAtDraw.m_Data);
    }
    std::vector<LegacyParticleVertex> vertices;
    UInt32 mask = 0, vertexCount = 0, indexCount = 0, released = 0;
    bool quads = false;
    int draws = 0;
    Matrix4x4f viewAtDraw;
};

class RecordingDevice : public GfxDeviceGLES20
{
public:
    // Only the dynamic vertex buffer is replaced. The matrices and other state still go through
    // the real device class, which the recording reads them from.
    DynamicVBO& GetDynamicVBO() override { return chunks; }
    RecordingChunks chunks;
};

TEST_F(LegacyRendererTest, RenderWritesOneChunkOfQuadsInViewSpace)
{
    if (IsSkipped())
        return;
    GfxDevice* real = &GetGfxDevice();
    RecordingDevice device;
    // The recording device is a local object, so the real one must be installed again before the
    // case ends.
    SetGfxDevice(&device);
    EllipsoidParticleEmitter& emitter = NewSystem();
    Matrix4x4f view;
    view.SetTranslate(Vector3f(0, 0, -10));
    device.SetViewMatrix(view);
    ChannelAssigns channels;
    // An empty emitter must return before asking for a chunk of zero vertices.
    RendererOf(emitter).Render(0, channels);
    EXPECT_EQ(device.chunks.draws, 0) << "no particles, no draw";
    Add(emitter, Vector3f(1, 0, 0), 1.0f);
    Add(emitter, Vector3f(-1, 0, 0), 1.0f);
    RendererOf(emitter).Render(0, channels);
    EXPECT_EQ(device.chunks.draws, 1);
    EXPECT_EQ(device.chunks.mask, 0xFu);
    // Two particles of four vertices each. All eight are also reported as used on release, and no
    // indices are requested because the chunk is drawn as quads.
    EXPECT_EQ(device.chunks.vertexCount, 8u);
    EXPECT_EQ(device.chunks.released, 8u);
    EXPECT_EQ(device.chunks.indexCount, 0u);
    EXPECT_TRUE(device.chunks.quads);
    // The vertices have already been transformed into view space, so the draw must use the
    // identity; the view would otherwise be applied twice.
    EXPECT_EQ(std::memcmp(device.chunks.viewAtDraw.m_Data, Matrix4x4f::identity.m_Data, sizeof(view.m_Data)), 0);
    // Afterwards the caller's view is back, so whatever is drawn next isn't affected.
    EXPECT_EQ(std::memcmp(device.GetViewMatrix(), view.m_Data, sizeof(view.m_Data)), 0);
    // The first particle at x = 1 has its top left corner at 0.5, and the view moves it to z =
    // -10. Vertex 7 is the last corner of the second particle, at the bottom left.
    ExpectNear(Vector3f(0.5f, 0.5f, -10), device.chunks.vertices[0].position, 1e-6f);
    ExpectNear(Vector3f(-1.5f, -0.5f, -10), device.chunks.vertices[7].position, 1e-6f);
    SetGfxDevice(real);
}
} // namespace
