// The animator's IK requests (goals, look-at), target matching on humanoids, and the recorder with
// playback, on animators bound to assets made by the data builder's encoder.

#include "Tests/Animation/AnimatorTestSupport.h"
#include "Tests/Animation/VorrantHumanoidSupport.h"

#include "Runtime/Animation/vorrant/human/HumanBody.h"
#include "Runtime/Animation/vorrant/runtime/AvatarMemory.h"
#include "Runtime/Animation/vorrant/runtime/AvatarWorkspace.h"
#include "Runtime/Animation/vorrant/skeleton/XformMath.h"
#include "Runtime/Animation/vorrant/statemachine/StateMachine.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tools/databuilder/DataBuilder.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace animatortest;
using namespace vorrant;
using namespace vorrant::animation;

namespace
{
// Hips x equal to the clip time over 4 s.
json HipsTimeClip()
{
    std::vector<std::vector<float>> rows;
    // Row f holds the value f at second f, so the interpolated x equals the time: 1.5 at 1.5 s.
    // Tests can therefore read the evaluated time off the hips.
    for (int f = 0; f <= 4; ++f)
        rows.push_back({float(f)});
    return DenseClipFields("Move", {{kHips, PropertyID(kPositionX)}}, rows, 1.0f);
}

// The duration is what state times are normalized by: 0.25 s in a 2 s state is 0.125. ikPass goes
// to the layer, while the state's own ikOnFeet keeps its default of false.
json OneStateController(float duration, bool loop = true, bool ikPass = false)
{
    return Controller({Layer(1000, ikPass)}, {StateMachine({OneLeafState(3000, 700, 0, duration, json::array(), loop)})});
}

// The humanoid avatar with the human scale given (the fixture's is 1.25).
json ScaledHumanoidAvatar(double scale)
{
    json avatar = HumanoidAvatar("Hero");
    // operator[] on a mutable json creates keys that are not there, so if the fixture renames a
    // field this line adds a stray one and the scale stays 1.25 without an error.
    avatar["m_Avatar"]["m_Human"]["data"]["m_Scale"] = scale;
    return avatar;
}

// With scale 1 human space and world units have the same size, so expected values need no
// conversion.
json UnitHumanoidAvatar() { return ScaledHumanoidAvatar(1.0); }

bool Near(const Quaternionf& a, const Quaternionf& b, float tolerance = 1e-4f)
{
    // q and -q are the same rotation.
    const float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    // Both arguments must be unit quaternions. The tolerance is on the cosine of half the angle:
    // 1e-4 accepts a difference of about 0.028 radians, or 1.6 degrees. A zero quaternion gives a
    // dot of 0 and is never near.
    return std::fabs(std::fabs(dot) - 1.0f) < tolerance;
}

// Shared fixture of the three suites named by the aliases below. Make and Asset note what they
// create, so a test may build several rigs in a loop and leave them all to TearDown.
class AnimatorSurface : public ::testing::Test
{
protected:
    // googletest calls this once for each alias that has tests, so the object model's start is
    // requested again for every suite in the same process.
    static void SetUpTestSuite() { databuilder::StartObjectModel([] { RegisterClass_AnimatorListener(); }); }
    void TearDown() override
    {
        // Roots are destroyed before assets, so that an animator goes while its controller, clip
        // and avatar still exist. An ID whose object a test has already destroyed resolves to null
        // and is skipped.
        for (auto it = m_Roots.rbegin(); it != m_Roots.rend(); ++it)
            if (Object* object = Object::IDToPointer(*it))
                DestroyObjectChecked(object);
        for (auto it = m_Assets.rbegin(); it != m_Assets.rend(); ++it)
            if (Object* object = Object::IDToPointer(*it))
                DestroySingleObject(object);
        m_Roots.clear();
        m_Assets.clear();
    }

    GameObject& Make(const char* name, GameObject* parent = nullptr)
    {
        GameObject* gameObject = static_cast<GameObject*>(Object::CreateByClassID(ClassID(GameObject)));
        gameObject->Reset();
        gameObject->SetName(name);
        AddComponent(*gameObject, ClassID(Transform));
        // Only objects without a parent are noted, since children are destroyed along with their
        // root.
        if (parent != nullptr)
            TransformOf(*gameObject).SetParent(&TransformOf(*parent), kLocalValuesStay);
        else
            m_Roots.push_back(gameObject->GetInstanceID());
        gameObject->Activate();
        return *gameObject;
    }
    // The returned reference stays good until TearDown destroys the asset by the ID noted here.
    template<class T>
    T& Asset(const json& fields)
    {
        T* asset = MakeAsset<T>(fields);
        m_Assets.push_back(asset->GetInstanceID());
        return *asset;
    }
    void Bind(Animator& animator, const json& controllerFields, const json& clipFields, const json& avatarFields)
    {
        AnimatorController& controller = Asset<AnimatorController>(controllerFields);
        // The controller gets its clip before the animator gets the controller, and the avatar
        // comes last. With both set the animator can initialize, which MakeRig and MakeHuman check
        // afterwards.
        SetClips(controller, {&Asset<AnimationClip>(clipFields)});
        animator.SetRuntimeAnimatorController(&controller);
        animator.SetAvatar(&Asset<Avatar>(avatarFields));
    }
    // Rig / Hips / Spine / Head.
    Animator& MakeRig(const json& controller, const json& clip, const json& avatar = RigAvatar())
    {
        GameObject& rig = Make("Rig");
        GameObject& hips = Make("Hips", &rig);
        GameObject& spine = Make("Spine", &hips);
        Make("Head", &spine);
        // The animator is added once the whole hierarchy stands, because the avatar's nodes are
        // bound to the transforms by name.
        Animator& animator = *static_cast<Animator*>(AddComponent(rig, ClassID(Animator)));
        animator.SetCullingMode(0);
        Bind(animator, controller, clip, avatar);
        EXPECT_TRUE(animator.IsInitialized());
        return animator;
    }
    // Hero / N1 / ... / N19, the humanoid fixture's chain.
    Animator& MakeHuman(const json& controller, const json& avatar = UnitHumanoidAvatar(), const json& clip = StillClip())
    {
        GameObject& rig = Make("Hero");
        GameObject* parent = &rig;
        // The root and N1 to N19 make up the 20 nodes of the fixture's avatar, each the child of
        // the one before. The root has to be called "Hero", the name ScaledHumanoidAvatar passes
        // on.
        for (int i = 1; i < 20; ++i)
            parent = &Make(("N" + std::to_string(i)).c_str(), parent);
        Animator& animator = *static_cast<Animator*>(AddComponent(rig, ClassID(Animator)));
        animator.SetCullingMode(0);
        Bind(animator, controller, clip, avatar);
        EXPECT_TRUE(animator.IsInitialized());
        EXPECT_TRUE(animator.IsHuman());
        return animator;
    }
    // The name has to exist below the animator's object, since the result of the search is
    // dereferenced at once.
    static Transform& Bone(Animator& animator, const char* name)
    {
        return *FindTransformByName(TransformOf(*animator.GetGameObject()), name);
    }
    static void Frame(Animator& animator, float deltaTime)
    {
        Animator* list[] = {&animator};
        // The two flags select the state phase and the output phase. Tests that set IK requests
        // between the two pass false for the second and run the output jobs themselves.
        Animator::UpdateAnimators(list, 1, deltaTime, true, true);
    }
    // Layer 0's current state memory as the evaluation reads it.
    static const statemachine::StateMemory& CurrentState(const Animator& animator)
    {
        // The path from the animator is followed anew on each call, because a playback seek can
        // put another memory tree in place of the one read before.
        const ControllerMemory& memory = *animator.GetAvatarMemory()->m_ControllerMemory.Get();
        const statemachine::StateMachineMemory& machine = *memory.m_StateMachineMemory.Get()[0].Get();
        return *machine.m_StateMemoryArray.Get()[machine.m_CurrentStateIndex].Get();
    }

    std::vector<SInt32> m_Roots;
    std::vector<SInt32> m_Assets;
};

using AnimatorIK = AnimatorSurface;
using AnimatorTargetMatching = AnimatorSurface;
using AnimatorRecording = AnimatorSurface;

// ---- IK goals and look-at ----

TEST_F(AnimatorIK, BadGoalsAreRefusedAndWithoutMemoryGettersGiveDefaults)
{
    GameObject& lone = Make("Lone");
    Animator& bare = *static_cast<Animator*>(AddComponent(lone, ClassID(Animator)));
    AnimatorLog log;
    // The valid goals are 0 to 3, so these are the nearest bad values on either side. Each makes
    // one get and one set, which gives the four entries expected below. The animator has no memory
    // yet, so the index must be checked ahead of the memory.
    for (int goal : {-1, 4})
    {
        SCOPED_TRACE(goal);
        EXPECT_EQ(bare.GetGoalPosition(goal), Vector3f(0.0f, 0.0f, 0.0f));
        bare.SetGoalWeightPosition(goal, 1.0f);
    }
    ASSERT_EQ(log.Entries().size(), 4u);
    for (const AnimatorLog::Entry& entry : log.Entries())
    {
        EXPECT_EQ(entry.message, "Invalid Goal Index");
        EXPECT_EQ(entry.mode, uint32_t(kError));
        EXPECT_EQ(entry.line, 2329);
        EXPECT_EQ(entry.instanceID, 0);
    }
    // A good goal without memory: defaults, sets ignored, nothing logged.
    bare.SetGoalPosition(1, Vector3f(1.0f, 2.0f, 3.0f));
    bare.SetGoalWeightRotation(1, 0.5f);
    bare.SetLookAtPosition(Vector3f(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(bare.GetGoalPosition(1), Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(bare.GetGoalRotation(1), Quaternionf::identity);
    EXPECT_EQ(bare.GetGoalWeightPosition(1), 0.0f);
    EXPECT_EQ(bare.GetGoalWeightRotation(1), 0.0f);
    EXPECT_EQ(log.Entries().size(), 4u);
}

TEST_F(AnimatorIK, GoalsStoreTheirRotationWithoutTheOffsetAndReadItBackUnchanged)
{
    Animator& animator = MakeHuman(OneStateController(1.0f));
    // A quarter turn about y: the sine and the cosine of the half angle, 45 degrees, are both
    // sqrt(0.5).
    const float s = std::sqrt(0.5f);
    const Quaternionf rotation(0.0f, s, 0.0f, s);
    for (int goal = 0; goal < 4; ++goal)
    {
        SCOPED_TRACE(goal);
        // The x differs from goal to goal (goal 2 gets 3), so a value stored in another goal's
        // slot would show.
        animator.SetGoalPosition(goal, Vector3f(1.0f + goal, 2.0f, 3.0f));
        animator.SetGoalRotation(goal, rotation);
        animator.SetGoalWeightPosition(goal, 1.5f);
        animator.SetGoalWeightRotation(goal, -0.25f);
        const human::HumanGoal& stored = animator.GetAvatarOutput()->m_IKPose.m_GoalArray[UInt32(goal)];
        EXPECT_EQ(stored.m_X.t, math::float4(1.0f + goal, 2.0f, 3.0f, 0.0f));
        // Stored as the rotation times the conjugate of the goal's offset (none of them identity).
        const math::float4 offset = human::GetGoalOrientationOffset(UInt32(goal));
        const math::float4 expected = math::Normalize(math::QuatMul(math::float4(0.0f, s, 0.0f, s), math::QuatConj(offset)));
        EXPECT_TRUE(Near(Quaternionf(stored.m_X.q.x, stored.m_X.q.y, stored.m_X.q.z, stored.m_X.q.w),
                         Quaternionf(expected.x, expected.y, expected.z, expected.w)));
        // Guards the check above: if the offset were the identity, storing the rotation unchanged
        // would pass as well.
        EXPECT_FALSE(Near(Quaternionf(stored.m_X.q.x, stored.m_X.q.y, stored.m_X.q.z, stored.m_X.q.w), rotation));
        // The getter multiplies the offset back on: (r * conj(o)) * o = r for a unit offset o.
        EXPECT_TRUE(Near(animator.GetGoalRotation(goal), rotation));
        // Weights as given, not clamped.
        EXPECT_EQ(animator.GetGoalWeightPosition(goal), 1.5f);
        EXPECT_EQ(animator.GetGoalWeightRotation(goal), -0.25f);
        EXPECT_EQ(animator.GetGoalPosition(goal), Vector3f(1.0f + goal, 2.0f, 3.0f));
    }
    animator.SetLookAtPosition(Vector3f(4.0f, 5.0f, 6.0f));
    animator.SetLookAtBodyWeight(0.2f);
    animator.SetLookAtHeadWeight(0.3f);
    animator.SetLookAtEyesWeight(0.4f);
    animator.SetLookAtClampWeight(0.9f);
    const human::HumanPose& pose = animator.GetAvatarOutput()->m_IKPose;
    EXPECT_EQ(pose.m_LookAtPosition, math::float4(4.0f, 5.0f, 6.0f, 0.0f));
    // Lanes: clamp, body, head, eyes.
    EXPECT_EQ(pose.m_LookAtWeight, math::float4(0.9f, 0.2f, 0.3f, 0.4f));
}

TEST_F(AnimatorIK, AGoalSetBeforeAPassActsInThatPassOnly)
{
    Animator& animator = MakeHuman(OneStateController(1.0f));
    animator.SetApplyRootMotion(false);
    Frame(animator, 0.1f);
    // The output phase's steps by hand, the requests set where an IK callback sets them: after the
    // human pose, before the pass.
    Animator* list[] = {&animator};
    Animator::UpdateAnimators(list, 1, 0.1f, true, false);
    animator.EvaluateHumanPoseJob();
    // The pass rewrites this pose in place, so its transforms are copied before and after;
    // comparing through the reference would compare the pose with itself.
    const skeleton::SkeletonPose& humanPose = *animator.GetAvatarWorkspace()->m_HumanSkeletonPose0;
    const std::vector<math::xform> before(humanPose.m_X.Get(), humanPose.m_X.Get() + humanPose.m_X.m_Count);
    animator.SetLookAtPosition(Vector3f(3.0f, 1.0f, 3.0f));
    animator.SetLookAtHeadWeight(1.0f);
    animator.SetGoalWeightPosition(3, 1.0f);
    ControllerWorkspace& workspace = *animator.GetAvatarWorkspace()->m_ControllerWorkspace;
    // The controller was made without an IK pass on its layer, so the flag that lets the job act
    // is raised by hand.
    workspace.m_IKPassFlag = true;
    animator.IKPassJob();
    const std::vector<math::xform> after(humanPose.m_X.Get(), humanPose.m_X.Get() + humanPose.m_X.m_Count);
    // Node 0 is left out of the comparison, so a change of the root alone would not count as an
    // effect of the look-at or the goal.
    EXPECT_NE(std::vector<math::xform>(after.begin() + 1, after.end()), std::vector<math::xform>(before.begin() + 1, before.end()));
    // The pass consumed the requests: a later pass sees none unless they are set again.
    EXPECT_EQ(animator.GetGoalWeightPosition(3), 0.0f);
    EXPECT_EQ(animator.GetAvatarOutput()->m_IKPose.m_LookAtWeight, math::float4(0.0f, 0.0f, 0.0f, 0.0f));
}

namespace
{
// The fourth lane is given separately: translations pass 0, while frames, being quaternions, pass
// their own w.
json Vec(const math::float4& v, float w)
{
    return json::array({v.x, v.y, v.z, w});
}

// The human-pass suites' rest pose turned into the engine's hand: their humanoid has its left
// toward +x, so it faces -z; mirrored in x, it faces +z with its left toward -x. Translations
// change the sign of x; legs and trunk keep their frames, and each arm takes the other side's.
math::float4 RestTranslation(UInt32 bone)
{
    const math::float4& t = vorrant_test::kRest[bone].t;
    // The left hand, for example, ends up at x = -0.70 from the hips once its chain is added up,
    // the value the placement test expects.
    return math::float4(-t.x, t.y, t.z, 0.0f);
}

math::float4 RestFrame(UInt32 bone)
{
    using namespace vorrant_test;
    // From 11 to 18 the odd bones belong to the left arm and the even ones to the right; 17 and 18
    // are the hands checked as B17 and B18.
    const bool leftArm = bone == 11 || bone == 13 || bone == 15 || bone == 17;
    const bool rightArm = bone == 12 || bone == 14 || bone == 16 || bone == 18;
    return leftArm ? kBack : rightArm ? kFlat : kRest[bone].frame;
}

// The human-pass suites' small humanoid without fingers, mirrored (RestTranslation), as an asset:
// node 0 "Body" the root, node 1 + b human bone b named "B<b>", standing at the origin facing +z,
// left toward -x; the avatar's skeleton is the human's (node for node). Each bone's axes turn x
// onto its length, limits of 1 radian, human scale 1 (the hips' height).
json RestPoseHumanoidAvatar()
{
    using namespace vorrant_test;
    const UInt32 bones = human::kHumanBoneCount;
    json nodes = json::array(), avatarNodes = json::array(), ids = json::array(), pose = json::array(), axes = json::array(),
         names = json::array(), boneIndex = json::array(), masses = json::array(), colliders = json::array(), map = json::array(),
         noHand = json::array();
    // The loop includes node == bones because node 0 is an extra root: there is one node more than
    // there are bones, and bone b sits at node b + 1.
    for (UInt32 node = 0; node <= bones; ++node)
    {
        // Bone indices are shifted by one to become node indices: a parent bone 3 is node 4, a
        // negative parent bone means node 0, and node 0 itself has no parent.
        const int parent = node == 0 ? -1 : (kRest[node - 1].parentBone < 0 ? 0 : 1 + kRest[node - 1].parentBone);
        // The second value is the node's index in the axes array. The human skeleton gives each
        // bone its own axes and the root none; the avatar skeleton below has an empty axes array,
        // so all its nodes take -1.
        nodes.push_back({parent, node == 0 ? -1 : int(node - 1)});
        avatarNodes.push_back({parent, -1});
        ids.push_back(1000 + node);
        // The name table is keyed by the same 1000 + node as the ID list, and its names must be
        // those the test gives its game objects, or the nodes would not bind.
        names.push_back(json::array({1000 + node, node == 0 ? std::string("Body") : "B" + std::to_string(node - 1)}));
        // All rest rotations are the identity and all scales 1, so a bone's rest offset is the
        // plain sum of the translations along its chain. The expected limb positions rely on that.
        pose.push_back(json::array({node == 0 ? Vec(math::float4(), 0) : Vec(RestTranslation(node - 1), 0), json::array({0, 0, 0, 1}),
                                    json::array({1, 1, 1, 1})}));
        map.push_back(node);
    }
    for (UInt32 b = 0; b < bones; ++b)
    {
        const math::float4 frame = RestFrame(b);
        // PreQ and PostQ are the same frame, in keeping with the identity rest rotations of the
        // pose above.
        axes.push_back({{"m_PreQ", Vec(frame, frame.w)},
                        {"m_PostQ", Vec(frame, frame.w)},
                        {"m_Sgn", {1, 1, 1, 1}},
                        {"m_Limit", {{"m_Min", {-1, -1, -1, 0}}, {"m_Max", {1, 1, 1, 0}}}},
                        {"m_Length", b == 5 || b == 6 ? kFootHeight : 0.1f},
                        {"m_Type", 1}});
        boneIndex.push_back(int(b + 1));
        // Equal shares that add up to 1 over all bones.
        masses.push_back(1.0 / bones);
        colliders.push_back(-1);
    }
    // Each hand's index array has 15 entries; -1 in all of them means no finger bones, in
    // agreement with the two hand flags being false.
    for (int i = 0; i < 15; ++i)
        noHand.push_back(-1);
    const json skeleton = {{"m_Node", nodes}, {"m_ID", ids}, {"m_AxesArray", axes}};
    // The human skeleton carries the axes and the avatar skeleton does not, but their nodes match
    // one to one, so the index map is the identity. Root motion bone 1 is the node of bone 0, the
    // hips.
    return {{"m_Name", "RestHumanoid"},
            {"m_AvatarSize", 16384},
            {"m_Avatar",
             {{"m_Skeleton", {{"data", {{"m_Node", avatarNodes}, {"m_ID", ids}, {"m_AxesArray", json::array()}}}}},
              {"m_SkeletonPose", {{"data", {{"m_X", pose}}}}},
              {"m_Human",
               {{"data",
                 {{"m_RootX", IdentityX()},
                  {"m_Skeleton", {{"data", skeleton}}},
                  {"m_SkeletonPose", {{"data", {{"m_X", pose}}}}},
                  {"m_LeftHand", {{"data", {{"m_HandBoneIndex", noHand}}}}},
                  {"m_RightHand", {{"data", {{"m_HandBoneIndex", noHand}}}}},
                  {"m_Handles", json::array()},
                  {"m_HumanBoneIndex", boneIndex},
                  {"m_HumanBoneMass", masses},
                  {"m_ColliderIndex", colliders},
                  {"m_Scale", 1.0},
                  {"m_ArmTwist", 0.5},
                  {"m_ForeArmTwist", 0.5},
                  {"m_UpperLegTwist", 0.5},
                  {"m_LegTwist", 0.5},
                  {"m_ArmStretch", 0.0},
                  {"m_LegStretch", 0.0},
                  {"m_FeetSpacing", 0},
                  {"m_HasLeftHand", false},
                  {"m_HasRightHand", false}}}}},
              {"m_HumanSkeletonIndexArray", map},
              {"m_RootMotionBoneIndex", 1},
              {"m_RootMotionBoneX", IdentityX()}}},
            {"m_TOS", names}};
}
} // namespace

// The humanoid with a real rest pose, moved to (2, 0, -3) and turned a quarter about +y (its +z now
// faces +x): the limbs without goals keep their rest placement, turned and moved with the character,
// and the left hand and left foot land on goals given in world space.
TEST_F(AnimatorIK, AMovedAndTurnedHumanPlacesItsLimbsAtTheRestPoseAndItsHandAndFootOnTheirGoals)
{
    using namespace vorrant_test;
    GameObject& body = Make("Body");
    std::vector<GameObject*> nodes = {&body};
    for (UInt32 b = 0; b < human::kHumanBoneCount; ++b)
    {
        // nodes[0] is the body and nodes[1 + b] bone b, the numbering of the avatar. A parent has
        // to come before its children in kRest, because its entry is read while the list is still
        // being filled.
        GameObject& bone = Make(("B" + std::to_string(b)).c_str(), kRest[b].parentBone < 0 ? &body : nodes[size_t(1 + kRest[b].parentBone)]);
        const math::float4 t = RestTranslation(b);
        TransformOf(bone).SetLocalPosition(Vector3f(t.x, t.y, t.z));
        nodes.push_back(&bone);
    }
    const float s = std::sqrt(0.5f);
    // The body is placed before the animator is added and bound, so the animator starts from the
    // moved and turned frame.
    TransformOf(body).SetPosition(Vector3f(2.0f, 0.0f, -3.0f));
    TransformOf(body).SetRotation(Quaternionf(0.0f, s, 0.0f, s));
    Animator& animator = *static_cast<Animator*>(AddComponent(body, ClassID(Animator)));
    animator.SetCullingMode(0);
    // This controller has the IK pass enabled on its layer, unlike the one of the test above.
    Bind(animator, OneStateController(1.0f, true, true), StillClip(), RestPoseHumanoidAvatar());
    ASSERT_TRUE(animator.IsInitialized());
    ASSERT_TRUE(animator.IsHuman());
    animator.SetApplyRootMotion(false);

    // A character-space offset (x right, y up, z forward) in the world: turned a quarter about +y,
    // (x, y, z) becomes (z, y, -x).
    auto turned = [](float x, float y, float z) { return Vector3f(z, y, -x); };
    auto expectNear = [](const Vector3f& at, const Vector3f& expected, const char* what, float tolerance = 2e-3f) {
        EXPECT_NEAR(at.x, expected.x, tolerance) << what;
        EXPECT_NEAR(at.y, expected.y, tolerance) << what;
        EXPECT_NEAR(at.z, expected.z, tolerance) << what;
    };
    // The limbs from the hips (the clip places the body; this one animates nothing): each node the
    // sum of its chain's rest translations from the hips.
    auto expectRestLimbs = [&](bool leftGoals) {
        // Offsets are taken from where the hips are now, so a small shift of the body as a whole
        // does not count against the limbs.
        const Vector3f hips = Bone(animator, "B0").GetPosition();
        // Once the left hand and foot follow goals they leave the rest pose, and the toes go with
        // the foot, so all three checks are dropped then.
        if (!leftGoals)
        {
            expectNear(Bone(animator, "B17").GetPosition() - hips, turned(-0.70f, 0.40f, 0.0f), "left hand");
            expectNear(Bone(animator, "B5").GetPosition() - hips, turned(-0.1f, -0.92f, 0.0f), "left foot");
        }
        expectNear(Bone(animator, "B18").GetPosition() - hips, turned(0.70f, 0.40f, 0.0f), "right hand");
        expectNear(Bone(animator, "B6").GetPosition() - hips, turned(0.1f, -0.92f, 0.0f), "right foot");
        expectNear(Bone(animator, "B10").GetPosition() - hips, turned(0.0f, 0.55f, 0.0f), "head");
        if (!leftGoals)
            expectNear(Bone(animator, "B19").GetPosition() - hips, turned(-0.1f, -0.97f, 0.12f), "left toes, forward");
    };
    Frame(animator, 0.1f);
    expectRestLimbs(false);
    // The clip's body position is the origin of the character moved to (2, 0, -3): the hips stand
    // over it, off it by no more than the few centimetres between the body's centre and the hips.
    const Vector3f restHips = Bone(animator, "B0").GetPosition();
    EXPECT_NEAR(restHips.x, 2.0f, 0.05f);
    EXPECT_NEAR(restHips.z, -3.0f, 0.05f);

    // The output phase by hand, the goals set where an IK callback sets them: the left hand in
    // front of the chest, the left foot raised and forward, both within reach.
    Animator* list[] = {&animator};
    Animator::UpdateAnimators(list, 1, 0.1f, true, false);
    animator.EvaluateHumanPoseJob();
    // The transforms still hold what the last full frame wrote, since the write job has not run in
    // this one. The same value serves below to check that the pass leaves the hips in place.
    const Vector3f hips = Bone(animator, "B0").GetPosition();
    // In world axes the hand goal is (0.2, 0.15, 0.45) from the hips and the foot goal (0.15,
    // -0.8, 0.15), both well away from the rest offsets, so staying at rest would fail the checks.
    const Vector3f handGoal = hips + turned(-0.45f, 0.15f, 0.2f);
    const Vector3f footGoal = hips + turned(-0.15f, -0.8f, 0.15f);
    // Goal 2 is the left hand and goal 0 the left foot, checked below on B17 and B5. The rotation
    // weights are left alone, so only positions are requested.
    animator.SetGoalPosition(2, handGoal);
    animator.SetGoalWeightPosition(2, 1.0f);
    animator.SetGoalPosition(0, footGoal);
    animator.SetGoalWeightPosition(0, 1.0f);
    ControllerWorkspace& workspace = *animator.GetAvatarWorkspace()->m_ControllerWorkspace;
    workspace.m_IKPassFlag = true;
    animator.IKPassJob();
    // The pass changes only the pose in the workspace; the write job, with its flag raised by
    // hand, is what brings it to the transforms that are checked.
    workspace.m_WriteTransformsFlag = true;
    animator.WriteTransformsJob();
    // The arm's solve stops a few millimetres short of an exact fit.
    expectNear(Bone(animator, "B17").GetPosition(), handGoal, "left hand on its goal", 6e-3f);
    expectNear(Bone(animator, "B5").GetPosition(), footGoal, "left foot on its goal", 6e-3f);
    expectNear(Bone(animator, "B0").GetPosition(), hips, "hips stay");
    expectRestLimbs(true);
}

// ---- Target matching ----

TEST_F(AnimatorTargetMatching, BadTargetsAreRefusedAndSetTargetDuringAMatchChangesNothing)
{
    Animator& animator = MakeHuman(OneStateController(1.0f));
    AnimatorLog log;
    const MatchTargetWeightMask mask{Vector3f(1.0f, 1.0f, 1.0f), 1.0f};
    // The valid targets are 0 to 5. Two bad values with two calls each give the four entries
    // expected, and neither call may start a match.
    for (int target : {-1, 6})
    {
        animator.MatchTarget(Vector3f(0.0f, 0.0f, 0.0f), Quaternionf::identity, target, mask, 0.0f, 1.0f);
        animator.SetTarget(target, 0.5f);
    }
    ASSERT_EQ(log.Entries().size(), 4u);
    for (const AnimatorLog::Entry& entry : log.Entries())
    {
        EXPECT_EQ(entry.message, "Invalid Target Index");
        EXPECT_EQ(entry.line, 2340);
        EXPECT_EQ(entry.mode, uint32_t(kError));
    }
    EXPECT_FALSE(animator.IsMatchingTarget());

    // Outside a match SetTarget writes index and time straight into the avatar input.
    animator.SetTarget(3, 0.25f);
    EXPECT_EQ(animator.GetAvatarInput()->m_TargetIndex, 3);
    EXPECT_EQ(animator.GetAvatarInput()->m_TargetTime, 0.25f);
    animator.MatchTarget(Vector3f(1.0f, 0.0f, 0.0f), Quaternionf::identity, 4, mask, 0.0f, 0.75f);
    ASSERT_TRUE(animator.IsMatchingTarget());
    // A running match owns the target index and time in the input, so this call only logs and 4
    // and 0.75 stay.
    animator.SetTarget(2, 0.5f);
    EXPECT_EQ(log.Messages().back(), "Calling Animator::SetTarget while already Matching Target does not have any effect");
    EXPECT_EQ(log.Entries().back().line, 1804);
    EXPECT_EQ(animator.GetAvatarInput()->m_TargetIndex, 4);
    EXPECT_EQ(animator.GetAvatarInput()->m_TargetTime, 0.75f);
    // A second request is ignored silently.
    const size_t logged = log.Entries().size();
    animator.MatchTarget(Vector3f(5.0f, 0.0f, 0.0f), Quaternionf::identity, 1, mask, 0.5f, 0.9f);
    EXPECT_EQ(animator.GetAvatarInput()->m_TargetIndex, 4);
    EXPECT_EQ(log.Entries().size(), logged);
}

TEST_F(AnimatorTargetMatching, TheRequestStartsNoEarlierThanTheStateAndMovesALoopingTargetIntoTheNextLoop)
{
    struct Case
    {
        const char* what;
        bool loop;
        float stateTime;  // normalized, reached by frames of the 1 s state
        float start;
        float target;
        bool matching;
        float expectedStart;
        float expectedTarget;
    };
    // Second row: at state time 1.3 the fraction is 0.3, so start 0.5 is still ahead in this loop,
    // at 1.5; target 0.2 lies before that start and moves on a loop, to 2.2. First row: start 0.1
    // is already behind 0.3, so the match starts at 0.3 at once.
    const Case cases[] = {
        {"start before the current fraction: at once", true, 0.3f, 0.1f, 0.8f, true, 0.3f, 0.8f},
        {"later start in the second loop; the target moves on a loop", true, 1.3f, 0.5f, 0.2f, true, 1.5f, 2.2f},
        {"not looping, the target passed: ignored", false, 0.3f, 0.0f, 0.2f, false, -1.0f, 0.0f},
        {"not looping, ahead", false, 0.3f, 0.5f, 0.9f, true, 0.5f, 0.9f},
    };
    const MatchTargetWeightMask mask{Vector3f(1.0f, 1.0f, 1.0f), 1.0f};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Animator& animator = MakeHuman(OneStateController(1.0f, c.loop));
        // The margin of 1e-4 absorbs the rounding of the summed steps: 0.3 takes exactly three
        // frames and 1.3 thirteen, never one more.
        for (float t = 0.0f; t < c.stateTime - 1e-4f; t += 0.1f)
            Frame(animator, 0.1f);
        ASSERT_NEAR(CurrentState(animator).m_PreviousTime, c.stateTime, 1e-4f);
        animator.MatchTarget(Vector3f(0.0f, 0.0f, 0.0f), Quaternionf::identity, 1, mask, c.start, c.target);
        EXPECT_EQ(animator.IsMatchingTarget(), c.matching);
        // A refused request leaves the start time at -1, the value for no match.
        EXPECT_NEAR(animator.GetMatchStartTime(), c.expectedStart, 1e-4f);
        // A refused request has no target time of its own to compare, so the 0 in that row is only
        // a filler.
        if (c.matching)
        {
            EXPECT_NEAR(animator.GetAvatarInput()->m_TargetTime, c.expectedTarget, 1e-4f);
        }
    }
}

TEST_F(AnimatorTargetMatching, ACompletedMatchPutsTheRootOnTheTargetAndAZeroRotationIsTheIdentity)
{
    struct Case
    {
        const char* what;
        Quaternionf rotation;
        Quaternionf expectedRotation;
    };
    const float s = std::sqrt(0.5f);
    const Case cases[] = {
        {"a quarter turn about y", Quaternionf(0.0f, s, 0.0f, s), Quaternionf(0.0f, s, 0.0f, s)},
        {"zero taken as the identity", Quaternionf(0.0f, 0.0f, 0.0f, 0.0f), Quaternionf::identity},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Animator& animator = MakeHuman(OneStateController(1.0f));
        Transform& hero = TransformOf(*animator.GetGameObject());
        // The starting pose, a quarter turn about z at another place, differs from both expected
        // results, so neither case can pass by standing still.
        hero.SetPositionAndRotation(Vector3f(1.0f, 0.0f, -1.0f), Quaternionf(0.0f, 0.0f, s, s));
        // The transform was moved from outside the animator; setting the root position and
        // rotation brings the animator's own avatar frame into line with it.
        animator.SetRootPosition(hero.GetPosition());
        animator.SetRootRotation(hero.GetRotation());
        animator.MatchTarget(Vector3f(3.0f, 0.5f, 2.0f), c.rotation, 0, MatchTargetWeightMask{Vector3f(1.0f, 1.0f, 1.0f), 1.0f}, 0.0f, 0.8f);
        ASSERT_TRUE(animator.IsMatchingTarget());
        // With true the match is completed rather than dropped: it stays active until the next
        // update, which applies all that is left of the correction. A single 0.1 s frame thus
        // reaches the target although the match was to end at 0.8.
        animator.InterruptMatchTarget(true);
        EXPECT_TRUE(animator.IsMatchingTarget());
        Frame(animator, 0.1f);
        EXPECT_FALSE(animator.IsMatchingTarget());
        const Vector3f position = hero.GetPosition();
        EXPECT_NEAR(position.x, 3.0f, 1e-4f);
        EXPECT_NEAR(position.y, 0.5f, 1e-4f);
        EXPECT_NEAR(position.z, 2.0f, 1e-4f);
        EXPECT_TRUE(Near(hero.GetRotation(), c.expectedRotation));
    }
}

TEST_F(AnimatorTargetMatching, AMatchSpreadsOverItsStretchAndAnInterruptLeavesTheMotionUncorrected)
{
    // A 2 s state in steps of 0.25 s (0.125 normalized): the first step covers half of the 0.25
    // that remain (w = (0.25 / 2) / 0.25), the next the rest.
    Animator& animator = MakeHuman(OneStateController(2.0f));
    Transform& hero = TransformOf(*animator.GetGameObject());
    // Two steps of 0.125 bring the state to 0.25, so the start of 0 asked for below becomes 0.25.
    for (int i = 0; i < 2; ++i)
        Frame(animator, 0.25f);
    // Only x is weighted. The target's y of 7 must have no effect, and the rotation is left alone
    // too.
    const MatchTargetWeightMask xOnly{Vector3f(1.0f, 0.0f, 0.0f), 0.0f};
    animator.MatchTarget(Vector3f(4.0f, 7.0f, 0.0f), Quaternionf::identity, 0, xOnly, 0.0f, 0.625f);
    ASSERT_TRUE(animator.IsMatchingTarget());
    // This step takes the state from 0.25 to 0.375, which leaves 0.25 up to the end at 0.625: the
    // weight is 0.125 / 0.25 = 1/2, and x covers half of 4.
    Frame(animator, 0.25f);
    EXPECT_NEAR(hero.GetPosition().x, 2.0f, 1e-3f);
    EXPECT_NEAR(hero.GetPosition().y, 0.0f, 1e-5f);
    EXPECT_TRUE(animator.IsMatchingTarget());
    // At 0.5 there is 0.125 left, as much as the step itself, so the weight is 1: the root lands
    // on the target and the match ends.
    Frame(animator, 0.25f);
    EXPECT_NEAR(hero.GetPosition().x, 4.0f, 1e-3f);
    EXPECT_FALSE(animator.IsMatchingTarget());

    animator.MatchTarget(Vector3f(-4.0f, 0.0f, 0.0f), Quaternionf::identity, 0, xOnly, 0.0f, 0.9f);
    ASSERT_TRUE(animator.IsMatchingTarget());
    // With false the match ends at once without a last correction, so the next frame leaves x at 4
    // instead of moving it towards -4.
    animator.InterruptMatchTarget(false);
    EXPECT_FALSE(animator.IsMatchingTarget());
    Frame(animator, 0.25f);
    EXPECT_NEAR(hero.GetPosition().x, 4.0f, 1e-4f);
}

// A match over four steps of a 2 s state (w = 1/4, 1/3, 1/2, 1): each step covers its share of
// the way whatever the human scale, and the root lands on the target at the end.
TEST_F(AnimatorTargetMatching, AMatchLandsOnItsTargetAtItsEndForAnyHumanScale)
{
    // The scales reach from half to a hundred times the unit: a correction that mixed human units
    // with world units would miss the quarter point by that factor.
    for (double scale : {0.5, 1.0, 1.25, 100.0})
    {
        SCOPED_TRACE(scale);
        Animator& animator = MakeHuman(OneStateController(2.0f), ScaledHumanoidAvatar(scale));
        Transform& hero = TransformOf(*animator.GetGameObject());
        for (int i = 0; i < 2; ++i)
            Frame(animator, 0.25f);
        const Vector3f target(4.0f, 1.0f, -2.0f);
        // The state stands at 0.25. The next step brings it to 0.375 with 0.5 left until 0.875,
        // hence the first weight of 0.125 / 0.5 = 1/4.
        animator.MatchTarget(target, Quaternionf::identity, 0, MatchTargetWeightMask{Vector3f(1.0f, 1.0f, 1.0f), 0.0f}, 0.0f, 0.875f);
        ASSERT_TRUE(animator.IsMatchingTarget());
        Frame(animator, 0.25f);
        const Vector3f quarter = hero.GetPosition();
        EXPECT_NEAR(quarter.x, 1.0f, 1e-3f);
        EXPECT_NEAR(quarter.y, 0.25f, 1e-3f);
        EXPECT_NEAR(quarter.z, -0.5f, 1e-3f);
        // The other weights act on what is left: for x, 1 + 3/3 = 2, then 2 + 2/2 = 3, then all of
        // the last 1, which gives 4.
        for (int i = 0; i < 3; ++i)
            Frame(animator, 0.25f);
        EXPECT_FALSE(animator.IsMatchingTarget());
        const Vector3f at = hero.GetPosition();
        EXPECT_NEAR(at.x, target.x, 1e-3f);
        EXPECT_NEAR(at.y, target.y, 1e-3f);
        EXPECT_NEAR(at.z, target.z, 1e-3f);
    }
}

// A human clip whose body (and so its motion frame) moves along x by 1 per second over 4 s.
json HumanWalkClip()
{
    std::vector<CurveBinding> curves(7, CurveBinding{0, 0});
    std::vector<std::vector<float>> rows;
    // The seven values are a position and a quaternion. Only x changes; the last value, w = 1,
    // keeps the rotation at the identity.
    for (int f = 0; f <= 4; ++f)
        rows.push_back({float(f), 0, 0, 0, 0, 0, 1});
    json indices = json::array();
    // Entries 7 to 13 take curves 0 to 6 and all others -1, no curve. The index array is what
    // gives the curves their role, so their bindings above can all be zero.
    for (UInt32 i = 0; i < kClipIndexCount; ++i)
        indices.push_back(i >= 7 && i < 14 ? int(i - 7) : -1);
    return DenseClipFields("HumanWalk", curves, rows, 1.0f, json::object({{"m_IndexArray", indices}}), 3);
}

// The character's motion, in world units: the clip's motion times the human scale, turned by the
// character's rotation.
TEST_F(AnimatorTargetMatching, AHumansDeltaPositionIsItsMotionScaledByItsHeightAndTurnedWithIt)
{
    const float s = std::sqrt(0.5f);
    struct Case
    {
        double scale;
        Quaternionf rotation;
        Vector3f delta;  // over 0.5 s
    };
    // Each delta is speed 1 times 0.5 s times the scale, then turned. In the third row 0.25 along
    // x, turned a quarter about +y, points along -z; in the last a half turn makes 0.625 negative.
    const Case cases[] = {
        {1.0, Quaternionf::identity, Vector3f(0.5f, 0.0f, 0.0f)},
        {2.0, Quaternionf::identity, Vector3f(1.0f, 0.0f, 0.0f)},
        {0.5, Quaternionf(0.0f, s, 0.0f, s), Vector3f(0.0f, 0.0f, -0.25f)},
        {1.25, Quaternionf(0.0f, 1.0f, 0.0f, 0.0f), Vector3f(-0.625f, 0.0f, 0.0f)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.scale);
        Animator& animator = MakeHuman(OneStateController(4.0f), ScaledHumanoidAvatar(c.scale), HumanWalkClip());
        animator.SetApplyRootMotion(true);
        Transform& hero = TransformOf(*animator.GetGameObject());
        hero.SetPositionAndRotation(Vector3f(3.0f, 0.0f, 1.0f), c.rotation);
        // A first frame takes the new pose and the start of the clip out of the measurement; only
        // the motion of the second frame is compared. Both end at 0.75 s, well before the 4 s loop
        // point.
        Frame(animator, 0.25f);
        const Vector3f before = hero.GetPosition();
        Frame(animator, 0.5f);
        const Vector3f delta = animator.GetDeltaPosition();
        const Vector3f moved = hero.GetPosition() - before;
        for (int axis = 0; axis < 3; ++axis)
        {
            EXPECT_NEAR(delta[axis], c.delta[axis], 1e-3f) << axis;
            EXPECT_NEAR(moved[axis], c.delta[axis], 1e-3f) << axis;
        }
        // The rig is destroyed here, ahead of TearDown, which then finds null for its noted ID.
        // The assets stay until TearDown.
        DestroyObjectChecked(animator.GetGameObject());
    }
}

TEST_F(AnimatorTargetMatching, AZeroDurationStateEndsAtOnceAndAFlattenedAxisIsNotCorrected)
{
    Animator& animator = MakeHuman(OneStateController(0.0f));
    Transform& hero = TransformOf(*animator.GetGameObject());
    // The avatar frame flattened along y: the predicted scale is 0 there.
    animator.GetAvatarMemory()->m_AvatarX.s = math::float4(1.0f, 0.0f, 1.0f, 1.0f);
    // Position and rotation are asked for in full, yet only x can follow: no correction can be
    // worked out along an axis of scale 0, so the root's y must stay at exactly 0 and not go to 3.
    animator.MatchTarget(Vector3f(2.0f, 3.0f, 0.0f), Quaternionf::identity, 0, MatchTargetWeightMask{Vector3f(1.0f, 1.0f, 1.0f), 1.0f}, 0.0f, 0.5f);
    ASSERT_TRUE(animator.IsMatchingTarget());
    // With a duration of 0 there is no stretch to spread the match over, so one frame has to apply
    // the whole correction and end it.
    Frame(animator, 0.1f);
    EXPECT_FALSE(animator.IsMatchingTarget());
    const math::xform& x = animator.GetAvatarMemory()->m_AvatarX;
    // A division by the zero scale would show here as an infinity or a NaN in the avatar frame,
    // even if the transform looked right.
    EXPECT_TRUE(std::isfinite(x.t.x) && std::isfinite(x.t.y) && std::isfinite(x.t.z));
    EXPECT_TRUE(std::isfinite(x.q.x) && std::isfinite(x.q.w));
    const Vector3f position = hero.GetPosition();
    EXPECT_NEAR(position.x, 2.0f, 1e-4f);
    EXPECT_EQ(position.y, 0.0f);
}

TEST_F(AnimatorTargetMatching, GoalTargetRotationsCarryTheGoalOffset)
{
    Animator& animator = MakeHuman(OneStateController(1.0f));
    for (int target = 0; target < 6; ++target)
    {
        SCOPED_TRACE(target);
        // The target is set before the frame because the state update is what computes the target
        // frame for it.
        animator.SetTarget(target, 0.5f);
        Frame(animator, 0.1f);
        // The target frame as the state update stored it: the avatar frame times the target.
        const math::float4 q = math::Normalize(math::QuatMul(animator.GetAvatarMemory()->m_AvatarX.q, animator.GetAvatarOutput()->m_TargetX.q));
        const Quaternionf stored(q.x, q.y, q.z, q.w);
        // Targets 0 and 1 carry no goal offset. Targets 2 to 5 are goals 0 to 3, so target 3, for
        // example, takes the offset of goal 1.
        if (target < 2)
            EXPECT_TRUE(Near(animator.GetTargetRotation(), stored));
        else
        {
            const math::float4 offset = human::GetGoalOrientationOffset(UInt32(target - 2));
            // The offset is multiplied on the right, the same way a goal's rotation is read back.
            const math::float4 expected = math::Normalize(math::QuatMul(math::float4(stored.x, stored.y, stored.z, stored.w), offset));
            EXPECT_TRUE(Near(animator.GetTargetRotation(), Quaternionf(expected.x, expected.y, expected.z, expected.w)));
        }
    }
}

// ---- Recorder ----

TEST_F(AnimatorRecording, FramesAreStampedFromZeroByDeltaTimesSpeedAndARingMovesItsStart)
{
    struct Case
    {
        const char* what;
        int frameCount;
        int recorded;
        float speed;
        SInt32 capacity;
        size_t frames;
        float startTime;
        float stopTime;
    };
    // The first frame is stamped 0 and each later one adds delta time times speed. Five frames of
    // 0.1 s end at 0.4; a ring of 3 keeps the last three, 0.2 to 0.4; at speed 2 three frames
    // already reach 0.4. A capacity of 0 stands for no limit.
    const Case cases[] = {
        {"no limit", 0, 5, 1.0f, 0, 5, 0.0f, 0.4f},
        {"a ring of 3 overwritten twice", 3, 5, 1.0f, 3, 3, 0.2f, 0.4f},
        {"at double speed", 0, 3, 2.0f, 0, 3, 0.0f, 0.4f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Animator& animator = MakeRig(OneStateController(4.0f), HipsTimeClip());
        // Before anything is recorded both times are -1, which cannot be mistaken for a first
        // frame at 0.
        EXPECT_EQ(animator.GetRecorderStartTime(), -1.0f);
        EXPECT_EQ(animator.GetRecorderStopTime(), -1.0f);
        animator.SetSpeed(c.speed);
        animator.StartRecording(c.frameCount);
        EXPECT_EQ(animator.GetRecorderMode(), Animator::kRecorderRecord);
        for (int i = 0; i < c.recorded; ++i)
            Frame(animator, 0.1f);
        const AnimatorRecorder& recorder = animator.GetRecorder();
        EXPECT_EQ(recorder.GetFrameCapacity(), c.capacity);
        EXPECT_EQ(recorder.GetFrames().size(), c.frames);
        EXPECT_NEAR(animator.GetRecorderStartTime(), c.startTime, 1e-5f);
        EXPECT_NEAR(animator.GetRecorderStopTime(), c.stopTime, 1e-5f);
        // Every frame owns one snapshot block.
        EXPECT_EQ(recorder.GetAllocator().GetLiveBlockCount(), c.frames);
    }
}

TEST_F(AnimatorRecording, ARequestAboveTheLimitKeepsTheLastTenThousandFrames)
{
    Animator& animator = MakeRig(OneStateController(4.0f), HipsTimeClip());
    AnimatorLog log;
    // A recorder of its own, fed from the animator's memory, so that thousands of frames are
    // stored without evaluating the animator for each.
    AnimatorRecorder recorder(kMemAnimation);
    // Without a call of Init first the recorder cannot store a snapshot: it logs the failure, with
    // no object attached, and adds no frame.
    recorder.RecordFrame(0.1f, *animator.GetAvatarMemory());
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"Could not record Animator. Frame allocation has failed."});
    EXPECT_EQ(log.Entries().back().instanceID, 0);
    EXPECT_TRUE(recorder.GetFrames().empty());

    recorder.Init(20000);
    EXPECT_EQ(log.Messages().back(), "Could not allocate requested frameCount for Animator Recording. 10000 frames where allocated.");
    EXPECT_EQ(recorder.GetFrameCapacity(), 10000);
    // Steps of 1 make a frame's time its number. Frames 10000 to 10002 overwrite slots 0 to 2, so
    // the oldest frame left is number 3 in slot 3 and the newest is in slot 2: the stop index lies
    // below the start index once the ring has wrapped.
    for (int i = 0; i < 10003; ++i)
        recorder.RecordFrame(1.0f, *animator.GetAvatarMemory());
    EXPECT_EQ(recorder.GetStartIndex(), 3);
    EXPECT_EQ(recorder.GetStopIndex(), 2);
    EXPECT_EQ(recorder.GetStartTime(), 3.0f);
    EXPECT_EQ(recorder.GetStopTime(), 10002.0f);
    EXPECT_EQ(recorder.GetAllocator().GetLiveBlockCount(), 10000u);
}

TEST_F(AnimatorRecording, SeeksRestoreTheFrameAtOrBeforeTheTimeAndLeaveTheRestToEvaluate)
{
    Animator& animator = MakeRig(OneStateController(4.0f), HipsTimeClip());
    animator.SetApplyRootMotion(false);
    Transform& hips = Bone(animator, "Hips");
    animator.StartRecording(0);
    std::vector<float> recorded;
    for (int i = 0; i < 5; ++i)
    {
        Frame(animator, 0.25f);
        // The pose is ahead of its stamp by one step: frame i is stamped 0.25 * i but already
        // shows x = 0.25 * (i + 1). recorded[2] is thus 0.75 and belongs to time 0.5.
        recorded.push_back(hips.GetLocalPosition().x);
    }
    animator.StopRecording();
    AnimatorLog log;
    animator.StartPlayback();
    struct Case
    {
        float time;
        float restoredFrameTime;
        float delta;
    };
    // Frames at 0, 0.25, 0.5, 0.75, 1.
    const Case cases[] = {{0.5f, 0.5f, 0.0f}, {0.6f, 0.5f, 0.1f}, {-0.5f, 0.0f, -0.5f}, {3.0f, 1.0f, 2.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.time);
        // The seek itself restores the frame; no update is needed for the recorder's time and the
        // remainder to change.
        animator.SetPlaybackTime(c.time);
        EXPECT_EQ(animator.GetPlaybackTime(), c.time);
        EXPECT_NEAR(animator.GetPlaybackDeltaTime(), c.delta, 1e-5f);
        EXPECT_EQ(animator.GetRecorder().GetCurrentTime(), c.restoredFrameTime);
    }
    // The seek to a frame's time reproduces its pose; the update evaluates nothing more.
    animator.SetPlaybackTime(0.5f);
    // During playback the update uses the remainder of the seek, here 0, and not the delta time
    // passed in.
    Frame(animator, 0.25f);
    EXPECT_NEAR(hips.GetLocalPosition().x, recorded[2], 1e-5f);
    // Between seeks playback stands still.
    Frame(animator, 0.25f);
    EXPECT_NEAR(hips.GetLocalPosition().x, recorded[2], 1e-5f);
    // The remainder of a seek past the frame is evaluated once.
    animator.SetPlaybackTime(0.6f);
    Frame(animator, 0.25f);
    EXPECT_NEAR(hips.GetLocalPosition().x, recorded[2] + 0.1f, 1e-4f);
    // The remainder is cleared once used, so another update would not add it again.
    EXPECT_EQ(animator.GetPlaybackDeltaTime(), 0.0f);
    EXPECT_TRUE(log.Entries().empty());

    // Stopping playback keeps the restored tree and goes on from it.
    animator.StopPlayback();
    Frame(animator, 0.25f);
    // Normal updates count their own delta time again: 0.1 left from the seek plus this 0.25 gives
    // 0.35 past the restored frame.
    EXPECT_NEAR(hips.GetLocalPosition().x, recorded[2] + 0.35f, 1e-4f);
}

TEST_F(AnimatorRecording, PlaybackPlacesTheObjectAtTheRestoredAvatarFrame)
{
    Animator& animator = MakeRig(OneStateController(4.0f), WalkClip(), RigAvatar(1));
    Transform& rig = TransformOf(*animator.GetGameObject());
    animator.StartRecording(0);
    std::vector<Vector3f> positions;
    for (int i = 0; i < 4; ++i)
    {
        Frame(animator, 0.5f);
        // Frame i is stamped 0.5 * i, so the seek to 0.5 below has to give back positions[1].
        positions.push_back(rig.GetPosition());
    }
    // Makes sure the walk has moved the rig far enough between the frames; otherwise staying at
    // the last one could pass for a restored frame.
    ASSERT_GT(positions[3].x, positions[1].x + 0.5f);
    // Recording stopped by StopPlayback.
    animator.StopPlayback();
    EXPECT_EQ(animator.GetRecorderMode(), Animator::kRecorderNormal);
    // Moved away, then the seek: the restored avatar frame wins.
    rig.SetPosition(Vector3f(50.0f, 0.0f, 0.0f));
    animator.StartPlayback();
    animator.SetPlaybackTime(0.5f);
    Frame(animator, 0.5f);
    EXPECT_NEAR(rig.GetPosition().x, positions[1].x, 1e-4f);
}

TEST_F(AnimatorRecording, NoFramesToPlayWarnsAndANegativeSpeedWalksBackRecordingNothing)
{
    Animator& animator = MakeRig(OneStateController(4.0f), HipsTimeClip());
    {
        AnimatorLog log;
        animator.StartPlayback();
        // The seek finds no frame, so it warns and leaves both playback time and remainder at 0
        // instead of taking the 1 it was given.
        animator.SetPlaybackTime(1.0f);
        EXPECT_EQ(log.Messages(), std::vector<std::string>{"Can't playback from recorder, no recorded data found"});
        EXPECT_EQ(log.Entries()[0].instanceID, animator.GetInstanceID());
        EXPECT_EQ(animator.GetPlaybackTime(), 0.0f);
        EXPECT_EQ(animator.GetPlaybackDeltaTime(), 0.0f);
        animator.StopPlayback();
    }
    animator.StartRecording(0);
    for (int i = 0; i < 5; ++i)
        Frame(animator, 0.1f);
    const AnimatorRecorder& recorder = animator.GetRecorder();
    // Five frames stand at 0 to 0.4 with the last one current. Each update at speed -1 steps back
    // by 0.1, to 0.3 and then 0.2 at index 2, and leaves the stored frames as they are.
    animator.SetSpeed(-1.0f);
    Frame(animator, 0.1f);
    EXPECT_NEAR(recorder.GetCurrentTime(), 0.3f, 1e-5f);
    Frame(animator, 0.1f);
    EXPECT_NEAR(recorder.GetCurrentTime(), 0.2f, 1e-5f);
    EXPECT_EQ(recorder.GetFrames().size(), 5u);
    EXPECT_EQ(recorder.GetCurrentIndex(), 2);

    // Recording forward again drops the frames after the current one first.
    animator.SetSpeed(1.0f);
    // From index 2 the frames at 0.3 and 0.4 are dropped, three remain, and the new one at 0.2 +
    // 0.1 takes index 3. The count of live blocks below shows that the dropped snapshots were
    // released.
    Frame(animator, 0.1f);
    EXPECT_EQ(recorder.GetFrames().size(), 4u);
    EXPECT_EQ(recorder.GetCurrentIndex(), 3);
    EXPECT_EQ(recorder.GetStopIndex(), 3);
    EXPECT_NEAR(recorder.GetStopTime(), 0.3f, 1e-5f);
    EXPECT_EQ(recorder.GetAllocator().GetLiveBlockCount(), 4u);
}

TEST_F(AnimatorRecording, InitializingAgainClearsTheFramesAndKeepsTheRingAndTheMode)
{
    struct Case
    {
        int frameCount;
        SInt32 capacity;
        size_t slots;
    };
    // A ring of 4 keeps its four slots, now empty, while a recording without a limit has no fixed
    // slots and its list shrinks to nothing. In that second case the loop over the frames has
    // nothing to check.
    for (const Case& c : {Case{4, 4, 4}, Case{0, 0, 0}})
    {
        SCOPED_TRACE(c.frameCount);
        Animator& animator = MakeRig(OneStateController(4.0f), HipsTimeClip());
        animator.StartRecording(c.frameCount);
        for (int i = 0; i < 3; ++i)
            Frame(animator, 0.1f);
        animator.Initialize();
        const AnimatorRecorder& recorder = animator.GetRecorder();
        EXPECT_EQ(recorder.GetFrameCapacity(), c.capacity);
        EXPECT_EQ(recorder.GetFrames().size(), c.slots);
        for (const RecordedFrame& frame : recorder.GetFrames())
            EXPECT_EQ(frame.m_Memory, nullptr);
        // -1 in all three indices marks a recorder without frames.
        EXPECT_EQ(recorder.GetStartIndex(), -1);
        EXPECT_EQ(recorder.GetStopIndex(), -1);
        EXPECT_EQ(recorder.GetCurrentIndex(), -1);
        EXPECT_EQ(recorder.GetAllocator().GetLiveBlockCount(), 0u);
        EXPECT_EQ(animator.GetRecorderMode(), Animator::kRecorderRecord);
        // The recorder is still in record mode, so the next update stores a frame without another
        // StartRecording, and its times begin at 0 again.
        Frame(animator, 0.1f);
        EXPECT_EQ(animator.GetRecorderStartTime(), 0.0f);
    }
}

TEST_F(AnimatorRecording, AfterASeekTargetMatchingReadsTheRestoredStateTimes)
{
    // A state that does not loop: a target time behind the state's own time is refused.
    Animator& animator = MakeHuman(OneStateController(1.0f, false));
    animator.StartRecording(0);
    for (int i = 0; i < 6; ++i)
        Frame(animator, 0.1f);
    animator.StopRecording();
    animator.StartPlayback();
    // The seek hits a stamp exactly, so no remainder is left and the update that follows does not
    // advance the state.
    animator.SetPlaybackTime(0.1f);
    Frame(animator, 0.1f);
    animator.StopPlayback();
    // The frame at 0.1 s is the second update's (state time 0.2); the tree the animator first made
    // says 0.6.
    ASSERT_NEAR(CurrentState(animator).m_PreviousTime, 0.2f, 1e-4f);
    // The target of 0.3 tells the two trees apart: it is ahead of the restored 0.2 and accepted,
    // but behind 0.6, where a state that does not loop would refuse it. The start of 0 moves up to
    // the restored time.
    animator.MatchTarget(Vector3f(0.0f, 0.0f, 0.0f), Quaternionf::identity, 1, MatchTargetWeightMask{Vector3f(1.0f, 1.0f, 1.0f), 1.0f}, 0.0f, 0.3f);
    EXPECT_TRUE(animator.IsMatchingTarget());
    EXPECT_NEAR(animator.GetMatchStartTime(), 0.2f, 1e-4f);
}
} // namespace
