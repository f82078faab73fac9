/*
 * Gives each test a fresh kit and scene, plus helpers that fill descriptors and create actors in
 * it. The kit reports into the fixture's error stream, so a test can compare counts or messages
 * before and after a call. Fixtures that override SetUp must run KitTest::SetUp first, since the
 * helpers use the kit and scene it makes.
 */
#pragma once
// A kit over Bullet with one scene, and helpers that build the small worlds the tests use.

#include "Platform/PhysicsKit/BulletPhysicsKit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class CountingErrorStream : public KitErrorStream
{
public:
    void ReportError(KitErrorCode code, const char* message, const char*, int) override
    {
        // Both lists grow together, so an index names the same report in each.
        codes.push_back(code);
        messages.push_back(message);
    }
    bool ReportAssertViolation(const char*, const char*, int) override { return true; }
    void Print(const char*) override {}
    std::vector<int> codes;
    std::vector<std::string> messages;
};

inline KitPose At(float x, float y, float z) { return KitPose{KitQuat{}, KitVec3{x, y, z}}; }

// Takes half extents: BoxShape(1, 0.2f, 2) measures 2 x 0.4 x 4, so it weighs 3.2 at density 1.
inline KitShapeDesc BoxShape(float hx, float hy, float hz)
{
    KitShapeDesc shape;
    shape.type = KitShapeType::Box;
    shape.dimensions = KitVec3{hx, hy, hz};
    return shape;
}

inline KitShapeDesc SphereShape(float radius)
{
    KitShapeDesc shape;
    shape.type = KitShapeType::Sphere;
    shape.radius = radius;
    return shape;
}

class KitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KitSdkDesc desc;
        desc.errorStream = &errors;
        kit = CreateBulletPhysicsKit(desc);
        ASSERT_TRUE(kit);
        scene = kit->CreateScene(KitSceneDesc());
        ASSERT_FALSE(scene.IsNull());
    }
    // Runs before a derived fixture's members are destroyed, so the kit goes while an allocator
    // held there still exists.
    void TearDown() override { kit.reset(); }

    KitActor Static(const KitPose& pose, const KitShapeDesc& shape)
    {
        KitActorDesc desc;
        desc.globalPose = pose;
        desc.shapes.push_back(shape);
        return kit->CreateActor(scene, desc);
    }
    KitActor Dynamic(const KitPose& pose, const KitShapeDesc& shape, float density = 1.0f, uint32_t bodyFlags = 0)
    {
        KitBodyDesc body;
        body.flags = bodyFlags;
        KitActorDesc desc;
        desc.globalPose = pose;
        // Points at a local, which must outlive the CreateActor call below.
        desc.body = &body;
        desc.density = density;
        desc.shapes.push_back(shape);
        return kit->CreateActor(scene, desc);
    }
    // Centre -0.5 plus half height 0.5 puts the top face at y = 0.
    KitActor Ground() { return Static(At(0, -0.5f, 0), BoxShape(20, 0.5f, 20)); }
    void Step(int steps, float dt = 0.02f)
    {
        for (int i = 0; i < steps; ++i)
        {
            // A failed ASSERT leaves only Step; the calling test carries on.
            ASSERT_TRUE(kit->Simulate(scene, dt));
            ASSERT_TRUE(kit->FetchResults(scene, true));
        }
    }

    CountingErrorStream errors;
    std::unique_ptr<PhysicsKit> kit;
    KitScene scene;
};
