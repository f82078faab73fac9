#pragma once
// CPU skinning: the description of one skinning task, which the device's skinning jobs copy into
// their job list, and the job and clean-up those jobs run.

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

// Skins one description; runs on a job scheduler worker or on the thread that submitted it.
void SkinJob(SkinMeshInfo& info);
// Releases what a description holds once its job has finished (or was never run). Main thread.
void SkinJobCleanup(SkinMeshInfo& info);
// Installs the job and clean-up the two functions above forward to (null: nothing). The skinning
// kernels are not in this build yet; until then the caller supplies both. Main thread, while no
// skinning job is in flight.
void SetSkinJobFunctions(SkinJobFunction job, SkinJobFunction cleanup);

// Area-weighted vertex normals: every normal starts at zero, each triangle (i0, i1, i2) adds its
// unnormalised face normal cross(p1 - p0, p2 - p0) to its three vertices, then every non-zero
// normal is scaled to unit length (a vertex of degenerate triangles only keeps (0, 0, 0)).
// Positions and normals are three floats each, `stride` bytes apart. Triangles with an index not
// below vertexCount are skipped. Any thread.
void CalculateNormals(const void* positions, UInt32 positionStride, const UInt32* triangles, int vertexCount, int triangleCount,
                      void* normals, UInt32 normalStride);
