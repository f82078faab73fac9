#pragma once
// Skeletons as the animation runtime keeps them in an avatar's constant: nodes with their parent
// and rotation-limit indices, one name ID per node, the limit records, a pose of one xform per node,
// and the per-layer skeleton masks of a controller. Plain blob records (see memory/Blob.h).

#include "Runtime/Animation/vorrant/human/HumanPose.h"

namespace vorrant
{
namespace skeleton
{
struct Node
{
    SInt32 m_ParentId = -1;
    SInt32 m_AxesId = -1;

    static constexpr size_t kStreamSize = 8;
    static const char* GetTypeString() { return "Node"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferWithTypeString(m_ParentId, "m_ParentId", "SInt32");
        transfer.TransferWithTypeString(m_AxesId, "m_AxesId", "SInt32");
    }
};

// Rotation limits in radians, one lane per axis (x, y, z).
struct Limit
{
    math::float4 m_Min{1.0f, 1.0f, 1.0f, 1.0f};
    math::float4 m_Max{-1.0f, -1.0f, -1.0f, -1.0f};

    static const char* GetTypeString() { return "Limit"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Min, "m_Min");
        transfer.Transfer(m_Max, "m_Max");
    }
};

struct Axes
{
    math::float4 m_PreQ{0.0f, 0.0f, 0.0f, 1.0f};
    math::float4 m_PostQ{0.0f, 0.0f, 0.0f, 1.0f};
    math::float4 m_Sgn{1.0f, 1.0f, 1.0f, 1.0f};
    Limit m_Limit;
    float m_Length = 1.0f;
    UInt32 m_Type = 3;

    static constexpr size_t kStreamSize = 88;
    static const char* GetTypeString() { return "Axes"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_PreQ, "m_PreQ");
        transfer.Transfer(m_PostQ, "m_PostQ");
        transfer.Transfer(m_Sgn, "m_Sgn");
        transfer.Transfer(m_Limit, "m_Limit");
        transfer.Transfer(m_Length, "m_Length");
        transfer.TransferWithTypeString(m_Type, "m_Type", "UInt32");
    }
};

// m_ID shares the node count of m_Node.
struct Skeleton
{
    BlobArray<Node> m_Node;
    OffsetPtr<UInt32> m_ID;
    BlobArray<Axes> m_AxesArray;

    UInt32 GetNodeCount() const { return m_Node.m_Count; }

    static const char* GetTypeString() { return "Skeleton"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Node, "m_Node");
        TransferBlobArray(transfer, m_Node.m_Count, m_ID, "m_ID", true);
        transfer.Transfer(m_AxesArray, "m_AxesArray");
    }
};

struct alignas(16) SkeletonPose
{
    BlobArray<math::xform> m_X;

    static const char* GetTypeString() { return "SkeletonPose"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_X, "m_X");
    }
};

struct SkeletonMaskElement
{
    UInt32 m_Index = 0;
    float m_Weight = 0.0f;

    static constexpr size_t kStreamSize = 8;
    static const char* GetTypeString() { return "SkeletonMaskElement"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferWithTypeString(m_Index, "m_Index", "UInt32");
        transfer.Transfer(m_Weight, "m_Weight");
    }
};

struct SkeletonMask
{
    BlobArray<SkeletonMaskElement> m_Data;

    static const char* GetTypeString() { return "SkeletonMask"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Data, "m_Data");
    }
};

// The first fault of a skeleton (a parent outside [0, i) for node i > 0, a root with a parent, an
// axes index outside the array, a missing array), written as "<prefix>.<field>"; empty when sound.
std::string CheckSkeleton(const Skeleton& skeleton, const std::string& prefix);
} // namespace skeleton
} // namespace vorrant
