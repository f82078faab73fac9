/*
 * Checks blend trees held as constants and evaluates them into a list of weighted clips.
 * CheckBlendTree tests the array sizes and index ranges that the evaluation relies on without
 * testing, so a tree should pass it first. The creators then make a tree's parameter values,
 * output and scratch, which EvaluateBlendTree takes together. It walks the node array once from
 * front to back, turns parameters into child weights through GetBlendWeights and multiplies them
 * down to the leaves. That walk, and the backward one that counts leaves, work because a child's
 * index is greater than its parent's.
 */
#include "Runtime/Animation/vorrant/statemachine/BlendTree.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace vorrant
{
namespace animation
{
namespace
{
std::string Field(const std::string& prefix, const char* name, UInt32 index)
{
    return prefix + "." + name + "[" + std::to_string(index) + "]";
}

// Tells a broken array from an empty one: a null pointer counts as missing only when the count is
// not 0.
template<class T>
bool Missing(const BlobArray<T>& array)
{
    return array.m_Count != 0 && array.Get() == nullptr;
}

std::string CheckNode(const BlendTreeNodeConstant& node, UInt32 index, UInt32 nodeCount, const std::string& at)
{
    const UInt32 children = node.m_ChildIndices.m_Count;
    if (Missing(node.m_ChildIndices))
        return at + ".m_ChildIndices";
    for (UInt32 c = 0; c < children; ++c)
    {
        const UInt32 child = node.m_ChildIndices[c];
        // A child has to come after its parent, which rules out cycles and lets EvaluateBlendTree
        // and RootLeafCount finish in one pass. Node 2 of 5 may name only 3 or 4.
        if (child <= index || child >= nodeCount)
            return Field(at, "m_ChildIndices", c);
    }
    if (children == 0)
        return std::string();
    if (node.m_BlendType == 0)
    {
        const Blend1dDataConstant* data = node.m_Blend1dData.Get();
        if (data == nullptr || data->m_ChildThresholdArray.m_Count != children || Missing(data->m_ChildThresholdArray))
            return at + ".m_Blend1dData.m_ChildThresholdArray";
        return std::string();
    }
    // Types 1 to 3 share the 2D data; GetBlendWeights would send a higher value to its default
    // case.
    if (node.m_BlendType > 3)
        return at + ".m_BlendType";
    const Blend2dDataConstant* data = node.m_Blend2dData.Get();
    if (data == nullptr)
        return at + ".m_Blend2dData";
    const std::string data2d = at + ".m_Blend2dData.";
    // Multiplied in 64 bits, because 65536 children would wrap a 32-bit product to 0 and an empty
    // pair array would then match.
    const UInt64 pairs = UInt64(children) * children;
    if (data->m_ChildPositionArray.m_Count != children || Missing(data->m_ChildPositionArray))
        return data2d + "m_ChildPositionArray";
    if (data->m_ChildMagnitudeArray.m_Count != children || Missing(data->m_ChildMagnitudeArray))
        return data2d + "m_ChildMagnitudeArray";
    if (data->m_ChildPairVectorArray.m_Count != pairs || Missing(data->m_ChildPairVectorArray))
        return data2d + "m_ChildPairVectorArray";
    if (data->m_ChildPairAvgMagInvArray.m_Count != pairs || Missing(data->m_ChildPairAvgMagInvArray))
        return data2d + "m_ChildPairAvgMagInvArray";
    if (data->m_ChildNeighborListArray.m_Count != children || Missing(data->m_ChildNeighborListArray))
        return data2d + "m_ChildNeighborListArray";
    for (UInt32 c = 0; c < children; ++c)
    {
        const MotionNeighborList& list = data->m_ChildNeighborListArray[c];
        const std::string listAt = data2d + "m_ChildNeighborListArray[" + std::to_string(c) + "]";
        if (Missing(list.m_NeighborArray))
            return listAt + ".m_NeighborArray";
        for (UInt32 n = 0; n < list.m_NeighborArray.m_Count; ++n)
        {
            // Neighbours are positions among this node's children, not node indices.
            if (list.m_NeighborArray[n] >= children)
                return Field(listAt, "m_NeighborArray", n);
        }
    }
    return std::string();
}
} // namespace

// Returns the path of the first fault, or an empty string. A null tree is reported by prefix
// alone, so prefix must not be empty.
std::string CheckBlendTree(const BlendTreeConstant* tree, const std::string& prefix)
{
    if (tree == nullptr)
        return prefix;
    if (Missing(tree->m_NodeArray))
        return prefix + ".m_NodeArray";
    const UInt32 count = tree->m_NodeArray.m_Count;
    for (UInt32 i = 0; i < count; ++i)
    {
        const std::string at = Field(prefix, "m_NodeArray", i);
        const BlendTreeNodeConstant* node = tree->m_NodeArray[i].Get();
        if (node == nullptr)
            return at;
        std::string fault = CheckNode(*node, i, count, at);
        if (!fault.empty())
            return fault;
    }
    UInt32 counts[4];
    return CheckValueArrayConstant(tree->m_BlendEventArrayConstant.Get(), prefix + ".m_BlendEventArrayConstant", counts);
}
} // namespace animation
} // namespace vorrant

namespace vorrant
{
namespace animation
{
namespace
{
// Marks two things: a node that is not a leaf, and an unused entry of an output's leaf list.
const UInt32 kNoClip = ~0u;
const float kInversePi = 0.31830987f;

// Makes a zeroed array and records a refusal in failed, which a caller passes through a run of
// calls and tests once. After one failure the later calls return null without allocating. A count
// of 0 also gives null but is no failure.
template<class T>
T* MakeArray(memory::Allocator& allocator, UInt32 count, bool& failed)
{
    if (count == 0 || failed)
        return nullptr;
    T* elements = CreateBlobArray<T>(allocator, count, 4);
    if (elements == nullptr)
        failed = true;
    else
        std::memset(static_cast<void*>(elements), 0, sizeof(T) * count);
    return elements;
}

void Free(memory::Allocator& allocator, void* pointer)
{
    if (pointer != nullptr)
        allocator.Deallocate(pointer);
}

bool IsLeaf(const BlendTreeNodeConstant& node)
{
    return node.m_ClipID != kNoClip;
}

// Children come after their node, so the counts are made from the last node back, without recursion.
UInt32 RootLeafCount(const BlendTreeConstant& tree)
{
    const UInt32 nodeCount = tree.m_NodeArray.m_Count;
    std::vector<UInt32> counts(nodeCount, 0);
    for (UInt32 index = nodeCount; index-- > 0;)
    {
        const BlendTreeNodeConstant& node = *tree.m_NodeArray[index].Get();
        UInt32 count = IsLeaf(node) ? 1 : 0;
        const UInt32 children = node.m_ChildIndices.m_Count;
        if (node.m_BlendType == 0)
        {
            UInt32 previous = 0;
            for (UInt32 k = 0; k < children; ++k)
            {
                const UInt32 own = counts[node.m_ChildIndices[k]];
                // With ascending thresholds at most two neighbouring children have weight at once,
                // so the largest sum of two neighbours counts. Children with 1, 3 and 2 leaves
                // give max(1, 4, 5) = 5.
                count = std::max(count, k == 0 ? own : previous + own);
                previous = own;
            }
        }
        else
        {
            for (UInt32 k = 0; k < children; ++k)
                count += counts[node.m_ChildIndices[k]];
        }
        counts[index] = count;
    }
    return counts[0];
}

// The constant maps the ID to a type and a position among the floats; the memory holds the current
// number. An unknown ID, missing values, another type or a position past the float count gives 0.
float Parameter(const BlendTreeConstant& tree, const BlendTreeMemory& memory, UInt32 id)
{
    const ValueArrayConstant* constant = tree.m_BlendEventArrayConstant.Get();
    const ValueArray* values = memory.m_ValueArray.Get();
    const SInt32 index = FindValueIndex(constant, id);
    if (index < 0 || values == nullptr)
        return 0.0f;
    const ValueConstant& value = constant->m_ValueArray[UInt32(index)];
    return value.m_Type == kFloatType && value.m_Index < values->m_FloatCount ? values->m_FloatValues.Get()[value.m_Index] : 0.0f;
}

// Weighs the two thresholds around x and gives the rest 0; expects ascending thresholds and n of
// at least 1. With thresholds 0, 1 and 2 and x = 0.25, child 0 gets (0.25 - 1) / (0 - 1) = 0.75,
// child 1 gets 0.25 and child 2 gets 0.
void Weights1d(const Blend1dDataConstant& data, UInt32 n, float* weights, float x)
{
    const float* t = data.m_ChildThresholdArray.Get();
    if (x < t[0])
        x = t[0];
    if (x > t[n - 1])
        x = t[n - 1];
    for (UInt32 i = 0; i < n; ++i)
    {
        const float v = t[i];
        float weight;
        if (v > x)
        {
            if (i == 0)
                weight = 1.0f;
            else
            {
                const float b = t[i - 1];
                weight = b > x ? 0.0f : (v - b == 0.0f ? 0.0f : (x - b) / (v - b));
            }
        }
        else if (i == n - 1)
            weight = 1.0f;
        else
        {
            const float b = t[i + 1];
            // With equal thresholds the difference is 0, so this child gets 0 instead of a
            // division by zero, and the later of the two carries the weight.
            weight = b < x ? 0.0f : (v - b == 0.0f ? 0.0f : (x - b) / (v - b));
        }
        weights[i] = weight;
    }
}

bool AtOrigin(const Vector2f& p)
{
    return p.x == 0.0f && p.y == 0.0f;
}

// Blends the nearest child direction on each side of the input and gives what is left to the child
// at the origin or, without one, to all children equally.
void WeightsSimpleDirectional(const Blend2dDataConstant& data, UInt32 n, float* weights, float x, float y)
{
    const Vector2f* positions = data.m_ChildPositionArray.Get();
    for (UInt32 i = 0; i < n; ++i)
        weights[i] = 0.0f;
    if (n <= 1)
    {
        if (n == 1)
            weights[0] = 1.0f;
        return;
    }
    // Input at the origin has no direction to compare, so the first child at the origin takes
    // everything, or each child gets 1/n.
    if (x == 0.0f && y == 0.0f)
    {
        for (UInt32 i = 0; i < n; ++i)
        {
            if (AtOrigin(positions[i]))
            {
                weights[i] = 1.0f;
                return;
            }
        }
        for (UInt32 i = 0; i < n; ++i)
            weights[i] = 1.0f / float(n);
        return;
    }
    SInt32 centre = -1;
    SInt32 right = -1;
    SInt32 left = -1;
    float rightDot = -100000.0f;
    float leftDot = -100000.0f;
    for (UInt32 i = 0; i < n; ++i)
    {
        const Vector2f& p = positions[i];
        if (AtOrigin(p))
        {
            if (centre >= 0)
            {
                for (UInt32 k = 0; k < n; ++k)
                    weights[k] = 0.0f;
                return;
            }
            centre = SInt32(i);
            continue;
        }
        const float length = std::sqrt(p.x * p.x + p.y * p.y);
        const float ux = p.x / length;
        const float uy = p.y / length;
        // The cross product c gives the side: above 0 the input lies counter-clockwise of the
        // child. The dot product d grows as the angle shrinks, since the child's direction has
        // unit length, so the largest d on a side is the nearest direction. A child in line with
        // the input has c = 0 and counts as left.
        const float c = ux * y - uy * x;
        const float d = ux * x + uy * y;
        if (c > 0.0f)
        {
            if (d > rightDot)
            {
                rightDot = d;
                right = SInt32(i);
            }
        }
        else if (d > leftDot)
        {
            leftDot = d;
            left = SInt32(i);
        }
    }
    float share = 1.0f;
    if (right >= 0 && left >= 0)
    {
        const Vector2f& a = positions[left];
        const Vector2f& b = positions[right];
        // Solves input = wl * a + wr * b. With a = (0, 1), b = (1, 0) and input (0.5, 0.25), det
        // is 1, wr is 0.5 and wl is 0.25, which leaves a share of 0.25.
        const float det = a.y * b.x - a.x * b.y;
        float wr = (a.y * x - a.x * y) / det;
        float wl = (b.x * y - b.y * x) / det;
        share = 1.0f - wr - wl;
        // The two weights sum to more than 1, so they are scaled back and nothing is left to
        // share. Input (1, 1) in the example above gives 1 and 1, and ends as 0.5 each.
        if (share < 0.0f)
        {
            const float sum = wr + wl;
            wr /= sum;
            wl /= sum;
            share = 0.0f;
        }
        else if (share > 1.0f)
        {
            wr = 0.0f;
            wl = 0.0f;
            share = 1.0f;
        }
        weights[right] = wr;
        weights[left] = wl;
    }
    if (centre >= 0)
        weights[centre] = share;
    else
    {
        for (UInt32 i = 0; i < n; ++i)
            weights[i] += share * (1.0f / float(n));
    }
}

// Scales the weights to sum to 1; a sum of 0 cannot be scaled, so each child then gets 1/n.
void Normalize(float* weights, UInt32 n)
{
    float sum = 0.0f;
    for (UInt32 i = 0; i < n; ++i)
        sum += weights[i];
    if (sum == 0.0f)
    {
        for (UInt32 i = 0; i < n; ++i)
            weights[i] = 1.0f / float(n);
        return;
    }
    const float inverse = 1.0f / sum;
    for (UInt32 i = 0; i < n; ++i)
        weights[i] *= inverse;
}

// Weighs each child by how far the input has moved from it towards its neighbours, in direction
// and in distance from the origin. pairs needs 2 * n floats, angles first and radial differences
// after them. Both are filled before the weighing loop because that loop also reads the
// neighbours' angles.
void WeightsFreeformDirectional(const Blend2dDataConstant& data, UInt32 n, float* weights, float* pairs, float x, float y)
{
    const Vector2f* positions = data.m_ChildPositionArray.Get();
    const float* magnitudes = data.m_ChildMagnitudeArray.Get();
    const Vector2f* vectors = data.m_ChildPairVectorArray.Get();
    const float* factors = data.m_ChildPairAvgMagInvArray.Get();
    const float length = std::sqrt(x * x + y * y);
    const bool inputAtOrigin = x == 0.0f && y == 0.0f;
    float* angles = pairs;
    float* radial = pairs + n;
    for (UInt32 i = 0; i < n; ++i)
    {
        const Vector2f& p = positions[i];
        float angle = 0.0f;
        if (!inputAtOrigin && !AtOrigin(p))
        {
            const float cosine = (p.x * x + p.y * y) / (std::sqrt(p.x * p.x + p.y * p.y) * length);
            // Rounding can push the cosine slightly past 1 or -1, where acos returns NaN.
            angle = std::acos(std::min(1.0f, std::max(-1.0f, cosine)));
            if (p.x * y - p.y * x < 0.0f)
                angle = -angle;
        }
        angles[i] = angle;
        radial[i] = length - magnitudes[i];
    }
    for (UInt32 i = 0; i < n; ++i)
    {
        // Starts at 1 for a child in line with the input and falls to 0 for one pointing the
        // opposite way; a right angle gives 0.5.
        float w = 1.0f - std::fabs(angles[i]) * kInversePi;
        const MotionNeighborList& neighbors = data.m_ChildNeighborListArray[i];
        for (UInt32 k = 0; k < neighbors.m_NeighborArray.m_Count; ++k)
        {
            const UInt32 j = neighbors.m_NeighborArray[k];
            // Pair data has i running fastest: for n = 3, the pair i = 1, j = 2 is at 7.
            const UInt32 pair = i + j * n;
            float vx = vectors[pair].x;
            const float vy = vectors[pair].y;
            float a = angles[i];
            // A child at the origin has no direction, so the input's angle to the pair's other
            // child replaces the stored angular part.
            if (AtOrigin(positions[i]))
                vx = angles[j];
            else if (AtOrigin(positions[j]))
                vx = angles[i];
            else if (vx == 0.0f)
                a = 0.0f;
            else if (inputAtOrigin)
                a = vx;
            // Projects the input's offset from child i onto the pair vector: h is 1 when the
            // offset is zero and 0 when it matches the vector.
            const float h = 1.0f - (vx * a + vy * radial[i] * factors[pair]) / (vx * vx + vy * vy);
            // The weight is the smallest h over the neighbours, so after one at 0 or below the
            // rest cannot raise it.
            if (h <= 0.0f)
            {
                w = 0.0f;
                break;
            }
            w = std::min(w, h);
        }
        weights[i] = w;
    }
    Normalize(weights, n);
}

// Works like the directional version but on plain offsets, with the input's x and y distance from
// child i at pairs[2 * i] and the entry after it. The stored factor scales the whole projection:
// offset (1, 0), pair vector (2, 0) and factor 0.25 give h = 0.5.
void WeightsFreeformCartesian(const Blend2dDataConstant& data, UInt32 n, float* weights, float* pairs, float x, float y)
{
    const Vector2f* positions = data.m_ChildPositionArray.Get();
    const Vector2f* vectors = data.m_ChildPairVectorArray.Get();
    const float* factors = data.m_ChildPairAvgMagInvArray.Get();
    for (UInt32 i = 0; i < n; ++i)
    {
        pairs[2 * i] = x - positions[i].x;
        pairs[2 * i + 1] = y - positions[i].y;
    }
    for (UInt32 i = 0; i < n; ++i)
    {
        float w = 1.0f;
        const MotionNeighborList& neighbors = data.m_ChildNeighborListArray[i];
        for (UInt32 k = 0; k < neighbors.m_NeighborArray.m_Count; ++k)
        {
            const UInt32 j = neighbors.m_NeighborArray[k];
            if (j == i)
                continue;
            const UInt32 pair = i + j * n;
            const float h = 1.0f - (pairs[2 * i] * vectors[pair].x + pairs[2 * i + 1] * vectors[pair].y) * factors[pair];
            if (h < 0.0f)
            {
                w = 0.0f;
                break;
            }
            w = std::min(w, h);
        }
        weights[i] = w;
    }
    Normalize(weights, n);
}
} // namespace

BlendTreeMemory* CreateBlendTreeMemory(const BlendTreeConstant& tree, memory::Allocator& allocator)
{
    BlendTreeMemory* memory = CreateBlobRecord<BlendTreeMemory>(allocator, 4);
    if (memory == nullptr)
        return nullptr;
    if (const ValueArrayConstant* parameters = tree.m_BlendEventArrayConstant.Get())
    {
        ValueArray* values = CreateValueArray(parameters, allocator);
        if (values == nullptr)
        {
            allocator.Deallocate(memory);
            return nullptr;
        }
        memory->m_ValueArray.Set(values);
    }
    return memory;
}

void DestroyBlendTreeMemory(BlendTreeMemory* memory, memory::Allocator& allocator)
{
    if (memory == nullptr)
        return;
    DestroyValueArray(memory->m_ValueArray.Get(), allocator);
    allocator.Deallocate(memory);
}

// A capacity of 0 leaves m_Leaves null without failing; an evaluation then lists nothing and
// reports the duration 1.
BlendTreeOutput* CreateBlendTreeOutput(const BlendTreeConstant&, UInt32 capacity, memory::Allocator& allocator)
{
    BlendTreeOutput* output = CreateBlobRecord<BlendTreeOutput>(allocator, 4);
    if (output == nullptr)
        return nullptr;
    bool failed = false;
    output->m_Leaves = MakeArray<WeightedLeaf>(allocator, capacity, failed);
    output->m_Capacity = capacity;
    output->m_Duration = 0.0f;
    if (failed)
    {
        allocator.Deallocate(output);
        return nullptr;
    }
    return output;
}

void DestroyBlendTreeOutput(BlendTreeOutput* output, memory::Allocator& allocator)
{
    if (output == nullptr)
        return;
    Free(allocator, output->m_Leaves);
    allocator.Deallocate(output);
}

BlendTreeWorkspace* CreateBlendTreeWorkspace(const BlendTreeConstant& tree, memory::Allocator& allocator)
{
    BlendTreeWorkspace* workspace = CreateBlobRecord<BlendTreeWorkspace>(allocator, 4);
    if (workspace == nullptr)
        return nullptr;
    const UInt32 count = tree.m_NodeArray.m_Count;
    bool failed = false;
    workspace->m_NodeWeights = MakeArray<float>(allocator, count, failed);
    workspace->m_ChildWeights = MakeArray<float>(allocator, count, failed);
    workspace->m_Indices = MakeArray<SInt32>(allocator, count, failed);
    workspace->m_Pairs = MakeArray<float>(allocator, 2 * count, failed);
    if (failed)
    {
        // All four pointers are set by now, each to an array or to null, so the ordinary destroy
        // can take a half-made workspace.
        DestroyBlendTreeWorkspace(workspace, allocator);
        return nullptr;
    }
    return workspace;
}

void DestroyBlendTreeWorkspace(BlendTreeWorkspace* workspace, memory::Allocator& allocator)
{
    if (workspace == nullptr)
        return;
    Free(allocator, workspace->m_Pairs);
    Free(allocator, workspace->m_Indices);
    Free(allocator, workspace->m_ChildWeights);
    Free(allocator, workspace->m_NodeWeights);
    allocator.Deallocate(workspace);
}

UInt32 GetMaxBlendedLeafCount(const BlendTreeConstant& tree)
{
    return tree.m_NodeArray.m_Count == 0 ? 0 : RootLeafCount(tree);
}

// Writes one weight per child to childWeights. The node needs at least one child and the blend
// data of its type, neither of which is tested here. Types 2 and 3 overwrite workspace.m_Pairs.
void GetBlendWeights(const BlendTreeNodeConstant& node, BlendTreeWorkspace& workspace, float* childWeights, float x, float y)
{
    const UInt32 n = node.m_ChildIndices.m_Count;
    switch (node.m_BlendType)
    {
        case 0: Weights1d(*node.m_Blend1dData.Get(), n, childWeights, x); break;
        case 1: WeightsSimpleDirectional(*node.m_Blend2dData.Get(), n, childWeights, x, y); break;
        case 2: WeightsFreeformDirectional(*node.m_Blend2dData.Get(), n, childWeights, workspace.m_Pairs, x, y); break;
        default: WeightsFreeformCartesian(*node.m_Blend2dData.Get(), n, childWeights, workspace.m_Pairs, x, y); break;
    }
}

// Carries weight from the root to the leaves in one forward pass: a child's weight is its parent's
// times its own share, written before the loop reaches the child.
void EvaluateBlendTree(const BlendTreeConstant& tree, const BlendTreeMemory& memory, BlendTreeOutput& output, BlendTreeWorkspace& workspace)
{
    for (UInt32 i = 0; i < output.m_Capacity; ++i)
        output.m_Leaves[i].m_ClipID = kNoClip;
    output.m_Duration = 0.0f;
    UInt32 listed = 0;
    const UInt32 count = tree.m_NodeArray.m_Count;
    if (count != 0)
        workspace.m_NodeWeights[0] = 1.0f;
    for (UInt32 index = 0; index < count; ++index)
    {
        const BlendTreeNodeConstant& node = *tree.m_NodeArray[index].Get();
        const float weight = workspace.m_NodeWeights[index];
        if (IsLeaf(node))
        {
            // Leaves without weight are left out, and so are those past the capacity, together
            // with their part of the duration.
            if (weight > 0.0f && listed < output.m_Capacity)
            {
                // A negative duration sets the reverse flag and its absolute value is summed: 2 at
                // weight 0.75 and -4 at weight 0.25 give 1.5 + 1 = 2.5.
                output.m_Leaves[listed++] = WeightedLeaf{weight, node.m_ClipID, node.m_Duration < 0.0f, node.m_Mirror, node.m_CycleOffset};
                output.m_Duration += std::fabs(node.m_Duration) * weight;
            }
            continue;
        }
        const UInt32 children = node.m_ChildIndices.m_Count;
        if (children == 0)
            continue;
        const float x = Parameter(tree, memory, node.m_BlendEventID);
        const float y = node.m_BlendType == 0 ? 0.0f : Parameter(tree, memory, node.m_BlendEventYID);
        GetBlendWeights(node, workspace, workspace.m_ChildWeights, x, y);
        // m_ChildWeights is shared by all nodes, so its values are passed on before the next node
        // overwrites them.
        for (UInt32 k = 0; k < children; ++k)
            workspace.m_NodeWeights[node.m_ChildIndices[k]] = weight * workspace.m_ChildWeights[k];
    }
    if (listed == 0)
        output.m_Duration = 1.0f;
}
} // namespace animation
} // namespace vorrant
