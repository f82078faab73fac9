// A 32 x 32 cloth lying flat, held along one edge by a box, swinging down over 300 fixed steps of
// 0.02 s, two ways: the same soft body stepped in Bullet directly (the floor: its own soft-rigid
// world, the edge pinned), and the engine (the interactive cloth's fixed update, the physics
// manager's fixed step with the kit's cloth step and receive buffers, and a render-data update after
// each step). Each iteration runs both on fresh worlds; the counters give the milliseconds per step
// (sums of the fastest blocks, see PhysicsBenchSupport.h) and the engine's ratio to raw Bullet.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Dynamics/BoxCollider.h"
#include "Runtime/Dynamics/InteractiveCloth.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Transform/Transform.h"

#include "bench/PhysicsBenchSupport.h"

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>
#include <BulletSoftBody/btSoftBody.h>
#include <BulletSoftBody/btSoftBodyRigidBodyCollisionConfiguration.h>
#include <BulletSoftBody/btSoftRigidDynamicsWorld.h>

#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace
{
using namespace physicsbench;

constexpr int kSide = 32;          // vertices along each edge
constexpr float kSpacing = 0.05f;  // m
constexpr float kThickness = 0.02f;
constexpr int kIterations = 5;     // the kit's solver iterations

// Grid vertex (i, j) lies at (i, 0, -j) x spacing; the edge j = 0 is held.
std::vector<Vector3f> GridPoints()
{
    std::vector<Vector3f> points;
    for (int j = 0; j < kSide; ++j)
        for (int i = 0; i < kSide; ++i)
            points.push_back(Vector3f(float(i) * kSpacing, 0.0f, -float(j) * kSpacing));
    return points;
}

std::vector<UInt32> GridTriangles()
{
    std::vector<UInt32> triangles;
    for (int j = 0; j + 1 < kSide; ++j)
        for (int i = 0; i + 1 < kSide; ++i)
        {
            const UInt32 a = UInt32(j * kSide + i), b = a + 1, c = a + kSide + 1, d = a + kSide;
            triangles.insert(triangles.end(), {a, b, c, a, c, d});
        }
    return triangles;
}

struct EngineWorld
{
    std::vector<Object*> objects;
    InteractiveCloth* cloth = nullptr;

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
        GameObject& holder = Make(Vector3f(0.5f * kSpacing * float(kSide - 1), 0.0f, 0.0f));
        BoxCollider* box = static_cast<BoxCollider*>(AddComponent(holder, ClassID(BoxCollider)));
        box->SetSize(Vector3f(kSpacing * float(kSide + 1), 0.04f, 0.04f));
        objects.push_back(box);

        Mesh* mesh = static_cast<Mesh*>(Object::CreateByClassID(ClassID(Mesh)));
        mesh->Reset();
        const std::vector<Vector3f> points = GridPoints();
        const std::vector<Vector3f> normals(points.size(), Vector3f(0, 1, 0));
        const std::vector<UInt32> triangles = GridTriangles();
        mesh->SetVertices(points.data(), UInt32(points.size()));
        mesh->SetNormals(normals.data(), UInt32(normals.size()));
        mesh->SetIndices(triangles.data(), UInt32(triangles.size()), 0, kPrimitiveTriangles);

        GameObject& gameObject = Make(Vector3f(0, 0, 0));
        cloth = static_cast<InteractiveCloth*>(AddComponent(gameObject, ClassID(InteractiveCloth)));
        cloth->SetThickness(kThickness);
        ClothAttachment attachment;
        attachment.m_Collider = box;
        cloth->m_AttachedColliders.push_back(attachment);
        cloth->SetMesh(mesh);
        objects.push_back(cloth);
        objects.insert(objects.begin(), mesh);  // destroyed last
    }
    ~EngineWorld()
    {
        for (auto it = objects.rbegin(); it != objects.rend(); ++it)
            if (GameObject* gameObject = dynamic_cast<GameObject*>(*it); gameObject && gameObject->IsActive())
                gameObject->Deactivate(3);
        for (auto it = objects.rbegin(); it != objects.rend(); ++it)
            DestroySingleObject(*it);
    }
    void Step()
    {
        cloth->FixedUpdate();
        GetPhysicsManager().FixedStep();
        cloth->UpdateRenderData();
        cloth->SetVertexCountWord(0);
    }
};

// The floor: the same soft body, mass and links in Bullet's own soft-rigid world, the held edge
// pinned (mass 0), colliding with the same box.
struct RawBulletWorld
{
    btSoftBodyRigidBodyCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btSoftRigidDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
    btBoxShape boxShape{btVector3(0.5f * kSpacing * float(kSide + 1), 0.02f, 0.02f)};
    std::unique_ptr<btRigidBody> box;
    std::unique_ptr<btSoftBody> cloth;

    RawBulletWorld()
    {
        world.setGravity(btVector3(0, -9.81f, 0));
        btSoftBodyWorldInfo& info = world.getWorldInfo();
        info.m_gravity = btVector3(0, -9.81f, 0);
        info.m_broadphase = &broadphase;
        info.m_dispatcher = &dispatcher;
        info.m_sparsesdf.Initialize();
        btRigidBody::btRigidBodyConstructionInfo boxInfo(0.0f, nullptr, &boxShape);
        boxInfo.m_startWorldTransform.setOrigin(btVector3(0.5f * kSpacing * float(kSide - 1), 0, 0));
        box = std::make_unique<btRigidBody>(boxInfo);
        world.addRigidBody(box.get());

        const std::vector<Vector3f> points = GridPoints();
        std::vector<btVector3> x;
        std::vector<btScalar> m(points.size(), 1.0f);
        for (const Vector3f& p : points)
            x.push_back(btVector3(p.x, p.y, p.z));
        cloth = std::make_unique<btSoftBody>(&info, int(x.size()), x.data(), m.data());
        const std::vector<UInt32> triangles = GridTriangles();
        std::set<std::pair<UInt32, UInt32>> edges;
        for (size_t t = 0; t < triangles.size(); t += 3)
        {
            cloth->appendFace(int(triangles[t]), int(triangles[t + 1]), int(triangles[t + 2]));
            for (int k = 0; k < 3; ++k)
            {
                const UInt32 a = triangles[t + size_t(k)], b = triangles[t + size_t((k + 1) % 3)];
                if (edges.insert(std::minmax(a, b)).second)
                    cloth->appendLink(int(a), int(b));
            }
        }
        const float side = kSpacing * float(kSide - 1);
        cloth->setTotalMass(side * side, true);  // density 1 kg per square metre
        for (int i = 0; i < kSide; ++i)
            cloth->setMass(i, 0.0f);
        cloth->m_materials[0]->m_kLST = 1.0f;
        cloth->m_cfg.piterations = kIterations;
        cloth->m_cfg.kDF = 0.5f;
        cloth->m_cfg.kDP = 0.0f;
        cloth->m_cfg.collisions = btSoftBody::fCollision::SDF_RS;
        cloth->getCollisionShape()->setMargin(kThickness);
        cloth->updateConstants();
        world.addSoftBody(cloth.get());
    }
    ~RawBulletWorld()
    {
        world.removeSoftBody(cloth.get());
        world.removeRigidBody(box.get());
    }
    void Step()
    {
        world.stepSimulation(kStep, 0, kStep);
        world.getWorldInfo().m_sparsesdf.GarbageCollect();
    }
};

void ClothFixedSteps(benchmark::State& state)
{
    static const bool meshes = (RegisterClass_Mesh(), true);
    (void)meshes;
    EnsureEngine();
    BlockTimes raw, engine;
    for (auto _ : state)
    {
        StepPass<RawBulletWorld>(raw);
        state.SetIterationTime(StepPass<EngineWorld>(engine));
    }
    const double toMillisecondsPerStep = 1000.0 / double(kSteps);
    state.counters["raw_bullet_ms_per_step"] = raw.Sum() * toMillisecondsPerStep;
    state.counters["engine_ms_per_step"] = engine.Sum() * toMillisecondsPerStep;
    state.counters["engine_ratio"] = engine.Sum() / raw.Sum();
}
BENCHMARK(ClothFixedSteps)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
} // namespace

