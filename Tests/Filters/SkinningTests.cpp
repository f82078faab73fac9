/*
 * Runs the CPU skinning kernels on small records built by hand and compares the vertices they
 * write with worked values. A Skin owns the aligned copy of the pose matrices, Record points a
 * SkinMeshInfo at it and at the caller's buffers, and DeformSkinnedMesh reads and writes through
 * those pointers, so the Skin and the buffers must outlive the record. Random data then holds
 * DeformSkinnedMesh against DeformSkinnedMeshPlain byte for byte. The other cases cover the
 * reduction to two influences and the normals of triangles without area.
 */
#include "Runtime/Filters/Mesh/MeshSkinning.h"
#include "Tests/Filters/MeshSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

// The mesh suite's classes (MeshTests.cpp), registered with the object model whichever case starts it.
void RegisterMeshSuiteClasses();

namespace
{
// Get takes row, then column: the translation sits in the fourth column and so moves positions but
// not normals.
Matrix4x4f Translation(float x, float y, float z)
{
    Matrix4x4f m(Matrix4x4f::kIdentity);
    m.Get(0, 3) = x;
    m.Get(1, 3) = y;
    m.Get(2, 3) = z;
    return m;
}

Matrix4x4f Scale(float s)
{
    Matrix4x4f m(Matrix4x4f::kIdentity);
    m.Get(0, 0) = m.Get(1, 1) = m.Get(2, 2) = s;
    return m;
}

// One packed vertex: position, normal, tangent.
struct Vertex
{
    // Three, three and four floats without gaps put the normal at byte 12, the tangent at 24 and
    // the end at 40. Record writes the first two as fixed offsets and takes the size as its
    // default stride, so a change here must be made there too.
    float p[3];
    float n[3];
    float t[4];
};

// Pose matrices in memory from AllocateSkinPoses, freed again with FreeSkinPoses. Records hold the
// bare pointer.
struct Skin
{
    std::vector<Matrix4x4f> poses;
    Matrix4x4f* aligned = nullptr;
    explicit Skin(std::vector<Matrix4x4f> matrices) : poses(std::move(matrices))
    {
        aligned = AllocateSkinPoses(int(poses.size()));
        // An empty vector may give a null data pointer, which memcpy must not be handed even for
        // zero bytes.
        if (!poses.empty())
            memcpy(static_cast<void*>(aligned), poses.data(), poses.size() * sizeof(Matrix4x4f));
    }
    ~Skin() { FreeSkinPoses(aligned); }
};

// The influences are untyped, so their element type has to match the bone count: an int for one
// bone, BoneInfluence2 for two, BoneInfluence4 for four. Input and output share one stride.
SkinMeshInfo Record(const Skin& skin, int bones, const void* influences, const void* in, void* out, int count, bool normals, bool tangents,
                    int stride = sizeof(Vertex))
{
    SkinMeshInfo info;
    info.bonesPerVertex = bones;
    info.influences = influences;
    info.boneCount = int(skin.poses.size());
    info.inVertices = in;
    info.outVertices = out;
    info.inStride = info.outStride = stride;
    info.normalOffset = 12;
    info.tangentOffset = 24;
    info.skinNormals = normals;
    info.skinTangents = tangents;
    info.vertexCount = count;
    info.pose = skin.aligned;
    return info;
}
} // namespace

TEST(CpuSkinning, OneTwoAndFourBonesBlendAsStored)
{
    // Bone 0 moves by (1, 0, 0), bone 1 doubles, bone 2 moves by (0, 0, 4), bone 3 is identity.
    const Skin skin({Translation(1, 0, 0), Scale(2), Translation(0, 0, 4), Matrix4x4f(Matrix4x4f::kIdentity)});
    // The tangent's w is -1, a value that blending with weights summing to 0.875 would change, so
    // its arrival as exactly -1 shows it is carried over.
    const Vertex source = {{1, 2, 3}, {0, 1, 0}, {1, 0, 0, -1}};
    // With one bone the influence is just the index, without a weight.
    const int oneBone = 1;
    const BoneInfluence2 twoBones = {{0.5f, 0.5f}, {0, 1}};
    const BoneInfluence4 fourBones = {{0.25f, 0.25f, 0.25f, 0.125f}, {0, 1, 2, 3}};
    struct Case
    {
        // For two bones, half of (2, 2, 3) and half of (2, 4, 6) make (2, 3, 4.5). For four, x is
        // 0.25 x (2 + 2 + 1) + 0.125 x 1 = 1.375. Normals blend the same way and are not brought
        // back to unit length: bone 1 alone gives (0, 2, 0).
        int bones;
        const void* influences;
        float position[3];
        float normal[3];
    };
    // The source position through each bone: (2, 2, 3), (2, 4, 6), (1, 2, 7), (1, 2, 3).
    const Case cases[] = {
        {1, &oneBone, {2, 4, 6}, {0, 2, 0}},
        {2, &twoBones, {2, 3, 4.5f}, {0, 1.5f, 0}},
        // Weights summing to 0.875 are not renormalised.
        {4, &fourBones, {1.375f, 2.25f, 4.375f}, {0, 1.125f, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.bones);
        for (bool packed : {true, false})
        {
            // The plain kernels through a wider stride, the vector kernels packed.
            struct Wide
            {
                Vertex v;
                float pad;
            };
            // The input's pad is 7 and the output's is 0, so a kernel copying the whole stride
            // would leave a 7 behind.
            Wide in = {source, 7}, out = {};
            SkinMeshInfo info = packed ? Record(skin, c.bones, c.influences, &in.v, &out.v, 1, true, true)
                                       : Record(skin, c.bones, c.influences, &in, &out, 1, true, true, sizeof(Wide));
            DeformSkinnedMesh(info);
            for (int k = 0; k < 3; ++k)
            {
                EXPECT_FLOAT_EQ(out.v.p[k], c.position[k]) << k;
                EXPECT_FLOAT_EQ(out.v.n[k], c.normal[k]) << k;
            }
            EXPECT_EQ(out.v.t[3], -1.0f) << "tangent w passes";
            EXPECT_EQ(out.pad, 0.0f) << "nothing outside the channels is written";
        }
    }
}

TEST(CpuSkinning, NoBonesCopyAndTangentsWithoutNormalsStayUnwritten)
{
    const Skin none({});
    // Three vertices of 40 bytes. Multiples of 7 do not repeat modulo 256 within 120 bytes, so a
    // displaced copy cannot compare equal.
    std::vector<UInt8> in(3 * 40);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = UInt8(i * 7);
    // Four bytes beyond the vertices hold a marker, and the last of them is checked for an
    // overrun.
    std::vector<UInt8> out(in.size() + 4, 0xEE);
    // No poses and null influences, although the record asks for four bones: the vertices are
    // copied whole.
    SkinMeshInfo copy = Record(none, 4, nullptr, in.data(), out.data(), 3, true, true, 40);
    DeformSkinnedMesh(copy);
    EXPECT_TRUE(std::equal(in.begin(), in.end(), out.begin()));
    EXPECT_EQ(out.back(), 0xEE);

    const Skin skin({Translation(0, 5, 0)});
    const int bone = 0;
    const Vertex source = {{1, 1, 1}, {0, 0, 1}, {1, 0, 0, 1}};
    Vertex result;
    // Cleared so that an unwritten field reads 0. The source has 1 in normal z and tangent x,
    // which would show if either were written.
    memset(&result, 0, sizeof(result));
    SkinMeshInfo tangentsOnly = Record(skin, 1, &bone, &source, &result, 1, false, true);
    DeformSkinnedMesh(tangentsOnly);
    EXPECT_EQ(result.p[1], 6.0f);
    EXPECT_EQ(result.n[2], 0.0f);
    EXPECT_EQ(result.t[0], 0.0f) << "the position kernel writes no tangent";
}

TEST(CpuSkinning, TwoBoneInfluencesAreRenormalised)
{
    // The mesh is a managed object, so its classes must be registered before NewMesh can create
    // one.
    meshtest::StartObjectModel(&RegisterMeshSuiteClasses);
    Mesh* mesh = meshtest::NewMesh();
    const Vector3f position(0, 0, 0);
    mesh->SetVertices(&position, 1);
    BoneInfluence influence;
    // Reduced to two bones, the third weight of 0.5 is dropped and the rest are divided by their
    // sum: 0.25 / (0.25 + 0.25) = 0.5 each.
    influence.weight[0] = influence.weight[1] = 0.25f;
    influence.weight[2] = 0.5f;
    influence.boneIndex[1] = 1;
    ASSERT_TRUE(mesh->SetBoneWeights(&influence, 1));
    const BoneInfluence2* two = static_cast<const BoneInfluence2*>(mesh->GetSkinInfluence(2));
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(two->weight[0], 0.5f);
    EXPECT_EQ(two->weight[1], 0.5f);
    DestroySingleObject(mesh);
}

TEST(CpuSkinning, VectorKernelsMatchThePlainKernelsBitForBit)
{
    // A fixed seed, so a failure can be repeated with the same data.
    std::mt19937 random(38);
    std::uniform_real_distribution<float> value(-3.0f, 3.0f);
    std::uniform_int_distribution<int> boneOf(0, 5);
    std::vector<Matrix4x4f> matrices(6);
    // Elements 3, 7 and 11 become 0 and element 15 becomes 1. This keeps the last row at (0, 0, 0,
    // 1), so the matrices stay affine while the other twelve values are random.
    for (Matrix4x4f& m : matrices)
        for (int e = 0; e < 16; ++e)
            m.GetPtr()[e] = e % 4 == 3 ? float(e == 15) : value(random);
    const Skin skin(matrices);
    // One more than a multiple of 2, 4, 8 and 16, so a loop taking vertices in such groups would
    // have one left over.
    const int count = 257;
    // Ten floats a vertex suit the widest layout, 40 bytes; the narrower ones read the front of
    // the same buffer with their smaller strides.
    std::vector<float> source(size_t(count) * 10);
    for (float& f : source)
        f = value(random);
    std::vector<int> one(count);
    std::vector<BoneInfluence2> two(count);
    std::vector<BoneInfluence4> four(count);
    for (int v = 0; v < count; ++v)
    {
        one[size_t(v)] = boneOf(random);
        two[size_t(v)] = {{value(random), value(random)}, {boneOf(random), boneOf(random)}};
        four[size_t(v)] = {{value(random), value(random), value(random), value(random)}, {boneOf(random), boneOf(random), boneOf(random), boneOf(random)}};
    }
    const struct
    {
        bool normals, tangents;
        int stride;
    } layouts[] = {{false, false, 12}, {true, false, 24}, {true, true, 40}};
    for (const auto& layout : layouts)
        for (int bones : {1, 2, 4})
        {
            SCOPED_TRACE(testing::Message() << bones << " bones, stride " << layout.stride);
            const void* influences = bones == 1 ? static_cast<const void*>(one.data())
                                                : (bones == 2 ? static_cast<const void*>(two.data()) : four.data());
            std::vector<UInt8> fast(size_t(count) * size_t(layout.stride)), plain(fast.size());
            SkinMeshInfo info = Record(skin, bones, influences, source.data(), fast.data(), count, layout.normals, layout.tangents, layout.stride);
            DeformSkinnedMesh(info);
            // Only the output changes between the two calls, so a difference can come from the
            // kernels alone.
            info.outVertices = plain.data();
            DeformSkinnedMeshPlain(info);
            // Comparing bytes is stricter than comparing floats: 0 and -0 would count as
            // different.
            EXPECT_EQ(memcmp(fast.data(), plain.data(), fast.size()), 0);
        }
}

TEST(CpuSkinning, DegenerateTrianglesAddZeroNormals)
{
    const Vector3f positions[5] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {2, 2, 2}, {2, 2, 2}};
    // The first triangle's edges (0, 0, 1) and (1, 0, 0) have the cross product (0, 1, 0). The
    // second uses vertex 3 twice and has no area; its vertices must end at zero, where dividing by
    // a zero length would give NaN.
    const UInt32 triangles[6] = {0, 2, 1, 3, 4, 3};
    Vector3f normals[5];
    CalculateNormals(positions, sizeof(Vector3f), triangles, 5, 2, normals, sizeof(Vector3f));
    EXPECT_EQ(normals[0], Vector3f(0, 1, 0));
    EXPECT_EQ(normals[3], Vector3f(0, 0, 0));
    EXPECT_EQ(normals[4], Vector3f(0, 0, 0));
}
