#include "Runtime/Filters/Mesh/CollisionMeshData.h"

void* CollisionMeshData::GetTriangleMesh(Mesh&)
{
    return m_TriangleMesh;
}

void* CollisionMeshData::GetConvexMesh(Mesh&)
{
    return m_ConvexMesh;
}

void CollisionMeshData::PrecookOnLoadingThread(Mesh&)
{
}

void CollisionMeshData::CompleteLoad(int mode)
{
    if (HasCookedData() && (mode & 1) == 0)
        m_OutOfDate = 1;
}

void CollisionMeshData::MarkOutOfDate()
{
    if (HasCookedData())
        m_OutOfDate = 1;
}

void CollisionMeshData::Cleanup()
{
    m_TriangleMesh = nullptr;
    m_ConvexMesh = nullptr;
}
