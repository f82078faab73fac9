#pragma once
// The object model's start-up for the mesh suites (the engine's classes, the mesh and a suite's
// own), and small meshes.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Filters/Mesh/Mesh.h"

#include <gtest/gtest.h>

namespace meshtest
{
// Once per process, in the engine's order.
inline void StartObjectModel(void (*registerSuiteClasses)())
{
    static bool started = false;
    if (started)
        return;
    started = true;
    RegisterAllClasses();
    RegisterClass_Mesh();
    if (registerSuiteClasses != nullptr)
        registerSuiteClasses();
    InitializeAllClasses();
    GameObject::InitializeMessageHandlers();
    InitializeManagerContext();
    CallInitializeClass();
    CallPostInitializeClass();
    GameObject::InitializeMessageIdentifiers();
}

inline Mesh* NewMesh(const char* name = "")
{
    Mesh* mesh = static_cast<Mesh*>(Object::CreateByClassID(ClassID(Mesh)));
    mesh->Reset();
    mesh->SetName(name);
    return mesh;
}

// Four vertices of a unit quad in z = 0 and the two triangles (0, 1, 2), (0, 2, 3).
inline void MakeQuad(Mesh& mesh)
{
    const Vector3f positions[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    mesh.SetVertices(positions, 4);
    const UInt32 triangles[6] = {0, 1, 2, 0, 2, 3};
    EXPECT_TRUE(mesh.SetIndices(triangles, 6, 0, kPrimitiveTriangles));
}
} // namespace meshtest
