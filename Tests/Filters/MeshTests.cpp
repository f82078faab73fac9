/*
 * Tests the mesh's editing interface: what each setter accepts, the text it logs on refusal, and
 * which messages reach the mesh's users. A small component and a plain intermediate user count
 * what they hear after being linked into the mesh's lists through their nodes. The fixture
 * registers the component's class with the object model, makes the meshes and destroys everything
 * afterwards. The larger tests then follow sub-mesh layout, topologies, clearing, vertex streams,
 * bone bounds and instancing.
 */
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Utilities/Format.h"
#include "Tests/Filters/MeshSupport.h"
#include "Tests/Serialize/LogRecorder.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

// Declared ahead because the fixture's SetUp passes its address, while the definition has to
// follow the component class it registers.
void RegisterMeshSuiteClasses();

namespace
{
enum TestClassIDs
{
    // Names the component class when a test creates one through Object::CreateByClassID.
    CLASS_TestMeshUser = 210,
};

// A component that hears a mesh's messages; with `leaveOnModify` it unlinks itself from the mesh
// inside its "OnDidModifyMesh" handler.
class TestMeshUser : public Component
{
    REGISTER_DERIVED_CLASS(TestMeshUser, Component)
public:
    // The node carries a pointer back to this component, which is how a mesh's user list leads to
    // the object.
    TestMeshUser(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode), node(this) {}

    // Counts before it leaves, so a user that unlinks itself still records the message that made
    // it do so. The removal happens while the mesh is walking its list of users.
    void OnModify(MessageData&)
    {
        ++modified;
        if (leaveOnModify)
            node.RemoveFromList();
    }
    void OnBounds(MessageData&) { ++boundsChanged; }
    void OnDelete(MessageData&) { ++deleted; }
    // Run through the class registration below; it ties each of the three mesh messages to the
    // handler that counts it.
    static void InitializeClass()
    {
        GameObject::RegisterMessageHandler(ClassID(TestMeshUser), kOnDidModifyMesh, &MemberMessageHandler<TestMeshUser, &TestMeshUser::OnModify>, 0);
        GameObject::RegisterMessageHandler(ClassID(TestMeshUser), kOnDidModifyMeshBounds,
                                           &MemberMessageHandler<TestMeshUser, &TestMeshUser::OnBounds>, 0);
        GameObject::RegisterMessageHandler(ClassID(TestMeshUser), kOnDidModifyMeshDelete,
                                           &MemberMessageHandler<TestMeshUser, &TestMeshUser::OnDelete>, 0);
    }

    // Links the component into one mesh's list of users. NewUser puts it there, and
    // `leaveOnModify` takes it out again.
    ListNode<Object> node;
    int modified = 0;
    int boundsChanged = 0;
    int deleted = 0;
    bool leaveOnModify = false;
};

IMPLEMENT_CLASS_WITH_INIT(TestMeshUser, &TestMeshUser::InitializeClass, nullptr, nullptr)

void RegisterMeshTestClasses()
{
    RegisterClass_TestMeshUser();
}

// The second kind of user: no object of the engine, called through virtual functions and kept in a
// list of its own.
struct CountingIntermediateUser : IntermediateMeshUser
{
    CountingIntermediateUser() : node(this) {}
    void OnMeshBoundsChanged() override { ++bounds; }
    // Drops the pointer when the mesh announces its end, so that a test can see the call arrived.
    void OnMeshDeleted() override { mesh = nullptr; }
    ListNode<IntermediateMeshUser> node;
    Mesh* mesh = nullptr;
    int bounds = 0;
};

class MeshTest : public ::testing::Test
{
protected:
    // Passes this suite's registration, so the component class is known whichever suite starts the
    // object model first.
    void SetUp() override { meshtest::StartObjectModel(&RegisterMeshSuiteClasses); }
    void TearDown() override
    {
        // Destroys in vector order, which is why NewUser inserts at the front.
        for (Object* object : objects)
            DestroySingleObject(object);
    }

    Mesh& NewMesh()
    {
        Mesh* mesh = meshtest::NewMesh();
        objects.push_back(mesh);
        return *mesh;
    }
    TestMeshUser& NewUser(Mesh& mesh)
    {
        TestMeshUser* user = static_cast<TestMeshUser*>(Object::CreateByClassID(CLASS_TestMeshUser));
        // Users go before the meshes: each is destroyed while the mesh whose list holds its node
        // still exists.
        objects.insert(objects.begin(), user);
        // Linked only now, so edits made while the mesh was being built are not counted.
        mesh.AddObjectUser(user->node);
        return *user;
    }
    // Four vertices of a unit quad in z = 0 and the two triangles (0, 1, 2), (0, 2, 3).
    Mesh& Quad()
    {
        Mesh& mesh = NewMesh();
        meshtest::MakeQuad(mesh);
        return mesh;
    }

    // Everything the test must destroy, with linked users ahead of their meshes. An object that is
    // destroyed elsewhere must not stay in here.
    std::vector<Object*> objects;
};

std::vector<UInt32> Triangles(const Mesh& mesh)
{
    std::vector<UInt32> out;
    mesh.GetTriangles(out);
    return out;
}
} // namespace

// The object model starts once a program: whichever of its suites starts it registers these.
void RegisterMeshSuiteClasses()
{
    RegisterMeshTestClasses();
}

// Every case edits a fresh quad of four vertices and six indices that has one user. It gives the
// exact log text, or null for silence, and may check the mesh and the messages its user received.
TEST_F(MeshTest, SettersCheckEveryEditWithTheirTexts)
{
    // One vector short of the quad's four vertices, for the cases that need a wrong length.
    const std::vector<Vector3f> three(3, Vector3f(1, 2, 3));
    struct Case
    {
        const char* name;
        std::function<void(Mesh&)> edit;
        const char* logged; // null: nothing logged
        std::function<void(Mesh&, TestMeshUser&)> check;
    };
    const Case cases[] = {
        {"65535 vertices pass",
         [](Mesh& m) {
             // The largest count accepted; the highest index, 65534, still fits the 16-bit index
             // buffer.
             std::vector<Vector3f> many(65535, Vector3f(0.5f, 0, 0));
             m.SetVertices(many.data(), 65535);
         },
         nullptr, [](Mesh& m, TestMeshUser&) { EXPECT_EQ(m.GetVertexCount(), 65535u); }},
        {"65536 vertices are refused",
         [](Mesh& m) {
             std::vector<Vector3f> many(65536);
             m.SetVertices(many.data(), 65536);
         },
         "Mesh.vertices is too large. A mesh may not have more than 65000 vertices.",
         [](Mesh& m, TestMeshUser& u) {
             // A refused edit leaves the old vertices in place and tells no user about a change.
             EXPECT_EQ(m.GetVertexCount(), 4u);
             EXPECT_EQ(u.modified, 0);
         }},
        {"fewer vertices than an index in use are refused", [&](Mesh& m) { m.SetVertices(three.data(), 3); },
         "Mesh.vertices is too small. The supplied vertex array has less vertices than are referenced by the triangles array.",
         [](Mesh& m, TestMeshUser&) { EXPECT_EQ(m.GetVertexCount(), 4u); }},
        {"an equal count keeps the bounds",
         [](Mesh& m) {
             // All points move to (9, 9, 9), but with an unchanged vertex count the bounds stay
             // those of the quad. A caller that moves vertices this way has to recalculate them
             // itself.
             const Vector3f far[4] = {{9, 9, 9}, {9, 9, 9}, {9, 9, 9}, {9, 9, 9}};
             m.SetVertices(far, 4);
         },
         nullptr,
         [](Mesh& m, TestMeshUser& u) {
             EXPECT_EQ(m.GetBounds().GetCenter(), Vector3f(0.5f, 0.5f, 0));
             EXPECT_EQ(u.modified, 1);
             EXPECT_EQ(u.boundsChanged, 0);
         }},
        {"wrong-length normals change nothing and send nothing", [&](Mesh& m) { m.SetNormals(three.data(), 3); },
         "Mesh.normals is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.",
         [](Mesh& m, TestMeshUser& u) {
             EXPECT_FALSE(m.GetVertexData().HasChannel(kShaderChannelNormal));
             EXPECT_EQ(u.modified, 0);
         }},
        {"wrong-length uv2 names uv2",
         [](Mesh& m) {
             // Coordinate sets count from 0 in the call and from 1 in the text, so set 1 is
             // reported as uv2.
             const Vector2f uv[1] = {{0, 0}};
             m.SetUv(1, uv, 1);
         },
         "Mesh.uv2 is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.", nullptr},
        {"an empty array removes the channel",
         [](Mesh& m) {
             const Vector2f uv[4] = {};
             m.SetUv(0, uv, 4);
             // Null with a count of 0 is a valid edit, not a wrong length: it takes the channel
             // away and is announced like the edit before it, hence two messages.
             m.SetUv(0, nullptr, 0);
         },
         nullptr,
         [](Mesh& m, TestMeshUser& u) {
             EXPECT_EQ(m.GetAvailableChannels(), 1u << kShaderChannelVertex);
             EXPECT_EQ(u.modified, 2);
         }},
        {"colours clamp, scale, round and take NaN as 0",
         [](Mesh& m) {
             const float nan = std::numeric_limits<float>::quiet_NaN();
             const ColorRGBAf colors[4] = {{1.2f, 0.5f, -1.0f, nan}, {0, 0, 0, 0}, {1, 1, 1, 1}, {0.2f, 0.4f, 0.6f, 0.8f}};
             m.SetColors(colors, 4);
         },
         nullptr,
         [](Mesh& m, TestMeshUser&) {
             ColorRGBA32 colors[4];
             ASSERT_TRUE(m.GetColors32(colors));
             // 1.2 clamps to 255, 0.5 * 255 = 127.5 rounds up to 128, and both -1 and NaN end as
             // 0.
             EXPECT_EQ(colors[0], ColorRGBA32(255, 128, 0, 0));
             EXPECT_EQ(colors[3], ColorRGBA32(51, 102, 153, 204));
         }},
        {"7 triangle indices are refused",
         [](Mesh& m) {
             // Triangles need a multiple of 3. The refusal leaves the quad's six indices in place.
             const UInt32 seven[7] = {0, 1, 2, 0, 2, 3, 1};
             EXPECT_FALSE(m.SetIndices(seven, 7, 0, kPrimitiveTriangles));
         },
         "Failed setting triangles. The number of supplied triangle indices must be a multiple of 3.",
         [](Mesh& m, TestMeshUser&) { EXPECT_EQ(m.GetSubMesh(0).indexCount, 6u); }},
        {"7 indices of a line strip pass",
         [](Mesh& m) {
             // The same seven indices pass as a line strip, which has no such rule, and replace
             // the old ones: 7 * 2 = 14 bytes.
             const UInt32 seven[7] = {0, 1, 2, 0, 2, 3, 1};
             EXPECT_TRUE(m.SetIndices(seven, 7, 0, kPrimitiveLineStrip));
         },
         nullptr, [](Mesh& m, TestMeshUser&) { EXPECT_EQ(m.GetIndexBuffer().size(), 14u); }},
        {"null indices", [](Mesh& m) { EXPECT_FALSE(m.SetIndices(nullptr, 3, 0, kPrimitiveTriangles)); },
         "failed setting triangles. triangles is NULL", nullptr},
        {"a sub-mesh out of range",
         [](Mesh& m) {
             // The quad has one sub-mesh, so index 1 is already out of range; setting indices does
             // not add sub-meshes.
             const UInt32 one[3] = {0, 1, 2};
             EXPECT_FALSE(m.SetIndices(one, 3, 1, kPrimitiveTriangles));
         },
         "Failed setting triangles. Submesh index is out of bounds.", nullptr},
        {"an index beyond the vertices",
         [](Mesh& m) {
             // Index 4 is one past the last of four vertices. Nothing of the array is taken over,
             // not even its valid indices.
             const UInt32 one[3] = {0, 1, 4};
             EXPECT_FALSE(m.SetIndices(one, 3, 0, kPrimitiveTriangles));
         },
         "Failed setting triangles. Some indices are referencing out of bounds vertices.",
         [](Mesh& m, TestMeshUser&) { EXPECT_EQ(Triangles(m), (std::vector<UInt32>{0, 1, 2, 0, 2, 3})); }},
        {"bone weights of another count",
         [](Mesh& m) {
             BoneInfluence one[1];
             EXPECT_FALSE(m.SetBoneWeights(one, 1));
         },
         "Mesh.boneWeights is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.", nullptr},
        {"a stream compression makes setters do nothing",
         [&](Mesh& m) {
             // With a stream compression set, the setters return before their checks: the three
             // normals would otherwise log a wrong length.
             m.SetStreamCompression(1);
             m.SetNormals(three.data(), 3);
             std::vector<Vector3f> more(9);
             m.SetVertices(more.data(), 9);
         },
         nullptr, [](Mesh& m, TestMeshUser& u) {
             EXPECT_EQ(m.GetVertexCount(), 4u);
             EXPECT_EQ(u.modified, 0);
         }},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        Mesh& mesh = Quad();
        TestMeshUser& user = NewUser(mesh);
        // Made after the quad and its user, so only messages of the edit itself are recorded.
        LogRecorder log;
        test.edit(mesh);
        if (test.logged != nullptr)
        {
            EXPECT_EQ(log.Messages(), std::vector<std::string>{test.logged});
        }
        else
        {
            EXPECT_TRUE(log.Messages().empty()) << (log.Messages().empty() ? "" : log.Messages()[0]);
        }
        if (test.check)
            test.check(mesh, user);
    }
}

// Sub-meshes share one index buffer, each starting where the one before it ends. The test fills
// them out of order to show that the later ones are moved along.
TEST_F(MeshTest, SubMeshesStayContiguousAsTheyGrowAndShrink)
{
    Mesh& mesh = Quad();
    mesh.SetSubMeshCount(3);
    ASSERT_EQ(mesh.GetSubMeshCount(), 3u);
    // New sub-meshes are empty and start at the end of the quad's six indices, 6 * 2 = 12 bytes.
    EXPECT_EQ(mesh.GetSubMesh(1).firstByte, 12u);
    EXPECT_EQ(mesh.GetSubMesh(2).firstByte, 12u);
    const UInt32 line[2] = {1, 3};
    const UInt32 points[3] = {3, 2, 1};
    // Filled before sub-mesh 1, so the line set next has to be inserted ahead of these indices.
    ASSERT_TRUE(mesh.SetIndices(points, 3, 2, kPrimitivePoints));
    ASSERT_TRUE(mesh.SetIndices(line, 2, 1, kPrimitiveLines));
    EXPECT_EQ(mesh.GetSubMesh(2).firstByte, 16u) << "setting sub-mesh 1 moves sub-mesh 2";
    // 12 bytes of triangles + 4 of the line + 6 of points = 22.
    EXPECT_EQ(mesh.GetIndexBuffer().size(), 22u);
    EXPECT_EQ(mesh.GetSubMesh(1).firstVertex, 1u);
    // The range runs from the lowest to the highest index, 1 to 3, and so counts vertex 2 although
    // the line does not use it.
    EXPECT_EQ(mesh.GetSubMesh(1).vertexCount, 3u);
    EXPECT_EQ(mesh.GetSubMesh(2).localAABB.GetCenter(), Vector3f(0.5f, 0.5f, 0));
    std::vector<UInt32> indices;
    mesh.GetIndices(2, indices);
    EXPECT_EQ(indices, (std::vector<UInt32>{3, 2, 1}));
    EXPECT_EQ(mesh.GetPrimitiveCount(), 2 + 1 + 3);

    // More sub-meshes than the allocator serves in one block: refused, the three stay.
    for (const UInt32 huge : {UInt32(INT_MAX), UInt32(UINT32_MAX)})
    {
        // The refusal is logged with the requested number as unsigned, and the count stays at
        // three.
        LogRecorder log;
        mesh.SetSubMeshCount(huge);
        EXPECT_EQ(log.Messages(), std::vector<std::string>{Format("subMeshCount can't be set to %u, more sub-meshes than can be allocated", huge)});
        EXPECT_EQ(mesh.GetSubMeshCount(), 3u);
    }

    mesh.SetSubMeshCount(1);
    EXPECT_EQ(mesh.GetSubMeshCount(), 1u);
    // Dropping sub-meshes 1 and 2 also cuts their 10 bytes off the shared buffer.
    EXPECT_EQ(mesh.GetIndexBuffer().size(), 12u);
    EXPECT_EQ(Triangles(mesh), (std::vector<UInt32>{0, 1, 2, 0, 2, 3}));
}

TEST_F(MeshTest, TrianglesAndPrimitiveCountsByTopology)
{
    Mesh& mesh = Quad();
    mesh.SetSubMeshCount(2);
    // A quad sub-mesh with 2 trailing indices that make no quad.
    const UInt32 quads[6] = {0, 1, 2, 3, 1, 2};
    ASSERT_TRUE(mesh.SetIndices(quads, 6, 1, kPrimitiveQuads));
    // The first four quad indices split into (0, 1, 2) and (0, 2, 3); the trailing 1 and 2 are
    // ignored without an error.
    EXPECT_EQ(Triangles(mesh), (std::vector<UInt32>{0, 1, 2, 0, 2, 3, 0, 1, 2, 0, 2, 3}));
    UInt32 triangle[3];
    // Triangles are numbered across sub-meshes: 0 and 1 are in the first, 2 and 3 in the quad
    // sub-mesh. Number 3 is (0, 2, 3), and 4 is past the end.
    ASSERT_TRUE(mesh.GetTriangle(3, triangle));
    EXPECT_EQ(triangle[2], 3u);
    EXPECT_FALSE(mesh.GetTriangle(4, triangle));

    const struct
    {
        int topology;
        UInt32 count;
        int primitives;
    } cases[] = {{kPrimitiveTriangles, 6, 2}, {kPrimitiveTriangleStripDeprecated, 5, 3}, {kPrimitiveQuads, 9, 4},
                 {kPrimitiveLines, 5, 2},     {kPrimitiveLineStrip, 5, 4},                {kPrimitivePoints, 5, 5},
                 {kPrimitiveTriangleStripDeprecated, 1, 0}};
    const UInt32 indices[9] = {0, 1, 2, 3, 0, 1, 2, 3, 0};
    // Indices left over make no primitive: 9 quad indices are two quads, counted as 4 triangles,
    // and 5 line indices are 2 lines. A strip of n has n - 2 triangles but never fewer than zero,
    // as the single index shows.
    for (const auto& test : cases)
    {
        Mesh& one = Quad();
        ASSERT_TRUE(one.SetIndices(indices, test.count, 0, test.topology));
        EXPECT_EQ(one.GetPrimitiveCount(), test.primitives) << "topology " << test.topology << ", " << test.count << " indices";
    }

    // A strip sub-mesh reads as its triangles.
    Mesh& strip = Quad();
    const UInt32 stripIndices[4] = {0, 1, 3, 2};
    ASSERT_TRUE(strip.SetIndices(stripIndices, 4, 0, kPrimitiveTriangleStripDeprecated));
    // The second triangle of the strip, (1, 3, 2), is odd, so its first two corners swap to (3, 1,
    // 2) and its winding matches the first.
    EXPECT_EQ(Triangles(strip), (std::vector<UInt32>{0, 1, 3, 3, 1, 2}));
}

TEST_F(MeshTest, NewAndClearedMeshesHaveOneEmptySubMesh)
{
    Mesh& fresh = NewMesh();
    ASSERT_EQ(fresh.GetSubMeshCount(), 1u);
    EXPECT_EQ(fresh.GetSubMesh(0).indexCount, 0u);
    EXPECT_EQ(fresh.GetPrimitiveCount(), 0);
    // An empty sub-mesh has no index data to point at, so callers must expect null here.
    EXPECT_EQ(fresh.GetSubMeshIndexData(0), nullptr);

    Mesh& mesh = Quad();
    const Vector3f normals[4] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    mesh.SetNormals(normals, 4);
    mesh.SetSubMeshCount(2);
    mesh.Clear(true);
    EXPECT_EQ(mesh.GetSubMeshCount(), 1u);
    EXPECT_TRUE(mesh.GetIndexBuffer().empty());
    EXPECT_EQ(mesh.GetVertexCount(), 0u);
    // Clear(true) empties the mesh but keeps the channels it was set up with, here positions and
    // normals. Clear(false), below, drops those as well.
    EXPECT_EQ(mesh.GetAvailableChannels(), 3u) << "the layout stays";
    Mesh& other = Quad();
    other.Clear(false);
    EXPECT_EQ(other.GetAvailableChannels(), 0u);
    EXPECT_EQ(other.GetSubMeshCount(), 1u);
}

// Setting bone weights splits the vertex data into two streams and removing them joins it again.
// The colours are read back after each change to show that the values move too.
TEST_F(MeshTest, BoneWeightsSwitchBetweenOneAndTwoStreamsAndBoundBones)
{
    Mesh& mesh = Quad();
    const ColorRGBA32 colors[4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}};
    mesh.SetColors32(colors, 4);
    ASSERT_TRUE(mesh.GetVertexData().ConformsToStreamsLayout(kVertexStreamsDefault));
    BoneInfluence weights[4];
    for (int v = 0; v < 4; ++v)
    {
        weights[v].weight[0] = 0.75f;
        weights[v].weight[1] = 0.25f;
        weights[v].boneIndex[0] = v % 2;
        // Vertex 3 names bone 7 and the others -1, neither of which lies within the two bind poses
        // set below.
        weights[v].boneIndex[1] = v == 3 ? 7 : -1; // outside the bind poses: skipped
    }
    ASSERT_TRUE(mesh.SetBoneWeights(weights, 4));
    EXPECT_EQ(mesh.GetVertexData().GetChannel(kShaderChannelColor).stream, 1);
    // Only the colours sit in the second stream of the skinned layout.
    EXPECT_EQ(mesh.GetVertexData().GetStream(1).channelMask, 1u << kShaderChannelColor);
    ColorRGBA32 read[4];
    ASSERT_TRUE(mesh.GetColors32(read));
    EXPECT_EQ(read[2], colors[2]) << "the data moves with the layout";

    // With identity poses the bone bounds equal the mesh-space bounds of the vertices each bone
    // holds, so the expected boxes can be read off the quad.
    const Matrix4x4f poses[2] = {Matrix4x4f(Matrix4x4f::kIdentity), Matrix4x4f(Matrix4x4f::kIdentity)};
    mesh.SetBindposes(poses, 2);
    const std::vector<MinMaxAABB>& bones = mesh.GetCachedBonesBounds();
    ASSERT_EQ(bones.size(), 2u);
    // Bone 0 holds vertices 0 and 2, (0, 0, 0) and (1, 1, 0), which span the whole quad.
    EXPECT_EQ(bones[0].GetMin(), Vector3f(0, 0, 0));
    EXPECT_EQ(bones[0].GetMax(), Vector3f(1, 1, 0)) << "vertices 0 and 2";
    EXPECT_EQ(bones[1].GetMax(), Vector3f(1, 1, 0)) << "vertices 1 and 3";
    // Taken from the weights alone: 7 counts although only two bind poses exist. Code that sizes
    // an array from the bind poses must not index it with this value unchecked.
    EXPECT_EQ(mesh.GetMaxBoneIndex(), 7);
    // The argument is the number of influences for each vertex, and it decides the type behind the
    // untyped pointer; 2 calls for BoneInfluence2.
    const BoneInfluence2* two = static_cast<const BoneInfluence2*>(mesh.GetSkinInfluence(2));
    ASSERT_NE(two, nullptr);
    EXPECT_FLOAT_EQ(two[0].weight[0], 0.75f);

    // Null with a count of 0 removes the influences and succeeds, and the second stream is then
    // empty.
    ASSERT_TRUE(mesh.SetBoneWeights(nullptr, 0));
    EXPECT_TRUE(mesh.GetVertexData().ConformsToStreamsLayout(kVertexStreamsDefault));
    EXPECT_EQ(mesh.GetVertexData().GetStream(1).channelMask, 0u);
    ASSERT_TRUE(mesh.GetColors32(read));
    EXPECT_EQ(read[3], colors[3]);
}

// Both triangles lie in z = 0 and run counter-clockwise: (1, 0, 0) x (1, 1, 0) points along +z, so
// all four normals must be exactly (0, 0, 1).
TEST_F(MeshTest, NormalsFromTrianglesWeighByArea)
{
    Mesh& mesh = Quad();
    mesh.RecalculateNormals();
    Vector3f normals[4];
    ASSERT_TRUE(mesh.GetNormals(normals));
    for (const Vector3f& n : normals)
        EXPECT_EQ(n, Vector3f(0, 0, 1));
}

// A user may unlink itself while the mesh is still sending, without the user after it in the list
// missing the message.
TEST_F(MeshTest, UsersHearEditsAndMayLeaveWhileHearing)
{
    Mesh& mesh = Quad();
    TestMeshUser& leaving = NewUser(mesh);
    leaving.leaveOnModify = true;
    TestMeshUser& staying = NewUser(mesh);
    const Vector3f normals[4] = {};
    // Two equal edits: the first reaches both users, the second only the one that stayed. Setting
    // the same normals again still counts as an edit.
    mesh.SetNormals(normals, 4);
    mesh.SetNormals(normals, 4);
    EXPECT_EQ(leaving.modified, 1);
    EXPECT_FALSE(leaving.node.IsInList());
    EXPECT_EQ(staying.modified, 2);

    CountingIntermediateUser intermediate;
    intermediate.mesh = &mesh;
    mesh.AddIntermediateUser(intermediate.node);
    // Announces new bounds to both kinds of user, unlike a SetVertices call with an equal count.
    mesh.RecalculateBounds();
    EXPECT_EQ(intermediate.bounds, 1);
    EXPECT_EQ(staying.boundsChanged, 1);

    // Tells both kinds of user that the mesh is going, but empties only the intermediate list.
    // This also unlinks the local `intermediate` before it goes out of scope.
    mesh.ReleaseEngineResources();
    EXPECT_EQ(staying.deleted, 1);
    EXPECT_EQ(intermediate.mesh, nullptr);
    EXPECT_FALSE(intermediate.node.IsInList()) << "intermediate users are forgotten";
    EXPECT_TRUE(staying.node.IsInList()) << "object users stay until they leave";
}

TEST_F(MeshTest, InstantiatedMeshIsCopiedOnceAndNamedAsAnInstance)
{
    Mesh& shared = Quad();
    shared.SetName("Rock");
    // Created directly, not with NewUser: it owns the copy and is not linked to the shared mesh as
    // a user.
    TestMeshUser* owner = static_cast<TestMeshUser*>(Object::CreateByClassID(CLASS_TestMeshUser));
    objects.push_back(owner);
    LogRecorder log; // the world is not running: the leak warning is expected
    Mesh* first = GetInstantiatedMesh(&shared, *owner);
    ASSERT_NE(first, nullptr);
    // The caller gets a new object, which the test hands to TearDown for destruction.
    objects.push_back(first);
    EXPECT_NE(first, &shared);
    EXPECT_STREQ(first->GetName(), "Rock Instance");
    EXPECT_EQ(Triangles(*first), Triangles(shared));
    EXPECT_EQ(first->GetVertexCount(), 4u);
    // Passing the copy back in with the same owner must not copy again, so the result is not added
    // to `objects` a second time.
    Mesh* second = GetInstantiatedMesh(first, *owner);
    EXPECT_EQ(second, first) << "the owner's own copy is answered again";
}
