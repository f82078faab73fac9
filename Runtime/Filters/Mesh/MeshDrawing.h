#pragma once
// A mesh as the immediate draws (Runtime/Graphics/DrawUtil.h) see it: its shared vertex buffer and
// its sub-meshes. Holds a reference: the mesh must outlive it.

#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Graphics/DrawUtil.h"

class MeshDrawing : public DrawableMesh
{
public:
    explicit MeshDrawing(Mesh& mesh) : m_Mesh(mesh) {}
    VBO* GetVertexBufferForChannels(const ChannelAssigns& channels) override { return m_Mesh.GetSharedVBO(channels.GetSourceMap()); }
    int GetSubsetCount() const override { return int(m_Mesh.GetSubMeshCount()); }
    MeshSubset GetSubset(int index) const override
    {
        const SubMesh& subMesh = m_Mesh.GetSubMesh(UInt32(index));
        MeshSubset subset;
        subset.firstIndex = subMesh.firstByte / sizeof(UInt16);
        subset.indexCount = subMesh.indexCount;
        subset.topology = GfxPrimitiveType(subMesh.topology);
        subset.firstVertex = subMesh.firstVertex;
        subset.vertexCount = subMesh.vertexCount;
        return subset;
    }

private:
    Mesh& m_Mesh;
};
