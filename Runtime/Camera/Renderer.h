#pragma once
// The persistent base of every renderer component (class 25, abstract): materials, enabling,
// serialization, membership in the renderer scene through the per-frame update list, the LOD
// group link, the static batch root and light probe use. The render loops reach it through its
// BaseRenderer part. Pipeline (class 17) is an obsolete component without fields or behaviour,
// kept so that files holding one load. Main thread only: the update list and the identity
// transform are globals without locks.

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Misc/LinkedList.h"

#include <vector>

struct Quaternionf;

class LODGroup;
class Material;
class Transform;

class Renderer : public Component, public BaseRenderer
{
    REGISTER_DERIVED_CLASS(Renderer, Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    Renderer(RendererType type, MemLabelIdentifier label, ObjectCreationMode mode);
    ~Renderer() override;

    static void InitializeClass();
    static void PostInitializeClass();
    static void CleanupClass();

    // ---- Object and component operations ----
    // Unless bit 0 of the mode is set the visible flag is applied again; then the renderer joins the
    // update list when its game object is active. Subset indices read from a file are synced to the
    // material count here, since the accessors index them unchecked.
    void CompleteLoad(int mode) override;
    void CheckConsistency() override;
    // One (null) material slot.
    void ApplyContextDefaults() override;
    void MessageMaskChanged(int mask) override;
    // Leaves the scene (became-invisible when seen) and the update list.
    void Deactivate(int mode) override;

    // ---- BaseRenderer operations ----
    void UpdateTransformInfo() override;
    void RendererBecameVisible() override { BecameVisible(); }
    void RendererBecameInvisible() override { BecameInvisible(); }
    int GetLayer() const override;
    int GetMaterialCount() const override { return static_cast<int>(m_Materials.size()); }
    // Unchecked: index below the material count.
    PPtr<Material> GetMaterial(int index) const override { return m_Materials[index]; }
    int GetSubsetIndex(int materialIndex) const override;
    void SetSceneHandle(int handle) override { m_SceneHandle = handle; }
    void PrefetchDrawingData() const override { PrefetchBytes(this, sizeof(Renderer)); }
    // The material list and the game object (its layer).
    void PrefetchDrawingReferences() const override;

    // ---- Operations concrete renderers override ----
    // Sets the visible-by-camera flag, fires the became-visible event, sends "OnBecameVisible".
    virtual void BecameVisible();
    // Clears the flag, sends "OnBecameInvisible", fires the became-invisible event.
    virtual void BecameInvisible();
    // Refreshes the local AABB from what the renderer draws.
    virtual void UpdateLocalAABB() {}
    // For renderers that draw in world space without scale: the world matrix from the rendering
    // transform's position and rotation alone, a unit inverse scale; answers the two.
    void SetUnscaledWorldMatrix(Vector3f& position, Quaternionf& rotation);
    // Joins or leaves the renderer scene and refreshes the node; run from the update list.
    virtual void UpdateRenderer();

    // ---- Scene membership ----
    bool GetEnabled() const { return m_Enabled; }
    void SetEnabled(bool enabled);
    bool GetVisible() const { return m_Visible; }
    // Set by the concrete renderer when it has something to draw.
    void SetVisible(bool visible);
    bool ShouldBeInScene() const;
    int GetSceneHandle() const { return m_SceneHandle; }
    bool IsInScene() const { return m_SceneHandle != -1; }
    bool IsInUpdateList() const { return m_UpdateListNode.IsInList(); }
    void SetInUpdateList(bool listed);
    // Once per frame before culling: each listed renderer is unlinked, then updated. Renderers
    // listed during the walk wait for the next one.
    static void UpdateRenderersOnList();
    void UpdateSceneNode();
    void UpdateSceneLODInfo();
    void RemoveFromScene();
    // The visible-by-camera flag.
    bool IsVisibleInScene() const { return m_IsVisibleInScene; }

    void BoundsChanged();
    void TransformChanged();
    void LayerChanged();

    // ---- Materials and subsets (indices unchecked) ----
    const std::vector<PPtr<Material>>& GetMaterials() const { return m_Materials; }
    void SetMaterial(PPtr<Material> material, int index) { m_Materials[index] = material; }
    // New slots are null; subset indices follow; bounds changed.
    void SetMaterialCount(int count);
    // The renderer's own copy of the material at the index (made on first use); null when none.
    Material* GetInstantiatedMaterial(int index);
    const std::vector<UInt32>& GetSubsetIndices() const { return m_SubsetIndices; }
    void SetSubsetIndex(int materialIndex, int subsetIndex);
    void ClearSubsetIndices();
    void SyncSubsetIndices();
    bool IsPartOfStaticBatch() const { return !m_SubsetIndices.empty(); }
    PPtr<Transform> GetStaticBatchRoot() const { return m_StaticBatchRoot; }
    void SetStaticBatchRoot(PPtr<Transform> root) { m_StaticBatchRoot = root; }

    // The game object's transform, or for a statically batched renderer the batch root, or the
    // hidden identity transform when the root is null.
    Transform& GetRenderingTransform() const;
    Matrix4x4f GetWorldToLocalMatrix() const;
    Matrix4x4f GetLocalToWorldMatrix() const;

    // ---- Property block ----
    void SetPropertyBlock(const MaterialPropertyBlock& block);
    void ClearPropertyBlock();
    // Creates an empty block first when there is none.
    MaterialPropertyBlock& GetPropertyBlockRef();

    // ---- Lightmaps and light probes ----
    // Stores when any component differs.
    void SetLightmapTilingOffset(const Vector4f& tilingOffset);
    bool GetUseLightProbes() const { return m_UseLightProbes; }
    void SetUseLightProbes(bool value) { m_UseLightProbes = value; }
    PPtr<Transform> GetLightProbeAnchor() const { return m_LightProbeAnchor; }
    void SetLightProbeAnchor(PPtr<Transform> anchor) { m_LightProbeAnchor = anchor; }
    int GetLastLightProbeTetIndex() const { return m_LastLightProbeTetIndex; }
    void SetLastLightProbeTetIndex(int index) { m_LastLightProbeTetIndex = index; }
    // The anchor's world position; else the center of the given bounds; else the center of the
    // world AABB, or the origin when that box is not finite.
    Vector3f GetLightProbeInterpolationPosition(const AABB* nodeBounds = nullptr);

    // ---- Level of detail ----
    LODGroup* GetLODGroup() const { return m_LODGroup; }
    // Set and cleared by the LOD group.
    void SetLODGroup(LODGroup* group) { m_LODGroup = group; }

private:
    static void TransformChangedMessage(Object* receiver, int, MessageData& data);
    static void LayersChangedMessage(Object* receiver, int, MessageData& data);

    int m_SceneHandle = -1;
    // The node a deferred removal left behind: it still points here until removals are applied.
    int m_PendingRemovalHandle = -1;
    // Membership in RendererUpdateList; unlinks itself when the renderer goes away.
    ListNode<Renderer> m_UpdateListNode;
    std::vector<PPtr<Material>> m_Materials;
    std::vector<UInt32> m_SubsetIndices;
    PPtr<Transform> m_StaticBatchRoot;
    LODGroup* m_LODGroup = nullptr;
    bool m_Enabled = true;
    bool m_Visible = true;
    bool m_UseLightProbes = false;
    PPtr<Transform> m_LightProbeAnchor;
    int m_LastLightProbeTetIndex = -1;
};

int RegisterClass_Renderer();

class Pipeline : public Component
{
    REGISTER_DERIVED_CLASS(Pipeline, Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    Pipeline(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode) {}
};

int RegisterClass_Pipeline();

// The world bounds of what a game object draws: its first renderer when active and visible, else
// its mesh filter's mesh bounds in world space; false (zero box) when neither.
bool CalculateWorldBounds(GameObject& gameObject, AABB& result);
// The same in the game object transform's local space: what colliders, controllers and
// navigation components fit themselves to.
bool CalculateLocalBounds(GameObject& gameObject, AABB& result);

// The mesh filter's mesh bounds (in the mesh's space); false when the game object has no mesh
// filter with a mesh. Installed by the mesh filter.
typedef bool (*MeshFilterBoundsFunction)(GameObject& gameObject, AABB& meshBounds);
void SetMeshFilterBoundsFunction(MeshFilterBoundsFunction function);
