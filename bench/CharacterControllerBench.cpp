// 500 character controllers walking over a ground of 500 boxes for 300 frames, two ways: one capsule
// sweep per controller and frame issued to raw Bullet (the floor: the same ground as Bullet
// collision objects, each capsule advanced to its first hit), and the engine (game objects with
// character controllers over box colliders, each frame one CharacterController::Move per
// controller: step-up, slide and fall passes, hit collection and the transform write-back). The
// counters give the milliseconds per frame of each (sums of the fastest blocks) and their ratio.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Dynamics/BoxCollider.h"
#include "Runtime/Dynamics/CharacterController.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Transform/Transform.h"

#include "bench/PhysicsBenchSupport.h"

#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>

#include <memory>
#include <vector>

namespace
{
using namespace physicsbench;

constexpr int kControllerRows = 20;
constexpr int kControllerColumns = 25;
constexpr int kTileRows = 20;
constexpr int kTileColumns = 25;
constexpr float kTile = 5.0f;      // m, square tiles 1 m thick with their tops at y = 0
constexpr float kSpacing = 3.0f;   // m between controllers
constexpr float kRadius = 0.3f;    // the controllers' default capsule
constexpr float kHeight = 2.0f;
// Each frame: 0.05 m along +x and a little fall, so that every move meets the ground.
const Vector3f kMotion(0.05f, -0.02f, 0.0f);

Vector3f TileCentre(int row, int column) { return Vector3f(kTile * (float(column) + 0.5f), -0.5f, kTile * (float(row) + 0.5f)); }
Vector3f ControllerStart(int row, int column) { return Vector3f(5.0f + kSpacing * float(column), 1.09f, 5.0f + kSpacing * float(row)); }

struct EngineWorld
{
    std::vector<Object*> objects;
    std::vector<CharacterController*> controllers;

    GameObject& Make(const Vector3f& position)
    {
        GameObject* gameObject = static_cast<GameObject*>(Object::CreateByClassID(ClassID(GameObject)));
        gameObject->Reset();
        objects.push_back(gameObject);
        Transform* transform = static_cast<Transform*>(AddComponent(*gameObject, ClassID(Transform)));
        transform->SetLocalPosition(position);
        objects.push_back(transform);
        gameObject->Activate();
        return *gameObject;
    }
    EngineWorld()
    {
        for (int row = 0; row < kTileRows; ++row)
            for (int column = 0; column < kTileColumns; ++column)
            {
                BoxCollider* box = static_cast<BoxCollider*>(AddComponent(Make(TileCentre(row, column)), ClassID(BoxCollider)));
                box->SetSize(Vector3f(kTile, 1.0f, kTile));
                objects.push_back(box);
            }
        for (int row = 0; row < kControllerRows; ++row)
            for (int column = 0; column < kControllerColumns; ++column)
            {
                CharacterController* controller =
                    static_cast<CharacterController*>(AddComponent(Make(ControllerStart(row, column)), ClassID(CharacterController)));
                objects.push_back(controller);
                controllers.push_back(controller);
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
    void Step()
    {
        for (CharacterController* controller : controllers)
            controller->Move(kMotion);
    }
};

// The floor: the same ground in a plain Bullet collision world and one sweep per capsule.
struct RawBulletWorld
{
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btCollisionWorld world{&dispatcher, &broadphase, &configuration};
    btBoxShape tileShape{btVector3(0.5f * kTile, 0.5f, 0.5f * kTile)};
    btCapsuleShape capsule{kRadius, kHeight - 2.0f * kRadius};
    std::vector<std::unique_ptr<btCollisionObject>> tiles;
    std::vector<btVector3> positions;

    RawBulletWorld()
    {
        for (int row = 0; row < kTileRows; ++row)
            for (int column = 0; column < kTileColumns; ++column)
            {
                const Vector3f c = TileCentre(row, column);
                auto tile = std::make_unique<btCollisionObject>();
                tile->setCollisionShape(&tileShape);
                tile->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(c.x, c.y, c.z)));
                world.addCollisionObject(tile.get());
                tiles.push_back(std::move(tile));
            }
        for (int row = 0; row < kControllerRows; ++row)
            for (int column = 0; column < kControllerColumns; ++column)
            {
                const Vector3f p = ControllerStart(row, column);
                positions.emplace_back(p.x, p.y, p.z);
            }
    }
    ~RawBulletWorld()
    {
        for (auto& tile : tiles)
            world.removeCollisionObject(tile.get());
    }
    void Step()
    {
        const btVector3 motion(kMotion.x, kMotion.y, kMotion.z);
        for (btVector3& position : positions)
        {
            const btTransform from(btQuaternion::getIdentity(), position);
            const btTransform to(btQuaternion::getIdentity(), position + motion);
            btCollisionWorld::ClosestConvexResultCallback callback(from.getOrigin(), to.getOrigin());
            world.convexSweepTest(&capsule, from, to, callback);
            position += motion * (callback.hasHit() ? callback.m_closestHitFraction : btScalar(1));
        }
    }
};

void ControllersWalkingOverBoxes(benchmark::State& state)
{
    EnsureEngine();
    BlockTimes raw, engine;
    for (auto _ : state)
    {
        StepPass<RawBulletWorld>(raw);
        state.SetIterationTime(StepPass<EngineWorld>(engine));
    }
    const double toMillisecondsPerFrame = 1e3 / kSteps;
    state.counters["raw_bullet_ms_per_frame"] = raw.Sum() * toMillisecondsPerFrame;
    state.counters["engine_ms_per_frame"] = engine.Sum() * toMillisecondsPerFrame;
    state.counters["engine_ratio"] = engine.Sum() / raw.Sum();
}
BENCHMARK(ControllersWalkingOverBoxes)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
} // namespace
