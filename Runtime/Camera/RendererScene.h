#pragma once
// The one registry of everything a camera can cull: a node per renderer that wants to be drawn, its
// world bounds and per-frame visibility bits, in three parallel arrays indexed by the node's handle.
// Main thread only; the lock count guards the arrays against script callbacks run during a cull.

#include "Runtime/Camera/CullingParameters.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Misc/LinkedList.h"

#include <vector>

class BaseRenderer;
class IntermediateRenderer;

namespace occlusion
{
struct Data;
struct Query;
}

// The cull's per-node callback: 1 keeps the node as visible.
typedef int (*CullNodeCallback)(void* userData, const RendererSceneNode& node, const AABB& bounds);

enum RendererVisibilityBits
{
    kVisibleThisFrame = 1,
    kVisiblePreviousFrame = 2,
    kBecameVisibleSent = 4,
};

// What the scene asks of an animation culled by a box of its own (culling types 2 and 3) rather
// than by its renderers.
class AnimationCullingOwner
{
public:
    virtual ~AnimationCullingOwner() = default;
    // The animation's culling box in world space.
    virtual void GetCullingWorldAABB(AABB& result) = 0;
    virtual int GetCullingLayer() const = 0;
    // True from a cull that saw the box this frame, false from ageing when none did.
    virtual void SetCullingVisible(bool visible) = 0;
};

// Embedded in the animation, which unlinks it itself (or by destruction) when it leaves those
// culling types.
struct AnimationCullingEntry
{
    AnimationCullingEntry() : node(this) {}
    ListNode<AnimationCullingEntry> node;
    AnimationCullingOwner* owner = nullptr;
    UInt8 seen = 0;
};

class RendererScene
{
public:
    RendererScene() = default;
    ~RendererScene();
    RendererScene(const RendererScene&) = delete;
    RendererScene& operator=(const RendererScene&) = delete;

    // -1 while locked.
    int AddRenderer(BaseRenderer* renderer);
    // The node's renderer, or null for an invalid handle ("Invalid SceneHandle"). Deferred while
    // locked: the node is marked pending and never passes culling until removals are applied.
    BaseRenderer* RemoveRenderer(int handle);
    // The renderer of a node is being destroyed while its removal waits: the node forgets it.
    void ForgetRenderer(int handle);
    void SetDirty(int handle);
    void SetLocked(bool locked) { m_LockCount += locked ? 1 : -1; }
    bool IsLocked() const { return m_LockCount > 0; }

    // Start of every frame, before any camera: became-invisible for renderers no camera saw last
    // frame; bit 1 takes bit 0.
    void AgeVisibility();
    void ResetVisibility();
    void ApplyPendingRemovals();
    // Before each on-screen camera: binds the scene settings' occlusion data when it changed.
    void PrepareOcclusionIfNeeded();
    // Forgets the bound data now and binds again before the next on-screen camera.
    void InvalidateOcclusion();
    // Sets the gate's bit; nothing without a query or gate states; "Invalid portal index" for a gate
    // the data does not have.
    void SetPortalOpen(int portalIndex, bool open);
    const occlusion::Data* GetOcclusionData() const { return m_OcclusionData; }
    occlusion::Query* GetVisibilityQuery() const { return m_Query; }
    UInt32 GetQueryMode() const { return m_QueryMode; }

    // Clears the seen byte, sets the owner and appends the entry (unlinking it first).
    void AddCulledAnimation(AnimationCullingEntry& entry, AnimationCullingOwner& owner);
    // Each entry not seen yet whose layer is in the mask and whose box passes is told it is visible.
    void CullAnimations(const CullingSetup& setup);

    // Script-drawn renderers of this frame given no camera; destroyed at the end of the frame.
    std::vector<IntermediateRenderer*>& GetIntermediateRenderers() { return m_IntermediateRenderers; }
    void ClearIntermediateRenderers();

    int GetNodeCount() const { return static_cast<int>(m_Nodes.size()); }
    RendererSceneNode& GetNode(int handle) { return m_Nodes[handle]; }
    const RendererSceneNode& GetNode(int handle) const { return m_Nodes[handle]; }
    AABB& GetBounds(int handle) { return m_Bounds[handle]; }
    UInt8 GetVisibility(int handle) const { return m_Visibility[handle]; }
    // Number of objects of the bound occlusion data (static nodes come first); 0 without data.
    int GetStaticObjectCount() const;

    // Used by CullRendererScene.
    void UpdateDirtyBounds();
    void MarkVisible(int handle) { m_Visibility[handle] |= kVisibleThisFrame; }
    void NotifyBecameVisible();
    const RendererSceneNode* GetNodes() const { return m_Nodes.data(); }
    const AABB* GetBoundsArray() const { return m_Bounds.data(); }

private:
    void PrepareOcclusion();
    void ClearOcclusion();
    void SwapNodes(int a, int b);

    // The first index at or after from whose visibility byte equals value; the node count if none.
    size_t FindVisibility(UInt8 value, size_t from) const;

    std::vector<IntermediateRenderer*> m_IntermediateRenderers;
    List<AnimationCullingEntry> m_CulledAnimations;
    std::vector<int> m_PendingRemovals;
    std::vector<RendererSceneNode> m_Nodes;
    std::vector<AABB> m_Bounds;
    std::vector<UInt8> m_Visibility;
    std::vector<int> m_DirtyHandles;
    int m_LockCount = 0;
    const occlusion::Data* m_OcclusionData = nullptr;
    occlusion::Query* m_Query = nullptr;
    void* m_QueryMemory = nullptr;
    std::vector<UInt32> m_GateStates;
    UInt32 m_QueryMode = 1;
    bool m_OcclusionNeedsPreparing = false;
};

RendererScene& GetRendererScene();
// Null before the scene is made and after DestroyRendererScene.
RendererScene* GetRendererScenePtr();
void CreateRendererScene();
void DestroyRendererScene();

// Culls the scene (and the scene's then the camera's intermediate renderers) into the callback;
// ends with the became-visible notification.
void CullRendererScene(CullingSetup& setup, CullNodeCallback callback, void* userData,
                       const std::vector<IntermediateRenderer*>* cameraIntermediate);
bool IsCulledByLayerDistance(int layer, const AABB& bounds, const CullingSetup& setup);
bool IsBoundsVisible(const CullingSetup& setup, const AABB& bounds);
bool PassesNodeFilters(const RendererSceneNode& node, const AABB& bounds, const CullingSetup& setup);
