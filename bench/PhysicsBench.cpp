// 1,000 boxes (100 columns of 10 on a ground) stepped 300 fixed steps of 0.02 s: through the
// engine (physics manager, write-back into transforms) against the kit stepping the same world
// directly. The goal is an engine time at most 1.10 times the kit's.
#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Dynamics/BoxCollider.h"
#include "Runtime/Dynamics/DynamicsModule.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Misc/BehaviourManager.h"
#include "Runtime/Transform/Transform.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
constexpr int kColumns = 100;
constexpr int kBoxesPerColumn = 10;
constexpr int kSteps = 300;
constexpr float kStep = 0.02f;
// Columns stand 2 m apart on a 10 x 10 grid; boxes of 1 m start a centimetre apart.
Vector3f BoxPosition(int column, int level)
{
    return Vector3f(2.0f * float(column % 10) - 9.0f, 0.5f + 1.01f * float(level), 2.0f * float(column / 10) - 9.0f);
}

void EnsureEngine()
{
    static const bool done = [] {
        RegisterBehaviourManagerCallbacks();
        AddModuleClassRegistration(&RegisterDynamicsClasses);
        RegisterAllClasses();
        InitializeAllClasses();
        InitializeManagerContext();
        GameObject::InitializeMessageHandlers();
        CallInitializeClass();
        CallPostInitializeClass();
        GameObject::InitializeMessageIdentifiers();
        PhysicsManager* manager = static_cast<PhysicsManager*>(Object::CreateByClassID(ClassID(PhysicsManager)));
        SetManagerSlot(ManagerContext::kPhysicsManager, manager);
        manager->CompleteLoad(0);
        return true;
    }();
    (void)done;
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
        material.dynamicFriction = material.staticFriction = 0.6f;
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
        body.solverIterationCount = 6;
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
};

void BM_EngineFixedSteps(benchmark::State& state)
{
    EnsureEngine();
    PhysicsManager& manager = GetPhysicsManager();
    for (auto _ : state)
    {
        state.PauseTiming();
        {
            EngineWorld world;
            state.ResumeTiming();
            for (int step = 0; step < kSteps; ++step)
                manager.FixedStep();
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_EngineFixedSteps)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_KitSteps(benchmark::State& state)
{
    EnsureEngine();
    for (auto _ : state)
    {
        state.PauseTiming();
        {
            KitWorld world;
            state.ResumeTiming();
            for (int step = 0; step < kSteps; ++step)
            {
                world.kit.Simulate(world.scene, kStep);
                world.kit.FetchResults(world.scene, true);
            }
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_KitSteps)->Unit(benchmark::kMillisecond)->Iterations(5);
} // namespace
