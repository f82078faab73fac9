/*
 * Pins down how a mesh is written to and read from its binary stream. One test prints the type
 * tree as indented text and compares it with a full expected listing; another writes a mesh, reads
 * the bytes into a second one and writes that again. The remaining tests patch bytes of a good
 * stream, at positions worked out by hand or found by a search, and expect the read to consume the
 * whole stream, log one message and leave the mesh cleared. The hand-computed positions rest on
 * the name "Mesh" and on the field order that the type tree test fixes.
 */
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuilder.h"
#include "Tests/Common/ObjectStreamBytes.h"
#include "Tests/Filters/MeshSupport.h"
#include "Tests/Serialize/LogRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <sstream>
#include <vector>

namespace
{
// One line per node: depth, name, type, flags (hex, when set), version (when not 1), "array".
void Dump(const TypeTree& node, int depth, std::ostringstream& out)
{
    // Two spaces a level, so a child of the root sits at column 2. The expected text is compared
    // character for character, so this indent is part of the format.
    out << std::string(size_t(depth) * 2, ' ') << node.m_Name.c_str() << " " << node.m_Type.c_str();
    // The stream stays in hex once switched, so it goes back to decimal before the version and the
    // later nodes are printed.
    if (node.m_MetaFlag != 0)
        out << " 0x" << std::hex << node.m_MetaFlag << std::dec;
    // Version 1 is left out to keep the listing short; in the expected tree only the mesh itself
    // (v8) and its sub-mesh record (v2) show one.
    if (node.m_Version != 1)
        out << " v" << node.m_Version;
    out << "\n";
    // Children print in their stored order, so two swapped fields change the text even when their
    // names and types stay the same.
    for (const TypeTree& child : node.m_Children)
        Dump(child, depth + 1, out);
}

// The object describes itself to a builder that fills `root`; no object data reaches the text,
// only names, types, flags and versions.
std::string TypeTreeText(Object& object)
{
    TypeTree root;
    TypeTreeBuilder builder(root, 0);
    object.TransferTypeTree(builder);
    std::ostringstream out;
    Dump(root, 0, out);
    return out.str();
}

// A packed vector of the compressed mesh: its item count, the float range and start of a vector of
// floats, its bytes and bit size.
std::string PackedNode(const char* name, bool floats)
{
    // Four leading spaces put the node at depth 2, directly under m_CompressedMesh; its own fields
    // start at six. The indents must follow the two-space step of Dump.
    std::string node = std::string("    ") + name + " PackedBitVector 0x8000\n      m_NumItems unsigned int\n";
    // Only packed floats carry a range and a start. Integer vectors such as m_Triangles go
    // straight from the item count to the data.
    if (floats)
        node += "      m_Range float\n      m_Start float\n";
    return node + "      m_Data vector 0x4000\n        Array Array\n          size SInt32\n          data UInt8\n      m_BitSize UInt8 0x4000\n";
}

// Flags: 0x4000 align after the field, 0x8000 a child aligns, 0x200000 the blend-shape vectors
// node flag, 0x1 / 0x4001 the string's own.
const std::string kMeshTypeTree = R"(Base Mesh 0x8000 v8
  m_Name string 0x8001
    Array Array 0x4001
      size SInt32 0x1
      data char 0x1
  m_SubMeshes vector
    Array Array
      size SInt32
      data SubMesh v2
        firstByte unsigned int
        indexCount unsigned int
        topology int
        firstVertex unsigned int
        vertexCount unsigned int
        localAABB AABB
          m_Center Vector3f
            x float
            y float
            z float
          m_Extent Vector3f
            x float
            y float
            z float
  m_Shapes vector 0xc000
    Array Array 0x8000
      size SInt32
      data MeshBlendShape 0x8000
        name string 0x8000
          Array Array 0x4001
            size SInt32 0x1
            data char 0x1
        firstVertex unsigned int
        vertexCount unsigned int
        aabbMinDelta Vector3f 0x200000
          x float 0x200000
          y float 0x200000
          z float 0x200000
        aabbMaxDelta Vector3f 0x200000
          x float 0x200000
          y float 0x200000
          z float 0x200000
        hasNormals bool
        hasTangents bool
  m_ShapeVertices vector
    Array Array
      size SInt32
      data MeshBlendShapeVertex
        vertex Vector3f 0x200000
          x float 0x200000
          y float 0x200000
          z float 0x200000
        normal Vector3f 0x200000
          x float 0x200000
          y float 0x200000
          z float 0x200000
        tangent Vector3f 0x200000
          x float 0x200000
          y float 0x200000
          z float 0x200000
        index int
  m_MeshCompression UInt8
  m_StreamCompression UInt8
  m_IsReadable bool
  m_KeepVertices bool
  m_KeepIndices bool 0x4000
  m_IndexBuffer vector 0x4000
    Array Array
      size SInt32
      data UInt8
  m_Skin vector
    Array Array
      size SInt32
      data BoneInfluence
        weight[0] float
        weight[1] float
        weight[2] float
        weight[3] float
        boneIndex[0] int
        boneIndex[1] int
        boneIndex[2] int
        boneIndex[3] int
  m_BindPose vector
    Array Array
      size SInt32
      data Matrix4x4f
        e00 float
        e01 float
        e02 float
        e03 float
        e10 float
        e11 float
        e12 float
        e13 float
        e20 float
        e21 float
        e22 float
        e23 float
        e30 float
        e31 float
        e32 float
        e33 float
  m_VertexData VertexData 0xc000
    m_CurrentChannels unsigned int
    m_VertexCount unsigned int
    m_Channels vector
      Array Array
        size SInt32
        data ChannelInfo
          stream UInt8
          offset UInt8
          format UInt8
          dimension UInt8
    m_Streams vector
      Array Array
        size SInt32
        data StreamInfo
          channelMask unsigned int
          offset unsigned int
          stride UInt8
          dividerOp UInt8
          frequency UInt16
    m_DataSize TypelessData 0x4000
      size SInt32
      data UInt8
  m_CompressedMesh CompressedMesh 0x8000
)" +
                                  PackedNode("m_Vertices", true) +
                                  PackedNode("m_UV", true) +
                                  PackedNode("m_BindPoses", true) +
                                  PackedNode("m_Normals", true) +
                                  PackedNode("m_Tangents", true) +
                                  PackedNode("m_Weights", false) +
                                  PackedNode("m_NormalSigns", false) +
                                  PackedNode("m_TangentSigns", false) +
                                  PackedNode("m_BoneIndices", false) +
                                  PackedNode("m_Triangles", false) +
                                  PackedNode("m_Colors", false) +
                                  R"(  m_LocalAABB AABB
    m_Center Vector3f
      x float
      y float
      z float
    m_Extent Vector3f
      x float
      y float
      z float
  m_MeshUsageFlags int
)";

// Takes New and the clean-up from the shared fixture. New's default name, "Mesh", matters here:
// its four letters set the byte positions below, and the expected log texts quote it.
class MeshSerialize : public meshtest::MeshTest
{
};
} // namespace

// Any field added, renamed, reordered, re-flagged or given another version fails this comparison.
// An intended change of the format needs the listing above changed with it, and the byte positions
// below too if the fields before the index buffer move.
TEST_F(MeshSerialize, TypeTreeOfVersionEight)
{
    EXPECT_EQ(TypeTreeText(New()), kMeshTypeTree);
}

namespace
{
// A two-sub-mesh mesh named "Mesh": triangles (0, 1, 2), (0, 2, 3) then points (3, 2, 1).
void MakeTwoSubMeshes(Mesh& mesh)
{
    // The quad fills sub-mesh 0 with six 16-bit indices, 12 bytes, so the points of sub-mesh 1
    // start at byte 12 and the whole index buffer is 9 * 2 = 18 bytes.
    meshtest::MakeQuad(mesh);
    // The second sub-mesh has to exist before its indices are set, since SetIndices refuses a
    // sub-mesh index out of range.
    mesh.SetSubMeshCount(2);
    const UInt32 points[3] = {3, 2, 1};
    ASSERT_TRUE(mesh.SetIndices(points, 3, 1, kPrimitivePoints));
}

// Byte positions in the stream of such a mesh: the name takes 8 bytes, the sub-mesh array's count
// 4, each record 44; then the two empty blend-shape arrays and the five flag bytes, aligned.
const size_t kSubMeshCountAt = 8;
// A record is five 4-byte fields and a box of six floats: 20 + 24 = 44. The first one starts at 8
// + 4 = 12, the second at 56, and index 2 gives 100, the end of both records.
size_t SubMeshAt(int index)
{
    return 12 + 44 * size_t(index);
}
// 100 + 8 = 108: each of the two empty blend-shape arrays is just a 4-byte count.
const size_t kMeshCompressionAt = SubMeshAt(2) + 8;
// Five flag bytes padded to 8 end at 116, where the index buffer's byte count stands; the first
// index is at 120.
const size_t kIndexBufferAt = kMeshCompressionAt + 8 + 4; // past the count

// Overwrites four bytes in the machine's own byte order, without a bounds check: `at + 4` must not
// pass the end of `bytes`. The copy by memcpy lets `at` be unaligned.
void PutU32(std::vector<UInt8>& bytes, size_t at, UInt32 value)
{
    memcpy(bytes.data() + at, &value, 4);
}
} // namespace

// Fills as many parts of the mesh as the setters allow here, so that a field dropped on either
// side shows up as a difference in the bytes or in one of the spot checks.
TEST_F(MeshSerialize, WriteThenReadGivesTheSameMesh)
{
    Mesh& mesh = New();
    MakeTwoSubMeshes(mesh);
    const Vector3f normals[4] = {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}};
    const Vector2f uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const ColorRGBA32 colors[4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}};
    mesh.SetNormals(normals, 4);
    mesh.SetUv(1, uv, 4);
    mesh.SetColors32(colors, 4);
    BoneInfluence weights[4];
    for (int v = 0; v < 4; ++v)
    {
        weights[v].weight[0] = 1.0f;
        // Bones alternate 0, 1, 0, 1, so vertex 3 must come back with bone 1.
        weights[v].boneIndex[0] = v % 2;
    }
    ASSERT_TRUE(mesh.SetBoneWeights(weights, 4));
    Matrix4x4f pose;
    // Sixteen different values make a transposed or shifted matrix visible, which an identity
    // matrix alone would hide.
    for (int i = 0; i < 16; ++i)
        pose.m_Data[i] = float(i);
    const Matrix4x4f poses[2] = {Matrix4x4f(Matrix4x4f::kIdentity), pose};
    mesh.SetBindposes(poses, 2);
    mesh.SetMeshUsageFlags(kMeshUsageTriangleCollision);
    mesh.SetKeepIndices(true);

    LogRecorder log;
    const std::vector<UInt8> bytes = WriteObjectBytes(mesh);
    // Starts under another name so that finding "Mesh" afterwards proves the name came from the
    // stream.
    Mesh& copy = New("other");
    // The reader must use exactly as many bytes as the writer produced; a smaller count would mean
    // the two sides disagree on a field.
    EXPECT_EQ(ReadObjectBytes(copy, bytes), bytes.size());
    EXPECT_TRUE(log.Messages().empty());
    // Comparing the second writing covers every serialized field at once. The checks after it
    // guard against an error that writing and reading would share.
    EXPECT_EQ(WriteObjectBytes(copy), bytes);
    EXPECT_STREQ(copy.GetName(), "Mesh");
    EXPECT_EQ(copy.GetSubMeshCount(), 2u);
    EXPECT_EQ(copy.GetSubMesh(1).firstByte, 12u);
    EXPECT_EQ(copy.GetIndexBuffer(), mesh.GetIndexBuffer());
    // Element 2 + 3 * 4 = 14 of the column-major data; a transposed matrix would give 11 here.
    EXPECT_EQ(copy.GetBindposes()[1].Get(2, 3), pose.Get(2, 3));
    EXPECT_EQ(copy.GetBoneWeights()[3].boneIndex[0], 1);
    EXPECT_EQ(copy.GetAvailableChannels(), mesh.GetAvailableChannels());
    // The mesh has bone weights, so its vertex data must come back in the layout for skinned
    // meshes.
    EXPECT_TRUE(copy.GetVertexData().ConformsToStreamsLayout(kVertexStreamsSkin));
    ColorRGBA32 read[4];
    ASSERT_TRUE(copy.GetColors32(read));
    EXPECT_EQ(read[3], colors[3]);
    EXPECT_EQ(copy.GetMeshUsageFlags(), kMeshUsageTriangleCollision);
    EXPECT_TRUE(copy.GetKeepIndices());

    // The matrix travels row by row: e01 is row 0, column 1 (element 4 of the column-major data).
    EXPECT_EQ(pose.Get(0, 1), 4.0f);
}

// Each case breaks one rule that ties the sub-meshes, the index buffer and the vertices together,
// and names the fault expected in the log.
TEST_F(MeshSerialize, ReadSubMeshesThatDoNotFitTheirIndicesClearTheMesh)
{
    Mesh& source = New();
    MakeTwoSubMeshes(source);
    const std::vector<UInt8> good = WriteObjectBytes(source);
    ASSERT_EQ(good[kMeshCompressionAt + 2], 1) << "the stream positions of this test hold (m_IsReadable)";
    // The low byte of the index buffer's size, 9 indices of 2 bytes. Together with the check above
    // it stops the test early if a field has moved, before the cases patch the wrong bytes.
    ASSERT_EQ(good[kIndexBufferAt - 4], 18);

    const struct
    {
        const char* name;
        std::function<void(std::vector<UInt8>&)> corrupt;
        const char* fault;
    } cases[] = {
        {"an odd first byte", [](std::vector<UInt8>& b) { PutU32(b, SubMeshAt(1), 13); }, "a sub-mesh starting at an odd byte"},
        {"a gap before the first sub-mesh", [](std::vector<UInt8>& b) { PutU32(b, SubMeshAt(0), 2); }, "sub-meshes that are not contiguous"},
        {"a sub-mesh past the buffer", [](std::vector<UInt8>& b) { PutU32(b, SubMeshAt(1) + 4, 4); }, "a sub-mesh beyond the index buffer"},
        {"indices no sub-mesh covers", [](std::vector<UInt8>& b) { PutU32(b, SubMeshAt(1) + 4, 2); },
         "an index buffer longer than its sub-meshes"},
        {"an index past the vertices", [](std::vector<UInt8>& b) { b[kIndexBufferAt + 16] = 4; }, "an index beyond its vertices"},
        {"indices without sub-meshes",
         [](std::vector<UInt8>& b) {
             // Zeroes the count and removes both 44-byte records, so the stream still parses field
             // by field. 88 is a multiple of 4, which leaves the alignment of what follows
             // unchanged; the 18 index bytes remain without an owner.
             PutU32(b, kSubMeshCountAt, 0);
             b.erase(b.begin() + SubMeshAt(0), b.begin() + SubMeshAt(2));
         },
         "indices but no sub-mesh"},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        // Each case patches its own copy, so no damage carries over to the next one.
        std::vector<UInt8> bytes = good;
        test.corrupt(bytes);
        LogRecorder log;
        // The log names the mesh 'Mesh', not 'before': the name has already been read from the
        // stream when the fault is reported.
        Mesh& mesh = New("before");
        EXPECT_EQ(ReadObjectBytes(mesh, bytes), bytes.size()) << "the stream stays in step";
        EXPECT_EQ(log.Messages(), std::vector<std::string>{std::string("The mesh 'Mesh' was read with ") + test.fault + "; it is cleared"});
        // A cleared mesh still has one sub-mesh, an empty one, as a new mesh does.
        EXPECT_EQ(mesh.GetSubMeshCount(), 1u);
        EXPECT_EQ(mesh.GetSubMesh(0).indexCount, 0u);
        EXPECT_TRUE(mesh.GetIndexBuffer().empty());
        EXPECT_EQ(mesh.GetVertexCount(), 0u);
        EXPECT_EQ(mesh.GetAvailableChannels(), 0u);
    }
}

TEST_F(MeshSerialize, ReadBoneInfluencesForOtherVerticesClearTheMesh)
{
    Mesh& source = New();
    meshtest::MakeQuad(source);
    // Uses only vertices 0 to 2, so the indices stay valid when the count drops to 3 and the bone
    // influences are the one thing that no longer fits.
    const UInt32 triangle[3] = {0, 1, 2};
    ASSERT_TRUE(source.SetIndices(triangle, 3, 0, kPrimitiveTriangles));
    BoneInfluence weights[4];
    ASSERT_TRUE(source.SetBoneWeights(weights, 4));
    std::vector<UInt8> bytes = WriteObjectBytes(source);
    // The vertex data's record (channels 1, 4 vertices, six channel records): 3 vertices instead.
    const UInt32 record[3] = {1, 4, 6};
    // The record is found by its content because its distance from the start depends on all the
    // arrays written before it.
    const auto at = std::search(bytes.begin(), bytes.end(), reinterpret_cast<const UInt8*>(record), reinterpret_cast<const UInt8*>(record + 3));
    ASSERT_NE(at, bytes.end());
    // The vertex count is the second field, 4 bytes past the channel mask. It becomes 3 while four
    // influences stay in the stream.
    PutU32(bytes, size_t(at - bytes.begin()) + 4, 3);
    LogRecorder log;
    Mesh& mesh = New();
    EXPECT_EQ(ReadObjectBytes(mesh, bytes), bytes.size());
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"The mesh 'Mesh' was read with bone influences for another number of vertices; it is cleared"});
    EXPECT_TRUE(mesh.GetBoneWeights().empty());
    EXPECT_EQ(mesh.GetVertexCount(), 0u);
}
