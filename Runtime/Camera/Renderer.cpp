/*
 * Keeps a renderer component in step with the renderer scene and supplies drawing with its
 * matrices, bounds, materials and subsets. Joining the scene is deferred: a renderer is linked
 * into the update list, and the walk installed as the render manager's hook later adds it and
 * fills its node. Leaving goes through RemoveFromScene at once, while transform and bounds changes
 * only set dirty flags. m_SceneHandle is -1 outside the scene and is tested before a node is
 * reached through it. The free functions near the end compute a game object's bounds from its
 * renderer or, failing that, its mesh filter.
 */
#include "Runtime/Camera/Renderer.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Camera/Culler.h"
#include "Runtime/Camera/LODGroup.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Serialize/SerializeMathTypes.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Transform/Transform.h"

#include <cmath>

namespace
{
// Bit of a game object's message mask: some component receives "OnWillRenderObject".
const UInt32 kWillRenderObjectMessageBit = 1u << 4;

// RendererUpdateList: renderers that join or leave the scene at the next pre-render step.
List<Renderer> gUpdateList;

// The positions of statically batched renderers without a batch root (hide flags 13).
PPtr<Transform> gIdentityTransform;

// While this is null, the bounds functions below have only a renderer to go by.
MeshFilterBoundsFunction gMeshFilterBounds = nullptr;

// A BaseRenderer need not be a component; one that is not a Renderer has no game object to message
// and is passed over.
void SendWillRenderObject(BaseRenderer* renderer)
{
    if (Renderer* component = dynamic_cast<Renderer*>(renderer))
        component->SendMessage(kOnWillRenderObject);
}

bool IsFiniteBox(const AABB& box)
{
    const Vector3f& c = box.GetCenter();
    const Vector3f& e = box.GetExtent();
    return std::isfinite(c.x) && std::isfinite(c.y) && std::isfinite(c.z) && std::isfinite(e.x) && std::isfinite(e.y) &&
           std::isfinite(e.z);
}
} // namespace

// The list node carries this pointer as its data; UpdateRenderersOnList reads it back to find the
// renderer.
Renderer::Renderer(RendererType type, MemLabelIdentifier label, ObjectCreationMode mode)
    : Component(label, mode), BaseRenderer(type), m_UpdateListNode(this)
{
}

Renderer::~Renderer()
{
    // Scene removal normally happened in Deactivate. A node still naming this renderer (never
    // deactivated, or its removal deferred by a cull under way) must not reach it again.
    if (RendererScene* scene = GetRendererScenePtr())
    {
        if (m_SceneHandle != -1)
        {
            scene->RemoveRenderer(m_SceneHandle);
            // A locked scene defers the removal, so the node may still hold this pointer. The
            // handle is kept for the test that follows.
            m_PendingRemovalHandle = m_SceneHandle;
            m_SceneHandle = -1;
        }
        // The range test must precede GetNode, as the node count may have dropped since the handle
        // was stored. Comparing the renderer protects a slot that meanwhile belongs to another
        // one.
        if (m_PendingRemovalHandle >= 0 && m_PendingRemovalHandle < scene->GetNodeCount() &&
            scene->GetNode(m_PendingRemovalHandle).renderer == this)
            scene->ForgetRenderer(m_PendingRemovalHandle);
        // Cull results gathered for a render under way may also hold this pointer, apart from the
        // scene's nodes.
        if (IsRenderingInProgress() || scene->IsLocked())
            ForgetRendererInAllCullers(this);
    }

    // The property block is owned by the renderer and dies with it.
    delete m_CustomProperties;
    m_CustomProperties = nullptr;
    if (m_LODGroup != nullptr)
        m_LODGroup->RemoveRenderer(*this);
    SetInUpdateList(false);
}

// Only authored state is transferred here. The visible flag, property block, scene handle and list
// membership are runtime state, which CompleteLoad and later calls set up.
template<class TransferFunction>
void Renderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Enabled, "m_Enabled", kHideInEditorMask);
    transfer.Transfer(m_CastShadows, "m_CastShadows");
    transfer.Transfer(m_ReceiveShadows, "m_ReceiveShadows");
    transfer.Transfer(m_LightmapIndex, "m_LightmapIndex", kHideInEditorMask);
    transfer.Transfer(m_LightmapTilingOffset, "m_LightmapTilingOffset", kHideInEditorMask);
    transfer.Transfer(m_Materials, "m_Materials");
    transfer.Transfer(m_SubsetIndices, "m_SubsetIndices", kHideInEditorMask);
    transfer.Transfer(m_StaticBatchRoot, "m_StaticBatchRoot", kHideInEditorMask);
    transfer.Transfer(m_UseLightProbes, "m_UseLightProbes");
    transfer.Align();
    transfer.Transfer(m_LightProbeAnchor, "m_LightProbeAnchor");
}

// Every concrete renderer's registration calls RegisterClass_Renderer; only the first registers.
void Renderer::InternalRegisterClass()
{
    // The base class must be registered first, because the registration below refers to its class
    // ID.
    if (Object::ClassIDToRTTI(Super::GetClassIDStatic()) == nullptr)
        Super::InternalRegisterClass();
    Object::RegisterClass(ClassID(Renderer), Super::GetClassIDStatic(), "Renderer", int(sizeof(Renderer)), nullptr, true);
}

int RegisterClass_Renderer()
{
    static bool registered = false;
    if (!registered)
    {
        registered = true;
        RegisterInitializeClassCallbacks(ClassID(Renderer), &Renderer::InternalRegisterClass, &Renderer::InitializeClass,
                                         &Renderer::PostInitializeClass, &Renderer::CleanupClass);
    }
    return ClassID(Renderer);
}

IMPLEMENT_OBJECT_SERIALIZE(Renderer)

void Renderer::InitializeClass()
{
    GameObject::RegisterMessageHandler(ClassID(Renderer), kOnTransformChanged, &Renderer::TransformChangedMessage, kMessageParameterInt);
    GameObject::RegisterMessageHandler(ClassID(Renderer), kOnLayersChanged, &Renderer::LayersChangedMessage, kMessageParameterNone);
    // The render manager and the culler call back through these two pointers, so neither has to
    // know this class. CleanupClass sets both to null again.
    SetUpdateRenderersOnListFunction(&Renderer::UpdateRenderersOnList);
    SetWillRenderObjectSender(&SendWillRenderObject);
}

namespace
{
// Made at post-initialisation; again on demand should a renderer need it outside that span.
Transform& IdentityTransform()
{
    // Held as a PPtr, so after the transform is destroyed this yields null and a new one is made,
    // not a dangling reference.
    if (Transform* identity = gIdentityTransform)
        return *identity;
    Transform* identity = static_cast<Transform*>(Object::CreateByClassID(ClassID(Transform)));
    identity->SetHideFlags(13);
    identity->Reset();
    gIdentityTransform = identity;
    return *identity;
}
} // namespace

void Renderer::PostInitializeClass()
{
    IdentityTransform();
}

void Renderer::CleanupClass()
{
    if (Transform* identity = gIdentityTransform)
        DestroySingleObject(identity);
    gIdentityTransform = PPtr<Transform>();
    // Process exit: every listed renderer's links are cleared.
    gUpdateList.Clear();
    SetUpdateRenderersOnListFunction(nullptr);
    SetWillRenderObjectSender(nullptr);
}

// Message handlers are plain functions, so this one and the next forward to the member. The static
// cast relies on both being registered for the Renderer class only.
void Renderer::TransformChangedMessage(Object* receiver, int, MessageData&)
{
    static_cast<Renderer*>(receiver)->TransformChanged();
}

void Renderer::LayersChangedMessage(Object* receiver, int, MessageData&)
{
    static_cast<Renderer*>(receiver)->LayerChanged();
}

// ---- Object and component operations ----

void Renderer::CompleteLoad(int mode)
{
    Super::CompleteLoad(mode);
    // The two arrays are loaded independently and may differ in length, while GetSubsetIndex
    // indexes without a range check.
    SyncSubsetIndices();
    if ((mode & 1) == 0)
        SetVisible(m_Visible);
    // An active renderer is listed even when it is disabled; UpdateRenderer makes the final
    // decision and leaves out those that should not be in the scene.
    SetInUpdateList(IsActive());
}

void Renderer::CheckConsistency()
{
    Super::CheckConsistency();
    SyncSubsetIndices();
}

void Renderer::ApplyContextDefaults()
{
    Super::ApplyContextDefaults();
    // A new component starts with one empty material slot.
    SetMaterialCount(1);
}

void Renderer::MessageMaskChanged(int mask)
{
    // The node holds its own copy of this bit: a mask of 0x10 gives 1, a mask of 0x0F gives 0.
    // Outside the scene nothing is lost, since UpdateSceneNode reads the mask afresh on joining.
    if (m_SceneHandle != -1)
        GetRendererScene().GetNode(m_SceneHandle).wantsWillRender = (UInt32(mask) & kWillRenderObjectMessageBit) != 0 ? 1 : 0;
}

void Renderer::Deactivate(int mode)
{
    Super::Deactivate(mode);
    // Both steps are needed, as a renderer may be in the scene, waiting on the list, or both.
    RemoveFromScene();
    SetInUpdateList(false);
}

// ---- BaseRenderer operations ----

void Renderer::SetUnscaledWorldMatrix(Vector3f& position, Quaternionf& rotation)
{
    // Builds the matrix from position and rotation alone, with an inverse scale of 1 to match. The
    // local and world boxes are left as they were.
    GetRenderingTransform().GetPositionAndRotation(position, rotation);
    m_TransformInfo.worldMatrix.SetTR(position, rotation);
    m_TransformInfo.transformType = 0;
    m_TransformInfo.invScale = 1.0f;
}

void Renderer::UpdateTransformInfo()
{
    Transform& transform = GetRenderingTransform();
    // The full local-to-world matrix is taken whenever anything is dirty: a bounds change alone
    // must not transform the fresh local box by a matrix that already lost its residual scale.
    m_TransformInfo.invScale = 1.0f;
    m_TransformInfo.transformType = transform.GetLocalToWorldMatrixAndType(m_TransformInfo.worldMatrix);
    // Likewise the local box is refreshed every time: after a non-uniform split it holds the
    // residual scale, which the full matrix would apply a second time.
    UpdateLocalAABB();
    // The world box has to be taken before the split, while the matrix still holds the full scale:
    // without rotation, an extent of 1 under a scale of 2 in x must give 2 in x.
    TransformAABBByMatrix(m_TransformInfo.localAABB, m_TransformInfo.worldMatrix, m_TransformInfo.worldAABB);
    if (m_TransformInfo.transformType != kNoScaleTransform)
    {
        Matrix4x4f scaleMatrix;
        float uniformScale = 1.0f;
        // Rewrites the world matrix without its residual scale, which goes into scaleMatrix. A
        // uniform scale is reported separately: 2 gives an invScale of 0.5.
        const TransformType kind = transform.GetWorldMatrixSplitScale(m_TransformInfo.worldMatrix, scaleMatrix, uniformScale);
        m_TransformInfo.invScale = 1.0f / uniformScale;
        if ((kind & kNonUniformScaleTransform) != 0)
        {
            UpdateLocalAABB();
            AABB scaled;
            // Moves the residual scale into the local box, so box and reduced matrix still belong
            // together: extent (1, 1, 1) with a residual scale of (2, 1, 1) becomes (2, 1, 1).
            TransformAABBByMatrix(m_TransformInfo.localAABB, scaleMatrix, scaled);
            m_TransformInfo.localAABB = scaled;
        }
    }
}

int Renderer::GetLayer() const
{
    GameObject* gameObject = GetGameObject();
    return gameObject != nullptr ? gameObject->GetLayer() : 0;
}

void Renderer::PrefetchDrawingReferences() const
{
    // Fetches the array of material references, not the materials behind them. This is only a
    // hint, so no result depends on it.
    PrefetchBytes(m_Materials.data(), m_Materials.size() * sizeof(PPtr<Material>));
    if (const GameObject* gameObject = GetGameObjectReference().GetResolvedPointer())
        PrefetchBytes(gameObject, sizeof(GameObject));
}

int Renderer::GetSubsetIndex(int materialIndex) const
{
    // An empty table means that material i draws subset i. With the table {3, 5}, material 1 draws
    // subset 5. The index is not checked and must lie within the table.
    return m_SubsetIndices.empty() ? materialIndex : static_cast<int>(m_SubsetIndices[materialIndex]);
}

void Renderer::BecameVisible()
{
    m_IsVisibleInScene = true;
    InvokeEvent(kBecameVisibleEvent);
    SendMessage(kOnBecameVisible);
}

void Renderer::BecameInvisible()
{
    // The flag changes before anyone is told, so a callback that asks sees the new state.
    m_IsVisibleInScene = false;
    SendMessage(kOnBecameInvisible);
    InvokeEvent(kBecameInvisibleEvent);
}

// ---- Scene membership ----

void Renderer::SetEnabled(bool enabled)
{
    m_Enabled = enabled;
    // Passing the unchanged visible flag makes SetVisible re-evaluate scene membership with the
    // new enabled flag.
    SetVisible(m_Visible);
}

void Renderer::SetVisible(bool visible)
{
    m_Visible = visible;
    const bool should = ShouldBeInScene();
    // The comparison is with the scene, not the update list. A renderer still waiting to join
    // reaches SetInUpdateList again, which ignores the repeat.
    if (should == IsInScene())
        return;
    if (should)
        SetInUpdateList(true);
    else
    {
        // Leaving is immediate, unlike joining. The renderer also comes off the list, so that no
        // update stays pending for it.
        RemoveFromScene();
        SetInUpdateList(false);
        InvokeEvent(kBecameInvisibleEvent);
    }
}

bool Renderer::ShouldBeInScene() const
{
    return m_Enabled && m_Visible && IsActive();
}

void Renderer::SetInUpdateList(bool listed)
{
    // Makes repeated calls harmless: a node already in the wanted state is not linked or unlinked
    // twice.
    if (listed == IsInUpdateList())
        return;
    if (listed)
        gUpdateList.PushBack(m_UpdateListNode);
    else
        m_UpdateListNode.RemoveFromList();
}

void Renderer::UpdateRenderersOnList()
{
    // A renderer destroyed by a callback of another's update unlinks itself from the walk's list.
    List<Renderer> walk;
    // Takes over the whole list and leaves the global one empty. Renderers listed during the walk
    // wait there for the next one, so this loop cannot be kept running by them.
    walk.AppendAllFrom(gUpdateList);
    while (!walk.IsEmpty())
    {
        Renderer* renderer = walk.Front().GetData();
        // Unlinked before its update, so the update may list the renderer again, and the walk
        // advances whatever the update does.
        renderer->m_UpdateListNode.RemoveFromList();
        renderer->UpdateRenderer();
    }
}

void Renderer::UpdateRenderer()
{
    // Flags may have changed since the renderer was listed, so membership is decided again here.
    if (!ShouldBeInScene())
    {
        RemoveFromScene();
        return;
    }
    // A renderer that already has a node keeps it; adding it again would give it two.
    if (m_SceneHandle == -1)
        m_SceneHandle = GetRendererScene().AddRenderer(this);
    UpdateSceneNode();
}

void Renderer::UpdateSceneNode()
{
    if (m_SceneHandle == -1)
        return;
    RendererScene& scene = GetRendererScene();
    // Writes straight into the scene's bounds entry, through the reference the scene hands out.
    // With the box now current, the dirty mark below can be cleared.
    GetWorldAABB(scene.GetBounds(m_SceneHandle));
    RendererSceneNode& node = scene.GetNode(m_SceneHandle);
    node.dirty = 0;
    GameObject* gameObject = GetGameObject();
    // Read in full here because MessageMaskChanged and LayerChanged do nothing while the renderer
    // is outside the scene.
    node.wantsWillRender = gameObject != nullptr && (gameObject->GetSupportedMessages() & kWillRenderObjectMessageBit) != 0 ? 1 : 0;
    node.layer = GetLayer();
    UpdateSceneLODInfo();
}

void Renderer::UpdateSceneLODInfo()
{
    if (m_SceneHandle == -1)
        return;
    // Index 0 with mask 0 is what a renderer without a LOD group gets.
    int index = 0;
    UInt32 mask = 0;
    if (m_LODGroup != nullptr)
        m_LODGroup->GetLODIndexAndMask(*this, index, mask);
    RendererSceneNode& node = GetRendererScene().GetNode(m_SceneHandle);
    node.lodGroupIndex = index;
    node.lodMask = mask;
}

void Renderer::RemoveFromScene()
{
    if (m_SceneHandle == -1)
        return;
    RendererScene& scene = GetRendererScene();
    // While locked, the scene may keep the node after RemoveRenderer. The destructor uses this
    // handle to clear the node if the renderer dies first.
    if (scene.IsLocked())
        m_PendingRemovalHandle = m_SceneHandle;
    scene.RemoveRenderer(m_SceneHandle);
    // Cleared before the callbacks below, so that they find the renderer outside the scene and a
    // nested removal returns at the first test.
    m_SceneHandle = -1;
    if (m_IsVisibleInScene)
        BecameInvisible();
}

void Renderer::BoundsChanged()
{
    // Nothing is recomputed here: the flag covers the cached box and the scene mark covers the
    // node's copy, so several changes in a row cost little.
    m_BoundsDirty = true;
    if (m_SceneHandle != -1)
        GetRendererScene().SetDirty(m_SceneHandle);
}

void Renderer::TransformChanged()
{
    // The world box depends on the matrix, so a moved transform also makes the bounds stale.
    m_TransformDirty = true;
    BoundsChanged();
}

void Renderer::LayerChanged()
{
    if (m_SceneHandle != -1)
        GetRendererScene().GetNode(m_SceneHandle).layer = GetLayer();
}

// ---- Materials and subsets ----

void Renderer::SetMaterialCount(int count)
{
    if (count < 0 || count == GetMaterialCount())
        return;
    // Growing adds empty slots and shrinking drops the last ones. The subset table must follow at
    // once, or GetSubsetIndex could read past its end.
    m_Materials.resize(static_cast<size_t>(count));
    SyncSubsetIndices();
    BoundsChanged();
}

Material* Renderer::GetInstantiatedMaterial(int index)
{
    // An index out of range counts as a null material, for which an instance can still be
    // requested.
    Material* material = index >= 0 && index < GetMaterialCount() ? static_cast<Material*>(m_Materials[index]) : nullptr;
    Material* instance = Material::GetInstantiatedMaterial(material, GetInstanceID(), false);
    if (instance != material && index >= 0)
    {
        // Storing at index 2 with a single slot grows the array to three and leaves slot 1 empty.
        if (GetMaterialCount() < index + 1)
            m_Materials.resize(static_cast<size_t>(index) + 1);
        m_Materials[index] = instance;
    }
    return instance;
}

void Renderer::SetSubsetIndex(int materialIndex, int subsetIndex)
{
    // The implicit mapping is written out before one entry is changed: with three materials,
    // setting entry 1 to 7 gives {0, 7, 2}. A filled table also makes GetRenderingTransform use
    // the static batch root in place of the object's own transform.
    if (m_SubsetIndices.empty())
    {
        m_SubsetIndices.resize(m_Materials.size());
        for (size_t i = 0; i < m_SubsetIndices.size(); ++i)
            m_SubsetIndices[i] = static_cast<UInt32>(i);
    }
    if (materialIndex >= 0 && static_cast<size_t>(materialIndex) < m_SubsetIndices.size())
        m_SubsetIndices[materialIndex] = static_cast<UInt32>(subsetIndex);
    BoundsChanged();
}

void Renderer::ClearSubsetIndices()
{
    // Returns to the one-to-one mapping and to the game object's own transform, which is why the
    // bounds go stale.
    m_SubsetIndices.clear();
    BoundsChanged();
}

void Renderer::SyncSubsetIndices()
{
    // An empty table stays empty, since that has its own meaning.
    if (m_SubsetIndices.empty() || m_SubsetIndices.size() == m_Materials.size())
        return;
    const size_t oldSize = m_SubsetIndices.size();
    m_SubsetIndices.resize(m_Materials.size());
    // Added entries map to themselves: {4, 5} grown to four becomes {4, 5, 2, 3}.
    for (size_t i = oldSize; i < m_SubsetIndices.size(); ++i)
        m_SubsetIndices[i] = static_cast<UInt32>(i);
    BoundsChanged();
}

Transform& Renderer::GetRenderingTransform() const
{
    // The subset table decides the source: without one the object's own transform is used, with
    // one the batch root. The shared identity transform stands in where either is absent, so the
    // result is a valid reference in each case.
    if (m_SubsetIndices.empty())
    {
        GameObject* gameObject = GetGameObject();
        if (Component* own = gameObject != nullptr ? gameObject->GetTransformComponent() : nullptr)
            return *static_cast<Transform*>(own);
    }
    else if (Transform* root = m_StaticBatchRoot)
        return *root;
    return IdentityTransform();
}

Matrix4x4f Renderer::GetWorldToLocalMatrix() const
{
    Matrix4x4f matrix;
    GetRenderingTransform().GetWorldToLocalMatrix(matrix);
    return matrix;
}

Matrix4x4f Renderer::GetLocalToWorldMatrix() const
{
    Matrix4x4f matrix;
    GetRenderingTransform().GetLocalToWorldMatrix(matrix);
    return matrix;
}

// ---- Property block ----

void Renderer::SetPropertyBlock(const MaterialPropertyBlock& block)
{
    delete m_CustomProperties;
    m_CustomProperties = new MaterialPropertyBlock(block);
}

void Renderer::ClearPropertyBlock()
{
    delete m_CustomProperties;
    m_CustomProperties = nullptr;
}

// The block is made on first use and stays owned by the renderer. Do not keep the reference across
// SetPropertyBlock or ClearPropertyBlock, both of which delete the block.
MaterialPropertyBlock& Renderer::GetPropertyBlockRef()
{
    if (m_CustomProperties == nullptr)
        m_CustomProperties = new MaterialPropertyBlock();
    return *m_CustomProperties;
}

// ---- Lightmaps and light probes ----

void Renderer::SetLightmapTilingOffset(const Vector4f& tilingOffset)
{
    if (tilingOffset.x != m_LightmapTilingOffset.x || tilingOffset.y != m_LightmapTilingOffset.y ||
        tilingOffset.z != m_LightmapTilingOffset.z || tilingOffset.w != m_LightmapTilingOffset.w)
        m_LightmapTilingOffset = tilingOffset;
}

// The anchor wins over the bounds centre supplied by the caller, which wins over the renderer's
// own. A box containing infinity or NaN gives the origin, so the probe lookup receives finite
// numbers.
Vector3f Renderer::GetLightProbeInterpolationPosition(const AABB* nodeBounds)
{
    if (Transform* anchor = m_LightProbeAnchor)
        return anchor->GetPosition();
    if (nodeBounds != nullptr)
        return nodeBounds->GetCenter();
    AABB bounds;
    GetWorldAABB(bounds);
    return IsFiniteBox(bounds) ? bounds.GetCenter() : Vector3f::zero;
}

// ---- Bounds of a game object ----

void SetMeshFilterBoundsFunction(MeshFilterBoundsFunction function)
{
    gMeshFilterBounds = function;
}

namespace
{
Renderer* DrawingRenderer(GameObject& gameObject)
{
    Renderer* renderer = gameObject.QueryComponent<Renderer>();
    // An inactive object or a hidden renderer counts as having none, which sends both bounds
    // functions to the mesh filter.
    return renderer != nullptr && gameObject.IsActive() && renderer->GetVisible() ? renderer : nullptr;
}

Transform* TransformOf(GameObject& gameObject)
{
    return static_cast<Transform*>(gameObject.GetTransformComponent());
}
} // namespace

bool CalculateWorldBounds(GameObject& gameObject, AABB& result)
{
    if (Renderer* renderer = DrawingRenderer(gameObject))
    {
        renderer->GetWorldAABB(result);
        return true;
    }
    AABB meshBounds;
    Transform* transform = TransformOf(gameObject);
    if (gMeshFilterBounds != nullptr && transform != nullptr && gMeshFilterBounds(gameObject, meshBounds))
    {
        // The mesh filter's box is in local space and has to be brought into the world.
        Matrix4x4f localToWorld;
        transform->GetLocalToWorldMatrix(localToWorld);
        TransformAABBByMatrix(meshBounds, localToWorld, result);
        return true;
    }
    // On failure the result is still written, as an empty box at the origin.
    result = AABB(Vector3f::zero, Vector3f::zero);
    return false;
}

bool CalculateLocalBounds(GameObject& gameObject, AABB& result)
{
    Transform* transform = TransformOf(gameObject);
    if (Renderer* renderer = DrawingRenderer(gameObject); renderer != nullptr && transform != nullptr)
    {
        // The cached box and matrix are read directly below, so they must be brought up to date
        // first.
        renderer->RefreshTransformInfoIfDirty();
        Matrix4x4f worldToLocal;
        transform->GetWorldToLocalMatrix(worldToLocal);
        // The cached local box fits only the renderer's cached matrix, which may have lost its
        // scale or come from a batch root. Going through world space brings the box into this
        // object's own space.
        const Matrix4x4f toLocal = worldToLocal * renderer->GetWorldMatrix();
        TransformAABBByMatrix(renderer->GetLocalAABB(), toLocal, result);
        return true;
    }
    // The mesh box is already local, so it goes into the result without a transform.
    if (gMeshFilterBounds != nullptr && gMeshFilterBounds(gameObject, result))
        return true;
    result = AABB(Vector3f::zero, Vector3f::zero);
    return false;
}

// ---- Pipeline ----

template<class TransferFunction>
void Pipeline::Transfer(TransferFunction& transfer)
{
    // Adds no fields of its own; only the base class's data is transferred.
    Super::Transfer(transfer);
}

IMPLEMENT_CLASS(Pipeline)
IMPLEMENT_OBJECT_SERIALIZE(Pipeline)
