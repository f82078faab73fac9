// Blend-tree evaluation: 1D thresholds, 2D simple directional and freeform weights, leaf listing and
// durations, the blended leaf count, and the per-tree records with their failure path. Trees are
// made directly in a chained allocator.

#include "Runtime/Animation/vorrant/memory/ChainedAllocator.h"
#include "Runtime/Animation/vorrant/statemachine/BlendTree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

using namespace vorrant;
using namespace vorrant::animation;

namespace
{
// Finish declares these two IDs as float parameters 0 and 1, and Evaluate writes x and y to the
// same two slots.
const UInt32 kParameterX = 11;
const UInt32 kParameterY = 12;

// Copies the values into a new blob array aligned to 4 and points the field at it. The count and
// the pointer must be set together.
template<class T>
void Fill(memory::Allocator& allocator, BlobArray<T>& array, const std::vector<T>& values)
{
    array.m_Count = UInt32(values.size());
    T* elements = CreateBlobArray<T>(allocator, values.size(), 4);
    for (size_t i = 0; i < values.size(); ++i)
        elements[i] = values[i];
    array.m_Data.Set(elements);
}

struct TreeBuilder
{
    memory::ChainedAllocator allocator{0x1000};
    BlendTreeConstant* tree = CreateBlobRecord<BlendTreeConstant>(allocator, 4);
    // A node's position here is its index in the finished tree, so the order of the Add calls
    // decides what m_ChildIndices refers to.
    std::vector<BlendTreeNodeConstant*> nodes;

    // The default clip of ~0u means no clip, as for an inner node. The node becomes part of the
    // tree only when Finish runs.
    BlendTreeNodeConstant* Add(UInt32 clip = ~0u, float duration = 1.0f)
    {
        BlendTreeNodeConstant* node = CreateBlobRecord<BlendTreeNodeConstant>(allocator, 4);
        node->m_ClipID = clip;
        node->m_Duration = duration;
        nodes.push_back(node);
        return node;
    }
    // A root of the type over one leaf per threshold or position (clips 100, 101, ...).
    BlendTreeNodeConstant* Root(UInt32 type, UInt32 children)
    {
        // Has to be the first node added, because the child indices below start at 1. With three
        // children the leaves are nodes 1, 2 and 3, with clips 100, 101, 102 and durations 1, 2,
        // 3.
        BlendTreeNodeConstant* root = Add();
        root->m_BlendType = type;
        root->m_BlendEventID = kParameterX;
        root->m_BlendEventYID = kParameterY;
        std::vector<UInt32> indices;
        for (UInt32 i = 0; i < children; ++i)
        {
            indices.push_back(i + 1);
            Add(100 + i, 1.0f + float(i));
        }
        Fill(allocator, root->m_ChildIndices, indices);
        return root;
    }
    // Thresholds go in child order, one per child, and ascending as in the tests here.
    void Set1d(BlendTreeNodeConstant* node, const std::vector<float>& thresholds)
    {
        Blend1dDataConstant* data = CreateBlobRecord<Blend1dDataConstant>(allocator, 4);
        Fill(allocator, data->m_ChildThresholdArray, thresholds);
        node->m_Blend1dData.Set(data);
    }
    // Positions with the cartesian pair data (V = Pj − Pi, F = 1 / |V|², every other child a
    // neighbour), or a fixed pair vector and factor when given.
    void Set2d(BlendTreeNodeConstant* node, const std::vector<Vector2f>& positions, const Vector2f* fixedVector = nullptr, float fixedFactor = 0)
    {
        Blend2dDataConstant* data = CreateBlobRecord<Blend2dDataConstant>(allocator, 4);
        const UInt32 n = UInt32(positions.size());
        std::vector<float> magnitudes;
        // Both tables are n by n, with the pair (i, j) at i + j * n. For P0 = (0, 0) and P1 = (2,
        // 0) the entry 0 + 1 * n holds the vector (2, 0) and the factor 1 / 4.
        std::vector<Vector2f> vectors(n * n);
        std::vector<float> factors(n * n, 0.0f);
        for (const Vector2f& p : positions)
            magnitudes.push_back(std::sqrt(p.x * p.x + p.y * p.y));
        for (UInt32 i = 0; i < n; ++i)
        {
            for (UInt32 j = 0; j < n; ++j)
            {
                Vector2f v(positions[j].x - positions[i].x, positions[j].y - positions[i].y);
                const float length2 = v.x * v.x + v.y * v.y;
                vectors[i + j * n] = fixedVector != nullptr ? *fixedVector : v;
                // A child paired with itself, or with another at the same position, has length 0
                // and gets the factor 0, which avoids a division by zero. A fixed vector and
                // factor apply to every pair alike.
                factors[i + j * n] = fixedVector != nullptr ? fixedFactor : (length2 > 0.0f ? 1.0f / length2 : 0.0f);
            }
        }
        Fill(allocator, data->m_ChildPositionArray, positions);
        Fill(allocator, data->m_ChildMagnitudeArray, magnitudes);
        Fill(allocator, data->m_ChildPairVectorArray, vectors);
        Fill(allocator, data->m_ChildPairAvgMagInvArray, factors);
        // Sets count and pointer by hand instead of through Fill: each list holds a blob array of
        // its own, which is filled in place so that its offset is taken from its final address.
        data->m_ChildNeighborListArray.m_Count = n;
        MotionNeighborList* lists = CreateBlobArray<MotionNeighborList>(allocator, n, 4);
        data->m_ChildNeighborListArray.m_Data.Set(lists);
        for (UInt32 i = 0; i < n; ++i)
        {
            std::vector<UInt32> others;
            for (UInt32 j = 0; j < n; ++j)
            {
                if (j != i)
                    others.push_back(j);
            }
            Fill(allocator, lists[i].m_NeighborArray, others);
        }
        node->m_Blend2dData.Set(data);
    }
    // Turns the collected nodes into the tree's pointer array and adds the parameter list. It must
    // run after the last Add, and before the tree is evaluated or counted.
    BlendTreeConstant& Finish()
    {
        tree->m_NodeArray.m_Count = UInt32(nodes.size());
        // A tree without nodes gets a null array and a count of 0, the case the empty-tree checks
        // use.
        OffsetPtr<BlendTreeNodeConstant>* pointers =
            nodes.empty() ? nullptr : CreateBlobArray<OffsetPtr<BlendTreeNodeConstant>>(allocator, nodes.size(), 4);
        for (size_t i = 0; i < nodes.size(); ++i)
            pointers[i].Set(nodes[i]);
        tree->m_NodeArray.m_Data.Set(pointers);
        ValueArrayConstant* parameters = CreateBlobRecord<ValueArrayConstant>(allocator, 4);
        Fill(allocator, parameters->m_ValueArray, {ValueConstant{kParameterX, 0, kFloatType, 0}, ValueConstant{kParameterY, 0, kFloatType, 1}});
        tree->m_BlendEventArrayConstant.Set(parameters);
        return *tree;
    }
};

// Evaluates the finished tree at (x, y): the listed leaves as (clip, weight) and the duration.
struct Evaluation
{
    std::vector<std::pair<UInt32, float>> leaves;
    // Parallel to leaves: entry i tells whether leaf i plays backwards.
    std::vector<bool> reverse;
    float duration = 0.0f;
};

// Finishes the tree, makes its three records and evaluates once. Nothing is destroyed here, as the
// records come from the builder's own allocator and go with it.
Evaluation Evaluate(TreeBuilder& builder, float x, float y = 0.0f, UInt32 capacity = 8)
{
    BlendTreeConstant& tree = builder.Finish();
    BlendTreeMemory* memory = CreateBlendTreeMemory(tree, builder.allocator);
    BlendTreeOutput* output = CreateBlendTreeOutput(tree, capacity, builder.allocator);
    BlendTreeWorkspace* workspace = CreateBlendTreeWorkspace(tree, builder.allocator);
    memory->m_ValueArray.Get()->m_FloatValues.Get()[0] = x;
    memory->m_ValueArray.Get()->m_FloatValues.Get()[1] = y;
    EvaluateBlendTree(tree, *memory, *output, *workspace);
    Evaluation result;
    // The list ends at the first ~0u or at the capacity, whichever comes first. The capacity is
    // tested first, so a full list is not read past its end.
    for (UInt32 i = 0; i < output->m_Capacity && output->m_Leaves[i].m_ClipID != ~0u; ++i)
    {
        result.leaves.emplace_back(output->m_Leaves[i].m_ClipID, output->m_Leaves[i].m_Weight);
        result.reverse.push_back(output->m_Leaves[i].m_Reverse);
    }
    result.duration = output->m_Duration;
    return result;
}

// The weight of each child of the root (0 for leaves not listed).
std::vector<float> ChildWeights(const Evaluation& evaluation, UInt32 children)
{
    // Undoes the numbering of Root: clip 102 is child 2. It therefore suits only trees made by
    // Root, where clip IDs start at 100.
    std::vector<float> weights(children, 0.0f);
    for (const auto& [clip, weight] : evaluation.leaves)
        weights[clip - 100] = weight;
    return weights;
}

void ExpectWeights(const std::vector<float>& actual, const std::vector<float>& expected)
{
    // A size mismatch leaves this helper at once, so the loop below cannot index past the shorter
    // vector.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-6f) << "child " << i;
}

// Counts live allocations and can refuse the n-th one.
class BlendTreeAllocator final : public memory::Allocator
{
public:
    void* Allocate(size_t size, size_t alignment) override
    {
        // Counts requests from 1, refused ones included, so refuseAt = 1 refuses the first. The
        // default of -1 never matches. A refused request does not raise live.
        if (++made == refuseAt)
            return nullptr;
        ++live;
        return ::operator new(size, std::align_val_t(std::max<size_t>(alignment, 16)));
    }
    // live returns to 0 only when each block handed out comes back exactly once.
    void Deallocate(void* address) override
    {
        --live;
        ::operator delete(address, std::align_val_t(16));
    }
    void RecordAllocation(size_t, size_t, size_t, const char*, const char*, int) override {}
    int made = 0;
    int live = 0;
    // A single request fails and the ones after it succeed again, so a failure in one creator
    // leaves the others able to run.
    int refuseAt = -1;
};
} // namespace

TEST(VorrantBlendTree, OneDimensionalThresholds)
{
    // Between two thresholds the weights are linear: 0.25 lies a quarter of the way from 0 to 1,
    // giving 0.75 and 0.25. Inputs of -5 and 7 fall outside and give the nearest end child
    // everything.
    const struct
    {
        std::vector<float> thresholds;
        float x;
        std::vector<float> weights;
    } cases[] = {
        {{0, 1, 2}, 0.25f, {0.75f, 0.25f, 0}},
        {{0, 1, 2}, -5.0f, {1, 0, 0}},
        {{0, 1, 2}, 7.0f, {0, 0, 1}},
        {{0, 1, 2}, 1.0f, {0, 1, 0}},
        // Equal neighbours weigh 0 between them: the weights still sum to 1.
        {{0, 1, 1, 2}, 1.0f, {0, 0, 1, 0}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.x);
        TreeBuilder builder;
        builder.Set1d(builder.Root(0, UInt32(c.thresholds.size())), c.thresholds);
        ExpectWeights(ChildWeights(Evaluate(builder, c.x), UInt32(c.thresholds.size())), c.weights);
    }
}

TEST(VorrantBlendTree, SimpleDirectional)
{
    const std::vector<Vector2f> cross = {Vector2f(0, 1), Vector2f(1, 0), Vector2f(0, -1), Vector2f(-1, 0)};
    // At (0.1, 0.1) without a centre, the up and right children take 0.1 each, and the remaining
    // 0.8 is shared by all four as 0.2 each. That makes 0.3, 0.3, 0.2, 0.2. With a centre child,
    // the remainder goes to that child instead.
    const struct
    {
        const char* name;
        bool centre;
        float x, y;
        std::vector<float> weights;
    } cases[] = {
        {"centre child, (0.5, 0.5)", true, 0.5f, 0.5f, {0.5f, 0.5f, 0, 0, 0}},
        {"no centre, (0.1, 0.1)", false, 0.1f, 0.1f, {0.3f, 0.3f, 0.2f, 0.2f}},
        {"origin without a centre", false, 0.0f, 0.0f, {0.25f, 0.25f, 0.25f, 0.25f}},
        {"origin with a centre", true, 0.0f, 0.0f, {0, 0, 0, 0, 1}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<Vector2f> positions = cross;
        // Appended last, so the four directions keep indices 0 to 3 and the centre's weight is the
        // fifth.
        if (c.centre)
            positions.push_back(Vector2f(0, 0));
        TreeBuilder builder;
        builder.Set2d(builder.Root(1, UInt32(positions.size())), positions);
        ExpectWeights(ChildWeights(Evaluate(builder, c.x, c.y), UInt32(positions.size())), c.weights);
    }
    // Two children at the origin leave no single centre. The result is no leaves at all, with the
    // duration falling back to 1.
    TreeBuilder twoCentres;
    twoCentres.Set2d(twoCentres.Root(1, 3), {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 0)});
    const Evaluation none = Evaluate(twoCentres, 0.3f, 0.2f);
    EXPECT_TRUE(none.leaves.empty());
    EXPECT_EQ(none.duration, 1.0f);
}

TEST(VorrantBlendTree, FreeformWeightsSumToOne)
{
    const std::vector<Vector2f> positions = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1), Vector2f(-1, 0), Vector2f(0.7f, 0.7f)};
    for (UInt32 type : {2u, 3u})
    {
        // Covers a point among the children, one near an edge, one exactly on a child and one far
        // outside, since the sum must be 1 in each case.
        for (const Vector2f& input : {Vector2f(0.2f, 0.1f), Vector2f(0.9f, -0.3f), Vector2f(0, 0), Vector2f(-2.0f, 3.0f)})
        {
            SCOPED_TRACE(testing::Message() << "type " << type << " at " << input.x << ", " << input.y);
            TreeBuilder builder;
            builder.Set2d(builder.Root(type, UInt32(positions.size())), positions);
            const std::vector<float> weights = ChildWeights(Evaluate(builder, input.x, input.y), UInt32(positions.size()));
            float sum = 0.0f;
            for (float w : weights)
            {
                EXPECT_GE(w, 0.0f);
                sum += w;
            }
            EXPECT_NEAR(sum, 1.0f, 1e-5f);
        }
    }
    // At a child's own position the cartesian bands give it everything.
    TreeBuilder exact;
    // The input (1, 0) is the position of child 1, so that child is expected at 1 and the other
    // four at 0.
    exact.Set2d(exact.Root(3, UInt32(positions.size())), positions);
    ExpectWeights(ChildWeights(Evaluate(exact, 1.0f, 0.0f), 5), {0, 1, 0, 0, 0});

    // Every band closed: each child gets 1/n.
    TreeBuilder closed;
    // With the vector (1, 0) and the factor 1000, input 50 projects to 50, 49 and 48 from the
    // three children, or 48000 and more after scaling. Each band is far past its end, so the raw
    // weights sum to 0 and an equal share has to replace the division by that sum.
    const Vector2f along(1, 0);
    closed.Set2d(closed.Root(3, 3), {Vector2f(0, 0), Vector2f(1, 0), Vector2f(2, 0)}, &along, 1000.0f);
    ExpectWeights(ChildWeights(Evaluate(closed, 50.0f, 0.0f), 3), {1.0f / 3, 1.0f / 3, 1.0f / 3});
}

TEST(VorrantBlendTree, LeavesDurationsAndBlendedLeafCounts)
{
    TreeBuilder single;
    // One node without children is root and leaf at once and takes the full weight. A negative
    // duration means reverse play: the leaf is flagged, and the duration comes out as the positive
    // 2.5.
    single.Add(42, -2.5f);
    const Evaluation one = Evaluate(single, 0.0f);
    ASSERT_EQ(one.leaves.size(), 1u);
    EXPECT_EQ(one.leaves[0], std::make_pair(42u, 1.0f));
    EXPECT_TRUE(one.reverse[0]);
    EXPECT_EQ(one.duration, 2.5f);
    EXPECT_EQ(GetMaxBlendedLeafCount(*single.tree), 1u);

    TreeBuilder empty;
    const Evaluation nothing = Evaluate(empty, 0.0f);
    EXPECT_TRUE(nothing.leaves.empty());
    EXPECT_EQ(nothing.duration, 1.0f);
    EXPECT_EQ(GetMaxBlendedLeafCount(*empty.tree), 0u);

    // Durations weigh by the leaves' weights: 0.75 × 1 + 0.25 × 2.
    TreeBuilder line;
    line.Set1d(line.Root(0, 3), {0, 1, 2});
    EXPECT_FLOAT_EQ(Evaluate(line, 0.25f).duration, 1.25f);
    // A 1D blend mixes at most the two children around the input, so three leaves still count as
    // 2.
    EXPECT_EQ(GetMaxBlendedLeafCount(*line.tree), 2u);
    // An output with room for one leaf lists only the first.
    TreeBuilder narrow;
    narrow.Set1d(narrow.Root(0, 3), {0, 1, 2});
    EXPECT_EQ(Evaluate(narrow, 0.25f, 0.0f, 1).leaves.size(), 1u);

    TreeBuilder plane;
    plane.Set2d(plane.Root(3, 3), {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1)});
    // Called directly because this tree is only counted and never goes through Evaluate.
    plane.Finish();
    // A freeform blend can give weight to every child at once, so the maximum is the number of
    // leaves.
    EXPECT_EQ(GetMaxBlendedLeafCount(*plane.tree), 3u);

    // A missing parameter reads 0.
    TreeBuilder missing;
    BlendTreeNodeConstant* root = missing.Root(0, 2);
    missing.Set1d(root, {0, 1});
    // No parameter has this ID, so the 0.8 passed below has no effect. Had it been read, the
    // weights would be 0.2 and 0.8 instead of 1 and 0.
    root->m_BlendEventID = 999;
    ExpectWeights(ChildWeights(Evaluate(missing, 0.8f), 2), {1, 0});
}

TEST(VorrantBlendTree, RecordsAreFreedOnEveryFailure)
{
    TreeBuilder builder;
    builder.Set1d(builder.Root(0, 2), {0, 1});
    // The tree lives in the builder's allocator, so the counting allocator below sees only the
    // memory, output and workspace records.
    BlendTreeConstant& tree = builder.Finish();
    // The request counter runs on across the three creators, so rising numbers move the failure
    // from one record to the next. A number beyond the last request simply exercises the full path
    // without a refusal.
    for (int refuse = 1; refuse <= 10; ++refuse)
    {
        SCOPED_TRACE(refuse);
        BlendTreeAllocator allocator;
        allocator.refuseAt = refuse;
        BlendTreeMemory* memory = CreateBlendTreeMemory(tree, allocator);
        BlendTreeOutput* output = CreateBlendTreeOutput(tree, 2, allocator);
        BlendTreeWorkspace* workspace = CreateBlendTreeWorkspace(tree, allocator);
        // Destroys all three without asking which one failed, so the destroy functions have to
        // accept whatever the creators returned. Zero live blocks then shows that a creator that
        // failed midway gave back what it had already taken.
        DestroyBlendTreeWorkspace(workspace, allocator);
        DestroyBlendTreeOutput(output, allocator);
        DestroyBlendTreeMemory(memory, allocator);
        EXPECT_EQ(allocator.live, 0);
    }
    DestroyBlendTreeMemory(nullptr, builder.allocator);
    DestroyBlendTreeOutput(nullptr, builder.allocator);
    DestroyBlendTreeWorkspace(nullptr, builder.allocator);
}
