#pragma once
// Immediate mesh drawing for scripts (the one-off mesh draws and the procedural draws of the
// graphics API): the current pass must already be set up. Main thread only.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

class ChannelAssigns;
class ComputeBuffer;
class VBO;

// One subset of a mesh: a range of its index buffer drawn as one topology over a vertex range.
struct MeshSubset
{
    UInt32 firstIndex = 0;
    UInt32 indexCount = 0;
    GfxPrimitiveType topology = kPrimitiveTriangles;
    UInt32 firstVertex = 0;
    UInt32 vertexCount = 0;
};

// What these helpers need of a mesh; meshes implement it.
class DrawableMesh
{
public:
    virtual ~DrawableMesh() = default;
    // The mesh's vertex buffer prepared for those channels, or null.
    virtual VBO* GetVertexBufferForChannels(const ChannelAssigns& channels) = 0;
    virtual int GetSubsetCount() const = 0;
    virtual MeshSubset GetSubset(int index) const = 0;
};

// Draws one subset (clamped to the last, 0 without subsets); nothing without a vertex buffer.
void DrawMeshSubset(const ChannelAssigns& channels, DrawableMesh& mesh, int subset);
// Draws with the world matrix of the position and rotation (scale 1), through the current
// camera's view when there is one; subset -1 draws every subset. The device's view and world
// matrices are restored afterwards.
void DrawMeshNow(const ChannelAssigns& channels, DrawableMesh& mesh, const Vector3f& position, const Quaternionf& rotation,
                 int subset);
void DrawMeshNowMatrix(const ChannelAssigns& channels, DrawableMesh& mesh, const Matrix4x4f& matrix, int subset);
// Draws without vertex data; an instance count above 1 needs instancing.
void DrawProcedural(GfxPrimitiveType topology, int vertexCount, int instanceCount);
// The draw arguments come from the buffer at the byte offset; needs instancing and compute.
void DrawProceduralIndirect(GfxPrimitiveType topology, ComputeBuffer* buffer, UInt32 offset);
