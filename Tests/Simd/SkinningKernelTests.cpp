/*
 * Runs each skinning kernel in its vector and its portable form through one common signature. A
 * table pairs the two forms with their bone count and record size, and Influences keeps the same
 * vertices in the record type that each bone count reads. The first test compares the two forms
 * byte by byte on random data, including ranges that end inside a record. The second checks both
 * against results worked out by hand, so an error common to both forms is caught as well.
 */
#include "Runtime/Math/Simd/VectorKernels.h"
#include "Runtime/Math/Simd/VectorKernelsPortable.h"
#include "Tests/Simd/KernelTestSupport.h"

#include <gtest/gtest.h>

using namespace KernelTest;

namespace
{
using SkinCall = void (*)(const float* bones, const void* begin, const void* end, const void* influences, void* destination);

// The kernel is a template argument, so each instance is a plain function that fits SkinCall. The
// cast is unchecked: `influences` must point to records of type Influence, which holds when
// Influences::For is asked for the same kernel's bone count.
template <class Influence, void (*Kernel)(const float*, const void*, const void*, const Influence*, void*)>
void Call(const float* bones, const void* begin, const void* end, const void* influences, void* destination)
{
    Kernel(bones, begin, end, static_cast<const Influence*>(influences), destination);
}

// One kernel in both forms, with what a test needs to size its buffers and pick its influences.
struct SkinKernel
{
    const char* name;
    int bonesPerVertex;
    // Bytes per vertex, the same in source and destination: 12 for the position, 24 with the
    // normal, 40 with a tangent of four floats.
    size_t recordSize;
    SkinCall fast;
    SkinCall portable;
};

// One name yields the label, the vector kernel and its PortableKernels namesake, so a row cannot
// pair two different kernels. Bone count, size and influence type are given by hand and must match
// the kernel.
#define SKIN_KERNEL(name, bones, size, Influence) {#name, bones, size, &Call<Influence, name>, &Call<Influence, PortableKernels::name>}
const SkinKernel kSkinKernels[] = {
    SKIN_KERNEL(SkinPosition1Bone, 1, 12, int32_t),
    SKIN_KERNEL(SkinPositionNormal1Bone, 1, 24, int32_t),
    SKIN_KERNEL(SkinPositionNormalTangent1Bone, 1, 40, int32_t),
    SKIN_KERNEL(SkinPosition2Bones, 2, 12, BoneInfluence2),
    SKIN_KERNEL(SkinPositionNormal2Bones, 2, 24, BoneInfluence2),
    SKIN_KERNEL(SkinPositionNormalTangent2Bones, 2, 40, BoneInfluence2),
    SKIN_KERNEL(SkinPosition4Bones, 4, 12, BoneInfluence4),
    SKIN_KERNEL(SkinPositionNormal4Bones, 4, 24, BoneInfluence4),
    SKIN_KERNEL(SkinPositionNormalTangent4Bones, 4, 40, BoneInfluence4),
};
#undef SKIN_KERNEL

// The influences of `count` vertices in the record type of every bone count.
struct Influences
{
    // Indices alone: the one-bone form carries no weight.
    std::vector<int32_t> one;
    std::vector<BoneInfluence2> two;
    std::vector<BoneInfluence4> four;

    // Both arrays need four entries. The smaller records take the leading ones unchanged, so two
    // weights cut from four that add up to 1 need not add up to 1 themselves.
    void Add(const float* weight, const int32_t* boneIndex)
    {
        one.push_back(boneIndex[0]);
        two.push_back({{weight[0], weight[1]}, {boneIndex[0], boneIndex[1]}});
        four.push_back({{weight[0], weight[1], weight[2], weight[3]}, {boneIndex[0], boneIndex[1], boneIndex[2], boneIndex[3]}});
    }
    const void* For(int bonesPerVertex) const
    {
        // Any count other than 1 or 2 gets the four-bone records. The pointer goes into a vector,
        // so a later Add may leave it dangling: add the vertices first.
        return bonesPerVertex == 1 ? static_cast<const void*>(one.data()) : bonesPerVertex == 2 ? static_cast<const void*>(two.data()) : four.data();
    }
};
} // namespace

TEST(SkinningKernels, VectorPathMatchesPortableAndWritesOnlyWholeRecords)
{
    constexpr int kBoneCount = 8;
    std::mt19937 rng(2024);
    std::vector<float> bones(16 * kBoneCount);
    FillRandom(bones.data(), bones.size(), rng);

    constexpr size_t kMaxVertices = 37;
    Influences influences;
    std::uniform_int_distribution<int32_t> bone(0, kBoneCount - 1);
    for (size_t v = 0; v < kMaxVertices; ++v)
    {
        float weight[4];
        // Drawn independently, so the weights seldom add up to 1; a form that normalised them
        // would differ from one that did not.
        FillRandom(weight, 4, rng, 0.0f, 1.0f);
        // A braced list is evaluated from left to right, so the four draws have a fixed order.
        const int32_t boneIndex[4] = {bone(rng), bone(rng), bone(rng), bone(rng)};
        influences.Add(weight, boneIndex);
    }

    // A range ending inside a record (the last column) skins only the whole records before it.
    struct Range
    {
        size_t vertices;
        size_t trailingBytes;
    };
    // The trailing 8 and 4 bytes are less than the smallest record of 12, so they complete no
    // vertex for any kernel: {3, 4} has to write three records and {0, 8} none.
    const Range ranges[] = {{0, 0}, {1, 0}, {2, 0}, {kMaxVertices, 0}, {0, 8}, {3, 4}};
    for (const SkinKernel& kernel : kSkinKernels)
        for (const Range& range : ranges)
        {
            SCOPED_TRACE(::testing::Message() << kernel.name << ", " << range.vertices << " vertices + " << range.trailingBytes << " bytes");
            const size_t bytes = range.vertices * kernel.recordSize;
            // The offset puts the data 8 bytes past a 16-byte boundary, so a kernel that needs
            // aligned loads fails. The buffer has the full vertex count for every range, so a cut
            // record is followed by real data.
            GuardedBuffer source(kMaxVertices * kernel.recordSize, 8);
            FillRandom(source.Floats(), source.Size() / 4, rng);
            const uint8_t* end = source.Data() + bytes + range.trailingBytes;

            // One spare record: a kernel that skinned the partial record too would overwrite
            // canary bytes here.
            GuardedBuffer fast(bytes + kernel.recordSize, 8), portable(bytes + kernel.recordSize, 8);
            kernel.fast(bones.data(), source.Data(), end, influences.For(kernel.bonesPerVertex), fast.Data());
            kernel.portable(bones.data(), source.Data(), end, influences.For(kernel.bonesPerVertex), portable.Data());
            EXPECT_TRUE(fast.UntouchedFrom(bytes));
            EXPECT_TRUE(portable.UntouchedFrom(bytes));
            EXPECT_EQ(fast.Bytes(), portable.Bytes());
        }
}

TEST(SkinningKernels, BlendsWeightedBoneMatricesWithoutRenormalising)
{
    // Bone 0 identity, bone 1 scale 2 then translate (10, 20, 30), bone 2 translate (-1, 0, 0).
    std::vector<float> bones(16 * 3);
    TranslationScale(&bones[0], 0, 0, 0, 1);
    TranslationScale(&bones[16], 10, 20, 30, 2);
    TranslationScale(&bones[32], -1, 0, 0, 1);

    const float handedness = FromBits(0xFFC0BEEFu); // a NaN with a payload: any arithmetic would change it
    // Position (1, 2, 3), normal (0, 1, 0), tangent (1, 0, 0) and its fourth float. The shorter
    // records are prefixes of this one, so one vertex serves the three sizes.
    const float vertex[10] = {1, 2, 3, 0, 1, 0, 1, 0, 0, handedness};

    struct Case
    {
        const char* what;
        int bonesPerVertex;
        float weight[4];
        int32_t boneIndex[4];
        float position[3], normal[3], tangent[3];
    };
    // For "four bones", x is 1, 12, 0 and 12 under bones 0, 1, 2 and 1, and a quarter of their
    // sum, 25, is 6.25. Normals and tangents take the scale but not the translation: (0, 1, 0)
    // under bone 1 gives (0, 2, 0). The numbers are exact in binary, so the checks need no
    // tolerance.
    const Case cases[] = {
        {"one bone", 1, {1, 0, 0, 0}, {1, 0, 0, 0}, {12, 24, 36}, {0, 2, 0}, {2, 0, 0}},
        {"two halves of one bone equal that bone", 2, {0.5f, 0.5f, 0, 0}, {1, 1, 0, 0}, {12, 24, 36}, {0, 2, 0}, {2, 0, 0}},
        {"weights 1 and 1 double the result", 2, {1, 1, 0, 0}, {1, 1, 0, 0}, {24, 48, 72}, {0, 4, 0}, {4, 0, 0}},
        {"two bones blend the translation", 2, {0.5f, 0.5f, 0, 0}, {0, 2, 0, 0}, {0.5f, 2, 3}, {0, 1, 0}, {1, 0, 0}},
        {"four quarters of one bone equal that bone", 4, {0.25f, 0.25f, 0.25f, 0.25f}, {1, 1, 1, 1}, {12, 24, 36}, {0, 2, 0}, {2, 0, 0}},
        {"four bones", 4, {0.25f, 0.25f, 0.25f, 0.25f}, {0, 1, 2, 1}, {6.25f, 13, 19.5f}, {0, 1.5f, 0}, {1.5f, 0, 0}},
        {"weights below 1 shrink", 4, {0.5f, 0, 0, 0}, {0, 1, 2, 1}, {0.5f, 1, 1.5f}, {0, 0.5f, 0}, {0.5f, 0, 0}},
    };
    for (const Case& c : cases)
    {
        Influences influences;
        influences.Add(c.weight, c.boneIndex);
        for (const SkinKernel& kernel : kSkinKernels)
        {
            if (kernel.bonesPerVertex != c.bonesPerVertex)
                continue;
            SCOPED_TRACE(::testing::Message() << c.what << ": " << kernel.name);
            for (SkinCall call : {kernel.fast, kernel.portable})
            {
                float out[10];
                memset(out, 0, sizeof(out));
                // The end lies one record past the start, so one vertex is skinned and ten floats
                // are enough for the largest record.
                call(bones.data(), vertex, reinterpret_cast<const uint8_t*>(vertex) + kernel.recordSize, influences.For(kernel.bonesPerVertex), out);
                EXPECT_EQ(out[0], c.position[0]);
                EXPECT_EQ(out[1], c.position[1]);
                EXPECT_EQ(out[2], c.position[2]);
                if (kernel.recordSize >= 24)
                {
                    EXPECT_EQ(out[3], c.normal[0]);
                    EXPECT_EQ(out[4], c.normal[1]);
                    EXPECT_EQ(out[5], c.normal[2]);
                }
                if (kernel.recordSize == 40)
                {
                    EXPECT_EQ(out[6], c.tangent[0]);
                    EXPECT_EQ(out[7], c.tangent[1]);
                    EXPECT_EQ(out[8], c.tangent[2]);
                    // Compared as bits, because a NaN is unequal even to itself.
                    EXPECT_EQ(Bits(out[9]), Bits(handedness));
                }
            }
        }
    }
}
