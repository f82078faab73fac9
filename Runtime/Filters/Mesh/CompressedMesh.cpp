/*
 * Converts a mesh between its ordinary vertex, index and skin arrays and bit-packed, quantised
 * ones. CompressMesh takes a float copy of the vertices and packs the channels that are present;
 * DecompressMesh checks the counts against one another, decodes into local containers and moves
 * them into the mesh only at the end, so a rejected form leaves the mesh as it was. Some values
 * are left out and derived again: a fourth bone weight from the sum of the other three, the z of
 * normals and tangents from unit length and a sign. DecompressMesh needs the mesh's sub-meshes and
 * plain bind poses to be read before it runs.
 */
#include "Runtime/Filters/Mesh/CompressedMesh.h"

#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Bits per stored component, indexed by level minus 1. At level 1 a position component gets 20
// bits, about a million steps over the packed range; at level 3 it gets 10 bits, or 1024 steps.
const int kPositionBits[3] = {20, 16, 10};
const int kUVBits[3] = {16, 10, 8};
const int kNormalBits[3] = {8, 8, 6};
const int kTangentBits[3] = {8, 8, 6};
// Weights are stored as 31sts: a vertex's codes sum to 31.
const int kWeightSteps = 31;

// The packers take a float pointer and a byte stride, so this works only for channels made of
// floats. CompressMesh meets that by copying the vertices to the float layout first.
template<class T>
const float* FirstFloat(const StrideIterator<T>& it)
{
    return reinterpret_cast<const float*>(it.GetPointer());
}

// Writes one to three weight codes per vertex and one bone index per code, with no count stored:
// DecodeSkin finds the end of a vertex from the running sum alone. Codes are truncated, not
// rounded. Weights 0.5, 0.3, 0.2, 0 give 15, 9 and 6, and the missing 1 goes to the last, making
// 15, 9, 7. Weights 0.4, 0.3, 0.2, 0.1 give 12, 9, 6 and a fourth bone index whose weight is the
// remaining 4.
void CompressSkin(CompressedMesh& compressed, const std::vector<BoneInfluence>& skin)
{
    std::vector<UInt32> weights;
    std::vector<UInt32> bones;
    weights.reserve(skin.size() * 2);
    bones.reserve(skin.size() * 2);
    for (const BoneInfluence& influence : skin)
    {
        // Finds the last non-zero weight. It stops at 0, so a vertex with no weight at all still
        // writes one code, which the remainder below then raises to 31.
        int last = 3;
        while (last > 0 && influence.weight[last] == 0.0f)
            --last;
        int sum = 0;
        for (int k = 0;; ++k)
        {
            // Weights outside 0 to 1 (or NaN) would make codes the 31 steps cannot hold.
            const float scaled = influence.weight[k] * float(kWeightSteps);
            const int code = scaled > 0.0f ? std::min(int(scaled), kWeightSteps) : 0;
            weights.push_back(UInt32(code));
            bones.push_back(UInt32(influence.boneIndex[k]));
            sum += code;
            // Ends after the last used weight, after three codes, or once the sum reaches 31. The
            // last condition must match DecodeSkin, which moves on to the next vertex as soon as
            // it has read 31.
            if (!(k + 1 <= last && k + 1 <= 2 && sum < kWeightSteps))
                break;
        }
        // With fewer than four influences the truncation loss is added to the last code, so the
        // sum is exactly 31. Left short, the decoder would go on into the next vertex's codes.
        if (last < 3 && sum < kWeightSteps)
            weights.back() += UInt32(kWeightSteps - sum);
        else if (last == 3 && sum < kWeightSteps)
            bones.push_back(UInt32(influence.boneIndex[3])); // its weight, 31 - sum, is implicit
    }
    PackInts(compressed.m_Weights, weights.data(), weights.size());
    PackInts(compressed.m_BoneIndices, bones.data(), bones.size());
}

// The weight walk of DecompressSkin; false when the codes and indices do not make exactly n vertices.
bool DecodeSkin(const std::vector<UInt32>& weights, const std::vector<UInt32>& bones, UInt32 n, std::vector<BoneInfluence>& skin)
{
    skin.assign(n, BoneInfluence());
    size_t w = 0;
    size_t b = 0;
    for (UInt32 v = 0; v < n; ++v)
    {
        BoneInfluence& influence = skin[v];
        UInt32 sum = 0;
        for (int j = 0;; ++j)
        {
            // Both arrays are checked before each read, since the counts come from the data and
            // the codes decide how far the walk goes.
            if (w >= weights.size() || b >= bones.size())
                return false;
            influence.weight[j] = float(weights[w]) / float(kWeightSteps);
            influence.boneIndex[j] = int(bones[b]);
            sum += weights[w];
            ++w;
            ++b;
            if (sum >= UInt32(kWeightSteps))
                break;
            // Three codes that stay below 31 mean a fourth influence: only its bone index is
            // stored. The sum is under 31 here, so the unsigned subtraction cannot wrap.
            if (j + 1 == 3)
            {
                if (b >= bones.size())
                    return false;
                influence.weight[3] = float(UInt32(kWeightSteps) - sum) / float(kWeightSteps);
                influence.boneIndex[3] = int(bones[b++]);
                break;
            }
        }
    }
    // Left-over codes or indices mean the arrays were made for other vertices, so the walk must
    // end exactly at the end of both.
    return w == weights.size() && b == bones.size();
}

template<class Vector>
bool IsEmpty(const Vector& vector)
{
    return vector.m_NumItems == 0;
}

// Rebuilds z from x and y (outside the unit circle x and y are scaled onto it and z is 0), negated
// when the sign is 0.
void DecodeDirection(float& x, float& y, float& z, UInt32 sign)
{
    // Assumes a unit vector: the stored x 0.6 and y 0 give d = 0.64 and z = 0.8, or -0.8 when the
    // sign is 0. Vectors of another length do not come back as they were.
    const float d = 1.0f - x * x - y * y;
    if (d >= 0.0f)
        z = std::sqrt(d);
    else
    {
        // Quantised x and y can land slightly outside the unit circle. The length is above 1 on
        // this path, so the divisions are by a non-zero number.
        const float length = std::sqrt(x * x + y * y);
        x /= length;
        y /= length;
        z = 0.0f;
    }
    if (sign == 0)
        z = -z;
}
} // namespace

template<class TransferFunction>
void CompressedMesh::Transfer(TransferFunction& transfer)
{
    // The order and names of these fields are the serialized layout; changing either changes the
    // stored form.
    transfer.Transfer(m_Vertices, "m_Vertices");
    transfer.Transfer(m_UV, "m_UV");
    transfer.Transfer(m_BindPoses, "m_BindPoses");
    transfer.Transfer(m_Normals, "m_Normals");
    transfer.Transfer(m_Tangents, "m_Tangents");
    transfer.Transfer(m_Weights, "m_Weights");
    transfer.Transfer(m_NormalSigns, "m_NormalSigns");
    transfer.Transfer(m_TangentSigns, "m_TangentSigns");
    transfer.Transfer(m_BoneIndices, "m_BoneIndices");
    transfer.Transfer(m_Triangles, "m_Triangles");
    transfer.Transfer(m_Colors, "m_Colors");
}

// The template body is in this source file, so each transfer type that other sources use has to be
// instantiated here.
template void CompressedMesh::Transfer<StreamWriter>(StreamWriter&);
template void CompressedMesh::Transfer<StreamReader>(StreamReader&);
template void CompressedMesh::Transfer<RemapPPtrTransfer>(RemapPPtrTransfer&);
template void CompressedMesh::Transfer<TypeTreeBuilder>(TypeTreeBuilder&);

void CompressMesh(CompressedMesh& compressed, const Mesh& mesh, int level)
{
    // Starts from an empty form, because channels the mesh lacks are not touched below and their
    // emptiness is what tells DecompressMesh that they are absent.
    compressed = CompressedMesh();
    const int row = std::clamp(level, 1, 3) - 1;
    // A float copy in one stream: the mesh may hold half-float or byte channels.
    VertexData data;
    CopyToFloatLayout(mesh.GetVertexData(), data);
    const UInt32 n = data.GetVertexCount();
    // Channels can stay declared on a mesh with no vertices, so presence alone is not enough to
    // take an iterator or an element address.
    auto has = [&](int channel) { return n > 0 && data.HasChannel(channel); };
    auto stride = [&](int channel) { return int(data.GetChannelStride(channel)); };

    if (has(kShaderChannelVertex))
    {
        const StrideIterator<Vector3f> positions = data.MakeStrideIterator<Vector3f>(kShaderChannelVertex);
        PackFloats(compressed.m_Vertices, FirstFloat(positions), 3, stride(kShaderChannelVertex), int(n), kPositionBits[row], false);
    }

    const std::vector<UInt8>& indexBytes = mesh.GetIndexBuffer();
    std::vector<UInt16> indices(indexBytes.size() / 2);
    if (!indices.empty())
        memcpy(indices.data(), indexBytes.data(), indices.size() * 2);
    PackInts(compressed.m_Triangles, indices.data(), indices.size());

    if (has(kShaderChannelTexCoord0) && has(kShaderChannelTexCoord1))
    {
        // Both sets share one array, all of set 0 first and then all of set 1. With 4 vertices
        // that is 16 floats, set 1 starting at float 8; DecompressMesh recognises the second set
        // by the count of 4n.
        std::vector<Vector2f> both(2 * size_t(n));
        const StrideIterator<Vector2f> uv0 = data.MakeStrideIterator<Vector2f>(kShaderChannelTexCoord0);
        const StrideIterator<Vector2f> uv1 = data.MakeStrideIterator<Vector2f>(kShaderChannelTexCoord1);
        for (UInt32 v = 0; v < n; ++v)
        {
            both[v] = uv0[v];
            both[n + v] = uv1[v];
        }
        PackFloats(compressed.m_UV, &both[0].x, 2, sizeof(Vector2f), int(2 * n), kUVBits[row], true);
    }
    else if (has(kShaderChannelTexCoord0))
    {
        const StrideIterator<Vector2f> uv0 = data.MakeStrideIterator<Vector2f>(kShaderChannelTexCoord0);
        PackFloats(compressed.m_UV, FirstFloat(uv0), 2, stride(kShaderChannelTexCoord0), int(n), kUVBits[row], true);
    }
    else if (has(kShaderChannelTexCoord1))
        WarningString("Mesh compression doesn't work on Meshes wich only have a UV1 channel but no UV0 channel. UVs will be dropped.");

    if (has(kShaderChannelNormal))
    {
        const StrideIterator<Vector3f> normals = data.MakeStrideIterator<Vector3f>(kShaderChannelNormal);
        // Two components at the full vertex stride: x and y are packed and z is passed over. Only
        // whether z is above 0 is kept, one value per vertex.
        PackFloats(compressed.m_Normals, FirstFloat(normals), 2, stride(kShaderChannelNormal), int(n), kNormalBits[row], false);
        std::vector<UInt32> signs(n);
        for (UInt32 v = 0; v < n; ++v)
            signs[v] = normals[v].z > 0.0f ? 1 : 0;
        PackInts(compressed.m_NormalSigns, signs.data(), signs.size());
    }

    if (has(kShaderChannelTangent))
    {
        const StrideIterator<Vector4f> tangents = data.MakeStrideIterator<Vector4f>(kShaderChannelTangent);
        PackFloats(compressed.m_Tangents, FirstFloat(tangents), 2, stride(kShaderChannelTangent), int(n), kTangentBits[row], false);
        // Two signs per vertex, interleaved: z at 2v and w at 2v + 1. The magnitude of w is not
        // stored, and it decodes as 1 or -1.
        std::vector<UInt32> signs(2 * size_t(n));
        for (UInt32 v = 0; v < n; ++v)
        {
            signs[2 * v] = tangents[v].z > 0.0f ? 1 : 0;
            signs[2 * v + 1] = tangents[v].w > 0.0f ? 1 : 0;
        }
        PackInts(compressed.m_TangentSigns, signs.data(), signs.size());
    }

    if (has(kShaderChannelColor))
    {
        const StrideIterator<UInt32> colors = data.MakeStrideIterator<UInt32>(kShaderChannelColor);
        std::vector<UInt32> values(n);
        for (UInt32 v = 0; v < n; ++v)
            values[v] = colors[v];
        PackInts(compressed.m_Colors, values.data(), values.size());
    }

    if (!mesh.GetBoneWeights().empty())
        CompressSkin(compressed, mesh.GetBoneWeights());
}

bool DecompressMesh(const CompressedMesh& c, Mesh& mesh)
{
    const bool consistent = IsPackedVectorConsistent(c.m_Vertices) && IsPackedVectorConsistent(c.m_UV) &&
                            IsPackedVectorConsistent(c.m_BindPoses) && IsPackedVectorConsistent(c.m_Normals) &&
                            IsPackedVectorConsistent(c.m_Tangents) && IsPackedVectorConsistent(c.m_Weights) &&
                            IsPackedVectorConsistent(c.m_NormalSigns) && IsPackedVectorConsistent(c.m_TangentSigns) &&
                            IsPackedVectorConsistent(c.m_BoneIndices) && IsPackedVectorConsistent(c.m_Triangles) &&
                            IsPackedVectorConsistent(c.m_Colors);
    if (!consistent || c.m_Vertices.m_NumItems % 3 != 0 || c.m_Vertices.m_NumItems / 3 > kMaxMeshVertices || c.m_Triangles.m_BitSize > 16)
        return false;
    // At most kMaxMeshVertices after the check above, so the products 2n and 4n below cannot
    // overflow.
    const UInt32 n = c.m_Vertices.m_NumItems / 3;
    const bool normals = !IsEmpty(c.m_Normals);
    const bool tangents = !IsEmpty(c.m_Tangents);
    const bool uv0 = !IsEmpty(c.m_UV);
    const bool uv1 = c.m_UV.m_NumItems == 4 * n && n > 0;
    const bool colors = !IsEmpty(c.m_Colors);
    // An empty array means the channel is absent and passes. A non-empty one must match n exactly,
    // and its sign array with it; for n of 0 this refuses any stored normal, tangent, texture
    // coordinate or colour.
    if ((normals && (c.m_Normals.m_NumItems != 2 * n || c.m_NormalSigns.m_NumItems != n)) ||
        (tangents && (c.m_Tangents.m_NumItems != 2 * n || c.m_TangentSigns.m_NumItems != 2 * n)) ||
        (uv0 && c.m_UV.m_NumItems != 2 * n && !uv1) || (colors && c.m_Colors.m_NumItems != n) || c.m_BindPoses.m_NumItems % 16 != 0)
        return false;
    // At a bit size of 0 a vector holds no bytes whatever its count, so every count is held to what
    // the mesh can use before anything is allocated: a vertex stores at most 3 weight codes and 4
    // bone indices, the index buffer stays within 2^32 bytes and the sub-meshes read before it, and
    // indices stored in no bytes (all of them 0, which only a degenerate buffer repeats) number no
    // more than a mesh has vertices.
    UInt64 subMeshIndices = 0;
    for (const SubMesh& subMesh : mesh.m_SubMeshes)
        subMeshIndices += subMesh.indexCount;
    if (UInt64(c.m_Weights.m_NumItems) > 3 * UInt64(n) || UInt64(c.m_BoneIndices.m_NumItems) > 4 * UInt64(n) ||
        2 * UInt64(c.m_Triangles.m_NumItems) > (UInt64(1) << 32) || c.m_Triangles.m_NumItems > subMeshIndices ||
        (c.m_Triangles.m_BitSize == 0 && c.m_Triangles.m_NumItems > kMaxMeshVertices))
        return false;

    std::vector<BoneInfluence> skin;
    UInt64 bones = mesh.m_BindPose.size();
    if (!IsEmpty(c.m_Weights))
    {
        std::vector<UInt32> weights(c.m_Weights.m_NumItems);
        std::vector<UInt32> boneIndices(c.m_BoneIndices.m_NumItems);
        UnpackInts(c.m_Weights, weights.data());
        UnpackInts(c.m_BoneIndices, boneIndices.data());
        if (!DecodeSkin(weights, boneIndices, n, skin))
            return false;
        // A skin of n vertices names at most 4n bones.
        UInt64 highest = 0;
        // Widened before adding 1, since an index of 0xFFFFFFFF would otherwise wrap to 0 and hide
        // itself from the maximum.
        for (UInt32 index : boneIndices)
            highest = std::max(highest, UInt64(index) + 1);
        bones = std::max(bones, std::min(highest, 4 * UInt64(n)));
    }
    // One bind pose per bone: the plain bind poses read before this, or the bones the skin names.
    if (c.m_BindPoses.m_NumItems / 16 > bones)
        return false;
    std::vector<UInt16> indices(c.m_Triangles.m_NumItems);
    // The bit size was limited to 16 above, so the codes fit the 16-bit elements.
    UnpackInts(c.m_Triangles, indices.data());

    UInt32 channels = 0;
    auto add = [&](bool present, int channel) { channels |= present ? 1u << channel : 0u; };
    add(n > 0, kShaderChannelVertex);
    add(normals, kShaderChannelNormal);
    add(uv0, kShaderChannelTexCoord0);
    add(uv1, kShaderChannelTexCoord1);
    add(tangents, kShaderChannelTangent);
    add(colors, kShaderChannelColor);

    VertexData data;
    if (!data.Resize(n, channels, kVertexStreamsDefault, GetVertexFormatTable(0)))
        return false;
    auto floats = [&](int channel) { return reinterpret_cast<float*>(data.GetChannelDataPtr(channel)); };
    auto stride = [&](int channel) { return int(data.GetChannelStride(channel)); };
    if (n > 0)
        UnpackFloats(c.m_Vertices, floats(kShaderChannelVertex), 3, stride(kShaderChannelVertex));
    // The start is counted in floats and the count in vertices: set 0 reads n pairs from float 0,
    // set 1 reads n pairs from float 2n.
    if (uv0)
        UnpackFloats(c.m_UV, floats(kShaderChannelTexCoord0), 2, stride(kShaderChannelTexCoord0), 0, int(n));
    if (uv1)
        UnpackFloats(c.m_UV, floats(kShaderChannelTexCoord1), 2, stride(kShaderChannelTexCoord1), int(2 * n), int(n));
    if (normals)
    {
        UnpackFloats(c.m_Normals, floats(kShaderChannelNormal), 2, stride(kShaderChannelNormal));
        std::vector<UInt32> signs(n);
        UnpackInts(c.m_NormalSigns, signs.data());
        StrideIterator<Vector3f> it = data.MakeStrideIterator<Vector3f>(kShaderChannelNormal);
        // The unpacking above filled x and y only; z is derived here, which needs the signs
        // unpacked first.
        for (UInt32 v = 0; v < n; ++v)
            DecodeDirection(it[v].x, it[v].y, it[v].z, signs[v]);
    }
    if (tangents)
    {
        UnpackFloats(c.m_Tangents, floats(kShaderChannelTangent), 2, stride(kShaderChannelTangent));
        std::vector<UInt32> signs(2 * size_t(n));
        UnpackInts(c.m_TangentSigns, signs.data());
        StrideIterator<Vector4f> it = data.MakeStrideIterator<Vector4f>(kShaderChannelTangent);
        for (UInt32 v = 0; v < n; ++v)
        {
            DecodeDirection(it[v].x, it[v].y, it[v].z, signs[2 * v]);
            it[v].w = signs[2 * v + 1] == 0 ? -1.0f : 1.0f;
        }
    }
    if (colors)
    {
        std::vector<UInt32> values(n);
        UnpackInts(c.m_Colors, values.data());
        StrideIterator<UInt32> it = data.MakeStrideIterator<UInt32>(kShaderChannelColor);
        for (UInt32 v = 0; v < n; ++v)
            it[v] = values[v];
    }
    std::vector<Matrix4x4f> poses(c.m_BindPoses.m_NumItems / 16);
    if (!poses.empty())
        UnpackFloats(c.m_BindPoses, poses[0].GetPtr(), 16, sizeof(Matrix4x4f));

    // Nothing below can reject the data any more, so this is the first change to the mesh. The
    // skin is replaced even when the form holds none; bind poses read earlier are kept in that
    // case.
    mesh.m_VertexData.Swap(data);
    mesh.m_IndexBuffer.resize(indices.size() * 2);
    if (!indices.empty())
        memcpy(mesh.m_IndexBuffer.data(), indices.data(), mesh.m_IndexBuffer.size());
    mesh.m_Skin.swap(skin);
    if (!poses.empty())
        mesh.m_BindPose.swap(poses);
    return true;
}
