/*
 * Checks the arithmetic of Transform: scale types, cached world matrices, inverses, rotation and
 * scale setters, and walks over long parent chains. Tests build detached nodes, write local values
 * and compare what the world queries return with a product or vector worked out separately in the
 * test. Where several cases share one path, a table holds the inputs and expected results. The
 * last test hands its chain to a thread with a small stack; the thread only fills a result struct,
 * which the test checks after joining.
 */
#include "Runtime/Math/Matrix3x3.h"
#include "Tests/Transform/TransformTestSupport.h"

#include <pthread.h>

#include <cmath>
#include <limits>

namespace
{
class TransformMath : public TransformFixture
{
protected:
    // Detached nodes, each the child of the one before.
    std::vector<Transform*> MakeChain(int length, const Vector3f& localPosition = Vector3f::zero)
    {
        std::vector<Transform*> chain;
        for (int i = 0; i < length; ++i)
        {
            // The nodes belong to the fixture, which destroys them in TearDown by instance ID, so
            // the returned pointers are good only until the test ends.
            Transform& node = MakeDetached();
            node.SetLocalPosition(localPosition);
            // The first node has no predecessor and stays a root. The others keep their local
            // values on attaching, so without rotation or scale a node's world position is the sum
            // of the offsets down to it.
            if (!chain.empty())
                node.SetParent(chain.back(), kLocalValuesStay);
            chain.push_back(&node);
        }
        return chain;
    }
    // Builds the expected matrix from the local getters alone, so a product of these does not pass
    // through the world queries or the cache under test.
    static Matrix4x4f LocalMatrix(const Transform& t)
    {
        Matrix4x4f m;
        m.SetTRS(t.GetLocalPosition(), t.GetLocalRotation(), t.GetLocalScale());
        return m;
    }
};

TEST_F(TransformMath, OwnTypeOfEachScale)
{
    // An odd number of negative components adds the mirror flag: (-2, -2, 2) has two and stays
    // plain non-uniform, (-1, -1, -1) has three and gets it. Equal negative components do not
    // count as uniform, while an all-zero scale does. A deviation of 0.00005 from one is still
    // within the tolerance for no scale.
    const struct
    {
        Vector3f scale;
        int type;
    } cases[] = {
        {Vector3f(1, 1, 1), kNoScaleTransform},
        {Vector3f(1.00005f, 1, 1), kNoScaleTransform},
        {Vector3f(2, 2, 2), kUniformScaleTransform},
        {Vector3f(1, 2, 3), kNonUniformScaleTransform},
        {Vector3f(-2, -2, 2), kNonUniformScaleTransform},
        {Vector3f(-1, -1, -1), kNonUniformScaleTransform | kOddNegativeScaleTransform},
        {Vector3f(-1, 1, 1), kNonUniformScaleTransform | kOddNegativeScaleTransform},
        {Vector3f(1, 1, -3), kNonUniformScaleTransform | kOddNegativeScaleTransform},
        {Vector3f(0, 0, 0), kUniformScaleTransform},
        // A scale that is not a number takes the general path.
        {Vector3f(std::numeric_limits<float>::quiet_NaN(), 1, 1), kNonUniformScaleTransform},
    };
    for (const auto& row : cases)
    {
        EXPECT_EQ(ComputeTransformType(row.scale), row.type) << row.scale;
        Transform& node = MakeDetached();
        node.SetLocalScale(row.scale);
        // The type held by the node must follow the setter, so a correct classification that
        // SetLocalScale failed to store would show up here.
        EXPECT_EQ(node.GetInternalTransformType(), row.type) << row.scale;
    }
}

TEST_F(TransformMath, ChainCombinesTypes)
{
    // The mirror flag toggles while the scale kinds accumulate. With (-1, -1, -1) over (-1, 1, 1)
    // both nodes carry the flag, so it cancels, but the non-uniform bit remains.
    const struct
    {
        Vector3f parentScale;
        Vector3f childScale;
        int combined;
    } cases[] = {
        {Vector3f(1, 1, 1), Vector3f(1, 1, 1), kNoScaleTransform},
        {Vector3f(2, 2, 2), Vector3f(1, 1, 1), kUniformScaleTransform},
        {Vector3f(2, 2, 2), Vector3f(3, 3, 3), kUniformScaleTransform},
        {Vector3f(2, 2, 2), Vector3f(1, 2, 3), kNonUniformScaleTransform},
        // Two mirrorings cancel.
        {Vector3f(-1, -1, -1), Vector3f(-1, 1, 1), kNonUniformScaleTransform},
        {Vector3f(1, 1, 1), Vector3f(-1, 1, 1), kNonUniformScaleTransform | kOddNegativeScaleTransform},
        // Non-uniform wins over uniform.
        {Vector3f(2, 2, 2), Vector3f(-2, -2, -2), kNonUniformScaleTransform | kOddNegativeScaleTransform},
    };
    for (const auto& row : cases)
    {
        std::vector<Transform*> chain = MakeChain(2);
        chain[0]->SetLocalScale(row.parentScale);
        chain[1]->SetLocalScale(row.childScale);
        Matrix4x4f world;
        // The same type has to come out of four routes: the matrix query, the position and
        // rotation query, the split query and the direct combination of the two own types.
        EXPECT_EQ(chain[1]->GetLocalToWorldMatrixAndType(world), row.combined) << row.parentScale << " " << row.childScale;
        Vector3f position;
        Quaternionf rotation;
        EXPECT_EQ(chain[1]->GetPositionAndRotationWithType(position, rotation), row.combined);
        Matrix4x4f split, scale;
        float uniform;
        EXPECT_EQ(chain[1]->GetWorldMatrixSplitScale(split, scale, uniform), row.combined);
        EXPECT_EQ(CombineTransformTypes(ComputeTransformType(row.parentScale), ComputeTransformType(row.childScale)), row.combined);
    }
}

TEST_F(TransformMath, FortyDeepUncachedChainEqualsPlainProductAndCachesThirtyTwoNodes)
{
    std::vector<Transform*> chain = MakeChain(40);
    Matrix4x4f product = Matrix4x4f::identity;
    // Nodes 0, 3, 6 and so on to 39 get a slightly non-uniform scale. Over these 14 nodes the
    // factors stay moderate, about 1.15 in x and 0.87 in y, so float error remains small against
    // the 1e-3 tolerance.
    for (int i = 0; i < 40; ++i)
    {
        const float f = float(i);
        chain[i]->SetLocalTRS(Vector3f(0.1f * f, 1.0f, -0.05f * f), EulerToQuaternion(Vector3f(0.02f * f, 0.1f, -0.03f)),
                              (i % 3 == 0) ? Vector3f(1.01f, 0.99f, 1.0f) : Vector3f(1, 1, 1));
        // The parent stands on the left, so after step i the product is the expected world matrix
        // of chain[i].
        product = product * LocalMatrix(*chain[i]);
    }
    // Nothing may be cached before the query, or the count below would not show what this one
    // query stored.
    for (Transform* node : chain)
        ASSERT_FALSE(node->HasCachedTransformMatrix());

    Matrix4x4f world;
    chain[39]->GetLocalToWorldMatrix(world);
    EXPECT_MATRIX_NEAR(world, product, 1e-3f);
    // The query stores matrices for the 32 nodes nearest the leaf: 40 - 32 = 8, so depths 8 to 39
    // are cached and 0 to 7 are not.
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(chain[i]->HasCachedTransformMatrix(), i >= 8) << "depth " << i;

    // Moving the root invalidates every cache below it.
    chain[0]->SetLocalPosition(chain[0]->GetLocalPosition() + Vector3f(5, 0, 0));
    for (Transform* node : chain)
        EXPECT_FALSE(node->HasCachedTransformMatrix());
    Matrix4x4f moved;
    chain[39]->GetLocalToWorldMatrix(moved);
    // The root's position is applied after its own rotation and scale, so moving it by 5 in x
    // shifts the leaf by exactly 5 in world x.
    EXPECT_VEC_NEAR(moved.GetPosition(), product.GetPosition() + Vector3f(5, 0, 0), 1e-3f);
}

TEST_F(TransformMath, WorldQueriesAgreeWithTheWorldMatrix)
{
    // Non-uniform scales above rotated children shear the world matrix, so a shortcut that holds
    // only for uniform scales would fail the comparisons below.
    std::vector<Transform*> chain = MakeChain(3);
    chain[0]->SetLocalTRS(Vector3f(1, 2, 3), EulerToQuaternion(Vector3f(0.3f, 0.2f, 0.1f)), Vector3f(2, 1, 0.5f));
    chain[1]->SetLocalTRS(Vector3f(-1, 0, 2), EulerToQuaternion(Vector3f(-0.4f, 1.0f, 0.0f)), Vector3f(1, 3, 1));
    chain[2]->SetLocalTRS(Vector3f(0, 1, 0), EulerToQuaternion(Vector3f(0.0f, 0.0f, 0.7f)), Vector3f(1.5f, 1.5f, 1.5f));
    Transform& leaf = *chain[2];

    Matrix4x4f world;
    leaf.GetLocalToWorldMatrix(world);
    const Vector3f point(0.5f, -2, 4);
    EXPECT_VEC_NEAR(leaf.GetPosition(), world.GetPosition(), 1e-4f);
    EXPECT_VEC_NEAR(leaf.TransformPoint(point), world.MultiplyPoint3(point), 1e-4f);
    EXPECT_VEC_NEAR(leaf.InverseTransformPoint(leaf.TransformPoint(point)), point, 1e-4f);

    Matrix4x4f inverse, product;
    leaf.GetWorldToLocalMatrix(inverse);
    // The arguments are left factor, right factor and result. Inverse times world has to give the
    // identity.
    MultiplyMatrices4x4(&inverse, &world, &product);
    EXPECT_MATRIX_NEAR(product, Matrix4x4f::identity, 1e-4f);

    const Vector3f direction(0, 0, 1);
    // A direction takes only the rotation of the chain; position and scale leave it alone, so its
    // length is kept.
    EXPECT_VEC_NEAR(leaf.TransformDirection(direction), leaf.GetRotation() * direction, 1e-6f);
    EXPECT_VEC_NEAR(leaf.InverseTransformDirection(leaf.TransformDirection(direction)), direction, 1e-5f);

    // The renderer split and the residual scale both rebuild the full matrix.
    Matrix4x4f split, scale, rebuilt;
    float uniform = 0;
    EXPECT_EQ(leaf.GetWorldMatrixSplitScale(split, scale, uniform), kNonUniformScaleTransform);
    // In a non-uniform chain the scale goes into the scale matrix and the uniform factor is 1. The
    // variable starts at 0, so the check also shows that the call writes it.
    EXPECT_EQ(uniform, 1.0f);
    MultiplyMatrices4x4(&split, &scale, &rebuilt);
    EXPECT_MATRIX_NEAR(rebuilt, world, 1e-4f);
    Matrix4x4f residual;
    leaf.GetWorldScaleMatrix(residual);
    EXPECT_MATRIX_NEAR(residual, scale, 1e-4f);

    // The pair without scale is its own inverse pair, so it is multiplied with itself and not with
    // the full matrices above.
    Matrix4x4f noScale, noScaleInverse;
    leaf.GetLocalToWorldMatrixNoScale(noScale);
    leaf.GetWorldToLocalMatrixNoScale(noScaleInverse);
    MultiplyMatrices4x4(&noScaleInverse, &noScale, &product);
    EXPECT_MATRIX_NEAR(product, Matrix4x4f::identity, 1e-5f);
}

TEST_F(TransformMath, UniformChainSplitsIntoFullMatrixAndProductOfScales)
{
    std::vector<Transform*> chain = MakeChain(2);
    chain[0]->SetLocalTRS(Vector3f(1, 0, 0), EulerToQuaternion(Vector3f(0, 1, 0)), Vector3f(2, 2, 2));
    chain[1]->SetLocalScale(Vector3f(3, 3, 3));
    Matrix4x4f world, split, scale;
    float uniform = 0;
    chain[1]->GetLocalToWorldMatrix(world);
    // The uniform case divides the work differently from the non-uniform one: split keeps the
    // scale and equals the full world matrix, scale is exactly the identity, and uniform carries
    // the product 2 * 3 = 6.
    EXPECT_EQ(chain[1]->GetWorldMatrixSplitScale(split, scale, uniform), kUniformScaleTransform);
    EXPECT_MATRIX_NEAR(split, world, 1e-5f);
    EXPECT_MATRIX_NEAR(scale, Matrix4x4f::identity, 0.0f);
    EXPECT_EQ(uniform, 6.0f);
    EXPECT_VEC_NEAR(chain[1]->GetLossyScale(), Vector3f(6, 6, 6), 1e-4f);
}

TEST_F(TransformMath, ZeroScaleComponentInvertsToZero)
{
    Transform& node = MakeDetached();
    // A zero component has no reciprocal, so its axis maps to 0. For the point (5, 4, 3) that
    // gives 0 for x, 4 / 2 = 2 for y and 3 / 1 = 3 for z, and the point query and the inverse
    // matrix must agree on it exactly.
    node.SetLocalScale(Vector3f(0, 2, 1));
    EXPECT_VEC_NEAR(node.InverseTransformPoint(Vector3f(5, 4, 3)), Vector3f(0, 2, 3), 0.0f);
    Matrix4x4f inverse;
    node.GetWorldToLocalMatrix(inverse);
    EXPECT_VEC_NEAR(inverse.MultiplyPoint3(Vector3f(5, 4, 3)), Vector3f(0, 2, 3), 0.0f);
}

TEST_F(TransformMath, SafeRotationSettersNormalizeAndRejectDegenerateQuaternions)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Only a finite quaternion with a length can be normalized: (0, 0, 2, 0) is divided by 2. Zero
    // length, NaN and infinity become the identity instead of spreading into the matrices.
    const struct
    {
        Quaternionf given;
        Quaternionf stored;
    } cases[] = {
        {Quaternionf(0, 0, 0, 0), Quaternionf::identity},
        {Quaternionf(0, 0, 2, 0), Quaternionf(0, 0, 1, 0)},
        {Quaternionf(nan, 0, 0, 1), Quaternionf::identity},
        {Quaternionf(inf, 0, 0, 1), Quaternionf::identity},
    };
    for (const auto& row : cases)
    {
        Transform& node = MakeDetached();
        node.SetLocalRotationSafe(row.given);
        EXPECT_EQ(node.GetLocalRotation(), row.stored);
        // The node has no parent, so its world rotation is its local rotation and the world
        // setters must leave the same stored value.
        node.SetRotationSafe(row.given);
        EXPECT_EQ(node.GetLocalRotation(), row.stored);
        node.SetPositionAndRotationSafe(Vector3f::zero, row.given);
        EXPECT_EQ(node.GetLocalRotation(), row.stored);
    }

    Transform& node = MakeDetached();
    node.SetLocalEulerAngles(Vector3f(30, 90, 0));
    EXPECT_VEC_NEAR(node.GetLocalEulerAngles(), Vector3f(30, 90, 0), 1e-3f);
}

TEST_F(TransformMath, RotateAroundZeroAxisChangesNothing)
{
    Transform& node = MakeDetached();
    Matrix4x4f world;
    // Filling the cache first gives the last checks something to lose: a write to the node would
    // drop the cached matrix.
    node.GetLocalToWorldMatrix(world);
    node.SetHasChanged(false);
    node.RotateAroundLocal(Vector3f(0, 0, 0), 1.0f);
    // An axis of length 0.001 counts as no axis at all, just like the zero vector, and is not
    // scaled up to unit length.
    node.RotateAround(Vector3f(0.001f, 0, 0), 1.0f);
    EXPECT_FALSE(node.GetHasChanged());
    EXPECT_TRUE(node.HasCachedTransformMatrix());
    EXPECT_EQ(node.GetLocalRotation(), Quaternionf::identity);
}

TEST_F(TransformMath, RotateAroundTurnsAboutAWorldAxis)
{
    std::vector<Transform*> chain = MakeChain(2);
    // The parent's quarter turn about x separates the world z axis from the child's local one. A
    // turn about world z takes x to (0, 1, 0); a turn about the child's own z would take it to (0,
    // 0, 1).
    chain[0]->SetLocalRotationSafe(AxisAngleToQuaternion(Vector3f(1, 0, 0), kPI / 2));
    const Vector3f before = chain[1]->TransformDirection(Vector3f(1, 0, 0));
    chain[1]->RotateAround(Vector3f(0, 0, 1), kPI / 2);
    const Vector3f after = chain[1]->TransformDirection(Vector3f(1, 0, 0));
    EXPECT_VEC_NEAR(before, Vector3f(1, 0, 0), 1e-5f);
    EXPECT_VEC_NEAR(after, Vector3f(0, 1, 0), 1e-5f);
}

TEST_F(TransformMath, WorldRotationAndScaleSetsOnlyTheScale)
{
    std::vector<Transform*> chain = MakeChain(2);
    chain[0]->SetLocalScale(Vector3f(2, 2, 2));
    chain[1]->SetLocalRotationSafe(EulerToQuaternion(Vector3f(0, 0.5f, 0)));
    const Quaternionf rotation = chain[1]->GetLocalRotation();
    // The target is a world matrix: the node's own world rotation times the world scale (4, 6, 8).
    // Divided by the parent's scale of 2, this leaves (2, 3, 4) as the local scale.
    Matrix3x3f target;
    QuaternionToMatrix(chain[1]->GetRotation(), target);
    target = target * Matrix3x3f::FromScale(Vector3f(4, 6, 8));
    chain[1]->SetWorldRotationAndScale(target);
    // Exact equality is intended here: a rotation that was extracted from the matrix and written
    // back could differ by rounding.
    EXPECT_EQ(chain[1]->GetLocalRotation(), rotation);
    EXPECT_VEC_NEAR(chain[1]->GetLocalScale(), Vector3f(2, 3, 4), 1e-4f);
    EXPECT_VEC_NEAR(chain[1]->GetLossyScale(), Vector3f(4, 6, 8), 1e-4f);
}

TEST_F(TransformMath, MoveLocalPointToPlacesThePointOnTheTarget)
{
    std::vector<Transform*> chain = MakeChain(2);
    chain[0]->SetLocalTRS(Vector3f(1, 1, 1), EulerToQuaternion(Vector3f(0, 1, 0)), Vector3f(2, 2, 2));
    const Vector3f localPoint(0, 0, 1);
    const Vector3f target(3, -1, 2);
    // The calculation depends on the node's present pose, so it runs before the move. It returns
    // the place for the node's origin, not the target: under the parent's scale of 2, the point
    // (0, 0, 1) lies 2 units from that origin.
    const Vector3f expected = chain[1]->CalculateMoveLocalPointTo(target, localPoint);
    chain[1]->MoveLocalPointTo(target, localPoint);
    EXPECT_VEC_NEAR(chain[1]->GetPosition(), expected, 1e-4f);
    EXPECT_VEC_NEAR(chain[1]->TransformPoint(localPoint), target, 1e-4f);
}

TEST_F(TransformMath, SilentPoseWriteKeepsMatrixReadsCurrent)
{
    std::vector<Transform*> chain = MakeChain(2);
    Matrix4x4f world;
    // This read leaves a cached matrix in the child. The silent write to the parent has to
    // invalidate it, or the second read would still return the old position.
    chain[1]->GetLocalToWorldMatrix(world);
    chain[0]->SetHasChanged(false);
    chain[1]->SetHasChanged(false);
    // The rotation has length 2 and must be stored as the identity, so the silent path normalizes
    // as well.
    chain[0]->SetPositionAndRotationSilently(Vector3f(4, 0, 0), Quaternionf(0, 0, 0, 2));
    // The matrices change although the changed flags stay false on parent and child, so an unset
    // flag does not prove that a node stood still.
    EXPECT_FALSE(chain[0]->GetHasChanged());
    EXPECT_FALSE(chain[1]->GetHasChanged());
    EXPECT_EQ(chain[0]->GetLocalRotation(), Quaternionf::identity);
    chain[1]->GetLocalToWorldMatrix(world);
    EXPECT_VEC_NEAR(world.GetPosition(), chain[1]->GetPosition(), 0.0f);
    EXPECT_VEC_NEAR(world.GetPosition(), Vector3f(4, 0, 0), 0.0f);
}

// Every walk of a 5,000-deep hierarchy runs on a 128 KB stack: none of them recurses.
struct DeepWalkResults
{
    // The worker thread writes these fields and the test reads them after joining, so they need no
    // lock.
    Vector3f position;
    Vector3f matrixPosition;
    Vector3f inverse;
    int depth = 0;
    bool rootFound = false;
};

// Thread entry point. The argument is a pair of pointers to the chain and the results, both of
// which live in the caller's frame and must outlast the thread. It only records values and leaves
// the checks to the test.
void* RunDeepWalks(void* argument)
{
    auto* work = static_cast<std::pair<std::vector<Transform*>*, DeepWalkResults*>*>(argument);
    std::vector<Transform*>& chain = *work->first;
    DeepWalkResults& results = *work->second;
    Transform& leaf = *chain.back();
    chain.front()->SetLocalPosition(Vector3f(1, 0, 0));
    // Marking runs down from the root through the whole chain, while the queries below start at
    // the leaf and need its ancestors.
    chain.front()->MarkSubtreeChanged();
    Matrix4x4f world, inverse;
    leaf.GetLocalToWorldMatrix(world);
    leaf.GetWorldToLocalMatrix(inverse);
    // The value is dropped on purpose: getting through this walk within the stack limit is the
    // check.
    leaf.GetWorldRotationAndScale();
    results.position = leaf.GetPosition();
    results.matrixPosition = world.GetPosition();
    // The leaf's own world position taken back into its local space must be the origin, so zero is
    // expected.
    results.inverse = leaf.InverseTransformPoint(results.position);
    results.depth = leaf.GetDepth();
    results.rootFound = leaf.GetRoot() == chain.front() && leaf.IsChildOf(chain.front());
    return nullptr;
}

TEST_F(TransformMath, DeepHierarchyWalksOnASmallStack)
{
    // The worker replaces the root's offset with (1, 0, 0), so 4,999 offsets of 0.002 remain. They
    // add up to y = 9.998, which is within 0.01 of the expected 10.
    std::vector<Transform*> chain = MakeChain(5000, Vector3f(0, 0.002f, 0));

    DeepWalkResults results;
    std::pair<std::vector<Transform*>*, DeepWalkResults*> work(&chain, &results);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // This is 131,072 bytes for 5,000 levels, about 26 bytes a level, which is too little for a
    // call frame per node.
    pthread_attr_setstacksize(&attributes, 128 * 1024);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attributes, &RunDeepWalks, &work), 0);
    // The join must come before the results are read, and it keeps work and results alive for as
    // long as the thread uses them.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);

    // The root has depth 0, so the last of 5,000 nodes has depth 4,999.
    EXPECT_EQ(results.depth, 4999);
    EXPECT_TRUE(results.rootFound);
    EXPECT_VEC_NEAR(results.position, Vector3f(1, 10.0f, 0), 1e-2f);
    EXPECT_VEC_NEAR(results.matrixPosition, results.position, 1e-2f);
    EXPECT_VEC_NEAR(results.inverse, Vector3f::zero, 1e-3f);
}
} // namespace
