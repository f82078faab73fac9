#pragma once
// CPU skinning: the description of one skinning task, which the device's skinning jobs copy into
// their job list, the job and clean-up those jobs run, and the kernels: a fast path over the
// processor's vector unit for packed streams and plain strided kernels for every other layout,
// both with the same arithmetic to the bit.

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Serialize/SerializeTypes.h"

// One skinning task: source and destination vertices (the position is the first three floats of a
// vertex), bone influences and the pose matrices. The pose array is owned by the description and
// released by its clean-up.
struct SkinMeshInfo
{
    int bonesPerVertex = 0;           // 1, 2 or 4
    const void* influences = nullptr; // one record per vertex; null without bones
    int boneCount = 0;                // 0: vertices are copied unchanged
    const void* inVertices = nullptr;
    void* outVertices = nullptr;
    int inStride = 0;     // bytes between source vertices
    int outStride = 0;    // bytes between destination vertices
    int normalOffset = 0; // bytes into a vertex, source and destination alike
    int tangentOffset = 0;
    bool skinNormals = false;
    bool skinTangents = false;
    int vertexCount = 0;
    Matrix4x4f* pose = nullptr; // boneCount matrices, 64-byte aligned
};
// The job list holds copies of this record: its host layout, pointers at 8 bytes.
static_assert(sizeof(SkinMeshInfo) == 72 && sizeof(void*) == 8, "SkinMeshInfo host layout");

typedef void (*SkinJobFunction)(SkinMeshInfo& info);

// Skins one description (DeformSkinnedMesh); runs on a job scheduler worker or on the thread that
// submitted it.
void SkinJob(SkinMeshInfo& info);
// Releases what a description holds once its job has finished (or was never run): the pose array.
// Main thread.
void SkinJobCleanup(SkinMeshInfo& info);
// Replaces the job and clean-up above (null: the real ones), for tests of the job machinery. Main
// thread, while no skinning job is in flight.
void SetSkinJobFunctions(SkinJobFunction job, SkinJobFunction cleanup);

// A pose array for boneCount matrices: 64-byte aligned, under the skinning label; null for 0.
Matrix4x4f* AllocateSkinPoses(int boneCount);
void FreeSkinPoses(Matrix4x4f* poses);

// Skins every vertex of the description on the calling thread. Bone count 0 copies input stride x
// vertex count bytes. Otherwise, for each vertex, the bone matrices are blended by its influences
// (1 bone: the matrix itself; 2 and 4: the weights as stored, summed from the first bone on), the
// position is transformed as a point, with skinNormals the normal and with skinTangents as well
// the tangent's xyz as directions, tangent w copied; nothing is renormalised. Tangents without
// normals are left unwritten. Streams packed as position (12 bytes), position and normal (24) or
// position, normal and tangent (40), in and out alike, take the vector kernels; others the plain
// kernels. Reentrant; writes only the output range. Influence indices must lie below the bone count.
void DeformSkinnedMesh(SkinMeshInfo& info);
// The plain strided kernels alone, for any layout (the reference the vector kernels match).
void DeformSkinnedMeshPlain(const SkinMeshInfo& info);

// Area-weighted vertex normals: every normal starts at zero, each triangle (i0, i1, i2) adds its
// unnormalised face normal cross(p1 - p0, p2 - p0) to its three vertices, then every non-zero
// normal is scaled to unit length (a vertex of degenerate triangles only keeps (0, 0, 0)).
// Positions and normals are three floats each, `stride` bytes apart. Triangles with an index not
// below vertexCount are skipped. Any thread.
void CalculateNormals(const void* positions, UInt32 positionStride, const UInt32* triangles, int vertexCount, int triangleCount,
                      void* normals, UInt32 normalStride);
