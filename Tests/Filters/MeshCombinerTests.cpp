/*
 * Joins small hand-made meshes and checks the vertices, indices, bones and log messages that
 * result. The fixture makes its sources with New and Triangle, wraps them with Instance and
 * destroys them in TearDown. CombineMeshes fills a target that already exists, while static
 * batching takes two calls: InternalCombineVertices creates the mesh, and InternalCombineIndices
 * then gives that same mesh its sub-meshes. Results are read back through Indices, Values and
 * FaceNormal.
 */
#include "Runtime/Filters/Mesh/MeshCombiner.h"
#include "Tests/Filters/MeshSupport.h"
#include "Tests/Serialize/LogRecorder.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
class MeshCombining : public ::testing::Test
{
protected:
    void SetUp() override { meshtest::StartObjectModel(nullptr); }
    void TearDown() override
    {
        for (Object* object : objects)
            DestroySingleObject(object);
    }
    Mesh& New(const char* name)
    {
        objects.push_back(meshtest::NewMesh(name));
        return *static_cast<Mesh*>(objects.back());
    }
    // One upward-facing triangle in y = 0 (clockwise seen from above, as the engine winds).
    Mesh& Triangle(const char* name)
    {
        Mesh& mesh = New(name);
        const Vector3f positions[3] = {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}};
        mesh.SetVertices(positions, 3);
        const UInt32 indices[3] = {0, 1, 2};
        EXPECT_TRUE(mesh.SetIndices(indices, 3, 0, kPrimitiveTriangles));
        return mesh;
    }
    static CombineInstance Instance(Mesh* mesh, const Matrix4x4f& matrix = Matrix4x4f(Matrix4x4f::kIdentity))
    {
        CombineInstance instance;
        instance.mesh = mesh;
        instance.transform = matrix;
        return instance;
    }
    static std::vector<UInt32> Indices(const Mesh& mesh, UInt32 subMesh)
    {
        std::vector<UInt32> indices;
        mesh.GetIndices(subMesh, indices);
        return indices;
    }
    // The getter writes one T for each vertex through the raw pointer, so T must be the element
    // type of that channel and the vector is sized first.
    template<class T, class Get>
    static std::vector<T> Values(const Mesh& mesh, Get get)
    {
        std::vector<T> values(mesh.GetVertexCount());
        EXPECT_TRUE(get(values.data()));
        return values;
    }
    std::vector<Object*> objects;
};

// The cross product of the first triangle's two edges, not normalised: the sign of y tells which
// way it faces. For Triangle the edges (0, 0, 1) and (1, 0, 0) give (0, 1, 0). The mesh needs at
// least one triangle.
Vector3f FaceNormal(const Mesh& mesh)
{
    std::vector<Vector3f> p(mesh.GetVertexCount());
    mesh.GetVertices(p.data());
    std::vector<UInt32> t;
    mesh.GetTriangles(t);
    return Cross(p[t[1]] - p[t[0]], p[t[2]] - p[t[0]]);
}
} // namespace

TEST_F(MeshCombining, AMirroredInstanceKeepsItsWinding)
{
    Mesh& source = Triangle("Tri");
    Matrix4x4f mirror(Matrix4x4f::kIdentity);
    // x becomes 5 - x, so the vertices land at x = 5, 5 and 4 and the centre at 4.5. With the
    // index order unchanged the edges would be (0, 0, 1) and (-1, 0, 0) and the normal (0, -1, 0),
    // so the order has to be reversed for the face to stay up.
    mirror.Get(0, 0) = -1.0f;
    mirror.Get(0, 3) = 5.0f;
    Mesh& target = New("Combined");
    CombineMeshes({Instance(&source, mirror)}, target, true, true);
    ASSERT_EQ(target.GetVertexCount(), 3u);
    EXPECT_GT(FaceNormal(source).y, 0.0f);
    EXPECT_GT(FaceNormal(target).y, 0.0f);
    EXPECT_EQ(target.GetBounds().GetCenter().x, 4.5f) << "bounds recomputed";
}

TEST_F(MeshCombining, UnmergedSubMeshesFollowTheirInstancesAndANullOneStaysEmpty)
{
    Mesh& first = Triangle("A");
    Mesh& third = Triangle("C");
    Mesh& target = New("Combined");
    LogRecorder log;
    // The null source is reported by its position in the list and still takes sub-mesh 1, so
    // sub-mesh numbers equal instance numbers.
    CombineMeshes({Instance(&first), Instance(nullptr), Instance(&third)}, target, false, false);
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"Combine mesh instance 1 is null."});
    ASSERT_EQ(target.GetSubMeshCount(), 3u);
    EXPECT_EQ(Indices(target, 0), (std::vector<UInt32>{0, 1, 2}));
    EXPECT_TRUE(Indices(target, 1).empty());
    EXPECT_EQ(Indices(target, 2), (std::vector<UInt32>{3, 4, 5})) << "offset by the first mesh only";
    EXPECT_EQ(target.GetVertexCount(), 6u);
}

TEST_F(MeshCombining, MissingChannelsGetDefaultsAndSkinsShiftTheirBones)
{
    // The two sources lack opposite things: the first has UV0 but no normals or colours, the
    // second normals and colours but no texture set.
    Mesh& plain = Triangle("Plain");
    const Vector2f uv[3] = {{0, 0}, {1, 0.5f}, {0.5f, 1}};
    plain.SetUv(0, uv, 3);
    BoneInfluence influences[3];
    for (BoneInfluence& influence : influences)
    {
        influence.weight[0] = 1.0f;
        influence.boneIndex[0] = 2;
    }
    ASSERT_TRUE(plain.SetBoneWeights(influences, 3));
    const Matrix4x4f poses[3] = {Matrix4x4f(Matrix4x4f::kIdentity), Matrix4x4f(Matrix4x4f::kIdentity), Matrix4x4f(Matrix4x4f::kIdentity)};
    plain.SetBindposes(poses, 3);

    Mesh& rich = Triangle("Rich");
    const Vector3f normals[3] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    rich.SetNormals(normals, 3);
    const ColorRGBA32 colors[3] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
    rich.SetColors32(colors, 3);
    for (BoneInfluence& influence : influences)
        influence.boneIndex[0] = 1;
    ASSERT_TRUE(rich.SetBoneWeights(influences, 3));
    rich.SetBindposes(poses, 2);

    CombineInstance lightmapped = Instance(&plain);
    lightmapped.lightmapTilingOffset = Vector4f(0.5f, 0.5f, 0.25f, 0);
    Mesh& target = New("Combined");
    CombineMeshes({lightmapped, Instance(&rich)}, target, true, true);
    ASSERT_EQ(target.GetVertexCount(), 6u);
    const std::vector<Vector3f> n = Values<Vector3f>(target, [&](Vector3f* d) { return target.GetNormals(d); });
    EXPECT_EQ(n[0], Vector3f(0, 1, 0));
    EXPECT_EQ(n[3], Vector3f(0, 0, 1));
    const std::vector<ColorRGBA32> c = Values<ColorRGBA32>(target, [&](ColorRGBA32* d) { return target.GetColors32(d); });
    EXPECT_EQ(c[0], ColorRGBA32(255, 255, 255, 255));
    EXPECT_EQ(c[4], ColorRGBA32(5, 6, 7, 8));
    const std::vector<Vector2f> uv1 = Values<Vector2f>(target, [&](Vector2f* d) { return target.GetUv(1, d); });
    EXPECT_EQ(uv1[1], Vector2f(0.75f, 0.25f)) << "UV0 x 0.5 + (0.25, 0)";
    EXPECT_EQ(uv1[4], Vector2f(0, 0)) << "no set of its own and no lightmap transform";
    ASSERT_EQ(target.GetBoneWeights().size(), 6u);
    EXPECT_EQ(target.GetBoneWeights()[0].boneIndex[0], 2);
    // Bones are numbered within the joined list of poses: 2 + 0 for the first source, 1 + 3 = 4
    // for the second. The 3 + 2 poses are appended without merging, although they are all
    // identity.
    EXPECT_EQ(target.GetBoneWeights()[3].boneIndex[0], 4) << "shifted by the first source's 3 bind poses";
    EXPECT_EQ(target.GetBindposes().size(), 5u);
}

TEST_F(MeshCombining, AccessFaultsStopTheCombineBeforeTheTargetChanges)
{
    Mesh& source = Triangle("Source");
    Mesh& target = Triangle("Target");
    LogRecorder log;
    target.SetIsReadable(false);
    CombineMeshes({Instance(&source)}, target, true, true);
    // Readable again, so that the second call gets past the target and reaches the sources. Both
    // of its faults are logged before it gives up, not just the first.
    target.SetIsReadable(true);
    CombineInstance badSubMesh = Instance(&source);
    badSubMesh.subMeshIndex = 3;
    Mesh& hidden = Triangle("Hidden");
    hidden.SetIsReadable(false);
    CombineMeshes({badSubMesh, Instance(&hidden)}, target, true, true);
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{"Cannot combine into mesh that does not allow access: Target",
                                                        "Submesh index 3 is invalid for mesh Source.",
                                                        "Cannot combine mesh that does not allow access: Hidden"}));
    EXPECT_EQ(target.GetVertexCount(), 3u);

    // More vertices together than 16-bit indices reach.
    Mesh& big = New("Big");
    std::vector<Vector3f> positions(40000, Vector3f(1, 2, 3));
    big.SetVertices(positions.data(), UInt32(positions.size()));
    log.Clear();
    // Each source fits alone; together they have 2 x 40000 = 80000 vertices, above the 65536 that
    // 16-bit indices can address.
    CombineMeshes({Instance(&big), Instance(&big)}, target, true, true);
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(target.GetVertexCount(), 3u);
    EXPECT_EQ(target.GetSubMeshCount(), 1u);
}

TEST_F(MeshCombining, StaticBatchingBuildsOneSharedNonReadableMesh)
{
    Mesh& a = Triangle("A");
    Mesh& b = Triangle("B");
    Matrix4x4f moved(Matrix4x4f::kIdentity);
    moved.Get(1, 3) = 2.0f;
    std::vector<CombineInstance> instances = {Instance(&a), Instance(&b, moved)};
    Mesh* combined = InternalCombineVertices(instances, "Combined Mesh (root: scene)");
    ASSERT_NE(combined, nullptr);
    // The combiner created this mesh, so it joins the fixture's list for TearDown to destroy.
    objects.push_back(combined);
    EXPECT_STREQ(combined->GetName(), "Combined Mesh (root: scene)");
    // Positions are read before the indices step, which leaves the mesh non-readable.
    std::vector<Vector3f> positions(6);
    ASSERT_TRUE(combined->GetVertices(positions.data()));
    EXPECT_EQ(positions[4], Vector3f(0, 2, 1));
    // The caller supplies where this source's vertices begin: 3, the vertex count of the first
    // one, turns its indices 0, 1, 2 into 3, 4, 5.
    instances[1].vertexOffset = 3;
    InternalCombineIndices(instances, *combined);
    EXPECT_FALSE(combined->GetIsReadable());
    EXPECT_TRUE(combined->GetKeepIndices());
    ASSERT_EQ(combined->GetSubMeshCount(), 2u);
    EXPECT_EQ(Indices(*combined, 1), (std::vector<UInt32>{3, 4, 5}));
}
