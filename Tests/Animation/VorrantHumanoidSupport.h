#pragma once
// A small humanoid for the human-model and human-pass tests, in a chained allocator. It stands at the
// origin facing +z, left toward +x: node 0 the root, node 1 + b for human bone b (all 24 with axes
// of the twist-then-swing type, limits of 1 radian so muscles are angles, each bone's twist axis
// along its own length), then 15 finger nodes under each hand.

#include "Runtime/Animation/vorrant/human/Human.h"
#include "Tests/Animation/VorrantMathSupport.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <new>

namespace vorrant_test
{
const float kHalfPi = 1.57079637f;
const UInt32 kFingerNodes = 15;
const UInt32 kLeftFingerNode = 1 + vorrant::human::kHumanBoneCount;
const UInt32 kRightFingerNode = kLeftFingerNode + kFingerNodes;
const UInt32 kHumanNodes = kRightFingerNode + kFingerNodes;
const float kFootHeight = 0.08f;

inline float4 AxisAngle(float x, float y, float z, float angle)
{
    const float s = std::sin(angle * 0.5f);
    return float4(x * s, y * s, z * s, std::cos(angle * 0.5f));
}

inline bool AllFinite(const vorrant::skeleton::SkeletonPose& pose)
{
    for (UInt32 i = 0; i < pose.m_X.m_Count; ++i)
    {
        const xform& x = pose.m_X[i];
        for (const float4* v : {&x.t, &x.q, &x.s})
            if (!std::isfinite(v->x) || !std::isfinite(v->y) || !std::isfinite(v->z) || !std::isfinite(v->w))
                return false;
    }
    return true;
}

struct BoneRest
{
    SInt32 parentBone; // -1: the root node
    float4 t;
    float4 frame; // the axes' pre and post rotation: turns x onto the bone's length
};

// Legs point down (x onto -y), the left arm along +x, the right arm along -x, head and eyes look
// along +z (their frame's -y), the trunk up.
const float4 kDown = AxisAngle(0, 0, 1, -kHalfPi);
const float4 kUp = AxisAngle(0, 0, 1, kHalfPi);
const float4 kFlat(0, 0, 0, 1);
const float4 kBack = AxisAngle(0, 0, 1, 2.0f * kHalfPi);
const float4 kLook = AxisAngle(1, 0, 0, -kHalfPi);
const BoneRest kRest[vorrant::human::kHumanBoneCount] = {
    {-1, float4(0, 1.0f, 0, 0), kUp},           // 0 hips
    {0, float4(0.1f, -0.05f, 0, 0), kDown},     // 1 left upper leg
    {0, float4(-0.1f, -0.05f, 0, 0), kDown},    // 2 right upper leg
    {1, float4(0, -0.45f, 0.02f, 0), kDown},    // 3 left lower leg (knee slightly forward)
    {2, float4(0, -0.45f, 0.02f, 0), kDown},    // 4 right lower leg
    {3, float4(0, -0.42f, -0.02f, 0), kDown},   // 5 left foot
    {4, float4(0, -0.42f, -0.02f, 0), kDown},   // 6 right foot
    {0, float4(0, 0.1f, 0, 0), kUp},            // 7 spine
    {7, float4(0, 0.15f, 0, 0), kUp},           // 8 chest
    {8, float4(0, 0.2f, 0, 0), kUp},            // 9 neck
    {9, float4(0, 0.1f, 0, 0), kLook},          // 10 head
    {8, float4(0.05f, 0.15f, 0, 0), kFlat},     // 11 left shoulder
    {8, float4(-0.05f, 0.15f, 0, 0), kBack},    // 12 right shoulder
    {11, float4(0.12f, 0, 0, 0), kFlat},        // 13 left upper arm
    {12, float4(-0.12f, 0, 0, 0), kBack},       // 14 right upper arm
    {13, float4(0.28f, 0, -0.03f, 0), kFlat},   // 15 left forearm (elbow slightly back)
    {14, float4(-0.28f, 0, -0.03f, 0), kBack},  // 16 right forearm
    {15, float4(0.25f, 0, 0.03f, 0), kFlat},    // 17 left hand
    {16, float4(-0.25f, 0, 0.03f, 0), kBack},   // 18 right hand
    {5, float4(0, -0.05f, 0.12f, 0), kDown},    // 19 left toes
    {6, float4(0, -0.05f, 0.12f, 0), kDown},    // 20 right toes
    {10, float4(0.03f, 0.06f, 0.08f, 0), kLook}, // 21 left eye
    {10, float4(-0.03f, 0.06f, 0.08f, 0), kLook}, // 22 right eye
    {10, float4(0, 0, 0.05f, 0), kLook},        // 23 jaw
};

struct Humanoid
{
    vorrant::memory::ChainedAllocator allocator{0x4000};
    vorrant::human::Human* human = nullptr;
    vorrant::skeleton::Skeleton* skeleton = nullptr;
    vorrant::skeleton::SkeletonPose* rest = nullptr;

    // unmapped: human bones left without a node; zeroLength: bones whose rest translation is 0.
    explicit Humanoid(std::initializer_list<UInt32> unmapped = {}, std::initializer_list<UInt32> zeroLength = {})
    {
        human = vorrant::CreateBlobRecord<vorrant::human::Human>(allocator, 16);
        new (human) vorrant::human::Human();
        skeleton = vorrant::CreateBlobRecord<vorrant::skeleton::Skeleton>(allocator, 4);
        vorrant::skeleton::Node* nodes = vorrant::CreateBlobArray<vorrant::skeleton::Node>(allocator, kHumanNodes, 4);
        UInt32* ids = vorrant::CreateBlobArray<UInt32>(allocator, kHumanNodes, 4);
        vorrant::skeleton::Axes* axes = vorrant::CreateBlobArray<vorrant::skeleton::Axes>(allocator, kHumanNodes, 16);
        skeleton->m_Node.m_Count = kHumanNodes;
        skeleton->m_Node.m_Data.Set(nodes);
        skeleton->m_ID.Set(ids);
        skeleton->m_AxesArray.m_Count = kHumanNodes;
        skeleton->m_AxesArray.m_Data.Set(axes);
        rest = vorrant::skeleton::CreateSkeletonPose(*skeleton, allocator);
        for (UInt32 i = 0; i < kHumanNodes; ++i)
        {
            ids[i] = i;
            nodes[i].m_AxesId = SInt32(i);
            nodes[i].m_ParentId = -1;
            axes[i] = vorrant::skeleton::Axes();
            axes[i].m_Type = 1;
            axes[i].m_Limit.m_Min = float4(-1, -1, -1, 0);
            axes[i].m_Limit.m_Max = float4(1, 1, 1, 0);
        }
        for (UInt32 b = 0; b < vorrant::human::kHumanBoneCount; ++b)
        {
            const UInt32 node = 1 + b;
            nodes[node].m_ParentId = kRest[b].parentBone < 0 ? 0 : 1 + kRest[b].parentBone;
            axes[node].m_PreQ = axes[node].m_PostQ = kRest[b].frame;
            axes[node].m_Length = 0.1f;
            rest->m_X[node].t = kRest[b].t;
            human->m_HumanBoneIndex[b] = SInt32(node);
        }
        axes[1 + 5].m_Length = axes[1 + 6].m_Length = kFootHeight;
        vorrant::human::Hand* hands[2] = {vorrant::CreateBlobRecord<vorrant::human::Hand>(allocator, 4), vorrant::CreateBlobRecord<vorrant::human::Hand>(allocator, 4)};
        for (UInt32 side = 0; side < 2; ++side)
        {
            new (hands[side]) vorrant::human::Hand();
            const UInt32 first = side == 0 ? kLeftFingerNode : kRightFingerNode;
            for (UInt32 f = 0; f < kFingerNodes; ++f)
            {
                nodes[first + f].m_ParentId = SInt32(side == 0 ? 1 + 17 : 1 + 18);
                rest->m_X[first + f].t = float4(side == 0 ? 0.05f : -0.05f, 0, 0.01f * float(f) - 0.07f, 0);
                hands[side]->m_HandBoneIndex[f] = SInt32(first + f);
            }
        }
        for (UInt32 b : zeroLength)
            rest->m_X[1 + b].t = float4();
        for (UInt32 b : unmapped)
            human->m_HumanBoneIndex[b] = -1;
        human->m_Skeleton.Set(skeleton);
        human->m_SkeletonPose.Set(rest);
        human->m_LeftHand.Set(hands[0]);
        human->m_RightHand.Set(hands[1]);
        human->m_HasLeftHand = human->m_HasRightHand = true;
    }

    vorrant::skeleton::SkeletonPose* Pose() { return vorrant::skeleton::CreateSkeletonPose(*skeleton, allocator); }
    vorrant::skeleton::SkeletonPose* Copy(const vorrant::skeleton::SkeletonPose& from)
    {
        vorrant::skeleton::SkeletonPose* pose = Pose();
        vorrant::skeleton::SkeletonPoseCopy(from, *pose);
        return pose;
    }
    static UInt32 N(UInt32 bone) { return 1 + bone; }
};
} // namespace vorrant_test
