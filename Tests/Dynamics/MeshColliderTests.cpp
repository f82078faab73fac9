// Collision meshes cooked from meshes and the mesh collider over Bullet: extraction, welding and
// winding, loading-thread cooking, shared and private kit meshes, rebuilds, refusals and the
// texture coordinate of a ray hit.

#include "Tests/Dynamics/PhysicsTestSupport.h"

#include "Runtime/Dynamics/MemoryStream.h"
#include "Runtime/Dynamics/DynamicsModule.h"
#include "Runtime/Dynamics/MeshCollider.h"
#include "Runtime/Dynamics/RaycastHit.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Renderer/MeshFilter.h"
#include "Runtime/Geometry/Ray.h"
#include "Tests/Serialize/LogRecorder.h"

#include <thread>

namespace
{
// Follows a mesh on the Bullet kit from hand-written vertices to a collider shape: triangles are
// extracted and welded, cooked into a stream, turned into kit meshes and referenced by shapes. The
// fixture's helpers build small meshes and record their IDs so that teardown can destroy them. The
// tests then change the mesh, scale, flags or enabled state and check the shape straight
// afterwards, without a physics step. The kit mesh is the state that unscaled colliders share, so
// several tests compare its handle or its reference count.
class MeshColliders : public PhysicsFixture
{
protected:
    void SetUp() override
    {
        // The kit is chosen before the base fixture sets up its world.
        EnsurePhysicsClasses(TestKit::Bullet);
        PhysicsFixture::SetUp();
    }
    void TearDown() override
    {
        // The base teardown runs while the meshes still exist, since destroying a mesh also
        // removes the shapes built on it.
        PhysicsFixture::TearDown();
        // IDs are resolved to pointers here, at the end, so the list holds no mesh pointers that
        // could go stale.
        for (SInt32 id : m_Meshes)
            DestroySingleObject(Object::IDToPointer(id));
    }
    Mesh& NewMesh()
    {
        Mesh* mesh = static_cast<Mesh*>(Object::CreateByClassID(ClassID(Mesh)));
        mesh->Reset();
        mesh->SetName("Ground");
        m_Meshes.push_back(mesh->GetInstanceID());
        return *mesh;
    }
    // A 10 x 10 square in y = 0 facing up, two triangles, texture set 0 only.
    Mesh& Square()
    {
        Mesh& mesh = NewMesh();
        const Vector3f positions[4] = {{-5, 0, -5}, {-5, 0, 5}, {5, 0, 5}, {5, 0, -5}};
        mesh.SetVertices(positions, 4);
        const Vector2f uv[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
        mesh.SetUv(0, uv, 4);
        // Both triangles wind so that the cross product of their edges points up: for 0, 1, 2 the
        // edges (0, 0, 10) and (10, 0, 10) give (0, 100, 0).
        const UInt32 triangles[6] = {0, 1, 2, 0, 2, 3};
        EXPECT_TRUE(mesh.SetIndices(triangles, 6, 0, kPrimitiveTriangles));
        return mesh;
    }
    // A square pyramid of height 2 over the square: a volume for convex hulls.
    Mesh& Pyramid()
    {
        Mesh& mesh = NewMesh();
        const Vector3f positions[5] = {{-1, 0, -1}, {-1, 0, 1}, {1, 0, 1}, {1, 0, -1}, {0, 2, 0}};
        mesh.SetVertices(positions, 5);
        // The first two triangles close the base and face down; the other four share the apex,
        // vertex 4, and face outwards.
        const UInt32 triangles[18] = {0, 2, 1, 0, 3, 2, 0, 1, 4, 1, 2, 4, 2, 3, 4, 3, 0, 4};
        EXPECT_TRUE(mesh.SetIndices(triangles, 18, 0, kPrimitiveTriangles));
        return mesh;
    }
    // Adds the component first and assigns the mesh by instance ID afterwards, with 0 for no mesh.
    // The collider returned may have no shape, as when the kit refuses the mesh for a moving body.
    MeshCollider& Collider(GameObject& gameObject, Mesh* mesh)
    {
        MeshCollider& collider = Add<MeshCollider>(gameObject);
        collider.SetSharedMesh(mesh != nullptr ? mesh->GetInstanceID() : 0);
        return collider;
    }
    // Cooks into a growing stream and reads the result back from it, so the tests see what the kit
    // would load. A failure is recorded but does not stop the test, because ASSERT macros cannot
    // be used in a function that returns a value; callers that index the result should check its
    // size first.
    static KitMeshDesc Cooked(Mesh& mesh, bool convex, const Matrix4x4f& matrix, int scaleKind)
    {
        MemoryStream stream(nullptr, 0);
        KitMeshDesc cooked;
        EXPECT_TRUE(CookCollisionMesh(mesh, convex, matrix, scaleKind, stream));
        EXPECT_TRUE(convex ? KitReadCookedConvexMesh(stream, cooked) : KitReadCookedTriangleMesh(stream, cooked));
        return cooked;
    }
    // The normal is not normalised, so its length depends on the triangle's area; the tests use
    // the sign of y alone.
    static Vector3f FaceNormal(const KitMeshDesc& mesh, size_t triangle)
    {
        auto at = [&](int k) {
            const KitVec3& p = mesh.points[mesh.triangles[3 * triangle + size_t(k)]];
            return Vector3f(p.x, p.y, p.z);
        };
        return Cross(at(1) - at(0), at(2) - at(0));
    }
    // Dereferences the SDK pointer unchecked, so it needs a kit that has started.
    PhysicsKit& Kit() { return *GetPhysicsSDK(); }

    std::vector<SInt32> m_Meshes;
};
} // namespace

TEST_F(MeshColliders, CollisionDataIsWeldedTrianglesWithStripWindingCorrected)
{
    const Matrix4x4f identity(Matrix4x4f::kIdentity);
    Mesh& single = NewMesh();
    const Vector3f corners[3] = {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}};
    single.SetVertices(corners, 3);
    const UInt32 one[3] = {0, 1, 2};
    ASSERT_TRUE(single.SetIndices(one, 3, 0, kPrimitiveTriangles));
    // A mesh of a single triangle is cooked with that triangle repeated, giving six indices
    // instead of three.
    EXPECT_EQ(Cooked(single, false, identity, 0).triangles, (std::vector<uint32_t>{0, 1, 2, 0, 1, 2})) << "handed over twice";

    // Split vertices (same positions, other texture coordinates) weld; a strip of two triangles
    // keeps both facing up.
    Mesh& strip = NewMesh();
    // Vertices 4 and 5 repeat the positions of 0 and 3, so six vertices weld to four.
    const Vector3f positions[6] = {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {1, 0, 1}, {0, 0, 0}, {1, 0, 1}};
    strip.SetVertices(positions, 6);
    // Read without correction, the strip's second triangle is 1, 2, 5, whose edges (1, 0, -1) and
    // (1, 0, 0) give a normal with y = -1. Every other strip triangle has to swap two corners to
    // keep facing the same way.
    const UInt32 indices[4] = {4, 1, 2, 5};
    ASSERT_TRUE(strip.SetIndices(indices, 4, 0, kPrimitiveTriangleStripDeprecated));
    std::vector<Vector3f> welded;
    std::vector<UInt16> triangles, remap;
    ASSERT_TRUE(ExtractCollisionData(strip, welded, triangles, remap));
    EXPECT_EQ(welded.size(), 4u);
    // The remap table is indexed by original vertex and gives the welded one. It covers vertices 0
    // and 3 too, although the strip does not use them.
    EXPECT_EQ(remap[4], remap[0]);
    EXPECT_EQ(remap[5], remap[3]);
    const KitMeshDesc cooked = Cooked(strip, false, identity, 0);
    // Stops the test here if triangles are missing, because FaceNormal indexes the list unchecked.
    ASSERT_EQ(cooked.triangles.size(), 6u);
    EXPECT_GT(FaceNormal(cooked, 0).y, 0.0f);
    EXPECT_GT(FaceNormal(cooked, 1).y, 0.0f);

    // A mirroring scale (bit 4) flips the winding back to the front.
    Matrix4x4f mirror(Matrix4x4f::kIdentity);
    // Negating x turns the corner (1, 0, 0) into (-1, 0, 0) and would leave the upward faces
    // pointing down if their winding stayed as it was.
    mirror.Get(0, 0) = -1.0f;
    const KitMeshDesc mirrored = Cooked(strip, false, mirror, 4 | 2);
    EXPECT_EQ(mirrored.points[2].x, -1.0f);
    EXPECT_GT(FaceNormal(mirrored, 0).y, 0.0f);
}

TEST_F(MeshColliders, ExtractionRefusesInaccessibleAndNonTriangleMeshes)
{
    std::vector<Vector3f> positions;
    std::vector<UInt16> triangles, remap;
    LogRecorder log;
    // An empty mesh is refused silently, so the two messages compared at the end come from the two
    // meshes below.
    EXPECT_FALSE(ExtractCollisionData(NewMesh(), positions, triangles, remap)) << "no vertices";
    EXPECT_TRUE(log.Messages().empty());

    Mesh& lines = Square();
    lines.SetSubMeshCount(2);
    const UInt32 segment[2] = {0, 2};
    // One submesh of lines is enough to refuse the whole mesh, even though submesh 0 still holds
    // valid triangles.
    ASSERT_TRUE(lines.SetIndices(segment, 2, 1, kPrimitiveLines));
    EXPECT_FALSE(ExtractCollisionData(lines, positions, triangles, remap));
    Mesh& gone = Square();
    // Frees the vertex data behind the mesh's back, leaving a mesh whose vertices can no longer be
    // read.
    const_cast<VertexData&>(gone.GetVertexData()).Deallocate();
    EXPECT_FALSE(ExtractCollisionData(gone, positions, triangles, remap));
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{"Failed to extract collision data: non-triangle mesh.",
                                                        "CollisionMeshData couldn't be created because the mesh has been marked as non-accessible"}));
}

TEST_F(MeshColliders, UsageFlagsCookOnTheLoadingThreadAndCompletionMakesTheKitMeshes)
{
    Mesh& mesh = Pyramid();
    mesh.SetMeshUsageFlags(kMeshUsageTriangleCollision | kMeshUsageConvexCollision);
    // The join comes before any check, so the main thread reads the cooked data after the loader
    // has finished writing it.
    std::thread loader([&] { mesh.PrepareOnLoadingThread(); });
    loader.join();
    EXPECT_TRUE(mesh.GetCollisionMeshData().HasCookedData());
    // Cooking leaves bytes; this step on the main thread makes the kit meshes from them.
    mesh.GetCollisionMeshData().CompleteLoad(3);
    EXPECT_FALSE(mesh.GetCollisionMeshData().IsOutOfDate());
    const KitTriangleMesh triangles = mesh.GetSharedTriangleCollisionMesh();
    ASSERT_FALSE(triangles.IsNull());
    EXPECT_FALSE(mesh.GetSharedConvexCollisionMesh().IsNull());
    // The mesh holds the kit mesh without being counted: the count follows shapes, and none exists
    // yet.
    EXPECT_EQ(Kit().GetReferenceCount(triangles), 0u);

    // Positions edited after cooking: the cache is out of date.
    const Vector3f moved[5] = {{-1, 1, -1}, {-1, 0, 1}, {1, 0, 1}, {1, 0, -1}, {0, 2, 0}};
    // The vertex count stays at five and one corner rises from y = 0 to 1, so a changed position
    // alone is enough to make the cache stale.
    mesh.SetVertices(moved, 5);
    EXPECT_TRUE(mesh.GetCollisionMeshData().IsOutOfDate());
}

TEST_F(MeshColliders, UnscaledCollidersShareTheMeshesKitMesh)
{
    Mesh& mesh = Square();
    MeshCollider& first = Collider(Make("A"), &mesh);
    MeshCollider& second = Collider(Make("B", nullptr, Vector3f(20, 0, 0)), &mesh);
    ASSERT_FALSE(first.GetShape().IsNull());
    ASSERT_FALSE(second.GetShape().IsNull());
    const KitTriangleMesh shared = Kit().GetTriangleMesh(first.GetShape());
    EXPECT_EQ(Kit().GetTriangleMesh(second.GetShape()), shared);
    // One reference for each of the two shapes; removing the first collider below brings it down
    // to 1 without disturbing the second.
    EXPECT_EQ(Kit().GetReferenceCount(shared), 2u);
    EXPECT_FALSE(first.IsCookedPrivately());

    Remove(first);
    EXPECT_FALSE(second.GetShape().IsNull());
    EXPECT_EQ(Kit().GetReferenceCount(shared), 1u);

    MeshCollider& third = Collider(Make("C", nullptr, Vector3f(-20, 0, 0)), &mesh);
    ASSERT_FALSE(third.GetShape().IsNull());
    DestroySingleObject(&mesh);
    // The mesh is already destroyed, so its ID must not be left for teardown to destroy again.
    m_Meshes.clear();
    EXPECT_TRUE(second.GetShape().IsNull()) << "the mesh took its shapes with it";
    EXPECT_TRUE(third.GetShape().IsNull());
}

TEST_F(MeshColliders, ScaledCollidersCookTheirOwnAndReturnToTheSharedMesh)
{
    Mesh& mesh = Square();
    GameObject& ground = Make("Ground");
    MeshCollider& collider = Collider(ground, &mesh);
    // Kept to recognise the shared kit mesh once the scale is back to one.
    const KitTriangleMesh shared = Kit().GetTriangleMesh(collider.GetShape());

    TransformOf(ground).SetLocalScale(Vector3f(2, 2, 2));
    ASSERT_FALSE(collider.GetShape().IsNull());
    EXPECT_TRUE(collider.IsCookedPrivately());
    const KitTriangleMesh own = Kit().GetTriangleMesh(collider.GetShape());
    EXPECT_NE(own, shared);
    // The square reaches 5 from its centre, and a scale of 2 takes that to 10.
    EXPECT_NEAR(collider.GetBounds().GetExtent().x, 10.0f, 0.1f) << "vertices doubled";

    TransformOf(ground).SetLocalScale(Vector3f(1, 1, 1));
    EXPECT_FALSE(collider.IsCookedPrivately());
    EXPECT_EQ(Kit().GetTriangleMesh(collider.GetShape()), shared);
    LogRecorder log;
    // Releases the handle a second time on purpose: the complaint proves that the private mesh
    // went away with the shape that used it.
    Kit().ReleaseTriangleMesh(own);
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"releaseTriangleMesh: invalid mesh"}) << "released with the old shape";

    TransformOf(ground).SetLocalScale(Vector3f(-1, 1, 1));
    EXPECT_TRUE(collider.IsCookedPrivately()) << "a mirror cooks its own, flipped";
}

TEST_F(MeshColliders, AssignmentsRebuildStoreOrRemove)
{
    Mesh& triangle = NewMesh();
    const Vector3f corners[3] = {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}};
    triangle.SetVertices(corners, 3);
    const UInt32 one[3] = {0, 1, 2};
    ASSERT_TRUE(triangle.SetIndices(one, 3, 0, kPrimitiveTriangles));
    MeshCollider& collider = Collider(Make("One"), &triangle);
    ASSERT_FALSE(collider.GetShape().IsNull()) << "one triangle gives a shape";

    // Handles are compared to tell a rebuild from a shape left alone; the old one is not used
    // after its shape is gone.
    const KitShape before = collider.GetShape();
    collider.SetSharedMesh(triangle.GetInstanceID());
    EXPECT_EQ(collider.GetShape(), before) << "the mesh it was built from again";
    collider.SetConvex(false);
    EXPECT_NE(collider.GetShape(), before) << "the same value rebuilds";
    collider.SetSmoothSphereCollisions(true);
    EXPECT_EQ(Kit().GetMeshFlags(collider.GetShape()) & 1, 1u);

    Mesh& square = Square();
    // While the collider is disabled an assignment changes the stored mesh but builds nothing;
    // enabling it again builds the shape from what was stored.
    collider.SetEnabled(false);
    collider.SetSharedMesh(square.GetInstanceID());
    EXPECT_TRUE(collider.GetShape().IsNull());
    EXPECT_EQ(collider.GetSharedMesh().GetInstanceID(), square.GetInstanceID()) << "stored only";
    collider.SetEnabled(true);
    ASSERT_FALSE(collider.GetShape().IsNull());
    collider.SetSharedMesh(0);
    EXPECT_TRUE(collider.GetShape().IsNull());

    // A plane primitive's collider is reset and awoken: it takes the mesh filter's mesh.
    GameObject& filtered = Make("Filtered");
    // The filter needs its mesh before the collider is set up, since that is where the collider
    // gets its own.
    Add<MeshFilter>(filtered).SetSharedMesh(&square);
    MeshCollider& fromFilter = Add<MeshCollider>(filtered);
    SetUpPrimitiveCollider(fromFilter, 4);
    EXPECT_EQ(fromFilter.GetSharedMesh().GetInstanceID(), square.GetInstanceID());
    EXPECT_FALSE(fromFilter.GetShape().IsNull());
}

TEST_F(MeshColliders, MovingBodiesTakeConvexMeshesOnly)
{
    Mesh& mesh = Pyramid();
    GameObject& body = Make("Body", nullptr, Vector3f(0, 5, 0));
    Add<Rigidbody>(body);
    LogRecorder log;
    // The body is not kinematic, so the kit refuses the triangle mesh; the collider survives
    // without a shape.
    MeshCollider& concave = Collider(body, &mesh);
    EXPECT_TRUE(concave.GetShape().IsNull());
    EXPECT_EQ(log.Count("createShape: a triangle mesh shape needs a static or kinematic actor"), 1) << testing::PrintToString(log.Messages());
    concave.SetConvex(true);
    // Assigning the mesh a collider was already built from does nothing, so clearing it first
    // makes the next assignment a real change that builds a shape.
    concave.SetSharedMesh(0);
    concave.SetSharedMesh(mesh.GetInstanceID());
    EXPECT_FALSE(concave.GetShape().IsNull());
    EXPECT_EQ(Kit().GetType(concave.GetShape()), KitShapeType::Convex);
}

TEST_F(MeshColliders, RayHitsInterpolateTheTextureCoordinate)
{
    Mesh& mesh = Square();
    MeshCollider& collider = Collider(Make("Ground"), &mesh);
    RaycastHit hit;
    // The ray lands at (2.5, 0, -2.5), inside the second triangle and away from the shared
    // diagonal, so the face hit is unambiguous.
    ASSERT_TRUE(m_Manager->Raycast(Ray(Vector3f(2.5f, 3, -2.5f), Vector3f(0, -1, 0)), 10.0f, hit, -1));
    EXPECT_EQ(hit.collider, &collider);
    // Set 1 does not exist yet and falls back to set 0, so both passes expect the same values. The
    // corner weights 0.25, 0.25 and 0.5 on (0, 0), (1, 1) and (1, 0) give (0.75, 0.25).
    for (int set : {0, 1})
    {
        const Vector2f uv = CalculateRaycastTexCoord(hit.collider, hit.barycentricCoordinate, hit.point, hit.faceID, set);
        EXPECT_NEAR(uv.x, 0.75f, 1e-4f) << set;
        EXPECT_NEAR(uv.y, 0.25f, 1e-4f) << set;
    }
    const Vector2f second[4] = {{0, 0}, {0, 2}, {2, 2}, {2, 0}};
    mesh.SetUv(1, second, 4);
    // The earlier hit is reused: the coordinate is looked up in the mesh as it is now, and the new
    // set is twice set 0, so 0.75 becomes 1.5.
    const Vector2f uv1 = CalculateRaycastTexCoord(hit.collider, hit.barycentricCoordinate, hit.point, hit.faceID, 1);
    EXPECT_NEAR(uv1.x, 1.5f, 1e-4f);
    EXPECT_EQ(CalculateRaycastTexCoord(nullptr, hit.barycentricCoordinate, hit.point, hit.faceID, 0), Vector2f(0, 0));
}
