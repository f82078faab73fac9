// 1,000 boxes (100 columns of 10 on a ground) stepped 300 fixed steps of 0.02 s, three ways: raw
// Bullet stepping the same world (the floor), the physics kit alone, and the engine (physics
// manager, write-back into transforms). Each iteration runs the three passes in turn on fresh
// worlds; the counters give the milliseconds per step of each (sums of the fastest blocks, see
// PhysicsBenchSupport.h) and the ratios to raw Bullet. The goal is an engine at most 1.10 times
// raw Bullet.
#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Dynamics/BoxCollider.h"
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

constexpr int kColumns = 100;
constexpr int kBoxesPerColumn = 10;
constexpr float kFriction = 0.6f;
constexpr int kSolverIterations = 6;
// The engine's world values the floor copies: skin width (the solver's slop), sleep speeds (m/s and
// rad/s) and the seconds a body stays below them before it sleeps.
constexpr float kSkinWidth = 0.01f;
constexpr float kSleepLinear = 0.15f;
constexpr float kSleepAngular = 0.14f;
constexpr float kSleepDelay = 0.4f;
// The engine's default angular drag (1/s): each step scales the angular velocity by
// 1 - step x drag, which Bullet's damping d (v x (1 - d)^step) matches with the value below.
constexpr float kAngularDrag = 0.05f;

// Columns stand 2 m apart on a 10 x 10 grid; boxes of 1 m start a centimetre apart.
Vector3f BoxPosition(int column, int level)
{
    return Vector3f(2.0f * float(column % 10) - 9.0f, 0.5f + 1.01f * float(level), 2.0f * float(column / 10) - 9.0f);
}

struct EngineWorld
{
    std::vector<Object*> objects;

    GameObject& Make(const Vector3f& position, const Vector3f& size, bool body)
    {
        GameObject* gameObject = static_cast<GameObject*>(Object::CreateByClassID(ClassID(GameObject)));
        gameObject->Reset();
        objects.push_back(gameObject);
        Transform* transform = static_cast<Transform*>(AddComponent(*gameObject, ClassID(Transform)));
        transform->SetLocalPosition(position);
        objects.push_back(transform);
        gameObject->Activate();
        BoxCollider* box = static_cast<BoxCollider*>(AddComponent(*gameObject, ClassID(BoxCollider)));
        box->SetSize(size);
        objects.push_back(box);
        if (body)
            objects.push_back(AddComponent(*gameObject, ClassID(Rigidbody)));
        return *gameObject;
    }
    EngineWorld()
    {
        Make(Vector3f(0, -0.5f, 0), Vector3f(40, 1, 40), false);
        for (int column = 0; column < kColumns; ++column)
            for (int level = 0; level < kBoxesPerColumn; ++level)
                Make(BoxPosition(column, level), Vector3f(1, 1, 1), true);
    }
    ~EngineWorld()
    {
        for (Object* object : objects)
            if (GameObject* gameObject = dynamic_cast<GameObject*>(object))
                gameObject->Deactivate(3);
        for (auto it = objects.rbegin(); it != objects.rend(); ++it)
            DestroySingleObject(*it);
    }
    void Step()
    {
        GetPhysicsManager().FixedStep();
    }
};

// The same world made directly in a scene of its own, with the engine's body and material values.
struct KitWorld
{
    PhysicsKit& kit = *GetPhysicsSDK();
    KitScene scene;

    KitWorld()
    {
        scene = kit.CreateScene(KitSceneDesc());
        KitMaterialDesc material;
        material.dynamicFriction = material.staticFriction = kFriction;
        kit.LoadMaterialFromDesc(scene, 0, material);
        KitShapeDesc ground;
        ground.dimensions = KitVec3{20, 0.5f, 20};
        KitActorDesc groundActor;
        groundActor.globalPose.position = KitVec3{0, -0.5f, 0};
        groundActor.shapes.push_back(ground);
        kit.CreateActor(scene, groundActor);
        KitShapeDesc box;
        box.dimensions = KitVec3{0.5f, 0.5f, 0.5f};
        KitBodyDesc body;
        body.mass = 1.0f;
        body.solverIterationCount = kSolverIterations;
        for (int column = 0; column < kColumns; ++column)
            for (int level = 0; level < kBoxesPerColumn; ++level)
            {
                const Vector3f p = BoxPosition(column, level);
                KitActorDesc actor;
                actor.globalPose.position = KitVec3{p.x, p.y, p.z};
                actor.body = &body;
                actor.density = 1.0f;
                actor.shapes.push_back(box);
                kit.CreateActor(scene, actor);
            }
    }
    ~KitWorld() { kit.ReleaseScene(scene); }
    void Step()
    {
        kit.Simulate(scene, kStep);
        kit.FetchResults(scene, true);
    }
};

// The floor: the same world in plain Bullet, no filtering, reports or write-back.
struct RawBulletWorld
{
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
    btBoxShape groundShape{btVector3(20, 0.5f, 20)};
    btBoxShape boxShape{btVector3(0.5f, 0.5f, 0.5f)};
    std::vector<std::unique_ptr<btRigidBody>> bodies;

    void Add(btCollisionShape& shape, float mass, const btVector3& position)
    {
        btVector3 inertia(0, 0, 0);
        if (mass > 0.0f)
            shape.calculateLocalInertia(mass, inertia);
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, &shape, inertia);
        info.m_startWorldTransform.setOrigin(position);
        // Bullet multiplies the two frictions of a contact: each gets the root so that every
        // contact has the material's 0.6, as the kit's averaged material gives.
        info.m_friction = std::sqrt(kFriction);
        info.m_restitution = 0.0f;
        info.m_angularDamping = 1.0f - std::pow(1.0f - kStep * kAngularDrag, 1.0f / kStep);
        info.m_linearSleepingThreshold = kSleepLinear;
        info.m_angularSleepingThreshold = kSleepAngular;
        bodies.push_back(std::make_unique<btRigidBody>(info));
        world.addRigidBody(bodies.back().get());
    }
    RawBulletWorld()
    {
        world.setGravity(btVector3(0, -9.81f, 0));
        world.getSolverInfo().m_numIterations = kSolverIterations;
        world.getSolverInfo().m_linearSlop = kSkinWidth;
        gDeactivationTime = kSleepDelay;
        Add(groundShape, 0.0f, btVector3(0, -0.5f, 0));
        for (int column = 0; column < kColumns; ++column)
            for (int level = 0; level < kBoxesPerColumn; ++level)
            {
                const Vector3f p = BoxPosition(column, level);
                Add(boxShape, 1.0f, btVector3(p.x, p.y, p.z));
            }
    }
    ~RawBulletWorld()
    {
        for (auto& body : bodies)
            world.removeRigidBody(body.get());
    }
    void Step() { world.stepSimulation(kStep, 0, kStep); }
};

void BoxesFixedSteps(benchmark::State& state)
{
    EnsureEngine();
    BlockTimes raw, kit, engine;
    for (auto _ : state)
    {
        StepPass<RawBulletWorld>(raw);
        StepPass<KitWorld>(kit);
        state.SetIterationTime(StepPass<EngineWorld>(engine));
    }
    const double toMillisecondsPerStep = 1e3 / kSteps;
    state.counters["raw_bullet_ms_per_step"] = raw.Sum() * toMillisecondsPerStep;
    state.counters["kit_ms_per_step"] = kit.Sum() * toMillisecondsPerStep;
    state.counters["engine_ms_per_step"] = engine.Sum() * toMillisecondsPerStep;
    state.counters["kit_ratio"] = kit.Sum() / raw.Sum();
    state.counters["engine_ratio"] = engine.Sum() / raw.Sum();
}
BENCHMARK(BoxesFixedSteps)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
} // namespace
