#pragma once
// Blend trees as a controller's constant keeps them: nodes with their children, blend parameters and
// per-type blend data, leaf nodes with their clip ID and duration.

#include "Runtime/Animation/vorrant/animation/ValueArray.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Serialize/SerializeMathTypes.h"

namespace vorrant
{
namespace animation
{
// Stored under the same type name as the 2D data (the files name it so).
struct Blend1dDataConstant
{
    BlobArray<float> m_ChildThresholdArray;

    static const char* GetTypeString() { return "Blend2dDataConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_ChildThresholdArray, "m_ChildThresholdArray");
    }
};

struct MotionNeighborList
{
    BlobArray<UInt32> m_NeighborArray;

    static const char* GetTypeString() { return "MotionNeighborList"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NeighborArray, "m_NeighborArray");
    }
};

struct Blend2dDataConstant
{
    BlobArray<Vector2f> m_ChildPositionArray;
    BlobArray<float> m_ChildMagnitudeArray;
    BlobArray<Vector2f> m_ChildPairVectorArray;
    BlobArray<float> m_ChildPairAvgMagInvArray;
    BlobArray<MotionNeighborList> m_ChildNeighborListArray;

    static const char* GetTypeString() { return "Blend2dDataConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_ChildPositionArray, "m_ChildPositionArray");
        transfer.Transfer(m_ChildMagnitudeArray, "m_ChildMagnitudeArray");
        transfer.Transfer(m_ChildPairVectorArray, "m_ChildPairVectorArray");
        transfer.Transfer(m_ChildPairAvgMagInvArray, "m_ChildPairAvgMagInvArray");
        transfer.Transfer(m_ChildNeighborListArray, "m_ChildNeighborListArray");
    }
};

struct BlendTreeNodeConstant
{
    UInt32 m_BlendType = 0;
    UInt32 m_BlendEventID = ~0u;
    UInt32 m_BlendEventYID = ~0u;
    BlobArray<UInt32> m_ChildIndices;
    OffsetPtr<Blend1dDataConstant> m_Blend1dData;
    OffsetPtr<Blend2dDataConstant> m_Blend2dData;
    UInt32 m_ClipID = ~0u;
    float m_Duration = 0.0f;
    // Not stored: the blend evaluation's cycle offset and mirror flag of the node.
    float m_CycleOffset = 0.0f;
    bool m_Mirror = false;

    static const char* GetTypeString() { return "BlendTreeNodeConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferWithTypeString(m_BlendType, "m_BlendType", "UInt32");
        transfer.TransferWithTypeString(m_BlendEventID, "m_BlendEventID", "UInt32");
        transfer.TransferWithTypeString(m_BlendEventYID, "m_BlendEventYID", "UInt32");
        transfer.Transfer(m_ChildIndices, "m_ChildIndices");
        transfer.Transfer(m_Blend1dData, "m_Blend1dData");
        transfer.Transfer(m_Blend2dData, "m_Blend2dData");
        transfer.TransferWithTypeString(m_ClipID, "m_ClipID", "UInt32");
        transfer.Transfer(m_Duration, "m_Duration");
    }
};

struct BlendTreeConstant
{
    BlobArray<OffsetPtr<BlendTreeNodeConstant>> m_NodeArray;
    OffsetPtr<ValueArrayConstant> m_BlendEventArrayConstant;

    static const char* GetTypeString() { return "BlendTreeConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NodeArray, "m_NodeArray");
        transfer.Transfer(m_BlendEventArrayConstant, "m_BlendEventArrayConstant");
    }
};

// ---- Evaluation ----

// The tree's parameters (a ValueArray made from m_BlendEventArrayConstant; null without one).
struct BlendTreeMemory
{
    OffsetPtr<ValueArray> m_ValueArray;
};

struct WeightedLeaf
{
    float m_Weight;
    UInt32 m_ClipID;  // all bits set: the end of the used entries
    bool m_Reverse;
    bool m_Mirror;
    float m_CycleOffset;
};

struct BlendTreeOutput
{
    WeightedLeaf* m_Leaves;
    UInt32 m_Capacity;
    float m_Duration;
};

// Scratch sized by the node count: node weights, the children's weights of the node at hand, an
// integer array and two floats per node.
struct BlendTreeWorkspace
{
    float* m_NodeWeights;
    float* m_ChildWeights;
    SInt32* m_Indices;
    float* m_Pairs;
};

// Null when the allocator refuses (what was made is freed); destroys accept null.
BlendTreeMemory* CreateBlendTreeMemory(const BlendTreeConstant& tree, memory::Allocator& allocator);
void DestroyBlendTreeMemory(BlendTreeMemory* memory, memory::Allocator& allocator);
BlendTreeOutput* CreateBlendTreeOutput(const BlendTreeConstant& tree, UInt32 capacity, memory::Allocator& allocator);
void DestroyBlendTreeOutput(BlendTreeOutput* output, memory::Allocator& allocator);
BlendTreeWorkspace* CreateBlendTreeWorkspace(const BlendTreeConstant& tree, memory::Allocator& allocator);
void DestroyBlendTreeWorkspace(BlendTreeWorkspace* workspace, memory::Allocator& allocator);

// The most leaves the tree weights at once: 1D nodes weight two neighbours, 2D nodes all children.
UInt32 GetMaxBlendedLeafCount(const BlendTreeConstant& tree);
// The weighted leaves in node order (at most the output's capacity), and their weighted duration
// (1.0 when none is listed). A parameter missing from the tree's constant reads 0.
void EvaluateBlendTree(const BlendTreeConstant& tree, const BlendTreeMemory& memory, BlendTreeOutput& output, BlendTreeWorkspace& workspace);
// The weights of one node's children for the input (x, y); y is unused by 1D nodes. Equal
// neighbouring 1D thresholds weigh 0 between them; a freeform node whose weights are all 0 gives
// each child 1/n.
void GetBlendWeights(const BlendTreeNodeConstant& node, BlendTreeWorkspace& workspace, float* childWeights, float x, float y);

// The first fault of a tree (a missing node or array, a child index not after its node or outside
// the tree, a blend type without an evaluation, 1D or 2D arrays not sized for the children).
std::string CheckBlendTree(const BlendTreeConstant* tree, const std::string& prefix);
} // namespace animation
} // namespace vorrant
