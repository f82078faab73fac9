/*
 * Turns the spine, head and eyes toward a look-at target, then bends the limbs so that feet and
 * hands reach their goals. HumanIKSolve drives it in a fixed order: body, head, eyes, limb
 * positions, and last the rotations of the limb ends. The local pose holds the result; the global
 * pose is working data that falls behind whenever a bone above is turned, so the stages recompute
 * the chain they are about to read. On entry the global pose must already match the local one,
 * since the look-at target is worked out from it first.
 */
#include "Runtime/Animation/vorrant/human/HumanIK.h"

#include "Runtime/Animation/vorrant/human/AxesConversion.h"
#include "Runtime/Animation/vorrant/human/HumanBody.h"
#include "Runtime/Animation/vorrant/human/HumanTwist.h"
#include "Runtime/Animation/vorrant/skeleton/PoseKernels.h"

#include <cmath>

namespace vorrant
{
namespace human
{
using math::float4;
using math::xform;

namespace
{
const UInt32 kHips = 0;
const UInt32 kSpine = 7;
const UInt32 kChest = 8;
const UInt32 kNeck = 9;
const UInt32 kHead = 10;
const UInt32 kLeftEye = 21;
const UInt32 kRightEye = 22;
// Turning the head also moves the point between the eyes that it looks from, so one turn does not
// settle it and the step is repeated.
const UInt32 kHeadIterations = 3;

// Stored as four per goal: end, top, middle, end.
const SInt32 kGoalBoneTable[kHumanGoalCount][4] = {{5, 1, 3, 5}, {6, 2, 4, 6}, {17, 13, 15, 17}, {18, 14, 16, 18}};

// Bones look along the negative of this axis: LookAtBoneRotation subtracts the rotated axis, and
// HumanLookAtTarget writes the same direction as (0, -d, 0).
const float4 kLookAxis(0.0f, 1.0f, 0.0f, 0.0f);

// NaN clamps to 0 (fmax drops it).
float Clamp01(float value)
{
    return std::fmin(std::fmax(value, 0.0f), 1.0f);
}

SInt32 NodeOf(const Human& human, UInt32 bone)
{
    return human.m_HumanBoneIndex[bone];
}

bool IsBoneMapped(const Human& human, UInt32 bone)
{
    return human.m_HumanBoneIndex[bone] >= 0;
}

float4 LookFrame(const Human& human, const skeleton::SkeletonPose& global, SInt32 node)
{
    // The bone's global rotation in its axis frame, which is where kLookAxis has its meaning.
    return HumanApplyPostQ(human, UInt32(node), global.m_X[UInt32(node)].q);
}

// The eye midpoint when both eyes are mapped (from their rest positions under the head), else the
// head position.
float4 LookOrigin(const Human& human, const skeleton::SkeletonPose& global)
{
    const xform& head = global.m_X[UInt32(NodeOf(human, kHead))];
    if (!IsBoneMapped(human, kLeftEye) || !IsBoneMapped(human, kRightEye))
        return head.t;
    // The rest pose gives the eye positions relative to the head, so a turn of the eyes does not
    // shift the origin. The midpoint is scaled, then rotated, then moved by the head's transform.
    const skeleton::SkeletonPose& rest = *human.m_SkeletonPose.Get();
    const float4 mid = (rest.m_X[UInt32(NodeOf(human, kLeftEye))].t + rest.m_X[UInt32(NodeOf(human, kRightEye))].t) * 0.5f;
    return head.t + math::QuatRotate(head.q, head.s * mid);
}

// Turns the bone's global rotation toward the target and takes its local rotation from it.
void TurnBoneToward(const Human& human, skeleton::SkeletonPose& local, skeleton::SkeletonPose& global, SInt32 node,
                    const float4& origin, const float4& lookFrame, const float4& target, float weight)
{
    xform& g = global.m_X[UInt32(node)];
    const float4 r = LookAtBoneRotation(g, origin, lookFrame, kLookAxis, target, weight);
    // The turn is in global space and therefore multiplies from the left. Bones below keep their
    // old global transforms until the caller recomputes the chain.
    g.q = math::Normalize(math::QuatMul(r, g.q));
    skeleton::SkeletonPoseComputeLocalQChain(*human.m_Skeleton.Get(), global, local, node, node);
}

float Clamp(float value, float low, float high)
{
    return std::fmin(std::fmax(value, low), high);
}

// The joint angle of a triangle with sides l1, l2 and the opposite side d; NaN when the cosine is
// not a number (a zero-length side).
float JointAngle(float l1, float l2, float d)
{
    // Law of cosines: sides 1 and 1 with d = 1.414 give a cosine of 0 and a right angle. With d =
    // 3 the cosine would be -3.5, and the clamp below makes that a straight limb.
    const float cosine = (l1 * l1 + l2 * l2 - d * d) / (l1 * l2) * 0.5f;
    // Tested before the clamp, because fmax drops a NaN and would report a straight limb instead
    // of a failure.
    if (std::isnan(cosine))
        return cosine;
    return std::acos(Clamp(cosine, -1.0f, 1.0f));
}
} // namespace

GoalBones GetGoalBones(UInt32 goal)
{
    // The goal must be below kHumanGoalCount; nothing checks it here.
    const SInt32* row = kGoalBoneTable[goal];
    return GoalBones{UInt32(row[0]), UInt32(row[1]), UInt32(row[2])};
}

float4 LookAtBoneRotation(const xform& boneGlobal, const float4& origin, const float4& lookFrame, const float4& axis,
                          const float4& target, float weight)
{
    // The current look point is placed at the target's distance from the origin. The turn is then
    // measured at the bone, from that point to the target, because the bone pivots about its own
    // position while the line of sight starts at the origin.
    const float d = math::Length(target - origin);
    const float4 u = origin - math::QuatRotate(lookFrame, axis * d) - boneGlobal.t;
    const float4 v = target - boneGlobal.t;
    const float4 r = math::QuatFromTo(u, v);
    // A zero turn would collapse the bone's rotation when multiplied in.
    if (r == float4())
        return math::QuatIdentity();
    return math::QuatWeight(r, weight);
}

float4 HumanLookAtTarget(const Human& human, const HumanPose& pose, const skeleton::SkeletonPose& global)
{
    float4 target = pose.m_LookAtPosition;
    // The x weight limits how far the look may turn from straight ahead: 0 leaves the target
    // alone, and a larger weight allows a smaller turn.
    const float clampWeight = Clamp01(pose.m_LookAtWeight.x);
    if (!(clampWeight > 0.0f))
        return target;

    const float4 frame = LookFrame(human, global, NodeOf(human, kHead));
    const float4 origin = LookOrigin(human, global);
    const float d = math::Length(target - origin);
    const float4 look = math::QuatRotate(frame, float4(0.0f, -d, 0.0f, 0.0f));

    // Here the zero turn of a target straight behind is kept: it counts as the largest turn and
    // shrinks to none.
    float4 q = math::Normalize(math::QuatFromTo(look, target - origin));
    // q and -q are the same rotation. With w not negative, it is the cosine of half the shortest
    // turn and can be compared with c.
    if (q.w < 0.0f)
        q = -q;
    // Half the allowed turn of (1 - wc) half turns, in radians.
    const float c = std::cos((1.0f - clampWeight) * 180.0f * 0.0174532924f * 0.5f);
    // A weight of 0.5 gives c = cos(45 degrees), about 0.707, so turns of up to 90 degrees keep
    // the target as it is.
    if (c > q.w)
    {
        // c is above q.w, which is not negative, so the division has a positive divisor. Past the
        // limit the turn shrinks instead of stopping there: at weight 0.5 a target straight behind
        // has q.w = 0, so k = 1 and the result is (0, 0, 0, 1), straight ahead. At the limit
        // itself k is 0, which keeps the change continuous.
        const float k = (c - q.w) / c;
        q = float4(q.x * (1.0f - k), q.y * (1.0f - k), q.z * (1.0f - k), c + k * (1.0f - c));
        target = origin + math::QuatRotate(q, look);
    }
    return target;
}

// Lengthens the limb slightly when the target is near or beyond its reach, which avoids a sudden
// snap to straight. Only local translations change, so the caller has to recompute the global
// chain from the top bone.
void LimbStretch(const skeleton::Skeleton&, SInt32 top, SInt32 middle, SInt32 end, const float4& target, const float4& stretch,
                 skeleton::SkeletonPose& local, skeleton::SkeletonPose& global)
{
    const float4& a = global.m_X[UInt32(top)].t;
    const float4& m = global.m_X[UInt32(middle)].t;
    const float4& e = global.m_X[UInt32(end)].t;
    const float l1 = math::Length(m - a);
    const float l2 = math::Length(e - m);
    const float ratio = math::Length(target - a) / (l1 + l2);
    const float s = stretch.x;
    // Written as a negation so that a ratio that is not a number also leaves the limb unchanged.
    if (!(ratio > 1.0f - s))
        return;
    // k runs from 0 at a ratio of 1 - s to 1 at 1 + s, and its square makes the stretch start
    // gently. With s = 0.05, a ratio of 1 gives k = 0.5 and a factor of 1.0125; from 1.05 on the
    // factor stays 1.05. With s = 0 only ratios above 1 get here, so the quotient is infinite, k
    // clamps to 1 and the factor is 1.
    const float k = Clamp((ratio - (1.0f - s)) / (2.0f * s), 0.0f, 1.0f);
    const float f = 1.0f + s * k * k;
    const float4 factor(f, f, f, f);
    local.m_X[UInt32(middle)].t = local.m_X[UInt32(middle)].t * factor;
    local.m_X[UInt32(end)].t = local.m_X[UInt32(end)].t * factor;
}

// Bends the middle joint until the limb's end is as far from its top as the goal is, then swings
// the top bone so the end points at the goal. The global transform of the top bone must be current
// on entry. On return the global transforms below the top bone are out of date.
void LimbSolveTwoBone(const skeleton::Skeleton& skeleton, SInt32 top, SInt32 middle, SInt32 end, const HumanGoal& goal, float weight,
                      skeleton::SkeletonPose& local, skeleton::SkeletonPose& global)
{
    // Both rotations are kept from before the bend is altered, because the weighted blends below
    // start from the caller's pose.
    const float4 savedTop = local.m_X[UInt32(top)].q;
    const float4 savedMiddle = local.m_X[UInt32(middle)].q;

    // A plane bend: twist kept, side swing cleared, bend eased to 90 % so the solve starts bent.
    float4 muscles = AxesToMuscles(skeleton, local, UInt32(middle));
    muscles = float4(muscles.x, 0.0f, 0.9f * muscles.z, 0.0f);
    AxesFromMuscles(skeleton, local, muscles, UInt32(middle));
    skeleton::SkeletonPoseComputeGlobalChain(skeleton, local, global, end, middle);

    const float4 a = global.m_X[UInt32(top)].t;
    const float4 m = global.m_X[UInt32(middle)].t;
    float4 e = global.m_X[UInt32(end)].t;
    const float4 p = goal.m_X.t;
    const float l1 = math::Length(m - a);
    const float l2 = math::Length(e - m);
    // The joint angle now and the one the goal's distance needs. Half their difference goes into
    // the quaternion: from 120 to 90 degrees, h is 15 degrees and the joint closes by 30.
    const float theta0 = JointAngle(l1, l2, math::Length(e - a));
    const float theta1 = JointAngle(l1, l2, math::Length(p - a));
    // A zero-length bone has no triangle to solve: no bend, rather than a NaN in the transforms.
    const float h = (l1 * l2 == 0.0f || std::isnan(theta0) || std::isnan(theta1)) ? 0.0f : (theta0 - theta1) * 0.5f;
    // The normal of the limb's plane. A positive turn about it folds the lower part further, which
    // matches the sign of theta0 - theta1.
    const float4 n = math::Normalize(math::Cross(m - a, e - m));
    const float sinH = std::sin(h);
    xform& gm = global.m_X[UInt32(middle)];
    gm.q = math::Normalize(math::QuatMul(float4(n.x * sinH, n.y * sinH, n.z * sinH, std::cos(h)), gm.q));
    // The middle bone's local rotation is taken while the top bone's global one is still
    // unchanged; swinging the top bone first would mix two states of the parent.
    skeleton::SkeletonPoseComputeLocalChain(skeleton, global, local, middle, middle);
    local.m_X[UInt32(middle)].q = math::QuatNlerp(savedMiddle, local.m_X[UInt32(middle)].q, weight);

    // The blend may have left the joint only partly bent, so the end is placed again before the
    // top bone is aimed from it.
    skeleton::SkeletonPoseComputeGlobalChain(skeleton, local, global, end, middle);
    e = global.m_X[UInt32(end)].t;
    const float4 r = math::QuatFromTo(e - a, p - a);
    // A goal at the limb's top (or straight behind it) gives no single turn: the top bone stays.
    if (!(r == float4()))
    {
        xform& gt = global.m_X[UInt32(top)];
        gt.q = math::Normalize(math::QuatMul(r, gt.q));
        skeleton::SkeletonPoseComputeLocalChain(skeleton, global, local, top, top);
    }
    // The saved rotation fades with the fourth power: at weight 0.5 only 0.0625 of it is blended
    // back, while at weight 0 it returns in full.
    const float back = 1.0f - weight;
    local.m_X[UInt32(top)].q = math::QuatNlerp(local.m_X[UInt32(top)].q, savedTop, back * back * back * back);
}

void HumanSetGoalRotation(const Human& human, const float4& rotation, UInt32 goal, skeleton::SkeletonPose& local,
                          skeleton::SkeletonPose& global, skeleton::SkeletonPose& scratch)
{
    const skeleton::Skeleton& skeleton = *human.m_Skeleton.Get();
    const GoalBones bones = GetGoalBones(goal);
    const SInt32 end = NodeOf(human, bones.end);
    // The parent comes from the skeleton and not from bones.middle, since other nodes may lie
    // between the two. Its global rotation must be current, which HumanIKSolve ensures by
    // recomputing the chain from the hips.
    const SInt32 parent = skeleton.m_Node[UInt32(end)].m_ParentId;
    local.m_X[UInt32(end)].q = math::Normalize(math::QuatMul(math::QuatConj(global.m_X[UInt32(parent)].q), rotation));
    HumanGoalTwist(human, local, scratch, bones.middle, bones.end);
}

void HumanIKSolve(const Human& human, const HumanPose& pose, skeleton::SkeletonPose& local, skeleton::SkeletonPose& global,
                  skeleton::SkeletonPose& scratch)
{
    const skeleton::Skeleton& skeleton = *human.m_Skeleton.Get();
    const float bodyWeight = Clamp01(pose.m_LookAtWeight.y);
    const float headWeight = Clamp01(pose.m_LookAtWeight.z);
    const float eyesWeight = Clamp01(pose.m_LookAtWeight.w);
    // Worked out once, before anything turns, so the limit is measured from the incoming head pose
    // and the later stages all aim at the same point.
    const float4 target = HumanLookAtTarget(human, pose, global);

    const SInt32 hips = NodeOf(human, kHips);
    const SInt32 spine = NodeOf(human, kSpine);
    const SInt32 head = NodeOf(human, kHead);

    if (bodyWeight > 0.0f)
    {
        const bool chest = IsBoneMapped(human, kChest);
        // With bone 8 mapped, the spine takes half the weight and the chest then turns by the full
        // weight over what is left. Without it the spine does the whole turn.
        const float spineWeight = chest ? 0.5f * bodyWeight : bodyWeight;
        TurnBoneToward(human, local, global, spine, global.m_X[UInt32(head)].t, LookFrame(human, global, head), target, spineWeight);
        if (chest)
        {
            // The spine's turn moved the chest and head, and the chest's turn is measured from
            // their global transforms.
            skeleton::SkeletonPoseComputeGlobalChain(skeleton, local, global, head, spine);
            TurnBoneToward(human, local, global, NodeOf(human, kChest), global.m_X[UInt32(head)].t, LookFrame(human, global, head),
                           target, bodyWeight);
        }
    }

    if (headWeight > 0.0f)
    {
        // Starts at the spine because the body stage may have turned the spine and chest without
        // updating the bones above them.
        skeleton::SkeletonPoseComputeGlobalChain(skeleton, local, global, head, spine);
        // The head's global transform is not refreshed after the neck turns: the first head step
        // starts from it, and its closing chain puts the head back under the turned neck.
        if (IsBoneMapped(human, kNeck))
            TurnBoneToward(human, local, global, NodeOf(human, kNeck), LookOrigin(human, global), LookFrame(human, global, head), target,
                           0.5f * headWeight);
        for (UInt32 i = 0; i < kHeadIterations; ++i)
        {
            // The squared weight softens the single step, since it is applied three times: 0.5
            // becomes 0.25 per step. At weight 1 each step is a full turn.
            TurnBoneToward(human, local, global, head, LookOrigin(human, global), LookFrame(human, global, head), target,
                           headWeight * headWeight);
            skeleton::SkeletonPoseComputeGlobalChain(skeleton, local, global, head, head);
        }
    }

    if (eyesWeight > 0.0f)
    {
        for (UInt32 eyeBone : {kLeftEye, kRightEye})
        {
            if (!IsBoneMapped(human, eyeBone))
                continue;
            const SInt32 eye = NodeOf(human, eyeBone);
            // Brings the turns of spine, neck and head down to the eye, so that it only has to
            // make up what they left over.
            skeleton::SkeletonPoseComputeGlobalChain(skeleton, local, global, eye, spine);
            // An eye looks from its own position, so here origin and pivot are the same point.
            TurnBoneToward(human, local, global, eye, global.m_X[UInt32(eye)].t, LookFrame(human, global, eye), target, eyesWeight);
        }
    }

    for (UInt32 g = 0; g < kHumanGoalCount; ++g)
    {
        const HumanGoal& goal = pose.m_GoalArray[g];
        // The negated test also skips a weight that is not a number.
        if (!(goal.m_WeightT > 0.0f))
            continue;
        const float w = Clamp01(goal.m_WeightT);
        const GoalBones bones = GetGoalBones(g);
        const SInt32 end = NodeOf(human, bones.end);
        const SInt32 top = NodeOf(human, bones.top);
        const SInt32 middle = NodeOf(human, bones.middle);
        // The look-at stages may have moved the body, so the whole chain from the hips is rebuilt
        // before the limb is measured.
        skeleton::SkeletonPoseComputeGlobalChain(skeleton, local, global, end, hips);
        const float4 endPosition = global.m_X[UInt32(end)].t;
        // A partly weighted goal should stretch the limb only for its share of the way, so the
        // target lies between the present end and the goal. The stretch amount is scaled too: 0.05
        // at weight 0.5 becomes 0.025.
        const float4 stretchTarget = endPosition + (goal.m_X.t - endPosition) * w;
        const float s = (g < 2 ? human.m_LegStretch : human.m_ArmStretch) * w;
        LimbStretch(skeleton, top, middle, end, stretchTarget, float4(s, s, s, s), local, global);
        // LimbStretch changed local translations only; the solver reads bone lengths from the
        // global pose.
        skeleton::SkeletonPoseComputeGlobalChain(skeleton, local, global, end, top);
        LimbSolveTwoBone(skeleton, top, middle, end, goal, w, local, global);
    }

    // Rotations come in a second pass because the position solve turns the end's parents, which
    // would carry an already set rotation away from its goal.
    for (UInt32 g = 0; g < kHumanGoalCount; ++g)
    {
        const HumanGoal& goal = pose.m_GoalArray[g];
        if (!(goal.m_WeightR > 0.0f))
            continue;
        const float w = Clamp01(goal.m_WeightR);
        const SInt32 end = NodeOf(human, GetGoalBones(g).end);
        skeleton::SkeletonPoseComputeGlobalChain(skeleton, local, global, end, hips);
        // Goal rotations are given in the end bone's axis frame, so the current rotation is moved
        // into that frame for the blend and the result is moved back before it is stored.
        const float4 current = HumanApplyPostQ(human, UInt32(end), global.m_X[UInt32(end)].q);
        const float4 q = math::QuatNlerp(current, goal.m_X.q, w);
        HumanSetGoalRotation(human, HumanRemovePostQ(human, UInt32(end), q), g, local, global, scratch);
    }
}
} // namespace human
} // namespace vorrant
