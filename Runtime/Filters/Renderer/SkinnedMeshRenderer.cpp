/*
 * Deforms meshes by their bones and draws them from a vertex buffer per renderer. Renderers that
 * are seen, enabled and active sit in gActiveSkins; UpdateAllSkinnedMeshes walks that list, lets
 * PrepareSkin fill a record for each suitable one and hands the records to the device. The cloth
 * pass skins into CPU copies instead and gives them to the cloth; CopyClothResultsToBuffers
 * uploads them later and must run before another pass replaces gAccepted. Render skins on the spot
 * when no pass has prepared the buffer. UpdateTransformInfo must agree with PrepareSkin on where
 * the root's scale goes.
 */
#include "Runtime/Filters/Renderer/SkinnedMeshRenderer.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Serialize/SerializeMathTypes.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TransferNameConversions.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cstring>
#include <cmath>

namespace
{
const UInt32 kNormalBit = 1u << kShaderChannelNormal;
const UInt32 kTangentBit = 1u << kShaderChannelTangent;
// What skinning rewrites; stream 0 of a skinned mesh holds only these.
const UInt32 kSkinnedChannels = (1u << kShaderChannelVertex) | kNormalBit | kTangentBit;

// The renderers the pass walks: seen, enabled and active. Main thread.
List<SkinnedMeshRenderer> gActiveSkins;
// The renderers the last pass accepted, in acceptance order.
std::vector<SkinnedMeshRenderer*> gAccepted;
int (*gBlendWeights)() = nullptr;

// center through the matrix, extents through its absolute 3x3.
MinMaxAABB TransformBox(const MinMaxAABB& box, const Matrix4x4f& m)
{
    // Absolute values keep the extents positive under rotation. A box with extents (1, 2, 0)
    // turned by 90 degrees about z gets (2, 1, 0); with signed elements one of them would be
    // negative and the box inside out.
    const Vector3f center = m.MultiplyPoint3(box.GetCenter());
    const Vector3f e = box.GetExtent();
    Vector3f extent;
    for (int r = 0; r < 3; ++r)
        extent[r] = std::fabs(m.Get(r, 0)) * e.x + std::fabs(m.Get(r, 1)) * e.y + std::fabs(m.Get(r, 2)) * e.z;
    return MinMaxAABB(center - extent, center + extent);
}
} // namespace

SkinnedMeshRenderer::SkinnedMeshRenderer(MemLabelIdentifier label, ObjectCreationMode mode)
    : Renderer(kRendererSkinnedMesh, label, mode), m_MeshUser(this), m_ActiveNode(this)
{
}

SkinnedMeshRenderer::~SkinnedMeshRenderer()
{
    // Without a device there is nothing left to delete the buffer with, so the pointer is just
    // dropped.
    if (m_VBO != nullptr && IsGfxDevice())
        GetGfxDevice().DeleteVBO(m_VBO);
    m_VBO = nullptr;
    m_MeshUser.RemoveFromList();
    m_ActiveNode.RemoveFromList();
    // gAccepted keeps plain pointers after the pass has ended, and CopyClothResultsToBuffers
    // follows them, so a destroyed renderer has to leave it.
    std::erase(gAccepted, this);
}

template<class TransferFunction>
void SkinnedMeshRenderer::Transfer(TransferFunction& transfer)
{
    // The order of the calls and the two alignments make up the layout of the stored data; moving
    // a field changes how existing data is read.
    Super::Transfer(transfer);
    transfer.Transfer(m_Quality, "m_Quality", 0x800);
    transfer.Transfer(m_UpdateWhenOffscreen, "m_UpdateWhenOffscreen", 0x800);
    transfer.Align();
    transfer.Transfer(m_Mesh, "m_Mesh");
    transfer.Transfer(m_Bones, "m_Bones", kHideInEditorMask);
    transfer.Transfer(m_RootBone, "m_RootBone");
    transfer.Transfer(m_AABB, "m_AABB");
    transfer.Transfer(m_DirtyAABB, "m_DirtyAABB", kHideInEditorMask);
    transfer.Align();
}

IMPLEMENT_CLASS_FULL(SkinnedMeshRenderer, &ProduceObject<SkinnedMeshRenderer>, false, &SkinnedMeshRenderer::InitializeClass, nullptr, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(SkinnedMeshRenderer)

void SkinnedMeshRenderer::InitializeClass()
{
    // Data stored under the former name on the left is read into the field on the right.
    RegisterFieldRename("SkinnedMeshRenderer", "m_LodMesh", "m_Mesh");
    RegisterFieldRename("SkinnedMeshRenderer", "m_Animation", "m_DisableAnimationWhenOffscreen");
    const int id = ClassID(SkinnedMeshRenderer);
    GameObject::RegisterMessageHandler(id, kOnDidModifyMeshDelete, &MemberMessageHandler<SkinnedMeshRenderer, &SkinnedMeshRenderer::OnMeshDeleted>, 0);
    GameObject::RegisterMessageHandler(id, kOnDidModifyMesh, &MemberMessageHandler<SkinnedMeshRenderer, &SkinnedMeshRenderer::OnMeshModified>, 0);
    GameObject::RegisterMessageHandler(id, kOnDidModifyMeshBlendShapeCount,
                                       &MemberMessageHandler<SkinnedMeshRenderer, &SkinnedMeshRenderer::OnBlendShapeCountChanged>, 0);
}

void SkinnedMeshRenderer::SetQualityBlendWeightsFunction(int (*function)())
{
    gBlendWeights = function;
}

int SkinnedMeshRenderer::GetBonesPerVertex() const
{
    // A quality of 0 means the global setting. With m_Quality 2 the answer is 2; with 0 it comes
    // from the installed function, or is 4 when none is installed.
    if (m_Quality != 0)
        return m_Quality;
    return gBlendWeights != nullptr ? gBlendWeights() : 4;
}

// ---- Mesh and membership ----

void SkinnedMeshRenderer::OnMeshDeleted(MessageData&)
{
    m_CachedMesh = nullptr;
    m_BlendShapeWeights.clear();
    m_MeshUser.RemoveFromList();
}

void SkinnedMeshRenderer::OnMeshModified(MessageData&)
{
    // Just a note for later: the next PrepareSkin that may fill the buffer copies the mesh again,
    // and Render calls it when this flag is set.
    m_Reupload = true;
}

void SkinnedMeshRenderer::OnBlendShapeCountChanged(MessageData&)
{
    const Mesh* mesh = m_Mesh.Deref();
    // Resizing keeps the weights already set and gives new shapes 0: going from 3 to 5 shapes
    // leaves the first three as they were.
    m_BlendShapeWeights.resize(mesh != nullptr ? mesh->GetBlendShapes().size() : 0, 0.0f);
}

void SkinnedMeshRenderer::UpdateCachedMesh()
{
    Mesh* mesh = m_Mesh.Deref();
    if (mesh == m_CachedMesh)
        return;
    // The buffer still holds the old mesh's indices and static channels, so it has to be filled
    // anew before the next draw.
    m_Reupload = true;
    m_CachedMesh = mesh;
    BoundsChanged();
    m_TransformDirty = true;
    m_MeshUser.RemoveFromList();
    if (mesh != nullptr)
    {
        m_BlendShapeWeights.resize(mesh->GetBlendShapes().size(), 0.0f);
        mesh->AddObjectUser(m_MeshUser);
    }
    else
        m_BlendShapeWeights.clear();
}

void SkinnedMeshRenderer::SetMesh(PPtr<Mesh> mesh)
{
    m_Mesh = mesh;
    UpdateCachedMesh();
}

void SkinnedMeshRenderer::UpdateSkinListMembership(bool active)
{
    // The one place that adds to the list. It has to be called after a change of visibility,
    // enabling or activity; the test for membership lets it be called repeatedly without linking
    // the node twice.
    if (m_Seen && GetEnabled() && active)
    {
        if (!m_ActiveNode.IsInList())
            gActiveSkins.PushBack(m_ActiveNode);
    }
    else
        m_ActiveNode.RemoveFromList();
}

void SkinnedMeshRenderer::CompleteLoad(int mode)
{
    Super::CompleteLoad(mode);
    UpdateCachedMesh();
    UpdateSkinListMembership(IsActive());
    m_TransformDirty = true;
    BoundsChanged();
    // UpdateCachedMesh returns early when the mesh is the same as before, so the weights are
    // brought to the mesh's shape count here in any case.
    if (m_CachedMesh != nullptr)
        m_BlendShapeWeights.resize(m_CachedMesh->GetBlendShapes().size(), 0.0f);
}

void SkinnedMeshRenderer::Reset()
{
    Super::Reset();
    m_Quality = 0;
    m_UpdateWhenOffscreen = false;
    m_AABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
}

void SkinnedMeshRenderer::Deactivate(int mode)
{
    Super::Deactivate(mode);
    // Taken out directly, since m_Seen may still be true at this point.
    m_ActiveNode.RemoveFromList();
}

void SkinnedMeshRenderer::BecameVisible()
{
    Super::BecameVisible();
    m_Seen = true;
    // With these settings the box depends on bones or weights, which may have changed while the
    // renderer was out of sight without marking its transform.
    if (m_UpdateWhenOffscreen || m_RootBone.GetInstanceID() != 0 || !m_BlendShapeWeights.empty())
        m_TransformDirty = true;
    UpdateSkinListMembership(IsActive());
    // The frame's skinning pass may have run before the renderer came into view; this makes Render
    // skin it before the first draw. PrepareSkin clears the flag.
    m_SkinBeforeDraw = true;
    // The count is tested so that becoming visible takes back a pause only when one is in force;
    // BecameInvisible adds one.
    if (m_Cloth != nullptr && m_Cloth->GetClothPauseCount() > 0)
        m_Cloth->AdjustClothPause(false);
}

void SkinnedMeshRenderer::BecameInvisible()
{
    Super::BecameInvisible();
    m_Seen = false;
    UpdateSkinListMembership(IsActive());
    if (m_Cloth != nullptr)
        m_Cloth->AdjustClothPause(true);
}

void SkinnedMeshRenderer::UpdateRenderer()
{
    // Bones move without telling this renderer, so while its box depends on them, on a root bone
    // or on blend weights, it asks for an update again and marks its box as out of date.
    if (GetEnabled() && IsActive() && (m_UpdateWhenOffscreen || m_RootBone.GetInstanceID() != 0 || !m_BlendShapeWeights.empty()))
    {
        SetInUpdateList(true);
        m_TransformDirty = true;
        BoundsChanged();
    }
    UpdateSkinListMembership(IsActive());
    Super::UpdateRenderer();
}

void SkinnedMeshRenderer::SetUpdateWhenOffscreen(bool update)
{
    m_UpdateWhenOffscreen = update;
    SetInUpdateList(IsActive());
    BoundsChanged();
}

AABB SkinnedMeshRenderer::GetLocalBounds()
{
    // Refreshed first, because the refresh may recompute m_AABB as well as the box in
    // m_TransformInfo.
    RefreshTransformInfoIfDirty();
    return m_UpdateWhenOffscreen ? m_TransformInfo.localAABB : m_AABB;
}

void SkinnedMeshRenderer::SetLocalBounds(const AABB& bounds)
{
    m_AABB = bounds;
    // A box set by the caller is final: with the flag still set, UpdateTransformInfo would replace
    // it by one computed from the mesh or the bones.
    m_DirtyAABB = false;
    BoundsChanged();
}

void SkinnedMeshRenderer::SetBlendShapeWeight(int index, float weight)
{
    if (index < 0 || size_t(index) >= m_BlendShapeWeights.size())
    {
        ErrorString(Format("Array index (%d) is out of bounds (size=%zu)", index, m_BlendShapeWeights.size()));
        return;
    }
    m_BlendShapeWeights[size_t(index)] = weight;
    // The weight scales the shape's share of the box in UpdateTransformInfo.
    BoundsChanged();
}

float SkinnedMeshRenderer::GetBlendShapeWeight(int index) const
{
    return index >= 0 && size_t(index) < m_BlendShapeWeights.size() ? m_BlendShapeWeights[size_t(index)] : 0.0f;
}

// ---- Bones ----

Transform& SkinnedMeshRenderer::GetRootTransform() const
{
    Transform* root = m_RootBone.Deref();
    return root != nullptr ? *root : GetRenderingTransform();
}

bool SkinnedMeshRenderer::ComputeBoneWorldMatrices(std::vector<Matrix4x4f>& matrices) const
{
    // The result lines up with m_Bones: a missing bone keeps its slot as identity, so that indices
    // into bind poses and bone boxes still match. False means that no bone was found, which
    // includes an empty bone list.
    matrices.assign(m_Bones.size(), Matrix4x4f::identity);
    bool any = false;
    for (size_t i = 0; i < m_Bones.size(); ++i)
    {
        if (Transform* bone = m_Bones[i].Deref())
        {
            bone->GetLocalToWorldMatrix(matrices[i]);
            any = true;
        }
    }
    return any;
}

bool SkinnedMeshRenderer::ComputeBoxFromBones(const std::vector<Matrix4x4f>& matrices, MinMaxAABB& box)
{
    if (m_CachedMesh == nullptr)
        return false;
    const std::vector<MinMaxAABB>& boxes = m_CachedMesh->GetCachedBonesBounds();
    // Both tests guard the indexing by bone. On success the box is in the space the matrices lead
    // to, world or root, and it may still be empty when no bone has a box of its own; callers test
    // for that.
    if (boxes.size() != matrices.size() || size_t(m_CachedMesh->GetMaxBoneIndex()) >= matrices.size())
        return false;
    box = MinMaxAABB();
    for (size_t i = 0; i < boxes.size(); ++i)
        if (!boxes[i].IsEmpty())
            box.Encapsulate(TransformBox(boxes[i], matrices[i]));
    return true;
}

// ---- Skinning ----

bool SkinnedMeshRenderer::PrepareSkin(SkinMeshInfo& info, UInt32 channels, int flags)
{
    // Cleared before the tests below, so a mesh that cannot be skinned does not keep asking
    // through this flag.
    m_SkinBeforeDraw = false;
    Mesh* mesh = m_CachedMesh;
    if (mesh == nullptr || mesh->GetSubMeshCount() == 0)
        return false;
    const int boneCount = int(m_Bones.size());
    if (boneCount > 0)
    {
        // A negative index, or bones without influences for them, would index the poses wild.
        bool negative = false;
        for (const BoneInfluence& influence : mesh->GetBoneWeights())
            for (int bone : influence.boneIndex)
                negative = negative || bone < 0;
        // Poses are computed per bone from the bind pose of the same index, so the counts must be
        // equal and the highest index must be below them: with 20 bones, 19 passes and 20 is
        // refused.
        if (size_t(boneCount) != mesh->GetBindposes().size() || mesh->GetMaxBoneIndex() >= boneCount || negative ||
            mesh->GetBoneWeights().empty())
        {
            ErrorStringObject("Number of bind poses doesn't match number of bones in skinned mesh.", GetInstanceID());
            return false;
        }
    }
    info = SkinMeshInfo();
    info.bonesPerVertex = GetBonesPerVertex();
    info.boneCount = boneCount;
    info.vertexCount = int(mesh->GetVertexCount());
    if (boneCount > 0)
    {
        Transform& root = GetRootTransform();
        Matrix4x4f rootMatrix;
        // The usual matrix takes out the root's position and rotation but not its scale. The scale
        // therefore ends up in the skinned vertices, and UpdateTransformInfo gives a world matrix
        // without it. For the cloth the position alone is taken out, so the axes stay those of the
        // world.
        if ((flags & kSkinRootTranslation) != 0)
            rootMatrix.SetTranslate(-root.GetPosition());
        else
            root.GetWorldToLocalMatrixNoScale(rootMatrix);
        info.influences = mesh->GetSkinInfluence(info.bonesPerVertex);
        std::vector<Matrix4x4f> bones;
        // Left before the poses are allocated, so there is nothing to free on this way out.
        if (!ComputeBoneWorldMatrices(bones))
            return false;
        // The poses travel in the record. The failure exit further down frees them here; after
        // success the caller has to see to it, as BakeMesh does once it has deformed the vertices.
        info.pose = AllocateSkinPoses(boneCount);
        const std::vector<Matrix4x4f>& bindPoses = mesh->GetBindposes();
        // Read from the right: the bind pose takes a mesh vertex into the bone's space, the bone
        // takes it into the world, and the root matrix into the space the renderer is drawn in.
        for (int i = 0; i < boneCount; ++i)
            info.pose[i] = rootMatrix * (bones[size_t(i)] * bindPoses[size_t(i)]);
    }

    const bool created = m_VBO == nullptr && (flags & kSkinNoNewBuffer) == 0 && IsGfxDevice();
    // A buffer whose stream 0 cannot be accessed cannot take new vertices, so it is given up and
    // replaced by a dynamic one below.
    if (m_VBO != nullptr && m_VBO->GetStreamMode(0) == kStreamModeNoAccess && IsGfxDevice())
    {
        GetGfxDevice().DeleteVBO(m_VBO);
        m_VBO = nullptr;
    }
    if (m_VBO == nullptr && (flags & kSkinNoNewBuffer) == 0 && IsGfxDevice())
    {
        m_VBO = GetGfxDevice().CreateVBO();
        if (m_VBO != nullptr)
        {
            // Stream 0 is rewritten whenever the mesh is skinned, while the indices stay as the
            // mesh has them.
            m_VBO->SetVertexStreamMode(0, kStreamModeDynamic);
            m_VBO->SetIndicesDynamic(false);
        }
        m_Reupload = true;
    }

    // Comes before the channels are read, so that a color channel requested here is among those
    // copied to the buffer.
    mesh->RequestColorChannel(channels);
    m_AvailableChannels = mesh->GetAvailableChannels();

    const VertexData& data = mesh->GetVertexData();
    const StreamInfo& stream = data.GetStream(0);
    info.inVertices = data.GetDataPtr() != nullptr ? data.GetDataPtr() + stream.offset : nullptr;
    info.inStride = int(stream.stride);
    // The output has the layout of stream 0, so the strides are equal and the normal and tangent
    // offsets serve for reading and for writing.
    info.outStride = int(stream.stride);
    info.skinNormals = data.HasChannel(kShaderChannelNormal);
    info.skinTangents = data.HasChannel(kShaderChannelTangent);
    info.normalOffset = int(data.GetChannel(kShaderChannelNormal).offset);
    info.tangentOffset = int(data.GetChannel(kShaderChannelTangent).offset);
    if ((stream.channelMask & ~kSkinnedChannels) != 0)
        ErrorString(Format("Skinned mesh stream should contain only positions, normals and tangents. channelMask was %lx",
                           static_cast<unsigned long>(stream.channelMask)));
    // The mesh has no vertices on the CPU to skin from; the poses allocated above are released
    // before leaving.
    if (info.inVertices == nullptr)
    {
        FreeSkinPoses(info.pose);
        info.pose = nullptr;
        return false;
    }

    // Fills the whole buffer, including indices and channels that skinning does not touch. Under
    // kSkinNoNewBuffer this is left out and m_Reupload stays set for the next ordinary call.
    if (m_VBO != nullptr && (created || (flags & kSkinNoNewBuffer) == 0) && (m_Reupload || m_VBO->IsVertexBufferLost()))
    {
        mesh->CopyToVBO(m_AvailableChannels, *m_VBO);
        m_Reupload = false;
    }
    if ((flags & kSkinToCpuCopy) != 0)
    {
        // 1000 vertices with a stride of 40 bytes take 40000 bytes. The record points into this
        // vector, so it must not be resized until the skinning is done.
        m_SkinnedVertices.resize(size_t(info.outStride) * size_t(info.vertexCount));
        info.outVertices = m_SkinnedVertices.data();
    }
    return true;
}

void SkinnedMeshRenderer::UpdateAllSkinnedMeshes(bool framePass)
{
    // Renderers driving a cloth are skinned by the cloth pass only, into their CPU copies, relative
    // to the root's position.
    const int flags = framePass ? 0 : (kSkinToCpuCopy | kSkinRootTranslation);
    // The list describes the latest pass alone. From here on records[i] belongs to gAccepted[i];
    // both are filled together below and must stay in step.
    gAccepted.clear();
    gAccepted.shrink_to_fit();
    gAccepted.reserve(8);
    std::vector<SkinMeshInfo> records;
    for (ListNode<SkinnedMeshRenderer>* node = gActiveSkins.Begin(); node != gActiveSkins.End(); node = node->GetNext())
    {
        SkinnedMeshRenderer& renderer = *node->GetData();
        // Leaves out renderers with a cloth in the frame pass and those without one in the cloth
        // pass, so the two passes share no renderer.
        if ((renderer.m_Cloth != nullptr) == framePass)
            continue;
        SkinMeshInfo info;
        // The cloth needs the normals whether or not a shader asked for them.
        const UInt32 channels = renderer.m_AvailableChannels | (framePass ? 0u : (1u << kShaderChannelNormal));
        if (renderer.PrepareSkin(info, channels, flags))
        {
            gAccepted.push_back(&renderer);
            records.push_back(info);
        }
    }
    if (gAccepted.empty())
        return;
    if (!IsGfxDevice())
    {
        // Headless without a device the cloth pass still skins on this thread: the cloth needs it.
        for (SkinMeshInfo& info : records)
        {
            // Nothing is drawn without a device, so the frame pass skips the skinning and goes
            // straight to the cleanup of its records.
            if (!framePass)
                SkinJob(info);
            SkinJobCleanup(info);
        }
    }
    else
    {
        GfxDevice& device = GetGfxDevice();
        // Both OpenGL ES devices answer fence 0.
        const UInt32 fence = 0;
        device.BeginSkinning(int(gAccepted.size()));
        for (size_t i = 0; i < gAccepted.size(); ++i)
        {
            gAccepted[i]->m_CachedMesh->RecordDeviceFence(fence);
            // The cloth pass skins into the CPU copies; the upload follows the cloth jobs.
            device.SkinMesh(records[i], framePass ? gAccepted[i]->m_VBO : nullptr);
        }
        device.EndSkinning();
    }
    if (framePass)
        return;
    for (size_t i = 0; i < gAccepted.size(); ++i)
    {
        SkinnedMeshRenderer& renderer = *gAccepted[i];
        const SkinMeshInfo& info = records[i];
        UInt8* out = static_cast<UInt8*>(info.outVertices);
        // Handed over after the skinning above has ended. The pointers go into one interleaved
        // array: with a normal offset of 12, the first normal is at out + 12 and the next one
        // outStride bytes further. Null tells the cloth that a channel is missing.
        if (renderer.m_Cloth == nullptr || out == nullptr)
            continue;
        renderer.m_Cloth->ReceiveSkinnedVertices(out, info.skinNormals ? out + info.normalOffset : nullptr,
                                                 info.skinTangents ? out + info.tangentOffset : nullptr, info.outStride);
    }
}

void SkinnedMeshRenderer::CopyClothResultsToBuffers()
{
    for (SkinnedMeshRenderer* renderer : gAccepted)
    {
        // After a frame pass the list may hold renderers without a CPU copy; these have been
        // skinned into their buffers already.
        if (renderer->m_SkinnedVertices.empty() || renderer->m_VBO == nullptr)
            continue;
        VertexStreamData stream;
        if (!renderer->m_VBO->MapVertexStream(stream, 0))
            continue;
        // The smaller of the two sizes, so that neither the copy is read nor the mapped stream
        // written past its end if they differ.
        const size_t bytes = std::min(renderer->m_SkinnedVertices.size(), size_t(stream.stride) * size_t(stream.vertexCount));
        std::memcpy(stream.buffer, renderer->m_SkinnedVertices.data(), bytes);
        renderer->m_VBO->UnmapVertexStream(0);
    }
}

void SkinnedMeshRenderer::Render(int subsetIndex, const ChannelAssigns& channels)
{
    Mesh* mesh = m_CachedMesh;
    if (mesh == nullptr || !IsGfxDevice())
        return;
    if (mesh->GetBoneWeights().empty() && mesh->GetBlendShapes().empty())
    {
        ErrorStringObject("SkinnedMeshRenderer requires a mesh with skinning or blendshape information.", GetInstanceID());
        return;
    }
    GfxDevice& device = GetGfxDevice();
    // Skins here when the renderer has just come into view, the mesh has changed or the buffer is
    // missing or lost. Otherwise the buffer filled by the last pass is drawn as it is.
    if (m_SkinBeforeDraw || m_Reupload || m_VBO == nullptr || m_VBO->IsVertexBufferLost())
    {
        device.BeginSkinning(1);
        SkinMeshInfo info;
        const bool prepared = PrepareSkin(info, channels.GetSourceMap(), 0);
        if (prepared)
        {
            mesh->RecordDeviceFence(0);
            device.SkinMesh(info, m_VBO);
        }
        // Closes the bracket opened above even when the preparation failed; only then may the
        // method return.
        device.EndSkinning();
        if (!prepared || m_VBO == nullptr)
            return;
    }
    if (MaterialPropertyBlock* block = GetPropertyBlock())
        device.SetMaterialProperties(*block);
    const UInt32 index = UInt32(std::clamp(subsetIndex, 0, int(mesh->GetSubMeshCount()) - 1));
    const SubMesh& subMesh = mesh->GetSubMesh(index);
    m_VBO->DrawIndexed(channels, subMesh.firstByte, subMesh.indexCount, GfxPrimitiveType(subMesh.topology), subMesh.firstVertex,
                       subMesh.vertexCount);
}

// ---- Bounds ----

void SkinnedMeshRenderer::UpdateTransformInfo()
{
    Transform& root = GetRootTransform();
    Vector3f position;
    Quaternionf rotation;
    const int scaleKind = int(root.GetPositionAndRotationWithType(position, rotation));
    Matrix4x4f rootTR;
    rootTR.SetTR(position, rotation);
    Matrix4x4f rootMatrix;
    root.GetLocalToWorldMatrix(rootMatrix);
    // Also true for an unscaled root, where the position and rotation are already the whole matrix
    // and both branches would place the mesh alike.
    const bool boneSkinned = m_CachedMesh == nullptr || !m_CachedMesh->GetBoneWeights().empty() || scaleKind == 0;
    int kind = scaleKind;
    if (boneSkinned)
    {
        m_TransformInfo.worldMatrix = rootTR;
        // The scale is in the vertices already, so its flags are dropped except the one for
        // mirroring, which reverses the winding of the triangles.
        m_TransformInfo.transformType = scaleKind & kOddNegativeScaleTransform;
        m_TransformInfo.invScale = 1.0f;
    }
    else
    {
        m_TransformInfo.worldMatrix = rootMatrix;
        Matrix4x4f split, scaleMatrix;
        float uniformScale = 1.0f;
        kind = int(root.GetWorldMatrixSplitScale(split, scaleMatrix, uniformScale));
        m_TransformInfo.transformType = kind;
        // A uniform scale of 2 gives 0.5; a scale of 0 gives 1 to avoid the division.
        m_TransformInfo.invScale = uniformScale != 0.0f ? 1.0f / uniformScale : 1.0f;
    }
    // A weighted mix of bone matrices shortens normals: halves of two rotations 90 degrees apart
    // leave a normal in their plane at about 0.71 of its length. The flag marks such normals as
    // not of unit length. With one bone per vertex nothing is mixed.
    if (GetBonesPerVertex() != 1)
        m_TransformInfo.transformType |= kNonUniformScaleTransform;

    if (m_UpdateWhenOffscreen && boneSkinned)
    {
        std::vector<Matrix4x4f> bones;
        MinMaxAABB box;
        if (ComputeBoneWorldMatrices(bones) && ComputeBoxFromBones(bones, box) && !box.IsEmpty())
        {
            // Here the world box is computed first, straight from the bones, and the local one
            // derived from it. If the bones give no usable box, the stored one below is used.
            m_TransformInfo.worldAABB = AABB(box);
            InverseTransformAABB(m_TransformInfo.worldAABB, position, rotation, m_TransformInfo.localAABB);
            return;
        }
    }
    if (m_DirtyAABB)
    {
        bool computed = false;
        if (!boneSkinned && m_CachedMesh != nullptr)
        {
            m_AABB = m_CachedMesh->GetBounds();
            computed = true;
        }
        else
        {
            std::vector<Matrix4x4f> bones;
            MinMaxAABB box;
            Matrix4x4f worldToLocal;
            // Includes the inverse of the root's scale, unlike the matrix in PrepareSkin, because
            // m_AABB is kept in the root's own unscaled space and goes through the full matrix
            // again at the end.
            root.GetWorldToLocalMatrix(worldToLocal);
            if (ComputeBoneWorldMatrices(bones))
                for (Matrix4x4f& bone : bones)
                    bone = worldToLocal * bone;
            if (!bones.empty() && ComputeBoxFromBones(bones, box) && !box.IsEmpty())
            {
                m_AABB = AABB(box);
                computed = true;
            }
        }
        // Without a result the flag stays set, so a later call tries again once the mesh or the
        // bones are there; until then the box is a point at the root.
        if (computed)
            m_DirtyAABB = false;
        else
            m_AABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    }

    // Works on a copy, so that the weights do not add up in m_AABB from call to call. A shape
    // whose largest x delta is 0.02, at weight 50, moves the maximum by 1 in x.
    MinMaxAABB box(m_AABB);
    if (m_CachedMesh != nullptr && !m_BlendShapeWeights.empty())
    {
        const std::vector<MeshBlendShape>& shapes = m_CachedMesh->GetBlendShapes();
        for (size_t i = 0; i < shapes.size() && i < m_BlendShapeWeights.size(); ++i)
        {
            box.m_Min += shapes[i].aabbMinDelta * m_BlendShapeWeights[i];
            box.m_Max += shapes[i].aabbMaxDelta * m_BlendShapeWeights[i];
        }
    }
    const AABB local(box);
    // Without scale the local box can be used directly. With scale it is expressed in the space of
    // position and rotation alone: an extent of 1 under a root scaled by 2 becomes 2.
    if ((boneSkinned ? scaleKind : kind) == 0)
    {
        m_TransformInfo.localAABB = local;
        TransformAABB(local, position, rotation, m_TransformInfo.worldAABB);
    }
    else
    {
        TransformAABBByMatrix(local, rootMatrix, m_TransformInfo.worldAABB);
        Matrix4x4f inverseTR;
        Matrix4x4f::InvertAffine(rootTR, inverseTR);
        TransformAABBByMatrix(local, inverseTR * rootMatrix, m_TransformInfo.localAABB);
    }
}

void SkinnedMeshRenderer::BakeMesh(Mesh& target)
{
    Mesh* mesh = m_CachedMesh;
    if (mesh == nullptr)
        return;
    const PPtr<Transform> savedRoot = m_RootBone;
    // The root bone is cleared for the time of the bake, so that GetRootTransform falls back to
    // the renderer's own transform and the vertices come out relative to it. It is put back at the
    // end, so no return may be added in between.
    m_RootBone = PPtr<Transform>();
    SkinMeshInfo info;
    if (PrepareSkin(info, m_AvailableChannels != 0 ? m_AvailableChannels : mesh->GetAvailableChannels(), kSkinNoNewBuffer))
    {
        // The device may still be reading the target's old vertices, which are about to be
        // overwritten.
        target.WaitOnDeviceFence();
        target.SetBoneWeights(nullptr, 0);
        const VertexData& source = mesh->GetVertexData();
        // Same streams and formats as the source, so the strides and offsets in the record also
        // fit the target.
        target.ResizeVertices(mesh->GetVertexCount(), mesh->GetAvailableChannels(), source.GetStreamsLayout(), source.GetChannelsFormat());
        const VertexData& baked = target.GetVertexData();
        // Every channel first, then the skinned ones over them.
        CopyChannels(mesh->GetVertexCount(), mesh->GetAvailableChannels(), source, const_cast<VertexData&>(baked));
        // Taken after the resize, which may have moved the vertex data.
        info.outVertices = baked.GetDataPtr() + baked.GetStream(0).offset;
        DeformSkinnedMesh(info);
        FreeSkinPoses(info.pose);
        target.CopySubMeshesFrom(*mesh);
        target.SetChannelsDirty(mesh->GetAvailableChannels(), true);
        std::vector<Matrix4x4f> bones;
        MinMaxAABB box;
        Matrix4x4f rootInverse;
        // The same scale-free matrix that PrepareSkin used for the vertices, so the box encloses
        // them in their own space.
        GetRootTransform().GetWorldToLocalMatrixNoScale(rootInverse);
        if (ComputeBoneWorldMatrices(bones))
            for (Matrix4x4f& bone : bones)
                bone = rootInverse * bone;
        if (!bones.empty() && ComputeBoxFromBones(bones, box) && !box.IsEmpty())
            target.SetBounds(AABB(box));
    }
    m_RootBone = savedRoot;
}
