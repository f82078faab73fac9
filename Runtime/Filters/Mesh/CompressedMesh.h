#pragma once
// The compressed form of a mesh: every channel quantized into bit-packed arrays. This build
// carries the serialized record only: CompressMesh writes every array empty and nothing
// decompresses, so a mesh stored with compression reads as an empty mesh.

#include "Runtime/Serialize/SerializeTraits.h"

#include <vector>

class Mesh;

// Values quantized between a start and a range ("PackedBitVector", float form).
struct PackedFloatVector
{
    UInt32 m_NumItems = 0;
    float m_Range = 0.0f;
    float m_Start = 0.0f;
    std::vector<UInt8> m_Data;
    UInt8 m_BitSize = 0;

    static const char* GetTypeString() { return "PackedBitVector"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// Unsigned codes of m_BitSize bits ("PackedBitVector", integer form).
struct PackedIntVector
{
    UInt32 m_NumItems = 0;
    std::vector<UInt8> m_Data;
    UInt8 m_BitSize = 0;

    static const char* GetTypeString() { return "PackedBitVector"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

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

// Fills the compressed form of the mesh at a level of 1 to 3; here every array stays empty.
void CompressMesh(CompressedMesh& compressed, Mesh& mesh, int level);
