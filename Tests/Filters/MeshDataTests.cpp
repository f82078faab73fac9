// Meshes the data builder writes, read back through a persistent manager.
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Tests/DataBuilder/DataFolderTestSupport.h"
#include "Tests/Serialize/LogRecorder.h"
#include "Tools/databuilder/MeshDescription.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
// Checks the mesh path of the data builder from both ends: descriptions that must load back as
// equivalent meshes, and faulty ones that must be refused with an exact message. The text here is
// built into a folder once for the fixture's tests, each of which opens that folder, loads meshes
// by file path and local ID, and compares them with values worked out from the description. The
// last test needs no folder, as it hands its own small descriptions straight to the builder and
// compares the error text. Changing a number here therefore means recomputing the expectations
// below.
const char kDescription[] = R"({"files": [
  {"path": "sharedassets0.assets", "objects": [
    {"class": "Mesh", "local": 2, "fields": {"m_Name": "Fan"}, "mesh": {
      "vertices": [[0, 0, 0], [1, 0, 0], [1, 2, 0], [0, 2, -1]],
      "normals": [[0, 0, -1], [0, 0, -1], [0, 0, -1], [0, 0, -1]],
      "uv": [[0, 0], [1, 0], [1, 1], [0, 1]],
      "colors": [[255, 0, 0, 255], [0, 255, 0, 255], [0, 0, 255, 255], [9, 8, 7, 6]],
      "subMeshes": [{"indices": [0, 2, 1]}, {"topology": 2, "indices": [0, 3, 2, 1]}],
      "bindPoses": [[1, 0, 0, 5, 0, 1, 0, 6, 0, 0, 1, 7, 0, 0, 0, 1], [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]],
      "boneWeights": [{"weights": [1, 0, 0, 0], "bones": [0, 0, 0, 0]}, {"weights": [0.5, 0.5, 0, 0], "bones": [0, 1, 0, 0]},
                      {"weights": [1, 0, 0, 0], "bones": [1, 0, 0, 0]}, {"weights": [1, 0, 0, 0], "bones": [1, 0, 0, 0]}],
      "readable": false, "keepVertices": true, "meshUsageFlags": 4}},
    {"class": "Mesh", "local": 3, "mesh": {"vertices": [[0, 0, 0], [0, 1, 0], [1, 0, 0]], "subMeshes": [{"indices": [0, 1, 2]}]}},
    {"class": "Mesh", "local": 4, "fields": {"m_Name": "Packed"}, "mesh": {
      "vertices": [[0, 0, 0], [2, 0, 0], [2, 1, 0], [0, 1, 0.5]], "normals": [[0, 0, 1], [0, 0, 1], [0, 0, 1], [0, 0, -1]],
      "uv": [[0, 0], [1, 0], [1, 1], [0, 1]], "subMeshes": [{"indices": [0, 1, 2, 0, 2, 3]}], "meshCompression": 2}}
  ]},
  {"path": "Library/ilvar default resources", "builtinMeshes": true}
]})";

// Building is done once per suite, while opening and closing happen around each test. The static
// pointer owns the folder from suite set-up to suite tear-down, so a test may use it but must not
// delete it.
class MeshData : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The object model is started before anything is built, the same order the description
        // test at the end follows.
        databuilder::StartObjectModel(nullptr);
        s_Data = new DataFolder();
        BuildInto(kDescription, s_Data->Folder());
    }
    static void TearDownTestSuite()
    {
        delete s_Data;
        s_Data = nullptr;
    }
    void SetUp() override { s_Data->Open(); }
    void TearDown() override { s_Data->Close(); }

    static DataFolder* s_Data;
};

DataFolder* MeshData::s_Data = nullptr;

// Takes the indices of the whole mesh, with its sub-meshes one after another and quads already
// split into triangles. Returning a new vector lets the result stand directly inside a comparison.
std::vector<UInt32> Triangles(const Mesh& mesh)
{
    std::vector<UInt32> triangles;
    mesh.GetTriangles(triangles);
    return triangles;
}
} // namespace

TEST_F(MeshData, DescribedMeshesLoadWithTheirVerticesSubMeshesAndBounds)
{
    Mesh* mesh = s_Data->LoadAs<Mesh>("sharedassets0.assets", 2);
    ASSERT_NE(mesh, nullptr);
    EXPECT_STREQ(mesh->GetName(), "Fan");
    // This has to stop the test on a mismatch, because the fixed arrays of four below are passed
    // without a size.
    ASSERT_EQ(mesh->GetVertexCount(), 4u);
    Vector3f positions[4];
    ASSERT_TRUE(mesh->GetVertices(positions)) << "kept: not readable, but keeps its vertices";
    EXPECT_EQ(positions[3], Vector3f(0, 2, -1));
    ColorRGBA32 colors[4];
    ASSERT_TRUE(mesh->GetColors32(colors));
    EXPECT_EQ(colors[3], ColorRGBA32(9, 8, 7, 6));
    Vector2f uv[4];
    ASSERT_TRUE(mesh->GetUv(0, uv));
    EXPECT_EQ(uv[2], Vector2f(1, 1));
    // The corners span (0, 0, -1) to (1, 2, 0), so the centre is (0.5, 1, -0.5) and the extent is
    // half the size, (0.5, 1, 0.5).
    EXPECT_EQ(mesh->GetBounds().GetCenter(), Vector3f(0.5f, 1, -0.5f));
    EXPECT_EQ(mesh->GetBounds().GetExtent(), Vector3f(0.5f, 1, 0.5f));

    ASSERT_EQ(mesh->GetSubMeshCount(), 2u);
    // The first sub-mesh has three indices of two bytes each, so the second one starts at byte 6.
    // The offset counts bytes, not indices.
    EXPECT_EQ(mesh->GetSubMesh(1).firstByte, 6u);
    EXPECT_EQ(mesh->GetSubMesh(1).topology, kPrimitiveQuads);
    // Vertices 0, 2 and 1 all have z = 0, so this box is flat. Vertex 3, at z = -1, belongs to the
    // second sub-mesh and shifts just the box of the whole mesh.
    EXPECT_EQ(mesh->GetSubMesh(0).localAABB.GetCenter(), Vector3f(0.5f, 1, 0));
    // The first three indices are the triangle list as described. The quad 0, 3, 2, 1 then becomes
    // 0, 3, 2 and 0, 2, 1, fanned from its first corner with the winding kept.
    EXPECT_EQ(Triangles(*mesh), (std::vector<UInt32>{0, 2, 1, 0, 3, 2, 0, 2, 1}));

    ASSERT_EQ(mesh->GetBindposes().size(), 2u);
    EXPECT_EQ(mesh->GetBindposes()[0].GetPosition(), Vector3f(5, 6, 7)) << "bind poses are given row by row";
    ASSERT_EQ(mesh->GetBoneWeights().size(), 4u);
    // The second vertex is the one shared by two bones, half to bone 0 and half to bone 1, so its
    // second slot shows that weights and bone indices stay paired.
    EXPECT_EQ(mesh->GetBoneWeights()[1].boneIndex[1], 1);
    EXPECT_EQ(mesh->GetBoneWeights()[1].weight[1], 0.5f);
    EXPECT_TRUE(mesh->GetVertexData().ConformsToStreamsLayout(kVertexStreamsSkin));
    EXPECT_FALSE(mesh->GetIsReadable());
    EXPECT_TRUE(mesh->GetKeepVertices());
    EXPECT_EQ(mesh->GetMeshUsageFlags(), kMeshUsageTriangleCollision);

    // The second mesh gives just positions and one sub-mesh, which shows the defaults: no extra
    // channels, readable, and the default stream layout where the skinned mesh has the skin one.
    Mesh* plain = s_Data->LoadAs<Mesh>("sharedassets0.assets", 3);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->GetAvailableChannels(), 1u << kShaderChannelVertex);
    EXPECT_TRUE(plain->GetIsReadable());
    EXPECT_TRUE(plain->GetVertexData().ConformsToStreamsLayout(kVertexStreamsDefault));
}

TEST_F(MeshData, ACompressedMeshLoadsItsDecodedVerticesAndIndices)
{
    // Declared before the load so that messages logged while decoding are caught too.
    LogRecorder log;
    Mesh* mesh = s_Data->LoadAs<Mesh>("sharedassets0.assets", 4);
    ASSERT_NE(mesh, nullptr);
    EXPECT_TRUE(log.Messages().empty());
    EXPECT_EQ(mesh->GetMeshCompression(), 2);
    ASSERT_EQ(mesh->GetVertexCount(), 4u);
    Vector3f positions[4];
    Vector3f normals[4];
    ASSERT_TRUE(mesh->GetVertices(positions));
    ASSERT_TRUE(mesh->GetNormals(normals));
    const Vector3f expected[4] = {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0.5f}};
    // Compression loses precision, so positions are compared within 1/65535 of the widest span,
    // which is 2 along x. The indices further down must still match exactly.
    for (int v = 0; v < 4; ++v)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(positions[v][k], expected[v][k], 2.0f / 65535) << v;
    // The fourth normal is the one that points along -z, so a lost sign would show here.
    EXPECT_NEAR(normals[3].z, -1.0f, 1e-5f);
    Vector2f uv[4];
    ASSERT_TRUE(mesh->GetUv(0, uv));
    EXPECT_NEAR(uv[2].x, 1.0f, 1.0f / 1023);
    EXPECT_EQ(Triangles(*mesh), (std::vector<UInt32>{0, 1, 2, 0, 2, 3}));
}

TEST_F(MeshData, BuiltinPrimitivesAreClosedOutwardFacingMeshes)
{
    const struct
    {
        SInt32 localID;
        const char* name;
        // Counts triangles, not indices: the cube's 12 give 36 indices, and the plane's 200 are
        // two for each cell of a 10 by 10 grid.
        UInt32 triangles;
        Vector3f extent;
    } cases[] = {
        {10202, "Cube.fbx", 12, {0.5f, 0.5f, 0.5f}},         {10207, "New-Sphere.fbx", 2 * 32 * 24, {0.5f, 0.5f, 0.5f}},
        {10208, "New-Capsule.fbx", 2 * 24 * 17, {0.5f, 1, 0.5f}}, {10206, "New-Cylinder.fbx", 2 * 24 + 2 * 24, {0.5f, 1, 0.5f}},
        {10209, "New-Plane.fbx", 200, {5, 0, 5}},             {10200, "Sphere.fbx", 2 * 32 * 24, {0.5f, 0.5f, 0.5f}},
        {10203, "Cylinder.fbx", 96, {0.5f, 1, 0.5f}},         {10204, "Plane.fbx", 200, {5, 0, 5}},
        {10205, "Capsule.fbx", 2 * 24 * 17, {0.5f, 1, 0.5f}},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        Mesh* mesh = s_Data->LoadAs<Mesh>("Library/ilvar default resources", test.localID);
        ASSERT_NE(mesh, nullptr);
        EXPECT_STREQ(mesh->GetName(), test.name);
        // Compares the whole mask, so an additional channel fails the test just as a missing one
        // does.
        EXPECT_EQ(mesh->GetAvailableChannels(), (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) | (1u << kShaderChannelTexCoord0) | (1u << kShaderChannelTangent));
        const AABB& bounds = mesh->GetBounds();
        for (int axis = 0; axis < 3; ++axis)
        {
            EXPECT_NEAR(bounds.GetCenter()[axis], 0.0f, 1e-5f);
            EXPECT_NEAR(bounds.GetExtent()[axis], test.extent[axis], 1e-5f);
        }
        const std::vector<UInt32> triangles = Triangles(*mesh);
        ASSERT_EQ(triangles.size(), size_t(test.triangles) * 3);
        std::vector<Vector3f> positions(mesh->GetVertexCount()), normals(mesh->GetVertexCount());
        ASSERT_TRUE(mesh->GetVertices(positions.data()));
        ASSERT_TRUE(mesh->GetNormals(normals.data()));
        int inward = 0;
        for (size_t t = 0; t < triangles.size(); t += 3)
        {
            const Vector3f& a = positions[triangles[t]];
            // With a = (0, 0, 0), b = (0, 1, 0) and c = (1, 0, 0) the product is (0, 0, -1), so a
            // correctly wound triangle has a face vector on the same side as its vertex normal.
            // The length is twice the area, which is why the squared length can filter out
            // collapsed triangles.
            const Vector3f face = Cross(positions[triangles[t + 1]] - a, positions[triangles[t + 2]] - a);
            // Clockwise seen from where the normals point; the poles' empty triangles aside.
            if (SqrMagnitude(face) > 1e-12f && Dot(face, normals[triangles[t]]) <= 0.0f)
                ++inward;
        }
        EXPECT_EQ(inward, 0);
        for (const Vector3f& n : normals)
            EXPECT_NEAR(Magnitude(n), 1.0f, 1e-5f);
    }
}

TEST(MeshDescriptions, FaultsNameTheField)
{
    // This test does not use the fixture and may be run alone, so it starts the object model
    // itself.
    databuilder::StartObjectModel(nullptr);
    const struct
    {
        const char* mesh;
        const char* error;
    } cases[] = {
        {R"({"normals": []})", "\"mesh\" needs \"vertices\""},
        {R"({"vertices": [[0, 0]]})", "\"vertices\"[0] must be an array of 3 numbers"},
        {R"({"vertices": [[0, 0, 0]], "normals": []})", "\"normals\" must have one entry per vertex (1)"},
        {R"({"vertices": [[0, 0, 0]], "subMeshes": [{"indices": [0, 1, 0]}]})", "\"subMeshes[0].indices\"[1] must be an integer from 0 to 0"},
        {R"({"vertices": [[0, 0, 0]], "subMeshes": [{"indices": [0, 0]}]})", "\"subMeshes[0].indices\" of triangles must be a multiple of 3"},
        {R"({"vertices": [[0, 0, 0]], "subMeshes": [{"topology": 9, "indices": []}]})", "\"subMeshes[0].topology\" must be 0 (triangles) to 5 (points)"},
        {R"({"vertices": [[0, 0, 0]], "boneWeights": [{"weights": [1, 0, 0, 0], "bones": [1, 0, 0, 0]}]})",
         "\"boneWeights[0].bones\"[0] must be an integer from 0 to 0"},
        {R"({"vertices": [[0, 0, 0]], "colors": [[0, 0, 0, 256]]})", "\"colors[0]\"[3] must be an integer from 0 to 255"},
        {R"({"vertices": [], "sharp": true})", "\"mesh\" has an unknown key 'sharp'"},
        {R"({"vertices": [], "meshCompression": 4})", "\"meshCompression\" must be 0, 1, 2 or 3"},
    };
    // Each fragment is placed as the "mesh" value of object 1 in a one-file description, so the
    // messages share a prefix and the table holds just what follows it. The indices 0, 1, 0 are a
    // full triangle, so with one vertex the range is what fails, while 0, 0 is in range and fails
    // on its count.
    for (const auto& test : cases)
    {
        const std::string description =
            std::string(R"({"files": [{"path": "sharedassets0.assets", "objects": [{"class": "Mesh", "local": 1, "mesh": )") + test.mesh +
            "}]}]}";
        std::vector<databuilder::BuiltFile> files;
        std::string error;
        // A new recorder for each case keeps messages from one description out of the check of the
        // next.
        LogRecorder log;
        EXPECT_FALSE(databuilder::BuildFiles(description, "", files, error)) << test.mesh;
        EXPECT_EQ(error, std::string("'sharedassets0.assets': object 1 (Mesh): ") + test.error);
        EXPECT_TRUE(log.Messages().empty()) << "checked before the mesh's own setters see it";
    }
    std::vector<databuilder::BuiltFile> files;
    std::string error;
    // A mesh on another class is reported by its position in the "objects" array, hence objects[0]
    // although the local ID is 1.
    EXPECT_FALSE(databuilder::BuildFiles(R"({"files": [{"path": "a", "objects": [{"class": "Transform", "local": 1, "mesh": {}}]}]})", "",
                                         files, error));
    EXPECT_EQ(error, "'a': objects[0]: \"mesh\" describes a Mesh object only");
}
