/*
 * Sets up the input of a pose test and judges its results. A test makes a skeleton first, takes
 * poses from it, fills them with random xforms, runs a kernel and compares the output. The
 * skeleton and its poses share the fixture's allocator, so they are used only while the fixture
 * lives. The random helpers advance the generator passed in, so the order of calls decides the
 * values. The xform comparison builds on the lane comparison and accepts either sign of a
 * rotation.
 */
#pragma once
// What the pose-kernel and human-model tests share: skeletons built from a parent list in a chained
// allocator, poses over them, random unit rotations, and comparisons within float tolerances or bit
// for bit.

#include "Runtime/Animation/vorrant/memory/ChainedAllocator.h"
#include "Runtime/Animation/vorrant/skeleton/SkeletonPoseHelpers.h"
#include "Runtime/Animation/vorrant/skeleton/XformMath.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace vorrant_test
{
using vorrant::math::float4;
using vorrant::math::xform;

// Nodes in the order given; ids default to 100 + index, axes ids to -1.
struct SkeletonFixture
{
    vorrant::memory::ChainedAllocator allocator{0x1000};
    vorrant::skeleton::Skeleton* skeleton = nullptr;

    // Ids and axesIds may be shorter than parents: parents {-1, 0, 0} with ids {10} give ids 10,
    // 101, 102. Entries past the node count are ignored.
    explicit SkeletonFixture(const std::vector<SInt32>& parents, const std::vector<UInt32>& ids = {},
                             const std::vector<SInt32>& axesIds = {}, const std::vector<vorrant::skeleton::Axes>& axes = {})
    {
        using namespace vorrant;
        skeleton = CreateBlobRecord<skeleton::Skeleton>(allocator, 4);
        const UInt32 count = UInt32(parents.size());
        skeleton::Node* nodes = CreateBlobArray<skeleton::Node>(allocator, count, 4);
        UInt32* nodeIds = CreateBlobArray<UInt32>(allocator, count, 4);
        for (UInt32 i = 0; i < count; ++i)
        {
            nodes[i].m_ParentId = parents[i];
            nodes[i].m_AxesId = i < axesIds.size() ? axesIds[i] : -1;
            nodeIds[i] = i < ids.size() ? ids[i] : 100 + i;
        }
        skeleton->m_Node.m_Count = count;
        skeleton->m_Node.m_Data.Set(nodes);
        skeleton->m_ID.Set(nodeIds);
        // The number of axes comes from its own list, not from the node count; a node picks its
        // record through m_AxesId.
        skeleton::Axes* axesRecords = CreateBlobArray<skeleton::Axes>(allocator, axes.size(), 16);
        for (size_t i = 0; i < axes.size(); ++i)
            axesRecords[i] = axes[i];
        skeleton->m_AxesArray.m_Count = UInt32(axes.size());
        skeleton->m_AxesArray.m_Data.Set(axesRecords);
    }
    // Each call makes another pose, so a test can hold local, global and result poses of one
    // skeleton side by side.
    vorrant::skeleton::SkeletonPose* Pose() { return vorrant::skeleton::CreateSkeletonPose(*skeleton, allocator); }
};

inline float4 RandomUnitQuat(std::mt19937& random)
{
    std::uniform_real_distribution<float> lane(-1.0f, 1.0f);
    // Short vectors are drawn again, since normalizing them would magnify rounding or meet zero:
    // four lanes of 0.1 give a squared length of 0.04 and are rejected.
    for (;;)
    {
        const float4 q(lane(random), lane(random), lane(random), lane(random));
        if (vorrant::math::Dot(q, q) > 0.05f)
            return vorrant::math::Normalize(q);
    }
}

// Translation in [-2, 2], fourth lane 0; scales in [0.5, 2] (fourth lane 1).
inline xform RandomXform(std::mt19937& random, bool uniformScale = false)
{
    std::uniform_real_distribution<float> position(-2.0f, 2.0f);
    std::uniform_real_distribution<float> scale(0.5f, 2.0f);
    xform x;
    x.t = float4(position(random), position(random), position(random), 0.0f);
    x.q = RandomUnitQuat(random);
    // One draw is used for a uniform scale and three otherwise, so the flag also changes what the
    // generator gives next.
    const float s = scale(random);
    x.s = uniformScale ? float4(s, s, s, 1.0f) : float4(s, scale(random), scale(random), 1.0f);
    return x;
}

inline ::testing::AssertionResult Near(const float4& actual, const float4& expected, float tolerance)
{
    const float lanes[4][2] = {{actual.x, expected.x}, {actual.y, expected.y}, {actual.z, expected.z}, {actual.w, expected.w}};
    for (const auto& lane : lanes)
    {
        // Written as a negated <= so that a NaN lane fails; a tolerance of 0 still takes -0 and +0
        // as equal.
        if (!(std::fabs(lane[0] - lane[1]) <= tolerance))
            return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z << ", " << actual.w
                                                 << ") is not (" << expected.x << ", " << expected.y << ", " << expected.z << ", "
                                                 << expected.w << ")";
    }
    return ::testing::AssertionSuccess();
}

// The same rotation: q or -q.
inline ::testing::AssertionResult SameRotation(const float4& actual, const float4& expected, float tolerance)
{
    if (Near(actual, expected, tolerance) || Near(actual, -expected, tolerance))
        return ::testing::AssertionSuccess();
    // Both signs have failed by now, so this call fails too and supplies the message, printed
    // against the unflipped expectation.
    return Near(actual, expected, tolerance);
}

inline ::testing::AssertionResult Near(const xform& actual, const xform& expected, float tolerance)
{
    if (!Near(actual.t, expected.t, tolerance))
        return ::testing::AssertionFailure() << "t: " << Near(actual.t, expected.t, tolerance).message();
    if (!SameRotation(actual.q, expected.q, tolerance))
        return ::testing::AssertionFailure() << "q: " << Near(actual.q, expected.q, tolerance).message();
    if (!Near(actual.s, expected.s, tolerance))
        return ::testing::AssertionFailure() << "s: " << Near(actual.s, expected.s, tolerance).message();
    return ::testing::AssertionSuccess();
}

// The same bytes: a kernel's two paths agree exactly.
inline bool Bitwise(const xform& a, const xform& b)
{
    // Stricter than a tolerance of 0: -0 and +0 differ here.
    return std::memcmp(&a, &b, sizeof(xform)) == 0;
}

// Counts live allocations.
class CountingAllocator final : public vorrant::memory::Allocator
{
public:
    void* Allocate(size_t size, size_t alignment) override
    {
        ++live;
        sizes.push_back(size);
        // Smaller alignments are raised to 16, the value Deallocate hands back to operator delete.
        return ::operator new(size, std::align_val_t(std::max<size_t>(alignment, 16)));
    }
    void Deallocate(void* address) override
    {
        // A null address would be counted as well, so a destroy helper given null must return
        // before it gets here for the count to stay balanced.
        --live;
        ::operator delete(address, std::align_val_t(16));
    }
    void RecordAllocation(size_t, size_t, size_t, const char*, const char*, int) override {}
    int live = 0;
    std::vector<size_t> sizes;
};
} // namespace vorrant_test
