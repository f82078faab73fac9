/*
 * Converts skeleton poses between local and global space, blends them and averages node positions.
 * The whole-skeleton conversion runs as one ascending pass, while the chain functions touch one
 * node and its ancestors, so a caller that changed a few nodes can refresh just that path. The
 * override and additive blends modify an existing pose on the nodes their flag words select,
 * whereas the N-way blend rebuilds every node of its output. Results go into arrays the caller has
 * already sized, and the input arrays are indexed without a count check.
 */
#include "Runtime/Animation/vorrant/skeleton/PoseKernels.h"

#include <algorithm>

namespace vorrant
{
namespace skeleton
{
using math::float4;
using math::xform;

namespace
{
SInt32 Parent(const Skeleton& skeleton, SInt32 node)
{
    return skeleton.m_Node[UInt32(node)].m_ParentId;
}

bool Selected(const UInt32* flags, UInt32 node)
{
    // Both bits must be set, hence the comparison with the full mask instead of a non-zero test:
    // 0x1000000 fails and 0x3000000 passes.
    const UInt32 both = kNodeInMaskBit | kNodeLayerAnimatedBit;
    return (flags[node] & both) == both;
}
} // namespace

void SkeletonPoseComputeGlobal(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global)
{
    const UInt32 count = skeleton.GetNodeCount();
    if (count == 0)
        return;
    const xform* l = local.m_X.Get();
    xform* g = global.m_X.Get();
    g[0] = l[0];
    // Ascending order matters: a parent has a lower index than its child, so its global xform is
    // final when the child reads it. Each l[i] is read before g[i] is written, so local and global
    // may be the same pose.
    for (UInt32 i = 1; i < count; ++i)
        g[i] = math::XformMul(g[Parent(skeleton, SInt32(i))], l[i]);
}

void SkeletonPoseComputeGlobalChain(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global, SInt32 index,
                                    SInt32 stop)
{
    const SInt32 parent = Parent(skeleton, index);
    xform& g = global.m_X[UInt32(index)];
    if (parent == -1)
    {
        g = local.m_X[UInt32(index)];
        return;
    }
    // The ancestors are refreshed before this node reads its parent. For a chain 0-1-2-3 with
    // index 3 and stop 2, node 2 is computed from the existing global of node 1, then node 3 from
    // node 2. A stop that is not on the path lets the recursion run to the root.
    if (index != stop)
        SkeletonPoseComputeGlobalChain(skeleton, local, global, parent, stop);
    g = math::XformMul(global.m_X[UInt32(parent)], local.m_X[UInt32(index)]);
}

void SkeletonPoseComputeGlobalQChain(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global, SInt32 index,
                                     SInt32 stop)
{
    const SInt32 parent = Parent(skeleton, index);
    // Only the rotation is written; the translation and scale in global keep their previous
    // values.
    float4& q = global.m_X[UInt32(index)].q;
    if (parent == -1)
    {
        q = local.m_X[UInt32(index)].q;
        return;
    }
    if (index != stop)
        SkeletonPoseComputeGlobalQChain(skeleton, local, global, parent, stop);
    q = math::Normalize(math::QuatMul(global.m_X[UInt32(parent)].q, local.m_X[UInt32(index)].q));
}

void SkeletonPoseComputeLocalChain(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local, SInt32 index,
                                   SInt32 stop)
{
    // Each local depends on two globals and on no other local, so the walk can go upward in a loop
    // instead of recursing.
    for (;;)
    {
        const SInt32 parent = Parent(skeleton, index);
        xform& l = local.m_X[UInt32(index)];
        if (parent == -1)
        {
            l = global.m_X[UInt32(index)];
            return;
        }
        // This divides by the parent's global scale, which therefore needs non-zero lanes.
        l = math::XformInvMul(global.m_X[UInt32(parent)], global.m_X[UInt32(index)]);
        if (index == stop)
            return;
        index = parent;
    }
}

void SkeletonPoseComputeLocalQChain(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local, SInt32 index,
                                    SInt32 stop)
{
    for (;;)
    {
        const SInt32 parent = Parent(skeleton, index);
        float4& q = local.m_X[UInt32(index)].q;
        if (parent == -1)
        {
            q = global.m_X[UInt32(index)].q;
            return;
        }
        // The conjugate of a non-unit quaternion differs from its inverse only by a positive
        // factor, which the normalization removes.
        q = math::Normalize(math::QuatMul(math::QuatConj(global.m_X[UInt32(parent)].q), global.m_X[UInt32(index)].q));
        if (index == stop)
            return;
        index = parent;
    }
}

void SkeletonPoseInvMul(SkeletonPose& out, const SkeletonPose& a, const SkeletonPose& b)
{
    const UInt32 count = out.m_X.m_Count;
    xform* o = out.m_X.Get();
    const xform* pa = a.m_X.Get();
    const xform* pb = b.m_X.Get();
    // The second pose is the base: for unit rotations and non-zero scales, XformMul(b[i], out[i])
    // gives a[i] back.
    for (UInt32 i = 0; i < count; ++i)
        o[i] = math::XformInvMul(pb[i], pa[i]);
}

void SkeletonPoseBlend(SkeletonPose& out, const SkeletonPose* const* poses, const float* weights, UInt32 count)
{
    const UInt32 nodes = out.m_X.m_Count;
    xform* o = out.m_X.Get();
    for (UInt32 i = 0; i < nodes; ++i)
    {
        o[i].t = float4();
        o[i].q = float4();
        // Translations and rotations accumulate as sums and start at zero; scales accumulate as
        // products and must start at one.
        o[i].s = float4(1.0f, 1.0f, 1.0f, 1.0f);
    }
    float total = 0.0f;
    for (UInt32 k = 0; k < count; ++k)
    {
        const float w = weights[k];
        total += w;
        const xform* p = poses[k]->m_X.Get();
        for (UInt32 i = 0; i < nodes; ++i)
        {
            o[i].t = o[i].t + p[i].t * w;
            // The accumulated rotation decides the sign (zero for the first pose: added).
            o[i].q = math::Dot(o[i].q, p[i].q) < 0.0f ? o[i].q - p[i].q * w : o[i].q + p[i].q * w;
            // Scales blend geometrically: 4 and 1 at weight 0.5 each give 2 * 1 = 2. Weight
            // missing to 1 acts like a scale of 1.
            o[i].s = o[i].s * math::Pow(p[i].s, w);
        }
    }
    // Weights 0.5 and 0.25 leave 0.25 to add to q.w, and a total above 1 adds nothing. With no
    // poses the fill is 1, giving identity rotations.
    const float fill = std::clamp(1.0f - total, 0.0f, 1.0f);
    for (UInt32 i = 0; i < nodes; ++i)
    {
        o[i].q.w += fill;
        o[i].q = math::Normalize(o[i].q);
    }
}

void SkeletonPoseBlendOverride(SkeletonPose& out, const SkeletonPose& in, const float4& weight, const UInt32* flags)
{
    // Written as a negated comparison so that a NaN weight also returns here.
    if (!(weight.x > 0.0f))
        return;
    const UInt32 nodes = out.m_X.m_Count;
    xform* o = out.m_X.Get();
    const xform* p = in.m_X.Get();
    const float w0 = weight.x;
    for (UInt32 i = 0; i < nodes; ++i)
    {
        if (!Selected(flags, i))
            continue;
        // Full weight takes the copy branch, which keeps the input bits exact, without rounding or
        // a renormalized rotation.
        if (w0 < 1.0f)
        {
            o[i].t = o[i].t + weight * (p[i].t - o[i].t);
            o[i].q = math::QuatNlerp(o[i].q, p[i].q, weight);
            // Only the x lane drives the scale, as a geometric blend: from 1 to 4 at 0.5 gives 2.
            o[i].s = math::Pow(o[i].s, 1.0f - w0) * math::Pow(p[i].s, w0);
        }
        else
        {
            o[i] = p[i];
        }
    }
}

void SkeletonPoseBlendAdditive(SkeletonPose& out, const SkeletonPose& in, const float4& weight, const UInt32* flags)
{
    if (!(weight.x > 0.0f))
        return;
    const UInt32 nodes = out.m_X.m_Count;
    xform* o = out.m_X.Get();
    const xform* p = in.m_X.Get();
    for (UInt32 i = 0; i < nodes; ++i)
    {
        if (!Selected(flags, i))
            continue;
        xform d;
        d.t = p[i].t * weight;
        // Scaling the vector part is not linear in the angle: half weight turns a 90 degree
        // rotation into about 53 degrees.
        d.q = math::QuatWeight(p[i].q, weight.z);
        d.s = math::Pow(p[i].s, weight.x);
        // The weighted delta is the right operand, so its translation is scaled and rotated by the
        // node's current xform.
        o[i] = math::XformMul(o[i], d);
    }
}

float4 SkeletonPoseMeanPosition(const Skeleton& skeleton, const SkeletonPose& global, const UInt32* flags, SInt32 maxDepth)
{
    float4 sum;
    UInt32 n = 0;
    const UInt32 count = skeleton.GetNodeCount();
    for (UInt32 i = 0; i < count; ++i)
    {
        if ((flags[i] & kNodeAnimatedMask) == 0)
            continue;
        // -1 needs its own test, since the depth comparison below would otherwise reject every
        // node.
        if (maxDepth != -1)
        {
            SInt32 depth = 0;
            // The climb stops once maxDepth is reached. A maxDepth of 2 keeps the root (depth 0)
            // and its children (depth 1) and skips deeper nodes.
            for (SInt32 node = Parent(skeleton, SInt32(i)); node != -1 && depth < maxDepth; node = Parent(skeleton, node))
                ++depth;
            if (depth >= maxDepth)
                continue;
        }
        sum = sum + global.m_X[i].t;
        ++n;
    }
    // No animated node (a generic avatar whose clips animate nothing): the origin, not 0/0.
    if (n == 0)
        return float4();
    return sum * (1.0f / float(n));
}
} // namespace skeleton
} // namespace vorrant
