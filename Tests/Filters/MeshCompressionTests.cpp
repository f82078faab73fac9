/*
 * Packs meshes into quantised integer arrays, unpacks them again and measures what was lost.
 * CompressMesh turns a mesh into a CompressedMesh at a level from 1 to 3, and DecompressMesh
 * rebuilds a mesh from it or returns false when the arrays contradict each other. Some tests call
 * the two directly and look at the stored codes; others send the mesh through the object stream,
 * where the compression setting selects the packed form. The refusal test starts from one good
 * CompressedMesh and damages copies of it, first in memory and then as bytes in a written file.
 */
#include "Runtime/Filters/Mesh/CompressedMesh.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Tests/Common/ObjectStreamBytes.h"
#include "Tests/Filters/MeshSupport.h"
#include "Tests/Serialize/LogRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace
{
class MeshCompression : public meshtest::MeshTest
{
};

// A vector of the count at bit size 0: no bytes.
template<class Vector>
void MakeEmpty(Vector& vector, UInt32 count)
{
    // Zero bits for each item need zero bytes for any count, so the vector agrees with itself and
    // has to be refused for its count. It also lets a test claim billions of items without
    // allocating them.
    vector.m_NumItems = count;
    vector.m_BitSize = 0;
    vector.m_Data.clear();
}

std::vector<UInt32> Codes(const PackedIntVector& vector)
{
    std::vector<UInt32> codes(vector.m_NumItems);
    EXPECT_TRUE(UnpackInts(vector, codes.data()));
    return codes;
}

// Six vertices spread over (-2..3, 0..1, -1..4) with every channel, two sub-meshes and four-bone
// influences.
void MakeFullMesh(Mesh& mesh)
{
    const Vector3f positions[6] = {{-2, 0, -1}, {3, 1, 4}, {0.3f, 0.7f, 2}, {1, 0, 0}, {0, 1, 0}, {2.5f, 0.2f, 3.3f}};
    mesh.SetVertices(positions, 6);
    // Normals and the xyz of tangents have length 1 (0.48^2 + 0.6^2 + 0.64^2 = 1), because
    // decoding rebuilds z from x and y as sqrt(1 - x^2 - y^2). Tangent w is 1 or -1, which a sign
    // bit can hold.
    const Vector3f normals[6] = {{0, 0, 1}, {0, 0, -1}, {0.6f, 0.8f, 0}, {0.48f, 0.6f, -0.64f}, {1, 0, 0}, {0, 1, 0}};
    mesh.SetNormals(normals, 6);
    const Vector4f tangents[6] = {{1, 0, 0, 1}, {0, 1, 0, -1}, {0, 0, 1, 1}, {0.6f, 0, -0.8f, -1}, {0, -1, 0, 1}, {-1, 0, 0, 1}};
    mesh.SetTangents(tangents, 6);
    const Vector2f uv0[6] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.5f, 0.25f}, {0.75f, 0.5f}};
    const Vector2f uv1[6] = {{0, 0}, {2, 0}, {2, 2}, {0, 2}, {1, 1}, {0.1f, 0.3f}};
    mesh.SetUv(0, uv0, 6);
    mesh.SetUv(1, uv1, 6);
    // Alpha at or above 128: the top bit of the 32-bit colour word.
    const ColorRGBA32 colors[6] = {{255, 0, 0, 255}, {0, 255, 0, 128}, {0, 0, 255, 200}, {1, 2, 3, 4}, {9, 8, 7, 6}, {255, 255, 255, 255}};
    mesh.SetColors32(colors, 6);
    mesh.SetSubMeshCount(2);
    const UInt32 first[6] = {0, 1, 2, 0, 2, 3};
    const UInt32 second[3] = {3, 4, 5};
    EXPECT_TRUE(mesh.SetIndices(first, 6, 0, kPrimitiveTriangles));
    EXPECT_TRUE(mesh.SetIndices(second, 3, 1, kPrimitiveTriangles));
    BoneInfluence weights[6];
    // The rows cover a single bone, an even pair, four equal weights, three falling ones, no
    // weight at all, and a gap between the first and last bone. Bones come from (v + k) % 3, so
    // they stay within the three bind poses.
    const float table[6][4] = {{1, 0, 0, 0}, {0.5f, 0.5f, 0, 0}, {0.25f, 0.25f, 0.25f, 0.25f}, {0.7f, 0.2f, 0.1f, 0}, {0, 0, 0, 0}, {0.9f, 0, 0, 0.1f}};
    for (int v = 0; v < 6; ++v)
        for (int k = 0; k < 4; ++k)
        {
            weights[v].weight[k] = table[v][k];
            weights[v].boneIndex[k] = (v + k) % 3;
        }
    EXPECT_TRUE(mesh.SetBoneWeights(weights, 6));
    const Matrix4x4f poses[3] = {Matrix4x4f(Matrix4x4f::kIdentity), Matrix4x4f(Matrix4x4f::kIdentity), Matrix4x4f(Matrix4x4f::kIdentity)};
    mesh.SetBindposes(poses, 3);
}

template<class T, class Get>
std::vector<T> Channel(const Mesh& mesh, Get get)
{
    std::vector<T> values(mesh.GetVertexCount());
    EXPECT_TRUE(get(values.data()));
    return values;
}
} // namespace

TEST_F(MeshCompression, WeightsAreStoredAsThirtyFirstsSummingTo31)
{
    struct Case
    {
        float weights[4];
        std::vector<UInt32> codes;
        std::vector<UInt32> bones;
        float decoded[4];
    };
    // A code is the weight times 31, cut to an integer, and storing stops once the codes reach 31.
    // For 0.5 and 0.5 the first is 15 (from 15.5) and the second takes the rest, 16. For four
    // weights of 0.25 three codes of 7 are stored; the fourth is implied as 31 - 21 = 10, though
    // its bone is still written.
    const Case cases[] = {
        {{1, 0, 0, 0}, {31}, {4}, {1, 0, 0, 0}},
        {{0.5f, 0.5f, 0, 0}, {15, 16}, {4, 5}, {15 / 31.0f, 16 / 31.0f, 0, 0}},
        {{0.25f, 0.25f, 0.25f, 0.25f}, {7, 7, 7}, {4, 5, 6, 7}, {7 / 31.0f, 7 / 31.0f, 7 / 31.0f, 10 / 31.0f}},
    };
    for (const Case& c : cases)
    {
        // The cases have 1, 2 and 3 codes, so the count identifies them in a failure.
        SCOPED_TRACE(c.codes.size());
        Mesh& mesh = New();
        const Vector3f position(1, 2, 3);
        mesh.SetVertices(&position, 1);
        BoneInfluence influence;
        for (int k = 0; k < 4; ++k)
        {
            influence.weight[k] = c.weights[k];
            // Numbered from 4, so that a bone index left at 0 cannot pass for a stored one.
            influence.boneIndex[k] = 4 + k;
        }
        ASSERT_TRUE(mesh.SetBoneWeights(&influence, 1));
        CompressedMesh compressed;
        CompressMesh(compressed, mesh, 2);
        EXPECT_EQ(Codes(compressed.m_Weights), c.codes);
        EXPECT_EQ(Codes(compressed.m_BoneIndices), c.bones);

        Mesh& back = New();
        ASSERT_TRUE(DecompressMesh(compressed, back));
        ASSERT_EQ(back.GetBoneWeights().size(), 1u);
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_FLOAT_EQ(back.GetBoneWeights()[0].weight[k], c.decoded[k]) << k;
            // Bones after the codes have reached 31 are not stored, so there is no index to
            // compare.
            if (c.decoded[k] != 0)
            {
                EXPECT_EQ(back.GetBoneWeights()[0].boneIndex[k], 4 + k);
            }
        }
    }
}

TEST_F(MeshCompression, TextureSetsByLevelAndTheLoneSecondSet)
{
    Mesh& mesh = New();
    meshtest::MakeQuad(mesh);
    const Vector2f uv[4] = {{0, 0}, {4, 0}, {4, 1}, {0, 1}};
    mesh.SetUv(0, uv, 4);
    CompressedMesh level3;
    CompressMesh(level3, mesh, 3);
    EXPECT_EQ(level3.m_UV.m_BitSize, 10) << "8 bits and 2 for a range of 4";
    EXPECT_EQ(level3.m_UV.m_NumItems, 8u);
    EXPECT_EQ(level3.m_Vertices.m_BitSize, 10);

    Mesh& second = New();
    meshtest::MakeQuad(second);
    second.SetUv(1, uv, 4);
    LogRecorder log;
    CompressedMesh dropped;
    CompressMesh(dropped, second, 1);
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"Mesh compression doesn't work on Meshes wich only have a UV1 channel but no UV0 "
                                                       "channel. UVs will be dropped."});
    EXPECT_EQ(dropped.m_UV.m_NumItems, 0u);
    // The warning concerns texture coordinates alone: positions are still packed, at the 20 bits
    // of level 1.
    EXPECT_EQ(dropped.m_Vertices.m_BitSize, 20);
}

TEST_F(MeshCompression, NormalsOutsideTheUnitCircleDecodeFlat)
{
    CompressedMesh compressed;
    const float positions[6] = {0, 0, 0, 1, 1, 1};
    // Three floats at a stride of 12 bytes for each of 2 vertices, at 16 bits. The normals below
    // pass two floats at a stride of 8, x and y, since z is rebuilt.
    PackFloats(compressed.m_Vertices, positions, 3, 12, 2, 16, false);
    // 0.9^2 + 0.9^2 = 1.62 exceeds 1, so no z fits: it becomes 0, and x and y are scaled to length
    // 1, 0.9 / sqrt(1.62) = 0.70711. The second normal gives sqrt(1 - 0.36) = 0.8 before its sign.
    // Over the range -0.6..0.9 at 8 bits, 0 falls on step 102 of 255, so quantising adds no error
    // there.
    const float normals[4] = {0.9f, 0.9f, -0.6f, 0.0f};
    PackFloats(compressed.m_Normals, normals, 2, 8, 2, 8, false);
    const UInt32 signs[2] = {1, 0};
    PackInts(compressed.m_NormalSigns, signs, 2);
    Mesh& mesh = New();
    ASSERT_TRUE(DecompressMesh(compressed, mesh));
    const std::vector<Vector3f> decoded = Channel<Vector3f>(mesh, [&](Vector3f* d) { return mesh.GetNormals(d); });
    EXPECT_NEAR(decoded[0].x, 0.70711f, 1e-4f);
    EXPECT_NEAR(decoded[0].y, 0.70711f, 1e-4f);
    EXPECT_EQ(decoded[0].z, 0.0f);
    EXPECT_NEAR(decoded[1].z, -0.8f, 1e-5f) << "sign 0 negates z";
}

TEST_F(MeshCompression, EveryLevelRoundTripsThroughTheStreamWithinItsQuantisation)
{
    const int positionBits[3] = {20, 16, 10};
    const int directionBits[3] = {8, 8, 6};
    for (int level = 1; level <= 3; ++level)
    {
        SCOPED_TRACE(level);
        Mesh& source = New();
        MakeFullMesh(source);
        source.SetMeshCompression(level);
        LogRecorder log;
        Mesh& mesh = New();
        const std::vector<UInt8> bytes = WriteObjectBytes(source);
        ASSERT_EQ(ReadObjectBytes(mesh, bytes), bytes.size());
        mesh.CompleteLoad(0);
        EXPECT_TRUE(log.Messages().empty()) << log.Messages()[0];

        ASSERT_EQ(mesh.GetVertexCount(), 6u);
        EXPECT_EQ(mesh.GetIndexBuffer(), source.GetIndexBuffer());
        ASSERT_EQ(mesh.GetSubMeshCount(), 2u);
        EXPECT_EQ(mesh.GetSubMesh(1).indexCount, 3u);
        EXPECT_EQ(mesh.GetBindposes().size(), 3u);
        // ASSERT_EQ leaves the lambda here, not the test; it keeps the loop from reading past the
        // shorter array.
        auto expectNear = [](const std::vector<float>& a, const std::vector<float>& b, float tolerance) {
            ASSERT_EQ(a.size(), b.size());
            for (size_t i = 0; i < a.size(); ++i)
                EXPECT_NEAR(a[i], b[i], tolerance) << i;
        };
        auto flat = [](const auto& values) {
            std::vector<float> out;
            for (const auto& v : values)
                for (size_t k = 0; k < sizeof(v) / sizeof(float); ++k)
                    out.push_back(reinterpret_cast<const float*>(&v)[k]);
            return out;
        };
        // x and z each extend over 5 units (-2..3 and -1..4); at level 3 this allows 5 / 1023,
        // about 0.005.
        const float positionStep = 5.0f / float((1 << positionBits[level - 1]) - 1);
        expectNear(flat(Channel<Vector3f>(mesh, [&](Vector3f* d) { return mesh.GetVertices(d); })),
                   flat(Channel<Vector3f>(source, [&](Vector3f* d) { return source.GetVertices(d); })), positionStep);
        // x and y within a step; z rebuilt from them, with their sign; tangent w exactly.
        const float directionStep = 2.0f / float((1 << directionBits[level - 1]) - 1);
        const std::vector<float> normals = flat(Channel<Vector3f>(mesh, [&](Vector3f* d) { return mesh.GetNormals(d); }));
        const std::vector<float> sourceNormals = flat(Channel<Vector3f>(source, [&](Vector3f* d) { return source.GetNormals(d); }));
        const std::vector<float> tangents = flat(Channel<Vector4f>(mesh, [&](Vector4f* d) { return mesh.GetTangents(d); }));
        const std::vector<float> sourceTangents = flat(Channel<Vector4f>(source, [&](Vector4f* d) { return source.GetTangents(d); }));
        for (size_t v = 0; v < 6; ++v)
        {
            for (size_t k = 0; k < 3; ++k)
            {
                // z gets a wide margin because the square root is steep near 0: at 6 bits an x of
                // 1 that came back as 62 / 63 would give z = 0.18 instead of 0.
                EXPECT_NEAR(normals[3 * v + k], sourceNormals[3 * v + k], k < 2 ? directionStep : 0.25f) << v << " " << k;
                EXPECT_NEAR(tangents[4 * v + k], sourceTangents[4 * v + k], k < 2 ? directionStep : 0.25f) << v << " " << k;
            }
            // A source z of 0 may come back slightly negative, which this comparison accepts.
            EXPECT_EQ(normals[3 * v + 2] > 0, sourceNormals[3 * v + 2] > 0) << v;
            EXPECT_EQ(tangents[4 * v + 3], sourceTangents[4 * v + 3]) << v;
        }
        const int uvBits[3] = {16, 10, 8};
        // Coordinates reach 2, which adds one bit to the base count, as a range of 4 adds two: 9
        // bits at level 3, a step of 2 / 511.
        const float uvStep = 2.0f / float((1 << (uvBits[level - 1] + 1)) - 1);
        for (int set = 0; set < 2; ++set)
            expectNear(flat(Channel<Vector2f>(mesh, [&](Vector2f* d) { return mesh.GetUv(set, d); })),
                       flat(Channel<Vector2f>(source, [&](Vector2f* d) { return source.GetUv(set, d); })), uvStep);
        const std::vector<ColorRGBA32> colors = Channel<ColorRGBA32>(mesh, [&](ColorRGBA32* d) { return mesh.GetColors32(d); });
        EXPECT_EQ(colors, Channel<ColorRGBA32>(source, [&](ColorRGBA32* d) { return source.GetColors32(d); }));
        ASSERT_EQ(mesh.GetBoneWeights().size(), 6u);
        for (size_t v = 0; v < 6; ++v)
        {
            float sum = 0;
            for (int k = 0; k < 4; ++k)
            {
                sum += mesh.GetBoneWeights()[v].weight[k];
                // Each code truncates by less than a step; the last weight takes up what the
                // others lost; an all-zero vertex gets its whole weight on its first bone.
                const float tolerance = v == 4 && k == 0 ? 1.0f : 3 / 31.0f;
                // For four weights of 0.25 the last comes back as 10 / 31 = 0.323, off by 0.073
                // and inside 3 / 31 = 0.097.
                EXPECT_NEAR(mesh.GetBoneWeights()[v].weight[k], source.GetBoneWeights()[v].weight[k], tolerance);
            }
            EXPECT_NEAR(sum, 1.0f, 1e-5f);
        }
        EXPECT_EQ(mesh.GetVertexData().GetChannel(kShaderChannelNormal).format, kChannelFormatFloat);
    }
}

TEST_F(MeshCompression, ArraysThatDoNotFitTogetherAreRefused)
{
    Mesh& source = New();
    MakeFullMesh(source);
    CompressedMesh good;
    CompressMesh(good, source, 2);
    // Each entry damages one array. The intact mesh of 6 vertices has 18 position floats, 6 normal
    // signs, 12 tangent signs (two for each vertex) and 6 colours, so a changed count contradicts
    // the arrays left alone.
    const std::pair<const char*, std::function<void(CompressedMesh&)>> cases[] = {
        {"a bit size above 32", [](CompressedMesh& c) { c.m_Vertices.m_BitSize = 40; }},
        {"data shorter than its items", [](CompressedMesh& c) { c.m_Colors.m_Data.pop_back(); }},
        {"positions not in threes", [](CompressedMesh& c) { c.m_Vertices.m_NumItems = 17; }},
        {"a missing normal sign", [](CompressedMesh& c) { c.m_NormalSigns.m_NumItems = 5; }},
        {"a missing tangent sign", [](CompressedMesh& c) { c.m_TangentSigns.m_NumItems = 11; }},
        {"texture coordinates for 5 vertices", [](CompressedMesh& c) { c.m_UV.m_NumItems = 10; }},
        {"colours for 5 vertices", [](CompressedMesh& c) { c.m_Colors.m_NumItems = 5; }},
        {"a bone index short", [](CompressedMesh& c) { c.m_BoneIndices.m_NumItems -= 1; }},
        {"weights for a seventh vertex", [](CompressedMesh& c) {
             // A code of 31 completes a vertex by itself, so one more makes the weights describe 7
             // vertices.
             std::vector<UInt32> codes = Codes(c.m_Weights);
             codes.push_back(31);
             PackInts(c.m_Weights, codes.data(), codes.size());
         }},
        {"indices wider than 16 bits", [](CompressedMesh& c) {
             const UInt32 wide[3] = {0, 1, 70000};
             PackInts(c.m_Triangles, wide, 3);
         }},
        {"a partial bind pose", [](CompressedMesh& c) {
             // Eight floats are half of a 4 x 4 matrix.
             const float values[8] = {};
             PackFloats(c.m_BindPoses, values, 1, 4, 8, 8, false);
         }},
        // At a bit size of 0 a vector holds no bytes whatever its count: counts past what the mesh
        // can hold are refused before anything is allocated (2^32 - 16 items would ask for 17 GB).
        {"2^32 - 16 bind pose floats at bit size 0", [](CompressedMesh& c) { MakeEmpty(c.m_BindPoses, 0xFFFFFFF0u); }},
        {"bind poses for more bones than the skin names", [](CompressedMesh& c) { MakeEmpty(c.m_BindPoses, 16 * 4); }},
        {"2^32 - 16 indices at bit size 0", [](CompressedMesh& c) { MakeEmpty(c.m_Triangles, 0xFFFFFFF0u); }},
        {"more indices than the sub-meshes hold", [](CompressedMesh& c) { MakeEmpty(c.m_Triangles, 0x10000000u); }},
        {"2^32 - 16 weights at bit size 0", [](CompressedMesh& c) { MakeEmpty(c.m_Weights, 0xFFFFFFF0u); }},
        {"2^32 - 16 bone indices at bit size 0", [](CompressedMesh& c) { MakeEmpty(c.m_BoneIndices, 0xFFFFFFF0u); }},
    };
    for (const auto& [name, corrupt] : cases)
    {
        SCOPED_TRACE(name);
        CompressedMesh bad = good;
        corrupt(bad);
        // A quad whose sub-meshes hold the 9 indices of the compressed mesh, so that only the fault
        // refuses it.
        Mesh& mesh = New();
        meshtest::MakeQuad(mesh);
        mesh.SetSubMeshCount(2);
        const UInt32 third[3] = {0, 1, 2};
        ASSERT_TRUE(mesh.SetIndices(third, 3, 1, kPrimitiveTriangles));
        EXPECT_FALSE(DecompressMesh(bad, mesh));
        EXPECT_EQ(mesh.GetVertexCount(), 4u) << "unchanged";
    }
    // Indices stored in no bytes are all 0: even where the sub-meshes hold that many, no more than a
    // mesh has vertices.
    {
        Mesh& zeros = New();
        meshtest::MakeQuad(zeros);
        // 69999 is a whole number of triangles (3 x 23333) and the sub-mesh holds exactly that
        // many, so neither of these can be the reason for the refusal; the count itself is, being
        // past the 16-bit range.
        const std::vector<UInt32> many(69999, 0);
        ASSERT_TRUE(zeros.SetIndices(many.data(), UInt32(many.size()), 0, kPrimitiveTriangles));
        CompressedMesh bad = good;
        MakeEmpty(bad.m_Triangles, UInt32(many.size()));
        EXPECT_FALSE(DecompressMesh(bad, zeros));
    }
    // Within those bounds the same mesh decodes: its own sub-meshes and the skin's three bones.
    {
        Mesh& mesh = New();
        MakeFullMesh(mesh);
        CompressedMesh posed = good;
        MakeEmpty(posed.m_BindPoses, 16 * 3);
        EXPECT_TRUE(DecompressMesh(posed, mesh));
        EXPECT_EQ(mesh.GetBindposes().size(), 3u);
    }

    // Through the stream: the compressed arrays as written, the position bit size made 40.
    source.SetMeshCompression(2);
    // Written at level 2, as good was, so the file holds the same compressed bytes and the search
    // below can find them.
    std::vector<UInt8> bytes = WriteObjectBytes(source);
    std::vector<UInt8> record;
    {
        MemoryCacheWriter cacher(record);
        StreamWriter writer;
        writer.GetCache().InitWrite(cacher);
        writer.Transfer(good, "m_CompressedMesh");
        writer.GetCache().CompleteWriting();
    }
    const auto at = std::search(bytes.begin(), bytes.end(), record.begin(), record.end());
    ASSERT_NE(at, bytes.end());
    // The bit size follows the position data, which is padded to a multiple of 4. 18 floats at 16
    // bits take 36 bytes, so it lies 16 + 36 = 52 bytes into the record. The check for the level 2
    // value of 16 guards this offset against a changed layout.
    const size_t bitSizeAt = size_t(at - bytes.begin()) + 16 + ((good.m_Vertices.m_Data.size() + 3) & ~size_t(3));
    ASSERT_EQ(bytes[bitSizeAt], 16);
    bytes[bitSizeAt] = 40;
    LogRecorder log;
    Mesh& mesh = New();
    // The refusal does not cut reading short: the object's bytes are consumed to the end even
    // though the mesh is then cleared.
    EXPECT_EQ(ReadObjectBytes(mesh, bytes), bytes.size());
    EXPECT_EQ(log.Messages(),
              std::vector<std::string>{"The mesh 'Mesh' was read with compressed data whose arrays do not fit together; it is cleared"});
    EXPECT_EQ(mesh.GetVertexCount(), 0u);
    EXPECT_EQ(mesh.GetSubMeshCount(), 1u);
    EXPECT_TRUE(mesh.GetIndexBuffer().empty());
    EXPECT_TRUE(mesh.GetBoneWeights().empty());

    // A 4-byte change of the bind poses' count in the file: the mesh is refused by name.
    bytes[bitSizeAt] = 16;
    CompressedMesh hugePoses = good;
    MakeEmpty(hugePoses.m_BindPoses, 0xFFFFFFF0u);
    std::vector<UInt8> damaged;
    {
        MemoryCacheWriter cacher(damaged);
        StreamWriter writer;
        writer.GetCache().InitWrite(cacher);
        writer.Transfer(hugePoses, "m_CompressedMesh");
        writer.GetCache().CompleteWriting();
    }
    // Equal length shows that the count changes in place, so the copy cannot run into the bytes
    // after the record. The iterator still holds because bytes has not been resized since the
    // search.
    ASSERT_EQ(damaged.size(), record.size());
    std::copy(damaged.begin(), damaged.end(), at);
    log.Clear();
    Mesh& posed = New();
    EXPECT_EQ(ReadObjectBytes(posed, bytes), bytes.size());
    EXPECT_EQ(log.Messages(),
              std::vector<std::string>{"The mesh 'Mesh' was read with compressed data whose arrays do not fit together; it is cleared"});
    EXPECT_EQ(posed.GetVertexCount(), 0u);
    EXPECT_TRUE(posed.GetIndexBuffer().empty());
    EXPECT_TRUE(posed.GetBoneWeights().empty());
}
