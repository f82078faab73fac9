// 20 chains of 50 bodies linked by hinges, hanging from the world at one end and swinging down,
// stepped 300 fixed steps of 0.02 s two ways: raw Bullet with the same hinge constraints built
// here (the floor) and the engine (game objects with rigid bodies, box colliders and hinge joints,
// stepped by the physics manager with write-back into transforms; the bodies' angular speed cap is
// lifted, as Bullet has none). The counters give the milliseconds per step of each (sums of the
// fastest blocks) and their ratio, and the ratio of the whole passes. The goal is an engine at
// most 1.10 times raw Bullet.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Dynamics/BoxCollider.h"
#include "Runtime/Dynamics/HingeJoint.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Transform/Transform.h"

#include "bench/PhysicsBenchSupport.h"

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
using namespace physicsbench;

constexpr int kChains = 20;
constexpr int kLinks = 50;
constexpr int kSolverIterations = 6;
// Links are boxes of 0.25 m, 0.3 m apart along X; the hinges sit halfway between them, about Z.
constexpr float kLinkSize = 0.25f;
constexpr float kSpacing = 0.3f;
// The engine's sleep speeds (m/s, rad/s), sleep delay (s) and default angular drag (1/s).
constexpr float kSleepLinear = 0.15f;
constexpr float kSleepAngular = 0.14f;
constexpr float kSleepDelay = 0.4f;
constexpr float kAngularDrag = 0.05f;
constexpr float kSkinWidth = 0.01f;

Vector3f LinkPosition(int chain, int link) { return Vector3f(kSpacing * float(link), 20.0f, 1.0f * float(chain)); }

struct EngineWorld
{
    std::vector<Object*> objects;

    EngineWorld()
    {
        for (int chain = 0; chain < kChains; ++chain)
        {
            Rigidbody* previous = nullptr;
            for (int link = 0; link < kLinks; ++link)
            {
                GameObject* gameObject = static_cast<GameObject*>(Object::CreateByClassID(ClassID(GameObject)));
                gameObject->Reset();
                objects.push_back(gameObject);
                Transform* transform = static_cast<Transform*>(AddComponent(*gameObject, ClassID(Transform)));
                transform->SetLocalPosition(LinkPosition(chain, link));
                objects.push_back(transform);
                gameObject->Activate();
                BoxCollider* box = static_cast<BoxCollider*>(AddComponent(*gameObject, ClassID(BoxCollider)));
                box->SetSize(Vector3f(kLinkSize, kLinkSize, kLinkSize));
                objects.push_back(box);
                Rigidbody* body = static_cast<Rigidbody*>(AddComponent(*gameObject, ClassID(Rigidbody)));
                objects.push_back(body);
                HingeJoint* hinge = static_cast<HingeJoint*>(AddComponent(*gameObject, ClassID(HingeJoint)));
                objects.push_back(hinge);
                hinge->SetAxis(Vector3f(0, 0, 1));
                hinge->SetAnchor(Vector3f(-0.5f * kSpacing, 0, 0));
                hinge->SetConnectedBody(previous);
                // Bullet has no cap on angular speed: without lifting the engine's (7 rad/s) the
                // two worlds would simulate different motions, with other contacts and pairs.
                body->SetMaxAngularVelocity(1e6f);
                previous = body;
            }
        }
    }
    ~EngineWorld()
    {
        for (Object* object : objects)
            if (GameObject* gameObject = dynamic_cast<GameObject*>(object))
                gameObject->Deactivate(3);
        for (auto it = objects.rbegin(); it != objects.rend(); ++it)
            DestroySingleObject(*it);
    }
    void Step() { GetPhysicsManager().FixedStep(); }
};

// The floor: the same chains in plain Bullet, no filtering, reports or write-back.
struct RawBulletWorld
{
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
    btBoxShape boxShape{btVector3(0.5f * kLinkSize, 0.5f * kLinkSize, 0.5f * kLinkSize)};
    btEmptyShape emptyShape;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::vector<std::unique_ptr<btHingeConstraint>> hinges;

    btRigidBody& Add(const Vector3f& p)
    {
        btVector3 inertia(0, 0, 0);
        boxShape.calculateLocalInertia(1.0f, inertia);
        btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, &boxShape, inertia);
        info.m_startWorldTransform.setOrigin(btVector3(p.x, p.y, p.z));
        info.m_friction = std::sqrt(0.6f);
        info.m_angularDamping = 1.0f - std::pow(1.0f - kStep * kAngularDrag, 1.0f / kStep);
        info.m_linearSleepingThreshold = kSleepLinear;
        info.m_angularSleepingThreshold = kSleepAngular;
        bodies.push_back(std::make_unique<btRigidBody>(info));
        world.addRigidBody(bodies.back().get());
        return *bodies.back();
    }
    RawBulletWorld()
    {
        world.setGravity(btVector3(0, -9.81f, 0));
        world.getSolverInfo().m_numIterations = kSolverIterations;
        world.getSolverInfo().m_linearSlop = kSkinWidth;
        gDeactivationTime = kSleepDelay;
        // The world side of each chain's first hinge: a fixed body outside the world.
        btRigidBody::btRigidBodyConstructionInfo fixedInfo(0.0f, nullptr, &emptyShape);
        bodies.push_back(std::make_unique<btRigidBody>(fixedInfo));
        btRigidBody& fixed = *bodies.back();
        const btVector3 axis(0, 0, 1);
        const btVector3 pivot(-0.5f * kSpacing, 0, 0);
        for (int chain = 0; chain < kChains; ++chain)
        {
            btRigidBody* previous = nullptr;
            for (int link = 0; link < kLinks; ++link)
            {
                const Vector3f p = LinkPosition(chain, link);
                btRigidBody& body = Add(p);
                const btVector3 otherPivot = previous != nullptr ? btVector3(0.5f * kSpacing, 0, 0) : btVector3(p.x, p.y, p.z) + pivot;
                hinges.push_back(std::make_unique<btHingeConstraint>(body, previous != nullptr ? *previous : fixed, pivot, otherPivot, axis, axis));
                world.addConstraint(hinges.back().get(), true);
                previous = &body;
            }
        }
    }
    ~RawBulletWorld()
    {
        for (auto& hinge : hinges)
            world.removeConstraint(hinge.get());
        for (auto& body : bodies)
            if (body->isInWorld())
                world.removeRigidBody(body.get());
    }
    void Step() { world.stepSimulation(kStep, 0, kStep); }
};

void HingeChainsFixedSteps(benchmark::State& state)
{
    EnsureEngine();
    BlockTimes raw, engine;
    double rawTotal = 0.0, engineTotal = 0.0;
    for (auto _ : state)
    {
        rawTotal += StepPass<RawBulletWorld>(raw);
        const double seconds = StepPass<EngineWorld>(engine);
        engineTotal += seconds;
        state.SetIterationTime(seconds);
    }
    const double toMillisecondsPerStep = 1e3 / kSteps;
    state.counters["raw_bullet_ms_per_step"] = raw.Sum() * toMillisecondsPerStep;
    state.counters["engine_ms_per_step"] = engine.Sum() * toMillisecondsPerStep;
    state.counters["engine_ratio"] = engine.Sum() / raw.Sum();
    // The ratio of the whole passes, every block counted: on a busy machine it moves less from run
    // to run than the fastest blocks do.
    state.counters["mean_ratio"] = engineTotal / rawTotal;
}
BENCHMARK(HingeChainsFixedSteps)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
} // namespace
