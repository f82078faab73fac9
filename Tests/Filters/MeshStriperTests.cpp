/*
 * Checks the conversion of triangle lists to strips and back. Strips are turned back into lists
 * and compared as sorted sets of rotated triangles, so that the order of triangles and their
 * starting corner are free while the winding is not. Further tests cover input that is refused,
 * the adjacency links the strips are built on, and the joints between separate strips.
 */
#include "Runtime/Filters/Mesh/MeshStriper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

namespace
{
typedef std::array<UInt32, 3> Triangle;

// A triangle in a canonical rotation (smallest index first), winding kept.
Triangle Canonical(UInt32 a, UInt32 b, UInt32 c)
{
    // Rotating (2, 1, 3) gives {1, 3, 2}: the same cyclic order, so the winding survives. A
    // flipped triangle such as (1, 2, 3) stays different.
    if (b < a && b < c)
        return {b, c, a};
    if (c < a && c < b)
        return {c, a, b};
    return {a, b, c};
}

// Sorting removes the order of the triangles but keeps duplicates, so a triangle emitted twice
// fails the comparison.
std::vector<Triangle> Triangles(const std::vector<UInt32>& list)
{
    std::vector<Triangle> out;
    for (size_t i = 0; i + 2 < list.size(); i += 3)
        out.push_back(Canonical(list[i], list[i + 1], list[i + 2]));
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<Triangle> StripTriangles(const std::vector<UInt32>& strip)
{
    std::vector<UInt32> list;
    AppendStripAsTriangles(strip.data(), int(strip.size()), list);
    return Triangles(list);
}
} // namespace

TEST(MeshStriper, StripsKeepEveryTriangleAndItsWinding)
{
    const struct
    {
        const char* name;
        std::vector<UInt32> triangles;
        std::vector<UInt32> strip; // empty: only the triangle set is checked
    } cases[] = {
        {"one triangle (A, B, C) starts at C", {7, 8, 9}, {9, 7, 8}},
        {"two separate triangles: 3, the joint's repeats and parity fix, 3", {0, 1, 2, 3, 4, 5}, {}},
        {"two triangles over one edge", {0, 1, 2, 2, 1, 3}, {3, 2, 1, 0}},
        {"a grid of 3 x 3 quads", {0,  1,  4,  1,  5,  4,  1,  2,  5,  2,  6,  5,  2,  3,  6,  3,  7,  6,  4,  5,  8,  5,  9,  8,  5,  6,  9,
                                   6,  10, 9,  6,  7,  10, 7,  11, 10, 8,  9,  12, 9,  13, 12, 9,  10, 13, 10, 14, 13, 10, 11, 14, 11, 15, 14},
         {}},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        std::vector<UInt32> strip;
        // In the third case the result {3, 2, 1, 0} reads as (3, 2, 1) and, reversed because it is
        // odd, (1, 2, 0): both input triangles with their winding.
        ASSERT_TRUE(StripifyTriangles(test.triangles.data(), int(test.triangles.size()), strip));
        if (!test.strip.empty())
        {
            EXPECT_EQ(strip, test.strip);
        }
        EXPECT_EQ(StripTriangles(strip), Triangles(test.triangles));
        // The repeats at a joint form degenerate triangles, which the count must leave out.
        EXPECT_EQ(CountStripTriangles(strip.data(), int(strip.size())), int(test.triangles.size() / 3));
        // The output must be sized exactly, with no spare capacity left in it.
        EXPECT_EQ(strip.capacity(), strip.size());
    }

    std::vector<UInt32> two;
    const UInt32 separate[] = {0, 1, 2, 3, 4, 5};
    ASSERT_TRUE(StripifyTriangles(separate, 6, two));
    // 3 + 2 repeats + 1 + 3 = 9. The extra index makes the second strip start at position 6; at 5,
    // an odd place, its winding would flip.
    EXPECT_EQ(two.size(), 9u);
}

TEST(MeshStriper, RefusesEdgesOfThreeTrianglesAndEmptyLists)
{
    // A closed tetrahedron plus a fin on edge (0, 1).
    const UInt32 triangles[] = {0, 1, 2, 0, 3, 1, 0, 2, 3, 1, 3, 2, 1, 0, 4};
    // Starts non-empty to show that a refusal also empties the output.
    std::vector<UInt32> strip = {42};
    // Edge (0, 1) belongs to the first, second and last triangle, one more than an edge may have.
    // The first 12 indices leave the fin out.
    EXPECT_FALSE(StripifyTriangles(triangles, 15, strip));
    EXPECT_TRUE(strip.empty());
    EXPECT_FALSE(StripifyTriangles(triangles, 0, strip));
    EXPECT_TRUE(StripifyTriangles(triangles, 12, strip)) << "the closed tetrahedron alone strips";
}

TEST(MeshStriper, OppositeWindingAcrossAnEdgeEndsTheStrip)
{
    // (0, 1, 2) and (1, 2, 3) share {1, 2} but both run it 1 -> 2: linked, yet not one strip.
    const UInt32 triangles[] = {0, 1, 2, 1, 2, 3};
    StripAdjacency adjacency;
    ASSERT_TRUE(adjacency.Init(triangles, 2));
    // A link packs the neighbour's edge number into the top two bits and its face number into the
    // low 30.
    EXPECT_EQ(adjacency.faces[0].links[2], (0u << 30) | 1u) << "face 0's edge {B, C} is face 1's edge {A, B}";
    EXPECT_EQ(adjacency.faces[1].links[0], (2u << 30) | 0u);
    EXPECT_EQ(adjacency.faces[1].links[1], StripAdjacency::kNoNeighbour);
    std::vector<UInt32> strip;
    ASSERT_TRUE(StripifyTriangles(triangles, 6, strip));
    EXPECT_EQ(strip.size(), 9u) << "two strips joined";
    EXPECT_EQ(StripTriangles(strip), Triangles({0, 1, 2, 1, 2, 3}));
}

// {0, 1, 2, 3} gives (0, 1, 2) and then (1, 2, 3) with its first two corners swapped, (2, 1, 3). A
// triangle that repeats an index is dropped, yet it still counts as a position for odd and even.
TEST(MeshStriper, StripsToListsSkipDegenerateTrianglesAndReverseOddOnes)
{
    const struct
    {
        std::vector<UInt16> strip;
        std::vector<UInt32> triangles;
    } cases[] = {
        {{0, 1, 2, 2, 3}, {0, 1, 2}},
        {{0, 1, 2, 3}, {0, 1, 2, 2, 1, 3}},
        {{0, 1}, {}},
        {{5, 5, 5, 6}, {}},
    };
    for (const auto& test : cases)
    {
        std::vector<UInt32> list;
        AppendStripAsTriangles(test.strip.data(), int(test.strip.size()), list);
        EXPECT_EQ(list, test.triangles);
        // One extra element holds a marker, so a write past the last triangle is noticed.
        std::vector<UInt16> narrow(test.triangles.size() + 1, 0xFFFF);
        EXPECT_EQ(StripToTriangleList(test.strip.data(), int(test.strip.size()), narrow.data()), int(test.triangles.size()));
        EXPECT_EQ(narrow.back(), 0xFFFF) << "nothing written past the triangles";
    }
}
