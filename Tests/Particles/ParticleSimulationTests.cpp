// The particle simulation: steps and their time rules, emission and killing, the velocity, force,
// limit and rotation modules, scripted particle access, sub-emitters, plane and world collision
// over Bullet, and the frame update with its jobs, raycast budgets and late behaviours.
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Dynamics/BoxCollider.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Geometry/ParticleCollisionCache.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/BehaviourManager.h"
#include "Runtime/Particles/Modules/ClampVelocityModule.h"
#include "Runtime/Particles/Modules/CollisionModule.h"
#include "Runtime/Particles/Modules/ExternalForcesModule.h"
#include "Runtime/Particles/Modules/ForceModule.h"
#include "Runtime/Particles/Modules/RotationBySpeedModule.h"
#include "Runtime/Particles/Modules/RotationModule.h"
#include "Runtime/Particles/Modules/SubModule.h"
#include "Runtime/Particles/Modules/VelocityModule.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Particles/WindZone.h"
#include "Runtime/Threads/JobScheduler.h"
#include "Runtime/Transform/Transform.h"
#include "Tests/BaseClasses/ObjectModelTestSupport.h"
#include "Tests/DataBuilder/DataFolderTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

using objectmodeltest::DestroyGameObject;
using objectmodeltest::MakeGameObject;
using objectmodeltest::TransformOf;

namespace particletest
{
enum
{
    // The number handed to AddComponent to make the probe, so it must differ from the ID of every
    // other class the tests register.
    CLASS_LateUpdateProbe = 7,
};

// A behaviour on the late-update list only, which runs its action in LateUpdate as a script would.
class LateUpdateProbe : public Behaviour
{
    REGISTER_DERIVED_CLASS(LateUpdateProbe, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    LateUpdateProbe(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode) {}

    void LateUpdate() override
    {
        // A probe made without an action has an empty std::function, and calling that would throw.
        if (m_Action)
            m_Action();
    }
    // The probe goes on the late list alone, so its action runs only when a test updates the late
    // behaviour manager. LeaveUpdateList takes the same node off again.
    void EnterUpdateList() override { GetLateBehaviourManager().AddBehaviour(m_LateNode, 0); }
    void LeaveUpdateList() override { GetLateBehaviourManager().RemoveBehaviour(m_LateNode); }

    // Set by NewLateUpdateProbe before the object is activated. It is not serialized: Transfer
    // passes on the base class's data only.
    std::function<void()> m_Action;

private:
    // Bound to this probe when it is built; the late manager is given the node, not the probe, so
    // adding and removing must use the same one.
    BehaviourListNode m_LateNode{this};
};

template<class TransferFunction>
void LateUpdateProbe::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

IMPLEMENT_CLASS(LateUpdateProbe)
IMPLEMENT_OBJECT_SERIALIZE(LateUpdateProbe)

void RegisterTestClasses()
{
    RegisterBehaviourManagerCallbacks();
    RegisterClass_LateUpdateProbe();
}
} // namespace particletest

namespace
{
using particletest::LateUpdateProbe;

// Fixture for tests that build their own objects. Each helper that makes a game object records its
// instance ID, and TearDown destroys whatever is left, so a test may return early from a failed
// ASSERT without leaking objects into the next test.
class ParticleSimulationTest : public ::testing::Test
{
protected:
    // googletest calls this once per suite, and ParticleFrameTest inherits it, so StartObjectModel
    // has to bear a second call when both suites run in one process.
    static void SetUpTestSuite() { databuilder::StartObjectModel(&particletest::RegisterTestClasses); }

    void TearDown() override
    {
        // A test that stopped at a failed ASSERT can leave a frame begun. It is ended first,
        // because its jobs must not go on working on systems that the loop below destroys.
        ParticleSystem::EndFrameUpdate();
        // Newest first, and looked up by ID instead of a kept pointer: an object that is already
        // gone gives null from the cast and is skipped.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            if (GameObject* gameObject = dynamic_cast<GameObject*>(Object::IDToPointer(*it)))
                DestroyGameObject(gameObject);
        m_Objects.clear();
        // Only tests that called StartPhysics have a manager here. It goes after the game objects,
        // so no component outlives the manager it may be using.
        if (m_Physics != nullptr)
        {
            DestroySingleObject(m_Physics);
            SetManagerSlot(ManagerContext::kPhysicsManager, nullptr);
            m_Physics = nullptr;
        }
    }

    // A physics manager in its slot (gravity for the systems); gone after the test.
    PhysicsManager& StartPhysics()
    {
        m_Physics = static_cast<PhysicsManager*>(Object::CreateByClassID(ClassID(PhysicsManager)));
        // The manager is in its slot before it finishes loading, so a lookup through the slot
        // during CompleteLoad already finds it.
        SetManagerSlot(ManagerContext::kPhysicsManager, m_Physics);
        m_Physics->CompleteLoad(0);
        return *m_Physics;
    }

    // A unit box collider centred at `at`, with a dynamic rigid body when asked.
    GameObject* NewBox(const Vector3f& at, bool dynamic = false, const Vector3f& scale = Vector3f(1.0f, 1.0f, 1.0f))
    {
        GameObject* gameObject = MakeGameObject("Box");
        m_Objects.push_back(gameObject->GetInstanceID());
        // The transform gets its final position and scale before the components are added and
        // activated, so the collider starts out in the right place. With scale 1 and a centre at y
        // = -0.5 the top face lies at y = 0, the height the world collision tests count from.
        TransformOf(*gameObject).SetLocalPosition(at);
        TransformOf(*gameObject).SetLocalScale(scale);
        AddComponent(*gameObject, ClassID(BoxCollider));
        if (dynamic)
            AddComponent(*gameObject, ClassID(Rigidbody));
        gameObject->Activate();
        return gameObject;
    }

    // The action may capture a test's locals by reference only because the late manager is updated
    // inside the test body. The probe itself lives on until TearDown, when those locals are gone,
    // so nothing may update the manager from then on.
    LateUpdateProbe* NewLateUpdateProbe(std::function<void()> action)
    {
        GameObject* gameObject = MakeGameObject("Probe");
        m_Objects.push_back(gameObject->GetInstanceID());
        LateUpdateProbe* probe = static_cast<LateUpdateProbe*>(AddComponent(*gameObject, particletest::CLASS_LateUpdateProbe));
        // The action is in place before Activate puts the probe on the late list.
        probe->m_Action = std::move(action);
        gameObject->Activate();
        return probe;
    }

    // An active system with emission off and no particles, playing.
    ParticleSystem* NewSystem()
    {
        GameObject* gameObject = MakeGameObject("Particles");
        m_Objects.push_back(gameObject->GetInstanceID());
        ParticleSystem* system = static_cast<ParticleSystem*>(AddComponent(*gameObject, ClassID(ParticleSystem)));
        gameObject->Activate();
        // The module is off and its rate is zero as well, so a test that switches emission on gets
        // particles only from the rate or bursts it sets itself. With the shape off and speed
        // zero, emitted particles start at the emitter and stand still, which makes the expected
        // positions exact.
        system->GetEmissionModule().SetEnabled(false);
        system->GetEmissionModule().GetEmissionData().rate.SetScalar(0.0f);
        system->GetShapeModule().SetEnabled(false);
        system->GetInitialModule().GetSpeedCurve().SetScalar(0.0f);
        system->Play(false);
        return system;
    }

    // Instance IDs in the order of creation; TearDown walks them backwards.
    std::vector<SInt32> m_Objects;
    // Null unless the test called StartPhysics.
    PhysicsManager* m_Physics = nullptr;
};

ParticleSystemParticle MakeParticle(const Vector3f& velocity, float lifetime = 5.0f, float startLifetime = 5.0f)
{
    // Fields not set below are zero, so the particle sits at the origin without rotation.
    ParticleSystemParticle p = {};
    p.velocity = velocity;
    p.size = 1.0f;
    p.lifetime = lifetime;
    p.startLifetime = startLifetime;
    // The same seed for every particle made here: particles that differ in nothing else draw the
    // same random values.
    p.randomSeed = 1234;
    return p;
}

// The expected value comes first, and the tolerance holds for each component by itself, not for
// the distance.
void ExpectNear(const Vector3f& expected, const Vector3f& actual, float tolerance = 1e-5f)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}

TEST_F(ParticleSimulationTest, AFrameOfATenthIsFourEqualStepsAndSpeedZeroChangesNothing)
{
    // Dampen 0.5 toward 5 halves the excess once per step: four steps from 8 leave 5.1875.
    ParticleSystem* system = NewSystem();
    ClampVelocityModule& clamp = system->GetClampVelocityModule();
    clamp.SetEnabled(true);
    clamp.GetMagnitudeCurve().SetScalar(5.0f);
    clamp.SetDampen(0.5f);
    const ParticleSystemParticle p = MakeParticle(Vector3f(8.0f, 0.0f, 0.0f));
    // Replaces the system's particles with this one; its lifetime of 5 outlasts the test.
    system->SetParticles(&p, 1);
    system->UpdateImmediate(0.1f);
    EXPECT_NEAR(0.1f, system->GetState().t, 1e-6f);
    // The excess over 5 goes 3, 1.5, 0.75, 0.375, 0.1875. Three steps would leave 5.375 and five
    // 5.09375, so this value also counts the steps the frame was cut into.
    EXPECT_NEAR(5.1875f, system->GetParticles().velocity[0].x, 1e-4f);
    EXPECT_NEAR(4.9f, system->GetParticles().lifetime[0], 1e-5f);

    system->GetReadOnlyState().speed = 0.0f;
    // Bounds no update would compute for this particle. If a frame at speed zero recomputed the
    // bounds, the marker would be overwritten and the comparison with the copy below would fail.
    system->GetState().minBounds = Vector3f(-7.0f, -7.0f, -7.0f);
    const ParticleSystemState before = system->GetState();
    system->UpdateImmediate(0.1f);
    EXPECT_EQ(before.t, system->GetState().t);
    EXPECT_EQ(before.minBounds, system->GetState().minBounds);
    EXPECT_EQ(before.maxBounds, system->GetState().maxBounds);
    EXPECT_NEAR(4.9f, system->GetParticles().lifetime[0], 1e-5f);
}

TEST_F(ParticleSimulationTest, StartDelayAndTheEndOfANonLoopingCycle)
{
    ParticleSystem* system = NewSystem();
    // NewSystem has already played the system with its default delay. It is stopped, changed and
    // played again so that the new delay counts from the start.
    system->Stop();
    system->GetReadOnlyState().startDelay = 0.5f;
    system->GetReadOnlyState().looping = false;
    system->GetReadOnlyState().lengthInSec = 1.0f;
    system->Play(false);
    // Two frames of 0.2 s use up 0.4 of the 0.5 s delay, so the cycle's time must still be exactly
    // zero after both.
    system->UpdateImmediate(0.2f);
    EXPECT_EQ(0.0f, system->GetState().t);
    system->UpdateImmediate(0.2f);
    EXPECT_EQ(0.0f, system->GetState().t);
    // The third frame's 0.1 s past the delay: whole steps of 0.2 / 7, the rest carried.
    system->UpdateImmediate(0.2f);
    // A frame of 0.2 s is cut into 7 equal steps of about 0.0286, the fewest that stay within
    // 0.03. Only 3 of them fit into the 0.1 s left after the delay, which gives 0.0857; the other
    // 0.0143 waits in accumulatedDt, and the sum of both is checked next.
    EXPECT_NEAR(3.0f * 0.2f / 7.0f, system->GetState().t, 1e-5f);
    EXPECT_NEAR(0.1f, system->GetState().t + system->GetState().accumulatedDt, 1e-5f);

    const ParticleSystemParticle p = MakeParticle(Vector3f::zero);
    system->Emit(p);
    // Another 1.2 s on top of the 0.1 already run, enough to pass the cycle's end at 1.
    for (int i = 0; i < 4; ++i)
        system->UpdateImmediate(0.3f);
    // The time is held at exactly the cycle's length, hence the comparison without a tolerance.
    // Stopped means that the cycle is over, not that the system is empty: the particle with 5
    // seconds to live is still there.
    EXPECT_EQ(1.0f, system->GetState().t);
    EXPECT_TRUE(system->GetState().stopEmitting);
    EXPECT_TRUE(system->GetState().stopped);
    EXPECT_EQ(1u, system->GetParticleCount());
}

TEST_F(ParticleSimulationTest, EmissionIsCappedAndBurstsStartAtTheEmitterLessItsTravel)
{
    ParticleSystem* system = NewSystem();
    system->GetInitialModule().SetMaxNumParticles(5);
    system->Emit(3);
    ASSERT_EQ(3u, system->GetParticleCount());
    // Asks for 10 with 3 present and a maximum of 5, so 2 are made and the other 8 are dropped.
    // The call goes straight to EmitParticles, past the emission module that NewSystem switched
    // off.
    system->EmitParticles(system->GetParticles(), 0.0f, 0.025f, 0, 10, 0);
    EXPECT_EQ(5u, system->GetParticleCount());

    // A world-space system moving along +x: a burst in a step with three steps to go.
    ParticleSystem* moving = NewSystem();
    moving->GetReadOnlyState().useLocalSpace = false;
    // Set by hand instead of moving the transform, since no frame update runs here that could work
    // it out.
    moving->GetState().emitterVelocity = Vector3f(1.0f, 0.0f, 0.0f);
    // The last argument is the number of steps still to run in the frame. The emitter moves 1 ×
    // 0.025 in each, so the burst is set back by 3 × 0.025 = 0.075 from where the emitter stands
    // now.
    moving->EmitParticles(moving->GetParticles(), 0.0f, 0.025f, 0, 10, 3);
    ASSERT_EQ(10u, moving->GetParticleCount());
    for (size_t i = 0; i < 10; ++i)
        ExpectNear(Vector3f(-0.075f, 0.0f, 0.0f), moving->GetParticles().position[i]);
}

// A world-space emitter moved 0.1 m along +x over a frame of 0.1 s, which runs as four steps of
// 0.025 s: the burst at time 0 falls in the first step, three steps before the frame's end, and
// starts where the emitter was then (0.1 - 3 × 0.025).
TEST_F(ParticleSimulationTest, ABurstEarlyInAFrameStartsWhereTheMovingEmitterWasAtItsStep)
{
    ParticleSystem* moving = NewSystem();
    moving->GetReadOnlyState().useLocalSpace = false;
    // NewSystem switched the module off. The rate stays at zero, so the single burst particle is
    // the only one to expect.
    moving->GetEmissionModule().SetEnabled(true);
    ParticleSystemEmissionData& data = moving->GetEmissionModule().GetEmissionData();
    data.burstCount = 1;
    data.burstTime[0] = 0.0f;
    data.burstParticleCount[0] = 1;
    // The system was activated at the origin, so this move is what the update takes the emitter's
    // velocity from: 0.1 m in 0.1 s is 1 per second.
    static_cast<Transform*>(moving->GetGameObject()->GetTransformComponent())->SetPosition(Vector3f(0.1f, 0.0f, 0.0f));
    moving->UpdateImmediate(0.1f);
    ASSERT_EQ(1u, moving->GetParticleCount());
    ExpectNear(Vector3f(0.025f, 0.0f, 0.0f), moving->GetParticles().position[0]);
}

TEST_F(ParticleSimulationTest, AKillReexaminesTheSlotTheLastParticleMovedInto)
{
    ParticleSystem* system = NewSystem();
    // Three particles die in the step and the survivor stands last, so the first kill moves it to
    // the front and the second kill moves another dying particle into the freed slot.
    const ParticleSystemParticle records[] = {MakeParticle(Vector3f::zero, 0.01f), MakeParticle(Vector3f::zero, 0.01f),
                                              MakeParticle(Vector3f::zero, 0.01f), MakeParticle(Vector3f::zero, 3.0f)};
    system->SetParticles(records, 4);
    // A single step, called directly, so no division of a frame into steps blurs the count.
    system->UpdateStep(system->GetParticles(), 0, 0.02f);
    // After the first kill the order is 3.0, 0.01, 0.01. Killing slot 1 moves the last 0.01 into
    // it; a loop that went on to slot 2 without looking again would end with two particles.
    ASSERT_EQ(1u, system->GetParticleCount());
    // The survivor must lose the step's 0.02 exactly once, although it changed slots during the
    // loop.
    EXPECT_NEAR(2.98f, system->GetParticles().lifetime[0], 1e-5f);
}

TEST_F(ParticleSimulationTest, ScriptedParticlesKeepLifetimesWithinTheirStart)
{
    ParticleSystem* system = NewSystem();
    // A remaining lifetime of 3 with a start lifetime of 2 is cut to 2, so a particle's age can't
    // be negative.
    system->Emit(MakeParticle(Vector3f::zero, 3.0f, 2.0f));
    ASSERT_EQ(1u, system->GetParticleCount());
    EXPECT_EQ(2.0f, system->GetParticles().lifetime[0]);
    // A particle with no lifetime left is not added at all, and the count stays at one.
    system->Emit(MakeParticle(Vector3f::zero, 0.0f, 2.0f));
    EXPECT_EQ(1u, system->GetParticleCount());

    // Filled with marker values: the system has one particle, so the second record must come back
    // untouched even though the caller offers room for two.
    ParticleSystemParticle out[2] = {MakeParticle(Vector3f(9.0f, 9.0f, 9.0f)), MakeParticle(Vector3f(9.0f, 9.0f, 9.0f))};
    system->GetParticles(out, 2);
    EXPECT_EQ(Vector3f::zero, out[0].velocity);
    EXPECT_EQ(Vector3f(9.0f, 9.0f, 9.0f), out[1].velocity);
}

TEST_F(ParticleSimulationTest, NegativeLifetimeFromScriptsKillsAndFiresTheDeathSubEmitter)
{
    ParticleSystem* parent = NewSystem();
    ParticleSystem* child = NewSystem();
    // NewSystem left the child playing. It is stopped and emptied so that the checks below can
    // only see what the parent's dying particle caused.
    child->Stop();
    child->Clear();
    ParticleSystemEmissionData& data = child->GetEmissionModule().GetEmissionData();
    data.burstCount = 1;
    data.burstTime[0] = 0.0f;
    data.burstParticleCount[0] = 3;
    parent->GetSubModule().SetEnabled(true);
    parent->GetSubModule().SetSubEmitter(SubModule::kKindDeath, 1, PPtr<ParticleSystem>(child));
    // Its own death sub-emitter as well: never fed back into itself.
    parent->GetSubModule().SetSubEmitter(SubModule::kKindDeath, 0, PPtr<ParticleSystem>(parent));

    ParticleSystemParticle records[] = {MakeParticle(Vector3f::zero), MakeParticle(Vector3f(0.0f, 1.0f, 0.0f), -1.0f)};
    records[1].position = Vector3f(4.0f, 0.0f, 0.0f);
    // The kill happens inside SetParticles, without any update: the record with lifetime -1 is
    // dropped and its death handed to the sub-emitters at once.
    parent->SetParticles(records, 2);
    EXPECT_EQ(1u, parent->GetParticleCount());
    EXPECT_EQ(0u, parent->GetPendingParticles().GetCount());
    // Particles made for another system wait in its pending store instead of going into the
    // particles it simulates. The stopped child has been started by this, and its burst begins
    // where the parent's particle died.
    ASSERT_EQ(3u, child->GetPendingParticles().GetCount());
    EXPECT_TRUE(child->IsPlaying());
    EXPECT_TRUE(child->GetState().isSubEmitter);
    ExpectNear(Vector3f(4.0f, 0.0f, 0.0f), child->GetPendingParticles().position[0]);
}

// A stopped system that emits `burst` particles at time 0 of its cycle, or `rate` per second.
void MakeSubEmitter(ParticleSystem& system, int burst, float rate)
{
    // NewSystem leaves the system playing. A sub-emitter has to start stopped and empty, so that
    // what a test counts comes from the parent's particles alone.
    system.Stop();
    system.Clear();
    // Only the emission data is filled in; the module stays disabled as NewSystem left it, and the
    // tests still expect sub-emission from these values.
    ParticleSystemEmissionData& data = system.GetEmissionModule().GetEmissionData();
    // With no burst wanted the count is zero, so entry 0, which is written either way, is not
    // used.
    data.burstCount = burst > 0 ? 1 : 0;
    data.burstTime[0] = 0.0f;
    // The count is stored in 16 bits, so a burst above 65535 would wrap round.
    data.burstParticleCount[0] = UInt16(burst);
    data.rate.SetScalar(rate);
}

TEST_F(ParticleSimulationTest, BirthSubEmittersEmitOverTheirCycleAfterTheirDelay)
{
    ParticleSystem* parent = NewSystem();
    ParticleSystem* child = NewSystem();
    // No burst, just 10 particles a second.
    MakeSubEmitter(*child, 0, 10.0f);
    child->GetReadOnlyState().looping = false;
    child->GetReadOnlyState().lengthInSec = 1.0f;
    child->GetReadOnlyState().startDelay = 0.5f;
    parent->GetSubModule().SetEnabled(true);
    parent->GetSubModule().SetSubEmitter(SubModule::kKindBirth, 0, PPtr<ParticleSystem>(child));
    const ParticleSystemParticle p = MakeParticle(Vector3f::zero);
    parent->SetParticles(&p, 1);
    // 24 frames of 0.02 s make 0.48 s, just short of the child's delay of 0.5.
    for (int frame = 0; frame < 24; ++frame)
        parent->UpdateImmediate(0.02f);
    EXPECT_EQ(0u, child->GetPendingParticles().GetCount());
    // These bring the parent to 2 s. The child's cycle for this particle runs from 0.5 to 1.5 s,
    // and one second at 10 a second gives 10; 9 is allowed as well because rounding may push the
    // last one past the end.
    for (int frame = 0; frame < 76; ++frame)
        parent->UpdateImmediate(0.02f);
    const size_t emitted = child->GetPendingParticles().GetCount();
    EXPECT_GE(emitted, 9u);
    EXPECT_LE(emitted, 10u);
    // One more second, with the parent's particle still alive at 3 of its 5 seconds. The cycle
    // does not loop, so the count must not grow. Only the parent is ever updated, which is why the
    // child's particles stay pending.
    for (int frame = 0; frame < 50; ++frame)
        parent->UpdateImmediate(0.02f);
    EXPECT_EQ(emitted, child->GetPendingParticles().GetCount());
}

TEST_F(ParticleSimulationTest, SubEmittersFeedingEachOtherEnd)
{
    ParticleSystem* a = NewSystem();
    ParticleSystem* b = NewSystem();
    MakeSubEmitter(*b, 0, 100.0f);
    a->GetSubModule().SetEnabled(true);
    // The links form a ring: particles of a feed b and a itself, and particles of b feed a. An
    // implementation that followed births recursively without a limit would not return from the
    // frames below.
    a->GetSubModule().SetSubEmitter(SubModule::kKindBirth, 0, PPtr<ParticleSystem>(b));
    a->GetSubModule().SetSubEmitter(SubModule::kKindBirth, 1, PPtr<ParticleSystem>(a));
    b->GetSubModule().SetEnabled(true);
    b->GetSubModule().SetSubEmitter(SubModule::kKindBirth, 0, PPtr<ParticleSystem>(a));
    const ParticleSystemParticle p = MakeParticle(Vector3f::zero);
    a->SetParticles(&p, 1);
    for (int frame = 0; frame < 10; ++frame)
    {
        a->UpdateImmediate(0.02f);
        b->UpdateImmediate(0.02f);
    }
    // Immediate updates must not leave the system marked as being updated by a job.
    EXPECT_FALSE(a->GetState().isJobUpdate);
    // At 100 a second b is owed 2 particles per frame of 0.02 s, and its own update takes the
    // pending ones into its store.
    EXPECT_GT(b->GetParticleCount(), 0u);
    EXPECT_LE(a->GetParticleCount(), size_t(a->GetInitialModule().GetMaxNumParticles()));
}

// In single precision 1e6 - 0.03 stays 1e6: the loop ends by its step count, at most the frame's
// cap of steps.
// A looping system's time set by a script far past the cycle's end comes back into the cycle and
// the system goes on emitting: unwound a cycle a step, 3e9 no longer moved in single precision and
// the system stood still with no particles. One far before the start comes to the same point of the
// cycle before the start and runs from there: -3e9 stood still too.
TEST_F(ParticleSimulationTest, ALoopingTimeSetFarPastTheEndComesBackIntoTheCycle)
{
    // The starting times come down to their remainder by the cycle of 5, with the sign kept, and
    // then 0.5 s is added. For example 1002 leaves 2 and ends at 2.5, while -1002.25 leaves -2.25
    // and ends at -1.75. The last two cases are still before the cycle's start after the frame, so
    // no particles are required of them.
    const struct { float set; double after; size_t particles; } cases[] = {
        {3e9f, std::fmod(3e9, 5.0) + 0.5, 4}, {1002.0f, 2.5, 4}, {-3e9f, 0.5, 4}, {-1002.25f, -1.75, 0}, {-4.5f, -4.0, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.set);
        ParticleSystem* system = NewSystem();
        system->GetReadOnlyState().lengthInSec = 5.0f;
        system->GetEmissionModule().SetEnabled(true);
        system->GetEmissionModule().GetEmissionData().rate.SetScalar(10.0f);
        // Written straight into the state, as a script setting the time would do, with no check on
        // the way.
        system->GetState().t = c.set;
        system->UpdateImmediate(0.5f);
        // The tolerance covers the rounding of adding the 0.5 s in many small steps.
        EXPECT_NEAR(c.after, system->GetState().t, 1e-4);
        // Half a second at 10 a second gives about 5 particles; 4 is the lower bound, so that
        // rounding at either end does not matter.
        EXPECT_GE(system->GetParticleCount(), c.particles);  // 10 a second once the time is past 0
    }
}

TEST_F(ParticleSimulationTest, TheStepLoopEndsForHugeTimes)
{
    ParticleSystem* system = NewSystem();
    system->UpdateImmediate(1e6f);
    // Nothing is emitted, since NewSystem turned emission off. The real check is that the call
    // above returns at all.
    EXPECT_EQ(0u, system->GetParticleCount());
}

// A speed or a simulated span from a script, however large, ends the frame or the call after a
// bounded number of steps with the system in a usable state; an ordinary frame is not cut.
TEST_F(ParticleSimulationTest, AbsurdSpeedsAndSimulatedSpansEndInBoundedSteps)
{
    struct Case
    {
        // Speed and frame time are multiplied: 1e9 × 0.02 asks for 2e7 seconds of simulation in
        // one frame.
        float speed;
        float frame;     // UpdateImmediate of one frame at the speed; 0: Simulate instead
        float simulated; // Simulate's span
        bool restart;
    };
    const Case cases[] = {
        {1e9f, 0.02f, 0, false},   {3e38f, 0.02f, 0, false}, {1.0f, 0, 1e9f, true},
        {1.0f, 0, 3e38f, true},    {1.0f, 0, 1e9f, false},   {1.0f, 0, 3e38f, false},
    };
    // Simulate steps by the time manager's fixed step, as in the player.
    TimeManager* time = static_cast<TimeManager*>(Object::CreateByClassID(ClassID(TimeManager)));
    // The manager exists only for this test. Its slot is emptied again after the loop, before the
    // manager is destroyed.
    time->Reset();
    SetManagerSlot(ManagerContext::kTimeManager, time);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.speed << " " << c.frame << " " << c.simulated << " " << c.restart);
        ParticleSystem* system = NewSystem();
        system->GetEmissionModule().SetEnabled(true);
        system->GetEmissionModule().GetEmissionData().rate.SetScalar(10.0f);
        system->GetReadOnlyState().speed = c.speed;
        // Each case drives one of the two paths: a frame time above zero means UpdateImmediate,
        // zero means Simulate with or without a restart.
        if (c.frame > 0.0f)
            system->UpdateImmediate(c.frame);
        else
            system->Simulate(c.simulated, c.restart);
        const ParticleSystemState& state = system->GetState();
        // 3e38 is close to the largest float, so one careless multiplication or sum turns the time
        // into infinity, and a remainder of infinity into NaN.
        EXPECT_TRUE(std::isfinite(state.t));
        EXPECT_GE(state.t, 0.0f);
        // The time must have come back into the cycle, and the count checks that follow show that
        // the system still emits without passing its maximum.
        EXPECT_LE(state.t, system->GetReadOnlyState().lengthInSec);
        EXPECT_LE(system->GetParticleCount(), size_t(system->GetInitialModule().GetMaxNumParticles()));
        EXPECT_GT(system->GetParticleCount(), 0u);
        // The time past the cap is dropped, not carried into the next frame.
        EXPECT_LT(state.accumulatedDt, 0.1f);
    }
    SetManagerSlot(ManagerContext::kTimeManager, nullptr);
    DestroySingleObject(time);

    // Speed 10 over a third of a second: 100 steps of 0.03, all taken.
    ParticleSystem* ordinary = NewSystem();
    // A cycle far longer than the 3 seconds simulated, so the time does not wrap and can be
    // compared with the full span.
    ordinary->GetReadOnlyState().lengthInSec = 100.0f;
    ordinary->GetReadOnlyState().speed = 10.0f;
    ordinary->UpdateImmediate(0.3f);
    EXPECT_NEAR(3.0f, ordinary->GetState().t, 1e-4f);
}

TEST_F(ParticleSimulationTest, VelocityForceAndRotationModules)
{
    ParticleSystem* system = NewSystem();
    system->GetVelocityModule().SetEnabled(true);
    // Only x and z are cleared. The y curve keeps its default of 1, which is where the movement
    // along y comes from.
    system->GetVelocityModule().GetXCurve().SetScalar(0.0f);
    system->GetVelocityModule().GetZCurve().SetScalar(0.0f);
    system->GetRotationModule().SetEnabled(true);
    system->GetRotationModule().GetCurve().SetScalar(2.0f);
    system->GetRotationBySpeedModule().SetEnabled(true);
    system->GetRotationBySpeedModule().GetCurve().SetScalar(3.0f);
    const ParticleSystemParticle p = MakeParticle(Vector3f::zero);
    system->SetParticles(&p, 1);
    // Two steps of 0.02 s, so a value that wrongly added up from step to step would show in the
    // results.
    system->UpdateImmediate(0.02f);
    system->UpdateImmediate(0.02f);
    const ParticleStore& particles = system->GetParticles();
    // The added velocity and rotational speeds are taken anew every step.
    ExpectNear(Vector3f(0.0f, 0.04f, 0.0f), particles.position[0]);
    // The module's velocity moves the particle but is kept apart from the particle's own velocity,
    // which stays zero.
    EXPECT_EQ(Vector3f::zero, particles.velocity[0]);
    // 2 from the rotation module plus 3 from rotation by speed. If the sum were not started afresh
    // each step, the second step would give 10. The angle after both steps is 5 × 0.04 = 0.2.
    EXPECT_EQ(5.0f, particles.rotationalSpeed[0]);
    EXPECT_NEAR(0.2f, particles.rotation[0], 1e-6f);

    // Default force, enabled: (1, 1, 1) × dt.
    ParticleSystem* pushed = NewSystem();
    pushed->GetForceModule().SetEnabled(true);
    // The same particle record as above; SetParticles only reads it, so it is still at rest.
    pushed->SetParticles(&p, 1);
    pushed->UpdateImmediate(0.02f);
    ExpectNear(Vector3f(0.02f, 0.02f, 0.02f), pushed->GetParticles().velocity[0]);
}

void SetTwoCurves(MinMaxCurve& curve, int state, float low, float high)
{
    // For a single curve the upper curve rises from 0 to `high` over the range 0 to 1. In the
    // other states it is flat at `high`, and with the lower curve flat at `low` it bounds the
    // random draw by constants.
    const Keyframe maxKeys[] = {Keyframe(0.0f, state == kMMCCurve ? 0.0f : high), Keyframe(1.0f, high)};
    const Keyframe minKeys[] = {Keyframe(0.0f, low), Keyframe(1.0f, low)};
    curve.GetMaxCurve().SetKeys(maxKeys, 2);
    curve.GetMinCurve().SetKeys(minKeys, 2);
    curve.SetMinMaxState(state);
    curve.SetScalar(1.0f);
    // Baking comes last, after the keys, the state and the scalar it works from are in place.
    curve.BakeCurves();
}

TEST_F(ParticleSimulationTest, RandomForcesRepeatPerParticleUnlessDrawnPerFrame)
{
    // The module is run on hand-made state and a single particle, with no system behind it.
    ParticleSystemReadOnlyState settings;
    ParticleSystemState state;
    ForceModule force;
    SetTwoCurves(force.GetXCurve(), kMMCTwoCurves, 0.0f, 1.0f);
    force.GetYCurve().SetScalar(0.0f);
    force.GetZCurve().SetScalar(0.0f);
    ParticleStore particles;
    particles.Resize(1);
    particles.randomSeed[0] = 77;
    // The lifetime stays at its start value through all steps, so the particle's age can't be the
    // reason for a changed force.
    particles.startLifetime[0] = particles.lifetime[0] = 1.0f;
    float previous = -1.0f;
    for (bool perFrame : {false, true})
    {
        force.SetRandomizePerFrame(perFrame);
        float changes = 0.0f;
        for (int step = 0; step < 4; ++step)
        {
            // Cleared before every step, and the step lasts 1 second, so the velocity read back is
            // exactly this step's force and not a sum.
            particles.velocity[0] = Vector3f::zero;
            force.Update(settings, state, particles, 0, 1, 1.0f);
            const float x = particles.velocity[0].x;
            EXPECT_GE(x, 0.0f);
            EXPECT_LE(x, 1.0f);
            // The first step of each pass has nothing from the same pass to compare with, so
            // `previous` may carry over from the pass before without harm.
            if (step > 0 && x != previous)
                changes += 1.0f;
            previous = x;
        }
        // Drawn from the particle's seed the force is the same in all 4 steps. Drawn per frame it
        // differs in each of the 3 comparisons.
        EXPECT_EQ(perFrame ? 3.0f : 0.0f, changes) << perFrame;
    }
}

TEST_F(ParticleSimulationTest, RotationBySpeedClampsTheSpeedIntoItsRange)
{
    RotationBySpeedModule module;
    SetTwoCurves(module.GetCurve(), kMMCCurve, 0.0f, 2.0f);
    // Upside down on purpose: CheckConsistency keeps the lower end at 3 and lifts the upper end to
    // 0.001 above it, so the range never has zero width to divide by.
    module.SetRange(Vector2f(3.0f, 2.0f));
    module.CheckConsistency();
    EXPECT_EQ(3.0f, module.GetRange().x);
    EXPECT_FLOAT_EQ(3.001f, module.GetRange().y);
    module.SetRange(Vector2f(0.0f, 1.0f));
    ParticleStore particles;
    // The store is told before Resize that rotational speeds are in use, since the module writes
    // one for each particle.
    particles.SetUsesRotationalSpeed();
    particles.Resize(2);
    particles.velocity[0] = Vector3f(5.0f, 0.0f, 0.0f);
    particles.velocity[1] = Vector3f::zero;
    module.Update(particles, 0, 2);
    // Speed 5 is clamped to the range's end at 1 and reads the curve's last value, 2. The particle
    // at rest reads its first value, 0.
    EXPECT_NEAR(2.0f, particles.rotationalSpeed[0], 1e-5f);
    EXPECT_NEAR(0.0f, particles.rotationalSpeed[1], 1e-5f);
}

TEST_F(ParticleSimulationTest, WorldSpaceForceOnASystemTurnedAboutY)
{
    ParticleSystem* system = NewSystem();
    // The system simulates in its own turned space, so a force given in world space has to be
    // rotated before it is added.
    TransformOf(*system->GetGameObject()).SetLocalEulerAngles(Vector3f(0.0f, 90.0f, 0.0f));
    ForceModule& force = system->GetForceModule();
    force.SetEnabled(true);
    force.SetInWorldSpace(true);
    // With x and y cleared the default z of 1 is left: world +z, which after the turn of 90
    // degrees about y lies along the system's own -x.
    force.GetXCurve().SetScalar(0.0f);
    force.GetYCurve().SetScalar(0.0f);
    const ParticleSystemParticle p = MakeParticle(Vector3f::zero);
    system->SetParticles(&p, 1);
    system->UpdateImmediate(0.02f);
    ExpectNear(Vector3f(-0.02f, 0.0f, 0.0f), system->GetParticles().velocity[0]);
}

TEST_F(ParticleSimulationTest, LimitVelocityByMagnitudeAndPerAxis)
{
    struct Case
    {
        // The per-axis case sets no axis curves and so relies on their default limit of 1. The
        // magnitude limit of 5 must not matter there.
        bool separate;
        float dampen;
        Vector3f velocity;
        Vector3f expected;
    };
    const Case cases[] = {
        {false, 1.0f, Vector3f(8.0f, 0.0f, 0.0f), Vector3f(5.0f, 0.0f, 0.0f)},
        {false, 0.5f, Vector3f(0.0f, 8.0f, 0.0f), Vector3f(0.0f, 6.5f, 0.0f)},
        {false, 1.0f, Vector3f(0.0f, 0.0f, 3.0f), Vector3f(0.0f, 0.0f, 3.0f)},
        {true, 1.0f, Vector3f(-3.0f, 0.5f, 2.0f), Vector3f(-1.0f, 0.5f, 1.0f)},
    };
    for (const Case& c : cases)
    {
        ParticleSystem* system = NewSystem();
        ClampVelocityModule& clamp = system->GetClampVelocityModule();
        clamp.SetEnabled(true);
        clamp.SetSeparateAxis(c.separate);
        clamp.SetDampen(c.dampen);
        clamp.GetMagnitudeCurve().SetScalar(5.0f);
        const ParticleSystemParticle p = MakeParticle(c.velocity);
        system->SetParticles(&p, 1);
        // Exactly one step, so the dampening acts once: at 0.5 a speed of 8 loses half of its
        // excess of 3 and ends at 6.5.
        system->UpdateStep(system->GetParticles(), 0, 0.02f);
        // Speeds within the limit stay as they are, and a per-axis limit keeps the sign: -3
        // becomes -1, 0.5 is left alone.
        ExpectNear(c.expected, system->GetParticles().velocity[0], 1e-4f);
    }
}

TEST_F(ParticleSimulationTest, RaycastBudgetsAreSharedAndQualityTwoWaitsFourFrames)
{
    ParticleSystem* big = NewSystem();
    ParticleSystem* small = NewSystem();
    for (ParticleSystem* system : {big, small})
    {
        system->GetCollisionModule().SetEnabled(true);
        system->GetCollisionModule().SetType(CollisionModule::kCollisionWorld);
        system->GetCollisionModule().SetQuality(1);
    }
    // World collision needs one ray per particle, so the systems ask for 100 and 10 rays out of
    // the 60 handed out below.
    big->Emit(100);
    small->Emit(10);
    ParticleSystem::AssignRaycastBudgets(60);
    // The small system gets all the 10 it can use and the rest of the 60 goes to the big one. A
    // split in proportion to the particles would give about 54 and 5 instead.
    EXPECT_EQ(50, big->GetRaycastBudget());
    EXPECT_EQ(10, small->GetRaycastBudget());

    // With its collision off the small system asks for nothing, so the big one's zeros can only
    // come from its own waiting.
    small->GetCollisionModule().SetEnabled(false);
    big->GetCollisionModule().SetQuality(2);
    std::vector<int> budgets;
    for (int frame = 0; frame < 10; ++frame)
    {
        ParticleSystem::AssignRaycastBudgets(60);
        // Only whether there was a budget matters here, not its size.
        budgets.push_back(big->GetRaycastBudget() > 0 ? 1 : 0);
    }
    // Four assignments without rays, then one with rays, and so on; the wait also applies before
    // the first cast after the change to quality 2.
    EXPECT_EQ((std::vector<int>{0, 0, 0, 0, 1, 0, 0, 0, 0, 1}), budgets);
}

TEST_F(ParticleSimulationTest, PlanesReflectWithBounceAndDampenAndOnlyTheFirstPlaneActs)
{
    struct Case
    {
        float bounce, dampen, energyLoss;
        Vector3f velocity;
        size_t alive;
        Vector3f position, expectedVelocity;
    };
    // A particle 0.05 above the ground plane falling at 10 per second; radius 0.01; a step of 0.02.
    const Case cases[] = {
        {1.0f, 0.0f, 0.0f, Vector3f(0.0f, -10.0f, 0.0f), 1, Vector3f(0.0f, 0.17f, 0.0f), Vector3f(0.0f, 10.0f, 0.0f)},
        {0.0f, 0.0f, 0.0f, Vector3f(1.0f, -10.0f, 0.0f), 1, Vector3f(0.02f, 0.01f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f)},
        {1.0f, 1.0f, 0.0f, Vector3f(0.0f, -10.0f, 0.0f), 1, Vector3f(0.0f, 0.01f, 0.0f), Vector3f::zero},
        {1.0f, 0.0f, 1.0f, Vector3f(0.0f, -10.0f, 0.0f), 0, Vector3f::zero, Vector3f::zero},
    };
    GameObject* ground = MakeGameObject("Ground");
    m_Objects.push_back(ground->GetInstanceID());
    GameObject* wall = MakeGameObject("Wall");
    m_Objects.push_back(wall->GetInstanceID());
    // A plane faces along its transform's y axis, so the turn of 90 degrees about z makes this one
    // upright, facing along x.
    TransformOf(*wall).SetLocalEulerAngles(Vector3f(0.0f, 0.0f, 90.0f));
    for (const Case& c : cases)
    {
        ParticleSystem* system = NewSystem();
        CollisionModule& collision = system->GetCollisionModule();
        collision.SetEnabled(true);
        collision.SetBounce(c.bounce);
        collision.SetDampen(c.dampen);
        collision.SetEnergyLossOnCollision(c.energyLoss);
        collision.SetPlane(0, PPtr<Transform>(&TransformOf(*ground)));
        // The wall through the origin also touches the particle; the ground plane comes first.
        collision.SetPlane(1, PPtr<Transform>(&TransformOf(*wall)));
        ParticleSystemParticle p = MakeParticle(c.velocity);
        p.position = Vector3f(0.0f, 0.05f, 0.0f);
        system->SetParticles(&p, 1);
        system->UpdateImmediate(0.02f);
        ASSERT_EQ(c.alive, system->GetParticleCount());
        // With the whole start lifetime lost at the collision the particle is gone, and there is
        // no element 0 to read.
        if (c.alive == 0)
            continue;
        // Unhindered, the particle would reach 0.05 - 10 × 0.02 = -0.15. Contact is at the radius,
        // 0.01, so it went 0.16 too far. Full bounce mirrors that to 0.17, while no bounce or full
        // dampening leaves it at 0.01. In the second case x still advances by 1 × 0.02.
        ExpectNear(c.position, system->GetParticles().position[0], 1e-5f);
        ExpectNear(c.expectedVelocity, system->GetParticles().velocity[0], 1e-4f);
    }
}

TEST_F(ParticleSimulationTest, ParticlesBehindAPlaneCollideUnlessTheyMoveAlongIt)
{
    // A tenth of the start lifetime (5) goes at each collision: the lifetime tells whether it hit.
    struct Case
    {
        Vector3f velocity;
        bool collides;
    };
    const Case cases[] = {{Vector3f(0.0f, 1.0f, 0.0f), true}, {Vector3f(0.0f, -1.0f, 0.0f), true}, {Vector3f(1.0f, 0.0f, 0.0f), false}};
    GameObject* ground = MakeGameObject("Ground");
    m_Objects.push_back(ground->GetInstanceID());
    for (const Case& c : cases)
    {
        ParticleSystem* system = NewSystem();
        CollisionModule& collision = system->GetCollisionModule();
        collision.SetEnabled(true);
        collision.SetEnergyLossOnCollision(0.1f);
        collision.SetPlane(0, PPtr<Transform>(&TransformOf(*ground)));
        ParticleSystemParticle p = MakeParticle(c.velocity);
        p.position = Vector3f(0.0f, -1.0f, 0.0f);
        system->SetParticles(&p, 1);
        system->UpdateImmediate(0.02f);
        ASSERT_EQ(1u, system->GetParticleCount());
        // The step itself takes 0.02 from the lifetime of 5, leaving 4.98; a collision takes
        // another 0.1 × 5 = 0.5, leaving 4.48.
        EXPECT_NEAR(c.collides ? 4.48f : 4.98f, system->GetParticles().lifetime[0], 1e-5f) << c.velocity.y;
        if (c.collides)
            EXPECT_GT(system->GetParticles().position[0].y, 0.01f - 1e-5f) << c.velocity.y;
        else
            EXPECT_EQ(-1.0f, system->GetParticles().position[0].y);
    }
}

// One frame of dt on this thread with the given raycast budget, as a frame job would run it.
void RunFrame(ParticleSystem& system, int budget, float dt = 0.02f)
{
    // The update runs on this thread, so the mark of a job update is cleared first. Then prepare,
    // update and finish follow in that order; calling Update directly lets a test choose the
    // raycast budget instead of taking the assigned one.
    system.GetState().isJobUpdate = false;
    system.PrepareForUpdate(dt, false);
    system.Update(system.GetParticles(), dt, false, false, budget);
    system.FinishUpdate();
}

// World collision that keeps a wide particle radius (world collision ignores it) and slides.
void MakeWorldCollider(ParticleSystem& system, int type, int quality)
{
    // The type is a plain int, so that a test can pass values other than the world type. Bounce 0
    // removes the speed into the surface and leaves the rest, hence the sliding.
    CollisionModule& collision = system.GetCollisionModule();
    collision.SetEnabled(true);
    collision.SetType(type);
    collision.SetQuality(quality);
    collision.SetBounce(0.0f);
    // Ten times the height of 0.05 the test particles start from, so using the radius would
    // clearly change where they come to rest.
    collision.SetParticleRadius(0.5f);
}

// A particle given in world space, stored in the system's simulation space.
void SetWorldParticle(ParticleSystem& system, const Vector3f& position, const Vector3f& velocity)
{
    // The velocity is transformed as a direction, without the translation, and the position as a
    // point. The conversion is right for a system simulated in local space; one simulated in world
    // space must have its transform at the origin and unturned, where both matrices are the
    // identity.
    Matrix4x4f localToWorld, worldToLocal;
    TransformOf(*system.GetGameObject()).GetLocalToWorldMatrixNoScale(localToWorld);
    Matrix4x4f::InvertAffine(localToWorld, worldToLocal);
    ParticleSystemParticle p = MakeParticle(worldToLocal.MultiplyVector3(velocity));
    p.position = worldToLocal.MultiplyPoint3(position);
    system.SetParticles(&p, 1);
}

Vector3f WorldPosition(ParticleSystem& system, size_t i)
{
    // Uses the matrix held in the system's state, so it is meant to be called after a frame has
    // run.
    return system.GetState().localToWorld.MultiplyPoint3(system.GetParticles().position[i]);
}

Vector3f WorldVelocity(ParticleSystem& system, size_t i)
{
    return system.GetState().localToWorld.MultiplyVector3(system.GetParticles().velocity[i]);
}

// Over the top face (y = 0) of a box a particle moves (1, -10, 0) for a step of 0.02 from y = 0.05.
// A collision leaves it sliding 0.00001 above the face, whatever its particle radius.
const Vector3f kFallVelocity(1.0f, -10.0f, 0.0f);
// The fall velocity without its part into the face, as bounce 0 leaves it.
const Vector3f kSlidVelocity(1.0f, 0.0f, 0.0f);

TEST_F(ParticleSimulationTest, WorldCollisionHitsDynamicBodiesOnlyAtQualityZero)
{
    struct Case
    {
        int quality;
        bool dynamicBox;
        bool turnedSystem;
        bool collides;
    };
    const Case cases[] = {
        {0, false, false, true}, {0, true, false, true},  {1, false, false, true}, {1, true, false, false},
        {2, false, false, true}, {2, true, false, false}, {0, false, true, true},  {1, false, true, true},
    };
    float x = 0.0f;
    for (const Case& c : cases)
    {
        // The boxes of earlier cases stay until TearDown, so every case gets its own place 10
        // units along x, out of reach of the others.
        x += 10.0f;
        NewBox(Vector3f(x, -0.5f, 0.0f), c.dynamicBox);
        ParticleSystem* system = NewSystem();
        if (c.turnedSystem)
        {
            // Simulated in a space turned about z and raised: rays and hits go through the matrices.
            TransformOf(*system->GetGameObject()).SetLocalPosition(Vector3f(x, 5.0f, 0.0f));
            TransformOf(*system->GetGameObject()).SetLocalEulerAngles(Vector3f(0.0f, 0.0f, 90.0f));
        }
        MakeWorldCollider(*system, CollisionModule::kCollisionWorld, c.quality);
        SetWorldParticle(*system, Vector3f(x, 0.05f, 0.0f), kFallVelocity);
        // Far more rays than the single particle needs, so a miss is never a matter of budget.
        RunFrame(*system, 100);
        ASSERT_EQ(1u, system->GetParticleCount());
        const Vector3f position = WorldPosition(*system, 0);
        EXPECT_NEAR(x + 0.02f, position.x, 1e-5f) << c.quality << c.dynamicBox << c.turnedSystem;
        // Without a collision the particle falls to 0.05 - 10 × 0.02 = -0.15. The tolerance is
        // below 0.00001, so resting exactly on the face would fail too.
        EXPECT_NEAR(c.collides ? 0.00001f : -0.15f, position.y, 4e-6f) << c.quality << c.dynamicBox << c.turnedSystem;
        ExpectNear(c.collides ? kSlidVelocity : kFallVelocity, WorldVelocity(*system, 0), 1e-4f);
    }
}

TEST_F(ParticleSimulationTest, CachedPlanesServeParticlesOutsideTheRaycastSlice)
{
    // Only x and z are stretched, so the top face stays at y = 0 and lies under all particles of
    // this test, including the one at x = 3.3.
    NewBox(Vector3f(0.0f, -0.5f, 0.0f), false, Vector3f(20.0f, 1.0f, 20.0f));
    ParticleSystem* system = NewSystem();
    system->GetReadOnlyState().useLocalSpace = false;
    MakeWorldCollider(*system, CollisionModule::kCollisionWorld, 1);
    // Two particles in one voxel: the first is cast (budget 1), the second finds its plane cached.
    ParticleSystemParticle pair[] = {MakeParticle(kFallVelocity), MakeParticle(kFallVelocity)};
    pair[0].position = Vector3f(0.1f, 0.05f, 0.0f);
    pair[1].position = Vector3f(0.2f, 0.05f, 0.0f);
    system->SetParticles(pair, 2);
    RunFrame(*system, 1);
    EXPECT_EQ(1, system->GetCollisionModule().GetCache().GetEntryCount());
    // The start of the next slice has moved on by the budget of one, and that ray has been used
    // up.
    EXPECT_EQ(1, system->GetState().nextParticleToTrace);
    EXPECT_EQ(0, system->GetState().rayBudget);
    for (size_t i = 0; i < 2; ++i)
        EXPECT_NEAR(0.00001f, system->GetParticles().position[i].y, 2e-6f) << i;

    // Budget 0: the cached voxel still collides; a voxel nothing was cast in lets its particle
    // through, box or not.
    ParticleSystemParticle later[] = {MakeParticle(kFallVelocity), MakeParticle(kFallVelocity)};
    later[0].position = Vector3f(0.3f, 0.05f, 0.0f);
    later[1].position = Vector3f(3.3f, 0.05f, 0.0f);
    // New particles replace the old ones, but the module's cache lives on from the frame before.
    system->SetParticles(later, 2);
    RunFrame(*system, 0);
    EXPECT_EQ(1, system->GetCollisionModule().GetCache().GetEntryCount());
    EXPECT_NEAR(0.00001f, system->GetParticles().position[0].y, 2e-6f);
    EXPECT_NEAR(-0.15f, system->GetParticles().position[1].y, 1e-5f);

    // The slice walks on by the budget and starts over past the end.
    const ParticleSystemParticle three[] = {later[0], later[0], later[0]};
    system->SetParticles(three, 3);
    system->GetState().nextParticleToTrace = 0;
    std::vector<int> starts;
    for (int frame = 0; frame < 3; ++frame)
    {
        RunFrame(*system, 2);
        starts.push_back(system->GetState().nextParticleToTrace);
    }
    // Three particles with a budget of 2: the first slice starts at 0 and ends at 2, the second
    // starts at 2 and ends at 4. Since 4 is past the last particle, the third starts at 0 again
    // and ends at 2.
    EXPECT_EQ((std::vector<int>{2, 4, 2}), starts);
}

TEST_F(ParticleSimulationTest, CachedWorldCollisionRefusesAVoxelSizeNotAboveZero)
{
    NewBox(Vector3f(0.0f, -0.5f, 0.0f));
    // NaN is among them because it compares false with everything: a check written as "not greater
    // than zero" refuses it, one written as "less than or equal to zero" would let it through.
    for (float voxel : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()})
    {
        ParticleSystem* system = NewSystem();
        system->GetReadOnlyState().useLocalSpace = false;
        MakeWorldCollider(*system, CollisionModule::kCollisionWorld, 1);
        system->GetCollisionModule().SetVoxelSize(voxel);
        SetWorldParticle(*system, Vector3f(0.0f, 0.05f, 0.0f), kFallVelocity);
        RunFrame(*system, 10);
        // With no usable voxel size the particle falls through the box, nothing is cached, and the
        // whole budget of 10 is still there.
        EXPECT_NEAR(-0.15f, system->GetParticles().position[0].y, 1e-5f) << voxel;
        EXPECT_EQ(0, system->GetCollisionModule().GetCache().GetEntryCount()) << voxel;
        EXPECT_EQ(10, system->GetState().rayBudget) << voxel;
        const float kept = system->GetCollisionModule().GetVoxelSize();
        // The setter keeps the refused value as it was given. NaN is not equal to itself, so that
        // case needs the second half.
        EXPECT_TRUE(kept == voxel || (std::isnan(kept) && std::isnan(voxel)));
    }
}

TEST_F(ParticleSimulationTest, OtherCollisionTypesActAsWorldCollisionWithoutABudget)
{
    struct Case
    {
        int quality;
        bool collides;
    };
    // Type 2 gets no share of the budget: at quality 0 it casts regardless, above it never does.
    const Case cases[] = {{0, true}, {1, false}, {2, false}};
    float x = 0.0f;
    for (const Case& c : cases)
    {
        x += 10.0f;
        NewBox(Vector3f(x, -0.5f, 0.0f));
        ParticleSystem* system = NewSystem();
        system->GetReadOnlyState().useLocalSpace = false;
        MakeWorldCollider(*system, 2, c.quality);
        SetWorldParticle(*system, Vector3f(x, 0.05f, 0.0f), kFallVelocity);
        ParticleSystem::AssignRaycastBudgets(60);
        EXPECT_EQ(0, system->GetRaycastBudget()) << c.quality;
        RunFrame(*system, system->GetRaycastBudget());
        EXPECT_NEAR(c.collides ? 0.00001f : -0.15f, system->GetParticles().position[0].y, 2e-6f) << c.quality;
        EXPECT_EQ(0, system->GetCollisionModule().GetCache().GetEntryCount()) << c.quality;
        // The system lives on until TearDown; with its collision off it takes no part in the later
        // cases.
        system->GetCollisionModule().SetEnabled(false);
    }
}

TEST_F(ParticleSimulationTest, ModulesRunInTheirOrderWithinAStep)
{
    // One step of 0.02 whose outcome differs for any other order: the velocity module's (3, 0, 0)
    // and the force's (0, 0, 200) × dt are limited together to speed 1 (limit after both), rotation
    // by speed reads the limited speed, the particle moves by the limited velocity, and only then
    // does it reach the plane at x = 0.011 (collision after the move).
    GameObject* wall = MakeGameObject("Wall");
    m_Objects.push_back(wall->GetInstanceID());
    TransformOf(*wall).SetLocalPosition(Vector3f(0.011f, 0.0f, 0.0f));
    TransformOf(*wall).SetLocalEulerAngles(Vector3f(0.0f, 0.0f, 90.0f));
    ParticleSystem* system = NewSystem();
    system->GetReadOnlyState().useLocalSpace = false;
    VelocityModule& velocity = system->GetVelocityModule();
    velocity.SetEnabled(true);
    velocity.GetXCurve().SetScalar(3.0f);
    velocity.GetYCurve().SetScalar(0.0f);
    velocity.GetZCurve().SetScalar(0.0f);
    ForceModule& force = system->GetForceModule();
    force.SetEnabled(true);
    force.GetXCurve().SetScalar(0.0f);
    force.GetYCurve().SetScalar(0.0f);
    force.GetZCurve().SetScalar(200.0f);
    ClampVelocityModule& clamp = system->GetClampVelocityModule();
    clamp.SetEnabled(true);
    // The velocity before the limit is (3, 0, 4), since 200 × 0.02 = 4. Its length is 5, so a
    // limit of 1 with full dampening scales it to (0.6, 0, 0.8).
    clamp.GetMagnitudeCurve().SetScalar(1.0f);
    clamp.SetDampen(1.0f);
    system->GetRotationModule().SetEnabled(true);
    system->GetRotationModule().GetCurve().SetScalar(2.0f);
    RotationBySpeedModule& bySpeed = system->GetRotationBySpeedModule();
    bySpeed.SetEnabled(true);
    SetTwoCurves(bySpeed.GetCurve(), kMMCCurve, 0.0f, 5.0f);
    bySpeed.SetRange(Vector2f(0.0f, 5.0f));
    CollisionModule& collision = system->GetCollisionModule();
    collision.SetEnabled(true);
    collision.SetPlane(0, PPtr<Transform>(&TransformOf(*wall)));
    const ParticleSystemParticle p = MakeParticle(Vector3f::zero);
    system->SetParticles(&p, 1);
    system->UpdateImmediate(0.02f);
    ASSERT_EQ(1u, system->GetParticleCount());
    const ParticleStore& particles = system->GetParticles();
    // Limited to (0.6, 0, 0.8), reflected off the plane: x reversed, the module's 3 taken back out.
    ExpectNear(Vector3f(3.0f, 0.0f, 0.0f), particles.animatedVelocity[0]);
    ExpectNear(Vector3f(-3.6f, 0.0f, 0.8f), particles.velocity[0], 1e-4f);
    // 2 from the rotation module and the eased curve (keys 0 and 5, flat ends) at speed 1 of 5:
    // 5 × (3 × 0.2² − 2 × 0.2³) = 0.52 (the unlimited speed 5 would give 5).
    EXPECT_NEAR(2.52f, particles.rotationalSpeed[0], 1e-4f);
    // The angle uses the speed worked out in this same step: 2.52 × 0.02 = 0.0504.
    EXPECT_NEAR(0.0504f, particles.rotation[0], 1e-5f);
    // Moved to (0.012, 0, 0.016), then mirrored about its contact point 0.01 in front of the plane.
    ExpectNear(Vector3f(-0.01f, 0.0f, 0.016f), particles.position[0], 1e-5f);
}

TEST_F(ParticleSimulationTest, WindZonesPushDirectionallyPulseAndFallOffWithDistance)
{
    GameObject* zoneObject = MakeGameObject("Wind");
    m_Objects.push_back(zoneObject->GetInstanceID());
    WindZone* zone = static_cast<WindZone*>(AddComponent(*zoneObject, ClassID(WindZone)));
    // Activating the object puts the zone on the static list of active zones, which the systems
    // read; the check below fails if another zone is still listed.
    zoneObject->Activate();
    zone->SetWindMain(2.0f);
    zone->SetWindPulseMagnitude(0.0f);
    ASSERT_EQ(1u, WindZone::GetActiveZones().size());

    ParticleSystem* system = NewSystem();
    system->GetReadOnlyState().useLocalSpace = false;
    system->GetExternalForcesModule().SetEnabled(true);
    system->GetExternalForcesModule().SetMultiplier(0.5f);
    const ParticleSystemParticle p = MakeParticle(Vector3f::zero);
    system->SetParticles(&p, 1);
    // A strength of 2 with multiplier 0.5 for 0.02 s adds 0.02 along the zone's forward axis, z.
    system->UpdateImmediate(0.02f);
    ExpectNear(Vector3f(0.0f, 0.0f, 0.02f), system->GetParticles().velocity[0]);

    // A local-space system turned 90° about y feels the world's +z along its own -x.
    ParticleSystem* turned = NewSystem();
    TransformOf(*turned->GetGameObject()).SetLocalEulerAngles(Vector3f(0.0f, 90.0f, 0.0f));
    turned->GetExternalForcesModule().SetEnabled(true);
    turned->GetExternalForcesModule().SetMultiplier(0.5f);
    turned->SetParticles(&p, 1);
    turned->UpdateImmediate(0.02f);
    ExpectNear(Vector3f(-0.02f, 0.0f, 0.0f), turned->GetParticles().velocity[0]);

    ParticleSystemState state;
    zone->SetWindPulseMagnitude(1.0f);
    // Collected straight into a bare state, without a system, so the pulsing strength can be read
    // by itself. With pulse magnitude 1 it is 3.998 here instead of the steady 2.
    ExternalForcesModule::CollectWindZones(state, 0.0f);
    ASSERT_EQ(1u, state.windZones.size());
    EXPECT_NEAR(2.0f * 1.999f, state.windZones[0].strength, 1e-5f);

    // Spherical, radius 10, strength 1: 0.75 at distance 5, nothing at 10.
    state.windZones[0] = ParticleWindZone{Vector3f::zero, Vector3f::zero, 1.0f, 10.0f, 1.0f};
    // The bounds take in both test particles, so the zone at the origin is within reach of them.
    state.minBounds = Vector3f(-10.0f, -1.0f, -1.0f);
    state.maxBounds = Vector3f(10.0f, 1.0f, 1.0f);
    ParticleSystemReadOnlyState settings;
    settings.useLocalSpace = false;
    ParticleStore particles;
    particles.Resize(2);
    particles.position[0] = Vector3f(5.0f, 0.0f, 0.0f);
    particles.position[1] = Vector3f(-10.0f, 0.0f, 0.0f);
    ExternalForcesModule module;
    module.Update(settings, state, particles, 0, 2, 1.0f);
    // The strength falls with the square of the distance, 1 - (5 / 10)² = 0.75, where a linear
    // fall would give 0.5. The particle at +5 is pushed towards -x, that is, towards the zone's
    // centre.
    ExpectNear(Vector3f(-0.75f, 0.0f, 0.0f), particles.velocity[0]);
    ExpectNear(Vector3f::zero, particles.velocity[1]);
    // Deactivating takes the zone off the list; the object itself is left for TearDown.
    zoneObject->Deactivate(0);
    EXPECT_TRUE(WindZone::GetActiveZones().empty());
}

// Runs the same frame test with different arguments to CreateJobScheduler; the results must not
// depend on it.
class ParticleFrameTest : public ParticleSimulationTest, public ::testing::WithParamInterface<int>
{
};

TEST_P(ParticleFrameTest, FrameUpdateSimulatesOnTheWorkersAndUnlistsDeadSystems)
{
    CreateJobScheduler(GetParam());
    ParticleSystem* system = NewSystem();
    ParticleSystem* dying = NewSystem();
    std::vector<ParticleSystemParticle> records(200, MakeParticle(Vector3f(1.0f, 0.0f, 0.0f)));
    system->SetParticles(records.data(), int(records.size()));
    const ParticleSystemParticle last = MakeParticle(Vector3f::zero, 0.01f);
    dying->SetParticles(&last, 1);
    // Stopped with one particle left that can't outlive the next frame, so the frame's end finds
    // the system dead and takes it off the manager's list.
    dying->Stop();

    // A frame this short starts no jobs at all, so it does not age the particles either.
    ParticleSystem::BeginFrameUpdate(0.00005f);
    EXPECT_FALSE(ParticleSystem::JobsPending());

    ParticleSystem::BeginFrameUpdate(0.02f);
    EXPECT_TRUE(ParticleSystem::JobsPending());
    ParticleSystem::SyncJobs();
    EXPECT_FALSE(ParticleSystem::JobsPending());
    // The last of the 200 particles, so the whole range must have been simulated once the jobs are
    // synced.
    EXPECT_NEAR(0.02f, system->GetParticles().position[199].x, 1e-6f);
    ParticleSystem::EndFrameUpdate();
    EXPECT_FALSE(dying->IsInManager());
    EXPECT_FALSE(dying->IsAlive());
    EXPECT_TRUE(system->IsInManager());

    // Death sub-emissions made in the jobs are queued and played back when the frame finishes.
    // The sub-emitter is not listed yet: playing the queue back lists it.
    ParticleSystem* child = NewSystem();
    MakeSubEmitter(*child, 3, 0.0f);
    child->Pause();
    child->Stop();
    // Fixes the starting point: if the child is listed after the frame, playing back the queue did
    // it.
    ASSERT_FALSE(child->IsInManager());
    system->GetSubModule().SetEnabled(true);
    system->GetSubModule().SetSubEmitter(SubModule::kKindDeath, 0, PPtr<ParticleSystem>(child));
    ParticleSystemParticle doomed = MakeParticle(Vector3f::zero, 0.01f);
    doomed.position = Vector3f(0.0f, 2.0f, 0.0f);
    system->SetParticles(&doomed, 1);
    ParticleSystem::BeginFrameUpdate(0.02f);
    ParticleSystem::EndFrameUpdate();
    EXPECT_EQ(0u, system->GetParticleCount());
    // These are in the child's own store and not pending, unlike particles emitted when
    // SetParticles kills a record.
    ASSERT_EQ(3u, child->GetParticleCount());
    ExpectNear(Vector3f(0.0f, 2.0f, 0.0f), child->GetParticles().position[0]);
    EXPECT_TRUE(child->IsInManager());
    DestroyJobScheduler();
}

// One fixture instance per value, each creating and destroying its own scheduler.
INSTANTIATE_TEST_SUITE_P(Workers, ParticleFrameTest, ::testing::Values(0, 4));

TEST_F(ParticleSimulationTest, SubEmissionsQueuedInJobsStopAtTheQueuesCapacity)
{
    // One death sub-emitter: the queue holds min(estimated particles, 1024) commands; the rest of
    // the frame's deaths emit nothing.
    struct Case
    {
        int dying;
        size_t emitted;
    };
    const Case cases[] = {{10, 10}, {2000, 1024}};
    for (const Case& c : cases)
    {
        ParticleSystem* parent = NewSystem();
        ParticleSystem* child = NewSystem();
        // One particle per death, so the child's count equals the number of commands that were
        // played back.
        MakeSubEmitter(*child, 1, 0.0f);
        // Both maximums are raised well above 2000, so the queue is the only thing that can limit
        // the result.
        child->GetInitialModule().SetMaxNumParticles(5000);
        parent->GetInitialModule().SetMaxNumParticles(5000);
        parent->GetSubModule().SetEnabled(true);
        parent->GetSubModule().SetSubEmitter(SubModule::kKindDeath, 0, PPtr<ParticleSystem>(child));
        const std::vector<ParticleSystemParticle> records(size_t(c.dying), MakeParticle(Vector3f::zero, 0.01f));
        parent->SetParticles(records.data(), c.dying);
        ParticleSystem::BeginFrameUpdate(0.02f);
        ParticleSystem::EndFrameUpdate();
        EXPECT_EQ(0u, parent->GetParticleCount()) << c.dying;
        EXPECT_EQ(c.emitted, child->GetParticleCount()) << c.dying;
    }
}

// Jobs of a group of the test's own that keep every worker busy until released.
class WorkerLatch
{
public:
    // Returns only once every job is running. A held job never gives its thread back, so each
    // occupies a different worker. `workers` must not exceed the scheduler's thread count, or the
    // wait here would not end.
    explicit WorkerLatch(int workers) : m_Workers(workers)
    {
        JobScheduler& scheduler = GetJobScheduler();
        m_Group = scheduler.BeginGroup(workers);
        for (int i = 0; i < workers; ++i)
            scheduler.SubmitJob(m_Group, &Hold, this, nullptr);
        while (m_Held.load() < m_Workers)
            std::this_thread::yield();
    }
    // Releases the workers even when a test leaves the scope early; otherwise they would spin on a
    // latch that no longer exists.
    ~WorkerLatch() { Release(); }
    // Can be called more than once: after the first call the group is -1 and nothing is left to
    // do.
    void Release()
    {
        if (m_Group < 0)
            return;
        // The flag must be set before the wait, because the jobs finish only after seeing it. The
        // wait then guarantees that no job still reads the latch when it is destroyed.
        m_Released.store(true);
        GetJobScheduler().WaitForGroup(m_Group);
        m_Group = -1;
    }

private:
    static int32_t Hold(void* data)
    {
        WorkerLatch& latch = *static_cast<WorkerLatch*>(data);
        // Counted before the spinning starts, since the constructor waits for this count.
        latch.m_Held.fetch_add(1);
        while (!latch.m_Released.load())
            std::this_thread::yield();
        return 0;
    }

    int m_Workers;
    // Used by the owning thread alone; the jobs touch only the two atomics.
    JobScheduler::JobGroupID m_Group = -1;
    std::atomic<int> m_Held{0};
    std::atomic<bool> m_Released{false};
};

TEST_F(ParticleSimulationTest, RaycastingSystemsAreDoneWhenTheFrameBeginsAndLateUpdatesWaitForTheRest)
{
    // Two workers, both held: group A can only run on the main thread while it waits for it, and
    // group B only when something waits for it.
    CreateJobScheduler(3);
    // The latch below holds exactly two jobs. With fewer workers its constructor would never
    // return, so the test stops here instead.
    ASSERT_EQ(2, GetJobScheduler().GetThreadCount());
    NewBox(Vector3f(0.0f, -0.5f, 0.0f));
    ParticleSystem* raycasting = NewSystem();
    raycasting->GetReadOnlyState().useLocalSpace = false;
    MakeWorldCollider(*raycasting, CollisionModule::kCollisionWorld, 0);
    SetWorldParticle(*raycasting, Vector3f(0.0f, 0.05f, 0.0f), kFallVelocity);
    ParticleSystem* other = NewSystem();
    const std::vector<ParticleSystemParticle> records(200, MakeParticle(Vector3f(1.0f, 0.0f, 0.0f)));
    other->SetParticles(records.data(), int(records.size()));
    // Both start at values the checks below reject, so a probe that never ran makes the test fail.
    float seenX = -1.0f;
    bool seenPending = true;
    NewLateUpdateProbe([&] {
        // What every script binding does before it reads a system.
        ParticleSystem::SyncJobs();
        seenPending = ParticleSystem::JobsPending();
        seenX = other->GetParticles().position[199].x;
    });
    {
        // Taken before the frame begins, so no worker can pick up a particle job.
        WorkerLatch latch(2);
        ParticleSystem::BeginFrameUpdate(0.02f);
        // One particle needs one ray, even at quality 0, while a system without collision gets
        // none.
        EXPECT_EQ(1, raycasting->GetRaycastBudget());
        EXPECT_EQ(0, other->GetRaycastBudget());
        EXPECT_TRUE(ParticleSystem::JobsPending());
        // The frame's collision is there; the other system has not stepped yet.
        EXPECT_NEAR(0.00001f, raycasting->GetParticles().position[0].y, 2e-6f);
        ExpectNear(kSlidVelocity, raycasting->GetParticles().velocity[0], 1e-4f);
        // Reading a system with pending jobs is possible here only because both workers are held
        // and this thread is not waiting for them.
        EXPECT_EQ(0.0f, other->GetParticles().position[199].x);
        // Runs the probe. Its SyncJobs has to simulate the other system on this thread, as no
        // worker is free to do it.
        GetLateBehaviourManager().Update();
        EXPECT_FALSE(seenPending);
        EXPECT_NEAR(0.02f, seenX, 1e-6f);
    }
    // The latch has been released by leaving its scope. That has to come before the scheduler is
    // destroyed, since its workers were still spinning.
    ParticleSystem::EndFrameUpdate();
    DestroyJobScheduler();
}

TEST_F(ParticleSimulationTest, ScriptsChangingRenderersAndGravityDuringTheJobsTouchNoJob)
{
    // Late behaviours change what the jobs were prepared with while four workers simulate: the
    // frame keeps the gravity, mode and scales taken when it was prepared.
    CreateJobScheduler(5);
    PhysicsManager& physics = StartPhysics();
    physics.SetGravity(Vector3f(0.0f, -10.0f, 0.0f));
    std::vector<ParticleSystem*> systems;
    std::vector<ParticleSystemRenderer*> renderers;
    // Enough particles per system that the jobs have real work left while the late behaviour
    // changes things.
    const std::vector<ParticleSystemParticle> records(2000, MakeParticle(Vector3f(0.0f, 0.0f, 1.0f)));
    for (int i = 0; i < 4; ++i)
    {
        ParticleSystem* system = NewSystem();
        system->GetInitialModule().SetGravityModifier(1.0f);
        GameObject& gameObject = *system->GetGameObject();
        ParticleSystemRenderer* renderer = FindParticleSystemRenderer(&gameObject);
        // The object may already have a renderer, and one is added only if it has none.
        if (renderer == nullptr)
            renderer = static_cast<ParticleSystemRenderer*>(AddComponent(gameObject, ClassID(ParticleSystemRenderer)));
        renderer->SetRenderMode(kParticleRenderStretched);
        system->SetParticles(records.data(), int(records.size()));
        systems.push_back(system);
        renderers.push_back(renderer);
    }
    // Declared outside the loop because the probe's action reads it by reference.
    int frame = 0;
    // Unlike the probe in the test before, this one does not sync the jobs first, so its changes
    // really can fall in the middle of the simulation.
    NewLateUpdateProbe([&] {
        physics.SetGravity(Vector3f(0.0f, frame % 2 == 0 ? -20.0f : -10.0f, 0.0f));
        for (ParticleSystemRenderer* renderer : renderers)
            if (renderer != nullptr)
            {
                renderer->SetRenderMode(frame % 2 == 0 ? kParticleRenderBillboard : kParticleRenderStretched);
                renderer->SetVelocityScale(float(frame));
                renderer->SetLengthScale(float(frame));
            }
        if (frame == 0)
        {
            // Destroyed while the first system may still be simulating. The pointer is cleared so
            // that later frames skip it, and that system runs the remaining two frames without a
            // renderer.
            DestroyObjectChecked(renderers[0]);
            renderers[0] = nullptr;
        }
    });
    float expectedSpeed = 0.0f;
    for (frame = 0; frame < 3; ++frame)
    {
        // Read before the frame begins, because the probe changes the gravity during it. The
        // frames use -10, -20 and -10, so the expected speeds are -0.2, -0.6 and -0.8; a job that
        // read the new value would be off by 0.2.
        const float gravity = physics.GetGravity().y;
        ParticleSystem::BeginFrameUpdate(0.02f);
        GetLateBehaviourManager().Update();
        ParticleSystem::EndFrameUpdate();
        expectedSpeed += gravity * 0.02f;
        for (ParticleSystem* system : systems)
            EXPECT_NEAR(expectedSpeed, system->GetParticles().velocity[1999].y, 1e-5f) << frame;
    }
    EXPECT_EQ(nullptr, FindParticleSystemRenderer(systems[0]->GetGameObject()));
    DestroyJobScheduler();
}
} // namespace
