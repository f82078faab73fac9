#pragma once
// The object model's start-up for the mesh suites (the engine's classes, the mesh and a suite's
// own), and small meshes.

#include "Runtime/Filters/Mesh/Mesh.h"
#include "Tests/BaseClasses/ObjectModelStartup.h"

#include <gtest/gtest.h>

#include <vector>

namespace meshtest
{
// The object model with the mesh class and the suite's own classes (null for none), once per
// process.
inline void StartObjectModel(void (*registerSuiteClasses)())
{
    static void (*suiteClasses)() = nullptr;
    suiteClasses = registerSuiteClasses;
    objectmodeltest::StartObjectModel([] {
        RegisterClass_Mesh();
        if (suiteClasses != nullptr)
            suiteClasses();
    });
}

inline Mesh* NewMesh(const char* name = "")
{
    Mesh* mesh = static_cast<Mesh*>(Object::CreateByClassID(ClassID(Mesh)));
    mesh->Reset();
    mesh->SetName(name);
    return mesh;
}

// A test over the meshes it makes with New, destroyed after it.
class MeshTest : public ::testing::Test
{
protected:
    void SetUp() override { StartObjectModel(nullptr); }
    void TearDown() override
    {
        for (Object* object : objects)
            DestroySingleObject(object);
    }
    Mesh& New(const char* name = "Mesh")
    {
        objects.push_back(NewMesh(name));
        return *static_cast<Mesh*>(objects.back());
    }
    std::vector<Object*> objects;
};

// Four vertices of a unit quad in z = 0 and the two triangles (0, 1, 2), (0, 2, 3).
inline void MakeQuad(Mesh& mesh)
{
    const Vector3f positions[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    mesh.SetVertices(positions, 4);
    const UInt32 triangles[6] = {0, 1, 2, 0, 2, 3};
    EXPECT_TRUE(mesh.SetIndices(triangles, 6, 0, kPrimitiveTriangles));
}
} // namespace meshtest
