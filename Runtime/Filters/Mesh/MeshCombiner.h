#pragma once
// Mesh combining: the sub-meshes of several meshes, each placed by its own matrix, written into one
// target mesh. Vertices are transformed and concatenated channel by channel (a source lacking a
// channel the output has gets that channel's default), indices offset and concatenated into one
// sub-mesh or one per source; the lightmap scale and offset of each source goes into the second
// texture set. Static batching builds its shared meshes through the two Internal forms. Main thread.

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

#include <vector>

class Mesh;

struct CombineInstance
{
    Mesh* mesh = nullptr;
    int subMeshIndex = 0;
    Matrix4x4f transform = Matrix4x4f(Matrix4x4f::kIdentity);
    Vector4f lightmapTilingOffset = Vector4f(1, 1, 0, 0); // scale x, scale y, offset x, offset y
    int vertexOffset = 0; // first vertex in the combined data, when the caller gives it
};

// Checks the target's and the sources' access (errors stop before the target changes; null meshes
// and bad sub-mesh indices warn and contribute nothing), then combines and recomputes the bounds.
void CombineMeshes(const std::vector<CombineInstance>& instances, Mesh& target, bool mergeSubMeshes, bool useMatrices);
// The target's vertex data, bone influences and bind poses from the valid sources. False, with the
// target unchanged and an error logged, when the sources hold more than 65535 vertices together
// (the indices are 16-bit).
bool CombineMeshVertices(const std::vector<CombineInstance>& instances, const char* name, Mesh& target, bool useMatrices);
// The target's sub-meshes: one, or one per instance, with indices moved to where each source's
// vertices landed (the vertexOffset field, or the running sum of the source vertex counts), and a
// mirroring matrix's triangles reversed to keep them front-facing.
void CombineMeshIndices(const std::vector<CombineInstance>& instances, Mesh& target, bool mergeSubMeshes, bool useVertexOffsets);

// A new mesh with the transformed vertices of every instance; null when combining refuses.
Mesh* InternalCombineVertices(const std::vector<CombineInstance>& instances, const char* name);
// One sub-mesh per instance over the vertex offsets given; then the mesh stops being readable,
// keeps its indices and completes its load.
void InternalCombineIndices(const std::vector<CombineInstance>& instances, Mesh& combined);
