/*
 * Joins several meshes into one in two dependent passes: CombineMeshVertices lays the source
 * vertices end to end, then CombineMeshIndices rebases each source's indices onto that layout.
 * Both walk the instances in the same order and skip the same ones through IsValid, which is what
 * makes the running vertex base correct. CombineMeshes checks access and runs both passes;
 * InternalCombineVertices and InternalCombineIndices split them, the second taking its bases from
 * the instances. The vertex pass must come first, because it clears the target.
 */
#include "Runtime/Filters/Mesh/MeshCombiner.h"

#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cmath>

namespace
{
// An absolute tolerance, not a relative one: axis lengths of 2 and 2.000005 count as equal, 2 and
// 2.0001 do not.
const float kScaleEpsilon = 1e-5f;

// Every pass has to skip by this one test. If one pass counted an instance that another skipped,
// the vertex bases of all later instances would be off by that mesh's vertex count.
bool IsValid(const CombineInstance& instance)
{
    return instance.mesh != nullptr && instance.mesh->GetVertexCount() > 0 && instance.subMeshIndex >= 0 &&
           UInt32(instance.subMeshIndex) < instance.mesh->GetSubMeshCount();
}

bool HasChannel(const CombineInstance& instance, int channel)
{
    return instance.mesh->GetVertexData().HasChannel(channel);
}

// The comparison is exact, so any departure from scale 1 and offset 0 makes the output carry a
// second texture set.
bool HasLightmapTransform(const CombineInstance& instance)
{
    return instance.lightmapTilingOffset != Vector4f(1, 1, 0, 0);
}

// How an instance turns normals and tangents: its normal matrix, and whether results are renormalised.
struct NormalTransform
{
    Matrix3x3f matrix;
    bool renormalise = false;
};

// Picks the cheapest matrix that keeps normals right. With equal axis lengths the upper 3x3
// divided by the scale is enough: a scale of 2 on each axis is divided back to a pure rotation.
// Unequal lengths need the inverse transpose: with scale (2, 1, 1) the normal (1, 1, 0) becomes
// (0.5, 1, 0), whose length is no longer that of the input, hence the renormalising.
NormalTransform NormalTransformOf(const Matrix4x4f& m)
{
    const Vector3f columns[3] = {Vector3f(m.Get(0, 0), m.Get(1, 0), m.Get(2, 0)), Vector3f(m.Get(0, 1), m.Get(1, 1), m.Get(2, 1)),
                                 Vector3f(m.Get(0, 2), m.Get(1, 2), m.Get(2, 2))};
    const float sx = Magnitude(columns[0]), sy = Magnitude(columns[1]), sz = Magnitude(columns[2]);
    NormalTransform result;
    result.matrix = Matrix3x3f(m);
    const bool uniform = std::fabs(sx - sy) < kScaleEpsilon && std::fabs(sy - sz) < kScaleEpsilon;
    if (uniform)
    {
        // Lengths within the tolerance of 1 divide by exactly 1, so a plain rotation keeps its
        // matrix elements bit for bit.
        const bool unscaled = std::fabs(sx - 1.0f) < kScaleEpsilon;
        const float scale = unscaled ? 1.0f : std::min(sx, std::min(sy, sz));
        // A matrix that collapses all three axes to zero is left as it is, since dividing would
        // fill it with NaN.
        if (scale != 0.0f)
            for (int e = 0; e < 9; ++e)
                (&result.matrix.Get(0, 0))[e] /= scale;
        return result;
    }
    Matrix4x4f inverse;
    Matrix4x4f::InvertAffine(m, inverse);
    inverse.Transpose();
    result.matrix = Matrix3x3f(inverse);
    result.renormalise = true;
    return result;
}

Vector3f TransformNormal(const NormalTransform& transform, const Vector3f& v)
{
    const Vector3f n = transform.matrix.MultiplyVector3(v);
    return transform.renormalise ? NormalizeSafe(n) : n;
}

// Also used to write the target: the iterator yields writable elements even from a const
// VertexData. The type asked for must match the stored format, as nothing here converts.
template<class T>
StrideIterator<T> Channel(const VertexData& data, int channel)
{
    return data.MakeStrideIterator<T>(channel);
}
} // namespace

bool CombineMeshVertices(const std::vector<CombineInstance>& instances, const char* name, Mesh& target, bool useMatrices)
{
    // The first loop only gathers: the 64-bit vertex total, the union of the sources' channels,
    // the bind pose count and whether skinning is needed. The target can then be sized once before
    // any copying.
    UInt64 total = 0;
    size_t poseCount = 0;
    UInt32 channels = 1u << kShaderChannelVertex;
    bool skinned = false;
    for (const CombineInstance& instance : instances)
    {
        if (!IsValid(instance))
            continue;
        total += instance.mesh->GetVertexCount();
        for (int channel : {int(kShaderChannelNormal), int(kShaderChannelTangent), int(kShaderChannelTexCoord0), int(kShaderChannelColor),
                            int(kShaderChannelTexCoord1)})
            if (HasChannel(instance, channel))
                channels |= 1u << channel;
        // A lightmap transform forces the second texture set even when no source has one; it is
        // then filled from the first set.
        if (HasLightmapTransform(instance))
            channels |= 1u << kShaderChannelTexCoord1;
        poseCount += instance.mesh->GetBindposes().size();
        // One source with both bind poses and bone weights is enough to make the whole result
        // skinned.
        skinned = skinned || (!instance.mesh->GetBindposes().empty() && !instance.mesh->GetBoneWeights().empty());
    }
    // Tested before the target is touched. A total of zero passes: with no valid instance the
    // target is cleared, left without vertices, and the result is still true.
    if (total > kMaxMeshVertices)
    {
        ErrorString(Format("Cannot combine meshes into '%s': together they have %llu vertices, more than the 65535 a mesh can index",
                           name, static_cast<unsigned long long>(total)));
        return false;
    }
    const UInt32 count = UInt32(total);

    target.Clear(true);
    target.ResizeVertices(count, channels, kVertexStreamsDefault, GetVertexFormatTable(0));
    target.SetName(name);
    const VertexData& out = target.GetVertexData();
    const bool directions = (channels & ((1u << kShaderChannelNormal) | (1u << kShaderChannelTangent))) != 0;

    // Sized for the whole output, so vertices from sources without weights keep the initial
    // BoneInfluence and the array stays parallel to the vertices.
    std::vector<BoneInfluence> skin(skinned ? count : 0);
    std::vector<Matrix4x4f> poses;
    poses.reserve(poseCount);
    UInt32 at = 0;
    for (const CombineInstance& instance : instances)
    {
        if (!IsValid(instance))
            continue;
        Mesh& mesh = *instance.mesh;
        const UInt32 n = mesh.GetVertexCount();
        // The source in float formats, whatever it holds.
        VertexData source;
        CopyToFloatLayout(mesh.GetVertexData(), source);
        const Matrix4x4f& matrix = instance.transform;
        // The matrix may need inverting, so it is only worked out when the output has normals or
        // tangents and matrices are applied.
        const NormalTransform normalTransform = useMatrices && directions ? NormalTransformOf(matrix) : NormalTransform();

        // Each output iterator starts at this source's first slot: after sources of 100 and 50
        // vertices, the third writes from vertex 150.
        StrideIterator<Vector3f> positions = Channel<Vector3f>(out, kShaderChannelVertex) + at;
        StrideIterator<Vector3f> sourcePositions = Channel<Vector3f>(source, kShaderChannelVertex);
        for (UInt32 v = 0; v < n; ++v)
            positions[v] = useMatrices ? matrix.MultiplyPoint3(sourcePositions[v]) : sourcePositions[v];

        if ((channels & (1u << kShaderChannelNormal)) != 0)
        {
            StrideIterator<Vector3f> normals = Channel<Vector3f>(out, kShaderChannelNormal) + at;
            const bool has = source.HasChannel(kShaderChannelNormal);
            StrideIterator<Vector3f> from = Channel<Vector3f>(source, kShaderChannelNormal);
            // The default is written as it stands, not turned by the instance's matrix.
            for (UInt32 v = 0; v < n; ++v)
                normals[v] = !has ? Vector3f(0, 1, 0) : (useMatrices ? TransformNormal(normalTransform, from[v]) : from[v]);
        }
        if ((channels & (1u << kShaderChannelTangent)) != 0)
        {
            StrideIterator<Vector4f> tangents = Channel<Vector4f>(out, kShaderChannelTangent) + at;
            const bool has = source.HasChannel(kShaderChannelTangent);
            StrideIterator<Vector4f> from = Channel<Vector4f>(source, kShaderChannelTangent);
            for (UInt32 v = 0; v < n; ++v)
            {
                if (!has)
                    tangents[v] = Vector4f(1, 0, 0, 1);
                else if (!useMatrices)
                    tangents[v] = from[v];
                else
                {
                    // Only xyz is a direction and goes through the matrix; w is carried over
                    // unchanged.
                    const Vector3f xyz = TransformNormal(normalTransform, Vector3f(from[v].x, from[v].y, from[v].z));
                    tangents[v] = Vector4f(xyz.x, xyz.y, xyz.z, from[v].w);
                }
            }
        }
        if ((channels & (1u << kShaderChannelTexCoord0)) != 0)
        {
            StrideIterator<Vector2f> uv = Channel<Vector2f>(out, kShaderChannelTexCoord0) + at;
            const bool has = source.HasChannel(kShaderChannelTexCoord0);
            StrideIterator<Vector2f> from = Channel<Vector2f>(source, kShaderChannelTexCoord0);
            for (UInt32 v = 0; v < n; ++v)
                uv[v] = has ? from[v] : Vector2f(0, 0);
        }
        if ((channels & (1u << kShaderChannelTexCoord1)) != 0)
        {
            StrideIterator<Vector2f> uv = Channel<Vector2f>(out, kShaderChannelTexCoord1) + at;
            // A source without a second texture set lends its first one, and only a source with
            // neither gets zeros. The substitution also happens when another source is the reason
            // the channel exists.
            const int set = source.HasChannel(kShaderChannelTexCoord1) ? kShaderChannelTexCoord1 : kShaderChannelTexCoord0;
            const bool has = source.HasChannel(set);
            StrideIterator<Vector2f> from = Channel<Vector2f>(source, set);
            const Vector4f& st = instance.lightmapTilingOffset;
            for (UInt32 v = 0; v < n; ++v)
            {
                const Vector2f value = has ? from[v] : Vector2f(0, 0);
                // Scale first, then offset: with tilingOffset (0.5, 0.5, 0.25, 0) the coordinate
                // (1, 1) lands at (0.75, 0.5).
                uv[v] = HasLightmapTransform(instance) ? Vector2f(value.x * st.x + st.z, value.y * st.y + st.w) : value;
            }
        }
        if ((channels & (1u << kShaderChannelColor)) != 0)
        {
            StrideIterator<ColorRGBA32> colors = Channel<ColorRGBA32>(out, kShaderChannelColor) + at;
            const bool has = source.HasChannel(kShaderChannelColor);
            StrideIterator<ColorRGBA32> from = Channel<ColorRGBA32>(source, kShaderChannelColor);
            for (UInt32 v = 0; v < n; ++v)
                colors[v] = has ? from[v] : ColorRGBA32(255, 255, 255, 255);
        }
        if (skinned && !mesh.GetBoneWeights().empty())
        {
            // The poses gathered so far give the offset for this source's bones: with 10 poses
            // already present, its bone 3 becomes 13. It must be read before this source's own
            // poses are appended below.
            const int shift = int(poses.size());
            // Bounded by both counts, since the weight array may be shorter than the vertex count.
            for (UInt32 v = 0; v < n && v < mesh.GetBoneWeights().size(); ++v)
            {
                // A copy, so that shifting the indices leaves the source mesh's own weights alone.
                BoneInfluence influence = mesh.GetBoneWeights()[v];
                for (int& bone : influence.boneIndex)
                    bone += shift;
                skin[at + v] = influence;
            }
        }
        // Appended for sources without weights too, which keeps the list in step with poseCount.
        poses.insert(poses.end(), mesh.GetBindposes().begin(), mesh.GetBindposes().end());
        at += n;
    }
    target.SetChannelsDirty(channels, false);
    if (skinned)
    {
        target.SetBoneWeights(skin.data(), count);
        target.SetBindposes(poses.data(), UInt32(poses.size()));
    }
    return true;
}

void CombineMeshIndices(const std::vector<CombineInstance>& instances, Mesh& target, bool mergeSubMeshes, bool useVertexOffsets)
{
    // Without merging, the sub-mesh number equals the instance number: a skipped instance leaves
    // an empty list in its place instead of moving the later ones down.
    std::vector<std::vector<UInt32>> lists(mergeSubMeshes ? 1 : instances.size());
    std::vector<UInt32> triangles;
    UInt32 running = 0;
    for (size_t i = 0; i < instances.size(); ++i)
    {
        const CombineInstance& instance = instances[i];
        if (!IsValid(instance))
            continue;
        // The running base counts whole meshes, not just the vertices the chosen sub-mesh uses,
        // because the vertex pass copies each mesh entire.
        const UInt32 base = useVertexOffsets ? UInt32(instance.vertexOffset) : running;
        running += instance.mesh->GetVertexCount();
        instance.mesh->GetSubMeshTriangles(UInt32(instance.subMeshIndex), triangles);
        // A mirroring matrix turns every triangle around; reversing the list turns it back.
        Matrix3x3f upper(instance.transform);
        // Reversing the whole list also reverses the triangle order: (0, 1, 2, 0, 2, 3) becomes
        // (3, 2, 0, 2, 1, 0), each triangle turned around.
        if (upper.GetDeterminant() < 0.0f)
            std::reverse(triangles.begin(), triangles.end());
        std::vector<UInt32>& list = lists[mergeSubMeshes ? 0 : i];
        for (UInt32 index : triangles)
            list.push_back(UInt32(UInt16(base + index)));
    }
    target.SetSubMeshCount(UInt32(lists.size()));
    for (size_t s = 0; s < lists.size(); ++s)
        target.SetSubMeshIndices(lists[s].data(), UInt32(lists[s].size()), UInt32(s), kPrimitiveTriangles, 0);
}

void CombineMeshes(const std::vector<CombineInstance>& instances, Mesh& target, bool mergeSubMeshes, bool useMatrices)
{
    if (!target.GetIsReadable())
    {
        ErrorString(Format("Cannot combine into mesh that does not allow access: %s", target.GetName()));
        return;
    }
    // All instances are checked before anything is written, so an error on the last one still
    // leaves the target as it was.
    for (size_t i = 0; i < instances.size(); ++i)
    {
        const CombineInstance& instance = instances[i];
        if (instance.mesh == nullptr)
        {
            WarningString(Format("Combine mesh instance %zu is null.", i));
            continue;
        }
        // The target's vertices are resized before the sources are read: a source that is the
        // target would be read from the new, larger block.
        if (instance.mesh == &target)
        {
            ErrorString(Format("Cannot combine mesh %s into itself", target.GetName()));
            return;
        }
        // Only a warning: the instance stays in the list and IsValid drops it in both passes. Its
        // mesh must still be readable, or the check below stops the combine.
        if (instance.subMeshIndex < 0 || UInt32(instance.subMeshIndex) >= instance.mesh->GetSubMeshCount())
            WarningString(Format("Submesh index %d is invalid for mesh %s.", instance.subMeshIndex, instance.mesh->GetName()));
        if (!instance.mesh->GetIsReadable())
        {
            ErrorString(Format("Cannot combine mesh that does not allow access: %s", instance.mesh->GetName()));
            return;
        }
    }
    if (!CombineMeshVertices(instances, target.GetName(), target, useMatrices))
        return;
    // Uses the running sum, which matches because the vertices have just been laid down in this
    // same order.
    CombineMeshIndices(instances, target, mergeSubMeshes, false);
    target.RecalculateBounds();
    target.UpdateVertexFormat();
}

// The matrices are always applied here. The mesh has no combined triangles yet;
// InternalCombineIndices adds them.
Mesh* InternalCombineVertices(const std::vector<CombineInstance>& instances, const char* name)
{
    Mesh* mesh = static_cast<Mesh*>(Object::CreateByClassID(ClassID(Mesh)));
    if (mesh == nullptr)
        return nullptr;
    mesh->Reset();
    if (!CombineMeshVertices(instances, name, *mesh, true))
    {
        // The new mesh has not been handed to anyone, so it has to be destroyed here when
        // combining refuses.
        DestroySingleObject(mesh);
        return nullptr;
    }
    return mesh;
}

// Each instance's vertexOffset must already hold where its mesh starts in the combined vertices;
// the running sum is not used.
void InternalCombineIndices(const std::vector<CombineInstance>& instances, Mesh& combined)
{
    CombineMeshIndices(instances, combined, false, true);
    combined.SetIsReadable(false);
    combined.SetKeepIndices(true);
    combined.CompleteLoad(0);
}
