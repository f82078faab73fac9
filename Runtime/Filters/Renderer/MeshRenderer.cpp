/*
 * Draws static meshes, singly or in batches, and keeps the state this needs up to date. Messages
 * from the transform and the mesh set dirty flags; GetMeshUsedForRendering acts on them when the
 * mesh is next asked for and yields the cached mesh or a copy with the non-uniform scale baked
 * into its vertices. RenderMultiple takes gathered draws, cuts them into runs that can share one
 * device batch and sends the rest through DrawSingly. InitializeClass has to run before this
 * works, since it connects the message handlers and registers RenderMultiple as the draw function
 * of this renderer kind.
 */
#include "Runtime/Filters/Renderer/MeshRenderer.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Mesh/MeshBatching.h"
#include "Runtime/Filters/Renderer/MeshFilter.h"
#include "Runtime/Filters/Renderer/SkinnedMeshRenderer.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cmath>

namespace
{
// Dynamic batches: at most this many vertices per mesh, attributes per mesh, and indices and
// vertices per batch (16-bit indices).
const UInt32 kDynamicBatchMaxVertices = 300;
const UInt32 kDynamicBatchMaxAttributes = 900;
const UInt32 kDynamicBatchMaxIndices = 32000;
const UInt32 kDynamicBatchVertexLimit = 65536;
// A scaled copy is rebuilt when the residual scale moves by more than this in some element.
const float kScaleMatrixEpsilon = 0.00001f;
// Scaled copies are hidden and not saved.
const int kScaledMeshHideFlags = 13;

// A pass of the loop clears the lowest set bit, so it runs once per set bit: 11 (binary 1011)
// becomes 10, then 8, then 0, and the count is 3.
int CountBits(UInt32 value)
{
    int count = 0;
    for (; value != 0; value &= value - 1)
        ++count;
    return count;
}

// The sub-mesh at the index clamped to the last; the first record for a mesh without sub-meshes
// is a zero record here (the caller sees an empty draw).
const SubMesh& GetSubMeshFast(const Mesh& mesh, int index)
{
    // A function static, so that the returned reference outlives the call; callers hold on to it
    // while they gather a run.
    static const SubMesh kNoSubMesh;
    const UInt32 count = mesh.GetSubMeshCount();
    if (count == 0)
        return kNoSubMesh;
    // Negative indices are raised to 0 before the cast to unsigned; otherwise -1 would become a
    // huge value and pick the last sub-mesh. With three sub-meshes, -1 gives 0 and 7 gives 2.
    return mesh.GetSubMesh(std::min(UInt32(std::max(index, 0)), count - 1));
}

// The tolerance is absolute and applies per element: 1.0 against 1.000005 counts as equal and
// keeps the scaled copy, 1.0 against 1.0001 makes GetMeshUsedForRendering rebuild it.
bool MatricesEqual(const Matrix4x4f& a, const Matrix4x4f& b)
{
    for (int i = 0; i < 16; ++i)
    {
        if (std::fabs(a.GetPtr()[i] - b.GetPtr()[i]) > kScaleMatrixEpsilon)
            return false;
    }
    return true;
}

// A strip needs one more index to join the next one.
UInt32 IndexTotalOf(const SubMesh& subMesh, bool first)
{
    // Two strips of 10 and 8 indices count as 11 and 11, together 22; two triangle lists of the
    // same sizes count as 18. RenderMultiple sizes the dynamic batch with this sum, so it has to
    // include the joining indices.
    const bool strip = subMesh.topology == kPrimitiveTriangleStripDeprecated;
    return subMesh.indexCount + (strip ? (first ? 1 : 3) : 0);
}

MeshRenderer& RendererOf(const BatchInstanceData& entry)
{
    // The cast is unchecked. It relies on InitializeClass registering RenderMultiple for
    // kRendererMesh, so that the entries come from renderers of this class.
    return *static_cast<MeshRenderer*>(entry.renderer);
}

void DrawSubMesh(Mesh& mesh, VBO& vbo, const ChannelAssigns& channels, int subsetIndex)
{
    // Without this test a mesh without sub-meshes would go to the device as a draw with the zero
    // record.
    if (mesh.GetSubMeshCount() == 0)
        return;
    const SubMesh& subMesh = GetSubMeshFast(mesh, subsetIndex);
    vbo.DrawIndexed(channels, subMesh.firstByte, subMesh.indexCount, GfxPrimitiveType(subMesh.topology), subMesh.firstVertex,
                    subMesh.vertexCount);
}

void DrawSingly(const BatchInstanceData* entries, size_t count, const ChannelAssigns& channels, const Vector4f& savedInstanceValue)
{
    GfxDevice& device = GetGfxDevice();
    for (size_t i = 0; i < count; ++i)
    {
        const BatchInstanceData& entry = entries[i];
        Mesh* mesh = RendererOf(entry).GetMeshUsedForRendering();
        VBO* vbo = mesh != nullptr ? mesh->GetSharedVBO(channels.GetSourceMap()) : nullptr;
        if (vbo == nullptr)
            continue;
        // Put back before each draw, so that a draw starts from the instance vector that was set
        // when RenderMultiple began, whatever was drawn in between.
        device.GetBuiltinParamValues().SetInstanceVectorParam(savedInstanceValue);
        device.SetWorldMatrixWithType(entry.xform, entry.xformType);
        DrawSubMesh(*mesh, *vbo, channels, entry.subsetIndex);
    }
}

// The channels of a dynamic batch's layout that the mesh's own vertices supply. The device buffer
// lists every channel a shader asked of the mesh, also those it lacks (a script's mesh without
// texture coordinates), which a single draw leaves to the attribute defaults; a batch copies the
// vertices and can take only what they hold, so meshes batch together only when they hold the same.
UInt32 DynamicBatchChannels(Mesh& mesh, UInt32 wanted)
{
    VertexUploadData vertices;
    mesh.GetVertexBufferData(vertices, wanted);
    return GetBatchSourceChannels(vertices, mesh.GetChannelsInVBO() & wanted);
}
} // namespace

bool CanUseDynamicBatching(const Mesh& mesh, UInt32 channels, UInt32 vertexCount)
{
    if (mesh.GetMeshCompression() != 0 || mesh.GetIndexBuffer().empty())
        return false;
    // The vertex test comes first and bounds the product, which therefore cannot overflow. With 3
    // channels a mesh of 300 vertices just passes (900); with 4 channels the limit drops to 225
    // vertices, since 226 * 4 is 904.
    return vertexCount <= kDynamicBatchMaxVertices && vertexCount * UInt32(CountBits(channels)) <= kDynamicBatchMaxAttributes;
}

MeshRenderer::MeshRenderer(MemLabelIdentifier label, ObjectCreationMode mode) : Renderer(kRendererMesh, label, mode), m_MeshNode(this)
{
}

MeshRenderer::~MeshRenderer()
{
    // The scaled copy belongs to this renderer alone, so it has to go with it.
    FreeScaledMesh();
}

template<class TransferFunction>
void MeshRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

void MeshRenderer::InitializeClass()
{
    GameObject::RegisterMessageHandler(ClassID(MeshRenderer), kOnTransformChanged, &MeshRenderer::TransformChangedMessage,
                                       kMessageParameterInt);
    GameObject::RegisterMessageHandler(ClassID(MeshRenderer), kOnDidModifyMeshBounds, &MeshRenderer::MeshBoundsChangedMessage,
                                       kMessageParameterNone);
    GameObject::RegisterMessageHandler(ClassID(MeshRenderer), kOnDidModifyMeshDelete, &MeshRenderer::MeshDeletedMessage,
                                       kMessageParameterNone);
    GameObject::RegisterMessageHandler(ClassID(MeshRenderer), kOnDidModifyMesh, &MeshRenderer::MeshChangedMessage, kMessageParameterNone);
    SetBatchDrawFunction(kRendererMesh, &MeshRenderer::RenderMultiple);
}

void MeshRenderer::TransformChangedMessage(Object* receiver, int, MessageData& data)
{
    MeshRenderer& renderer = *static_cast<MeshRenderer*>(receiver);
    // Moving or rotating without a scale change keeps the scaled copy, as the copy holds nothing
    // but the residual scale. The base class still hears of every change through TransformChanged.
    if ((data.GetInt() & kScaleChanged) != 0)
        renderer.m_ScaledMeshDirty = true;
    renderer.TransformChanged();
}

void MeshRenderer::MeshBoundsChangedMessage(Object* receiver, int, MessageData&)
{
    MeshRenderer& renderer = *static_cast<MeshRenderer*>(receiver);
    // Only the boxes are out of date here: the vertices did not change, so the scaled copy is not
    // marked for a rebuild as it is in MeshChangedMessage.
    renderer.m_TransformDirty = true;
    renderer.BoundsChanged();
}

void MeshRenderer::MeshDeletedMessage(Object* receiver, int, MessageData&)
{
    // Dropping the pointer makes GetMeshUsedForRendering return null, so nothing is drawn from the
    // deleted mesh, and UpdateCachedMesh sees a mesh set later as a change.
    static_cast<MeshRenderer*>(receiver)->m_CachedMesh = nullptr;
}

void MeshRenderer::MeshChangedMessage(Object* receiver, int, MessageData&)
{
    MeshRenderer& renderer = *static_cast<MeshRenderer*>(receiver);
    // Both flags are needed for a rebuild: the dirty flag gets GetMeshUsedForRendering past its
    // early return, the modified flag past the test that would keep the copy because the scale is
    // still the same.
    renderer.m_MeshWasModified = true;
    renderer.m_ScaledMeshDirty = true;
    renderer.m_TransformDirty = true;
    renderer.BoundsChanged();
}

void MeshRenderer::CompleteLoad(int mode)
{
    Super::CompleteLoad(mode);
    UpdateCachedMesh();
}

void MeshRenderer::Deactivate(int mode)
{
    Super::Deactivate(mode);
    FreeScaledMesh();
}

void MeshRenderer::SetSharedMesh(PPtr<Mesh> mesh)
{
    m_Mesh = mesh;
    UpdateCachedMesh();
}

void MeshRenderer::UpdateCachedMesh()
{
    Mesh* mesh = m_Mesh;
    // Setting the same mesh again must change nothing, or the static batching indices would be
    // lost although they still fit the mesh.
    if (mesh == m_CachedMesh)
        return;
    // Static batching data (subset indices into a combined mesh) belonged to the old mesh.
    if (m_CachedMesh != nullptr)
        ClearSubsetIndices();
    m_ScaledMeshDirty = true;
    m_MeshWasModified = true;
    m_CachedMesh = mesh;
    m_TransformDirty = true;
    BoundsChanged();
    // The node leaves the old mesh's user list before it joins the new one, so that messages about
    // the old mesh no longer reach this renderer. With a null mesh it stays unlinked.
    m_MeshNode.RemoveFromList();
    if (mesh != nullptr)
        mesh->AddObjectUser(m_MeshNode);
}

void MeshRenderer::UpdateLocalAABB()
{
    if (m_CachedMesh == nullptr)
    {
        m_TransformInfo.localAABB = AABB(Vector3f::zero, Vector3f::zero);
        return;
    }
    // Subset indices exist for a renderer combined into a larger mesh. Its box must come from its
    // own sub-meshes, as the bounds of the combined mesh would cover the other renderers too.
    const std::vector<UInt32>& subsets = GetSubsetIndices();
    if (subsets.empty() || m_CachedMesh->GetSubMeshCount() == 0)
    {
        m_TransformInfo.localAABB = m_CachedMesh->GetBounds();
        return;
    }
    const int materials = GetMaterialCount();
    if (materials <= 1)
    {
        m_TransformInfo.localAABB = GetSubMeshFast(*m_CachedMesh, int(subsets[0])).localAABB;
        return;
    }
    MinMaxAABB box(GetSubMeshFast(*m_CachedMesh, int(subsets[0])).localAABB);
    // Stops at the shorter of materials and subsets, since a subset without a material is not
    // drawn. With subsets 4, 5, 6 and two materials the box covers 4 and 5.
    for (int i = 1; i < materials && size_t(i) < subsets.size(); ++i)
        box.Encapsulate(MinMaxAABB(GetSubMeshFast(*m_CachedMesh, int(subsets[size_t(i)])).localAABB));
    m_TransformInfo.localAABB = AABB(box);
}

Mesh* MeshRenderer::GetMeshUsedForRendering()
{
    if (m_CachedMesh == nullptr)
        return nullptr;
    // Statically batched meshes are already in world space: a scaled copy made before the
    // renderer joined its batch is of the old mesh.
    if (IsPartOfStaticBatch())
        return m_CachedMesh;
    if (!m_ScaledMeshDirty)
        return m_ScaledMesh != nullptr ? m_ScaledMesh->mesh : m_CachedMesh;
    // Cleared before the work, so that later calls take the early return above until a message or
    // a new mesh sets it again.
    m_ScaledMeshDirty = false;

    Matrix4x4f world;
    Matrix4x4f scale;
    float uniformScale = 1.0f;
    const TransformType kind = GetRenderingTransform().GetWorldMatrixSplitScale(world, scale, uniformScale);
    // A mesh without CPU vertices cannot be copied: it is drawn with the full world matrix.
    if ((kind & kNonUniformScaleTransform) == 0 || m_CachedMesh->GetVertexData().GetDataPtr() == nullptr)
    {
        // The scale is no longer non-uniform (or the mesh cannot be copied), so a copy from
        // earlier is given up; the early return above would otherwise keep handing it out.
        FreeScaledMesh();
        m_MeshWasModified = false;
        return m_CachedMesh;
    }
    // A scale that was changed and set back before the next draw ends here and saves the copying
    // of the vertices.
    if (m_ScaledMesh != nullptr && MatricesEqual(m_ScaledMesh->matrix, scale) && !m_MeshWasModified)
        return m_ScaledMesh->mesh;
    if (m_ScaledMesh == nullptr)
    {
        Mesh* copy = static_cast<Mesh*>(Object::CreateByClassID(ClassID(Mesh)));
        if (copy == nullptr)
            return m_CachedMesh;
        // A newly created object has to be reset and loaded before use. The copy is made once and
        // then refilled by CopyTransformed when the scale or the mesh changes.
        copy->Reset();
        copy->CompleteLoad(4);
        copy->SetHideFlags(kScaledMeshHideFlags);
        m_ScaledMesh = new ScaledMesh;
        m_ScaledMesh->mesh = copy;
    }
    m_MeshWasModified = false;
    // Remembered as the scale the vertices are about to be built with; the next dirty call
    // compares against it.
    m_ScaledMesh->matrix = scale;
    m_ScaledMesh->mesh->CopyTransformed(*m_CachedMesh, scale);
    return m_ScaledMesh->mesh;
}

void MeshRenderer::FreeScaledMesh()
{
    if (m_ScaledMesh == nullptr)
        return;
    // The mesh is an engine object and goes through DestroySingleObject, while the small record
    // around it is plain memory. Clearing the pointer lets Deactivate and the destructor both call
    // this.
    DestroySingleObject(m_ScaledMesh->mesh);
    delete m_ScaledMesh;
    m_ScaledMesh = nullptr;
}

int MeshRenderer::GetStaticBatchIndex() const
{
    if (!IsPartOfStaticBatch() || m_CachedMesh == nullptr)
        return 0;
    return m_CachedMesh->GetInstanceID();
}

void MeshRenderer::Render(int subsetIndex, const ChannelAssigns& channels)
{
    Mesh* mesh = GetMeshUsedForRendering();
    if (mesh == nullptr)
        return;
    // Set before the draw, because the device applies them to what is drawn next.
    if (m_CustomProperties != nullptr)
        GetGfxDevice().SetMaterialProperties(*m_CustomProperties);
    DrawMeshSubset(channels, *mesh, subsetIndex);
}

// One round of the outer loop starts at "index", moves "end" forward while the next entry still
// fits, draws that stretch and goes on from "end". Two static renderers of one combined mesh
// followed by three small meshes give a static batch of entries 0 and 1 and, if the tests pass, a
// dynamic batch of entries 2 to 4. Order is kept: an entry that does not fit ends the run and is
// not skipped over.
void MeshRenderer::RenderMultiple(const BatchInstanceData* entries, size_t count, const ChannelAssigns& channels)
{
    GfxDevice& device = GetGfxDevice();
    const UInt32 wanted = channels.GetSourceMap();
    const Vector4f savedInstanceValue = device.GetBuiltinParamValues().GetInstanceVectorParam();
    // Without loaded settings (tools, tests) the setting's default: on.
    const BuildSettings* settings = GetBuildSettingsIfLoaded();
    const bool dynamicBatching = settings == nullptr || settings->enableDynamicBatching;

    size_t index = 0;
    while (index < count)
    {
        const BatchInstanceData& first = entries[index];
        Mesh* mesh = RendererOf(first).GetMeshUsedForRendering();
        VBO* vbo = mesh != nullptr ? mesh->GetSharedVBO(wanted) : nullptr;
        if (vbo == nullptr)
        {
            // An entry without a mesh or device buffer has nothing to draw; it is passed over
            // alone.
            ++index;
            continue;
        }
        const UInt32 meshChannels = mesh->GetChannelsInVBO() & wanted;
        const int key = RendererOf(first).GetStaticBatchIndex();
        const SubMesh& subMesh = GetSubMeshFast(*mesh, first.subsetIndex);
        const int topology = subMesh.topology;
        UInt32 indexTotal = IndexTotalOf(subMesh, true);
        size_t end = index + 1;

        // Static path: the key is the instance ID of the combined mesh, so equal keys mean the
        // same vertex and index data, and the parts differ just in the ranges they draw.
        if (key != 0)
        {
            const UInt32 maxIndices = UInt32(device.GetMaxStaticBatchIndices());
            for (; end < count; ++end)
            {
                const BatchInstanceData& next = entries[end];
                MeshRenderer& renderer = RendererOf(next);
                if (next.xformType != first.xformType || renderer.GetStaticBatchIndex() != key)
                    break;
                Mesh* nextMesh = renderer.GetMeshUsedForRendering();
                if (nextMesh == nullptr)
                    break;
                const SubMesh& nextSubMesh = GetSubMeshFast(*nextMesh, next.subsetIndex);
                if (nextSubMesh.topology != topology || nextMesh->GetSharedVBO(wanted) != vbo ||
                    (nextMesh->GetChannelsInVBO() & wanted) != meshChannels)
                    break;
                // The limit is tested before the entry is accepted. With a limit of 100, lists of
                // 60, 30 and 30 indices give 60, 90, then 120: the third starts a new run.
                const UInt32 grown = indexTotal + IndexTotalOf(nextSubMesh, false);
                if (grown > maxIndices)
                    break;
                indexTotal = grown;
            }
            // A batch needs at least two parts and the index data on the CPU, from which the
            // parts' indices are gathered; otherwise the same entries are drawn one after another.
            if (end - index >= 2 && !mesh->GetIndexBuffer().empty())
            {
                IndexUploadData indices;
                mesh->GetIndexBufferData(indices);
                device.BeginStaticBatching(channels, GfxPrimitiveType(topology));
                for (size_t i = index; i < end; ++i)
                {
                    const SubMesh& part = GetSubMeshFast(*mesh, entries[i].subsetIndex);
                    device.StaticBatchMesh(part.firstVertex, part.vertexCount, indices, part.firstByte, part.indexCount);
                }
                // One matrix serves the whole run, because the vertices of statically batched
                // meshes are already in world space.
                device.EndStaticBatching(*vbo, first.xform, first.xformType, mesh->GetChannelsInVBO());
            }
            else
                DrawSingly(entries + index, end - index, channels, savedInstanceValue);
            index = end;
            continue;
        }

        // Dynamic path: it copies and transforms vertices on the CPU, which is limited to small
        // meshes of triangles or strips. An entry that cannot start a batch is drawn alone, and
        // the next one gets its own chance.
        const bool canStart = dynamicBatching && CanUseDynamicBatching(*mesh, wanted, subMesh.vertexCount) &&
                              indexTotal < kDynamicBatchMaxIndices &&
                              (topology == kPrimitiveTriangles || topology == kPrimitiveTriangleStripDeprecated);
        if (!canStart)
        {
            DrawSingly(entries + index, 1, channels, savedInstanceValue);
            ++index;
            continue;
        }
        const UInt32 batchChannels = DynamicBatchChannels(*mesh, wanted);
        UInt32 vertexTotal = subMesh.vertexCount;
        // A record of the sub-mesh last checked passes the sub-mesh's checks again (its topology,
        // the batching limits and its device buffer do not change while the run is gathered).
        const Mesh* checkedMesh = mesh;
        int checkedSubset = first.subsetIndex;
        for (; end < count; ++end)
        {
            const BatchInstanceData& next = entries[end];
            MeshRenderer& renderer = RendererOf(next);
            // A statically batched renderer ends the run; the next round of the outer loop takes
            // it down the static path.
            if (next.xformType != first.xformType || renderer.IsPartOfStaticBatch())
                break;
            Mesh* nextMesh = renderer.GetMeshUsedForRendering();
            if (nextMesh == nullptr)
                break;
            const SubMesh& nextSubMesh = GetSubMeshFast(*nextMesh, next.subsetIndex);
            const bool checked = nextMesh == checkedMesh && next.subsetIndex == checkedSubset;
            if (!checked && (nextSubMesh.topology != topology || !CanUseDynamicBatching(*nextMesh, wanted, nextSubMesh.vertexCount)))
                break;
            const UInt32 vertices = vertexTotal + nextSubMesh.vertexCount;
            const UInt32 grownIndices = indexTotal + IndexTotalOf(nextSubMesh, false);
            // The vertex total stays below 65536 so that 16-bit indices reach all of them. Lists
            // of 900 indices stop at 35 parts (31500), since a 36th would make 32400.
            if (vertices >= kDynamicBatchVertexLimit || grownIndices > kDynamicBatchMaxIndices)
                break;
            if (!checked)
            {
                // A mesh without a device buffer or with other channels ends the run: the batch
                // has one vertex layout, taken from its first mesh.
                VBO* nextVBO = nextMesh->GetSharedVBO(wanted);
                if (nextVBO == nullptr || DynamicBatchChannels(*nextMesh, wanted) != batchChannels)
                    break;
                checkedMesh = nextMesh;
                checkedSubset = next.subsetIndex;
            }
            vertexTotal = vertices;
            indexTotal = grownIndices;
        }
        if (vertexTotal == 0 || indexTotal == 0)
        {
            index = end;
            continue;
        }
        // Copying a single mesh into a batch would save no draw call, so it is drawn from its own
        // buffer.
        if (end - index == 1)
        {
            DrawSingly(entries + index, 1, channels, savedInstanceValue);
            ++index;
            continue;
        }
        // The totals were summed over exactly the entries added below; a change to the gathering
        // loop has to keep the two in step.
        device.BeginDynamicBatching(channels, batchChannels, vertexTotal, indexTotal, GfxPrimitiveType(topology));
        // Runs are mostly one mesh many times: its vertex and index data are taken once.
        Mesh* lastPart = nullptr;
        VertexUploadData vertices;
        IndexUploadData indices;
        for (size_t i = index; i < end; ++i)
        {
            // The gathering loop has already brought this renderer's mesh up to date, so the same
            // mesh comes back and it cannot be null.
            Mesh& part = *RendererOf(entries[i]).GetMeshUsedForRendering();
            const SubMesh& partSubMesh = GetSubMeshFast(part, entries[i].subsetIndex);
            if (&part != lastPart)
            {
                part.GetVertexBufferData(vertices, batchChannels);
                part.GetIndexBufferData(indices);
                lastPart = &part;
            }
            device.DynamicBatchMesh(entries[i].xform, vertices, partSubMesh.firstVertex, partSubMesh.vertexCount, indices,
                                    partSubMesh.firstByte, partSubMesh.indexCount);
        }
        // The batched normals went through the full matrices: no longer of unit length.
        int transformType = entries[end - 1].xformType;
        // Replaces the two low bits by the non-uniform flag and keeps the higher ones. The last
        // entry can stand for the run because its transform type equals that of the first.
        if ((transformType & kUniformScaleTransform) != 0)
            transformType = (transformType & ~3) | kNonUniformScaleTransform;
        device.SetInverseScale(1.0f);
        device.EndDynamicBatching(transformType);
        index = end;
    }
}

IMPLEMENT_CLASS_WITH_INIT(MeshRenderer, &MeshRenderer::InitializeClass, nullptr, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(MeshRenderer)

// The renderer base first: its class callbacks come with its own registration.
void RegisterMeshRendererClasses()
{
    RegisterClass_Renderer();
    RegisterClass_MeshFilter();
    RegisterClass_MeshRenderer();
    RegisterClass_SkinnedMeshRenderer();
}
