// Posing a hierarchy straight from a clip: wrapped time, the curves that write and the ones that
// are skipped, quaternion normalization, bools, fields and materials, and who hears of a write.

#include "Runtime/Animation/SampleAnimation.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Filters/Renderer/MeshRenderer.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Transform/Transform.h"
#include "Tests/Animation/ClipTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Returns a reference without a null check, so the object must have been created with a Transform,
// as the fixture's three are.
Transform& TransformOf(GameObject& go)
{
    return *static_cast<Transform*>(go.GetTransformComponent());
}

// Uses the slope between the keys as both tangents, which makes the cubic segment a straight line.
// From 0 at t = 0 to 2 at t = 1 the slope is 2, and t = 0.25 gives 0.5. The two times must differ,
// because their difference is a divisor.
AnimationCurveVec3 VectorLine(float t0, const Vector3f& v0, float t1, const Vector3f& v1)
{
    const Vector3f slope = (v1 - v0) / (t1 - t0);
    AnimationCurveVec3 curve;
    curve.AddKey(KeyframeTpl<Vector3f>(t0, v0, slope, slope));
    curve.AddKey(KeyframeTpl<Vector3f>(t1, v1, slope, slope));
    return curve;
}

using cliptest::FloatLine;

// Holds q constant through two equal keys with zero tangents. Two are needed because a curve with
// one key is skipped. q is stored as given, so tests can pass rotations that are not of unit
// length.
QuaternionCurve Rotation(const char* path, const Quaternionf& q)
{
    QuaternionCurve record;
    record.path = path;
    const Quaternionf flat(0, 0, 0, 0);
    record.curve.AddKey(KeyframeTpl<Quaternionf>(0.0f, q, flat, flat));
    record.curve.AddKey(KeyframeTpl<Quaternionf>(1.0f, q, flat, flat));
    return record;
}

class SampleAnimationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        cliptest::StartObjectModel();
        go = CreateGameObject("Prop", {"Transform"});
        arm = CreateGameObject("Arm", {"Transform"});
        hand = CreateGameObject("Hand", {"Transform"});
        // Parents the chain Prop, Arm, Hand. Curve paths are relative to the sampled root and
        // leave its name out: "Arm" and "Arm/Hand".
        TransformOf(*arm).SetParent(&TransformOf(*go));
        TransformOf(*hand).SetParent(&TransformOf(*arm));
        clip = cliptest::NewClip("Pose");
    }
    void TearDown() override
    {
        // Destroying the root's hierarchy takes arm and hand with it, so only the clip, which is
        // not part of it, is destroyed separately.
        DestroyGameObjectHierarchy(*go);
        DestroySingleObject(clip);
    }
    // "Arm" moves from (0, 0, 0) at 0 to (2, 0, 0) at 1.
    void MoveArm()
    {
        Vector3Curve record;
        record.path = "Arm";
        record.curve = VectorLine(0.0f, Vector3f(0, 0, 0), 1.0f, Vector3f(2, 0, 0));
        clip->GetPositionCurves().push_back(record);
    }
    Vector3f ArmPosition() { return *TransformOf(*arm).GetLocalPositionAddress(); }

    GameObject* go = nullptr;
    GameObject* arm = nullptr;
    GameObject* hand = nullptr;
    AnimationClip* clip = nullptr;
};

TEST_F(SampleAnimationTest, TimeIsWrappedWithTheGivenMode)
{
    MoveArm();
    // With x = 2t on the range 0 to 1, the expected x shows which time was sampled. Looping turns
    // 1.25 into 0.25, hence 0.5; ping-pong reflects it to 0.75, hence 1.5.
    const struct
    {
        const char* what;
        float time;
        int wrapMode;
        float x;
    } cases[] = {
        {"inside the range", 0.25f, WrapOnce, 0.5f},
        {"past the end, once: the last keys", 1.75f, WrapOnce, 2.0f},
        {"past the end, clamp forever: the last keys", 3.0f, WrapHold, 2.0f},
        {"before the start, once: the first keys", -0.5f, WrapOnce, 0.0f},
        {"past the end, looping: from the start", 1.25f, WrapLoop, 0.5f},
        {"past the end, ping-pong: reflected", 1.25f, WrapBounce, 1.5f},
    };
    for (const auto& c : cases)
    {
        SampleAnimation(*go, *clip, c.time, c.wrapMode);
        EXPECT_NEAR(c.x, ArmPosition().x, 1e-5f) << c.what;
    }
}

TEST_F(SampleAnimationTest, OneKeyAndUnboundCurvesAreSkippedAndTheRestStillWrites)
{
    Vector3Curve single;
    single.path = "Arm";
    // The value 7 differs from the default scale of 1, so a write from this one-key curve would be
    // seen below.
    single.curve.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(7, 7, 7), Vector3f(0, 0, 0), Vector3f(0, 0, 0)));
    clip->GetScaleCurves().push_back(single);
    Vector3Curve missing;
    missing.path = "Arm/NoSuchChild";
    missing.curve = VectorLine(0.0f, Vector3f(5, 5, 5), 1.0f, Vector3f(5, 5, 5));
    clip->GetPositionCurves().push_back(missing);
    // Added after the curve with the missing child, so the arm's movement also proves that an
    // unbound curve does not end the pass over the position curves.
    MoveArm();
    // Has length 2, so w must come out as 2 / 2 = 1.
    clip->GetRotationCurves().push_back(Rotation("Arm/Hand", Quaternionf(0, 0, 0, 2)));

    SampleAnimation(*go, *clip, 0.5f, WrapOnce);
    EXPECT_NEAR(1.0f, ArmPosition().x, 1e-5f);
    const Vector3f scale = *TransformOf(*arm).GetLocalScaleAddress();
    EXPECT_EQ(Vector3f(1, 1, 1), scale);
    // The rotation is written divided by its length.
    const Quaternionf q = *TransformOf(*hand).GetLocalRotationAddress();
    EXPECT_FLOAT_EQ(1.0f, q.w);
    EXPECT_FLOAT_EQ(0.0f, q.x);
}

TEST_F(SampleAnimationTest, ANearZeroRotationWritesTheIdentity)
{
    // Starts the arm at a rotation of one radian about Y. Were it at the identity already, a
    // skipped write would pass unnoticed.
    const float half = 0.5f;
    *TransformOf(*arm).GetLocalRotationAddress() = Quaternionf(0.0f, std::sin(half), 0.0f, std::cos(half));
    // The length is about 5.7e-6. Plain division by it would give y and w of about 0.707, whereas
    // a length this small must yield the exact identity.
    clip->GetRotationCurves().push_back(Rotation("Arm", Quaternionf(0.0f, 4e-6f, 0.0f, 4e-6f)));
    SampleAnimation(*go, *clip, 0.5f, WrapOnce);
    const Quaternionf q = *TransformOf(*arm).GetLocalRotationAddress();
    EXPECT_EQ(0.0f, q.x);
    EXPECT_EQ(0.0f, q.y);
    EXPECT_EQ(0.0f, q.z);
    EXPECT_EQ(1.0f, q.w);
}

TEST_F(SampleAnimationTest, ASampledParentMovesItsChildsWorldPosition)
{
    *TransformOf(*hand).GetLocalPositionAddress() = Vector3f(0, 1, 0);
    // The position above was stored directly through its address, so the transform is told of the
    // change here before its matrix is asked for.
    TransformOf(*hand).CompleteLoad(0);
    Matrix4x4f world;
    TransformOf(*hand).GetLocalToWorldMatrix(world);
    // The child's matrix must be cached before sampling; otherwise the later read would be
    // computed afresh and could not show that moving the parent made the cached one stale.
    EXPECT_TRUE(TransformOf(*hand).HasCachedTransformMatrix());
    MoveArm();
    // At time 1 the arm stands at x = 2, and the hand adds its own (0, 1, 0), giving a world
    // position of x = 2 and y = 1.
    SampleAnimation(*go, *clip, 1.0f, WrapOnce);
    TransformOf(*hand).GetLocalToWorldMatrix(world);
    EXPECT_NEAR(2.0f, world.GetPosition().x, 1e-5f);
    EXPECT_NEAR(1.0f, world.GetPosition().y, 1e-5f);
}

TEST_F(SampleAnimationTest, BoolsFloatsAndTheirLoadCompletion)
{
    AnimatedProbe* probe = static_cast<AnimatedProbe*>(AddComponent(*arm, ClassID(AnimatedProbe)));
    ASSERT_NE(nullptr, probe);
    AnimationCurve value = FloatLine(0.0f, 0.0f, 1.0f, 2.0f);
    clip->SetCurve("Arm", ClassID(AnimatedProbe), 0, "m_Value", &value);
    // The value's magnitude decides, with a small tolerance around zero: 0.0005 still counts as
    // false, while -0.002 is true despite its sign.
    const struct
    {
        float flagValue;
        bool flag;
    } cases[] = {{0.0005f, false}, {-0.002f, true}, {0.0f, false}, {0.5f, true}};
    for (const auto& c : cases)
    {
        AnimationCurve flag = FloatLine(0.0f, c.flagValue, 1.0f, c.flagValue);
        // Sets the same binding again on each pass. The count of two notices below holds in later
        // passes because the new flag curve takes the place of the previous one.
        clip->SetCurve("Arm", ClassID(AnimatedProbe), 0, "m_Flag", &flag);
        // Starts from the opposite of the expected flag, so the check fails if nothing is written.
        probe->m_Flag = !c.flag;
        const int loads = probe->m_CompleteLoads;
        SampleAnimation(*go, *clip, 0.25f, WrapOnce);
        EXPECT_EQ(c.flag, probe->m_Flag) << c.flagValue;
        EXPECT_NEAR(0.5f, probe->m_Value, 1e-5f);
        // One notice per written value.
        EXPECT_EQ(loads + 2, probe->m_CompleteLoads);
    }
}

TEST_F(SampleAnimationTest, MaterialCurvesWriteTheRenderersOwnInstanceOnly)
{
    MeshRenderer* renderer = static_cast<MeshRenderer*>(AddComponent(*arm, ClassID(MeshRenderer)));
    ASSERT_NE(nullptr, renderer);
    // Kept from before sampling, so the check at the end can tell the renderer's own instance from
    // the material it shared.
    Material* shared = cliptest::GiveSharedMaterial(*renderer);
    cliptest::AddMaterialCurves(*clip);
    SampleAnimation(*go, *clip, 0.5f, WrapOnce);
    cliptest::ExpectOwnMaterialTookTheCurves(*renderer, shared);
}
} // namespace
