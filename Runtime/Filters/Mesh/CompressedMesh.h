#pragma once
// The compressed form of a mesh ("m_MeshCompression" 1 to 3): every channel quantised into
// bit-packed arrays. The mesh's write compresses into it and writes its plain vertex data, index
// buffer and bone influences empty; its read decodes it back into ordinary vertex data. Level 1 keeps
// the most precision, 3 the least. Bind poses and blend shapes stay in their plain fields.
//
// The thread that reads or writes the mesh.

#include "Runtime/Serialize/PackedBitVector.h"

class Mesh;

struct CompressedMesh
{
    PackedFloatVector m_Vertices;
    PackedFloatVector m_UV;
    PackedFloatVector m_BindPoses;
    PackedFloatVector m_Normals;
    PackedFloatVector m_Tangents;
    PackedIntVector m_Weights;
    PackedIntVector m_NormalSigns;
    PackedIntVector m_TangentSigns;
    PackedIntVector m_BoneIndices;
    PackedIntVector m_Triangles;
    PackedIntVector m_Colors;

    static const char* GetTypeString() { return "CompressedMesh"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// Fills the compressed form of the mesh at a level of 1 to 3 (others are taken as the nearest).
// A mesh with texture set 1 but not set 0 logs a warning and loses its texture coordinates.
void CompressMesh(CompressedMesh& compressed, const Mesh& mesh, int level);

// Replaces the mesh's vertices (default stream layout, all-float formats), indices and bone
// influences, and bind poses when the form holds any, by the decoded ones. False, with the mesh
// unchanged, when the arrays do not fit one another: a bit size above 32, data shorter than its
// items, positions not in threes, more than 65535 vertices, indices wider than 16 bits, or
// normal, sign, texture, colour, weight or bone-index counts that do not match the vertex count.
bool DecompressMesh(const CompressedMesh& compressed, Mesh& mesh);
