/*
 * Keeps the flat list of renderers that cameras cull and decides per camera which of them are
 * seen. Node, bounds and visibility byte sit in three parallel arrays sharing one index, the
 * handle stored in the renderer, so whatever moves a node moves all three. PrepareOcclusion
 * reorders the arrays so that the lowest handles equal the static object indices of the occlusion
 * data. CullRendererScene refreshes dirty bounds, gathers candidates, hands them to a callback,
 * marks the accepted ones and sends the became-visible calls; AgeVisibility later turns this
 * frame's marks into last frame's and reports those no longer seen. While the scene is locked
 * additions fail and removals are queued.
 */
#include "Runtime/Camera/RendererScene.h"

#include "Platform/Occlusion/OcclusionKit.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/LODGroupManager.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Camera/SceneSettings.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

namespace
{
// Null until the first GetRendererScene call and again after DestroyRendererScene.
std::unique_ptr<RendererScene> gScene;

// Scratch index arrays below this many bytes come from the stack.
const size_t kStackScratchBytes = 2000;
} // namespace

RendererScene& GetRendererScene()
{
    if (!gScene)
        gScene = std::make_unique<RendererScene>();
    return *gScene;
}

// Answers null instead of creating a scene, for callers that must not bring one to life, such as
// during shutdown.
RendererScene* GetRendererScenePtr()
{
    return gScene.get();
}

void CreateRendererScene()
{
    GetRendererScene();
}

void DestroyRendererScene()
{
    // unique_ptr::reset nulls the pointer before it runs the destructor, so GetRendererScenePtr
    // already answers null during teardown, while GetRendererScene would create a second scene.
    gScene.reset();
}

// The query memory is a raw allocation that no member destructor would free, hence the explicit
// ClearOcclusion.
RendererScene::~RendererScene()
{
    ClearIntermediateRenderers();
    ClearOcclusion();
}

// ---- Occlusion data ----

int RendererScene::GetStaticObjectCount() const
{
    // Handles below this count belong to occlusion objects and keep their slots; those from it
    // upward are dynamic and may move. It drops to 0 as soon as the occlusion data is cleared,
    // which makes each slot removable.
    return m_OcclusionData != nullptr ? int(occlusion::GetObjectCount(*m_OcclusionData)) : 0;
}

// Drops the data at once but puts off the rebuild. Until PrepareOcclusionIfNeeded runs there is no
// query, so culling falls back to testing each node against the planes.
void RendererScene::InvalidateOcclusion()
{
    ClearOcclusion();
    m_OcclusionNeedsPreparing = true;
}

void RendererScene::PrepareOcclusionIfNeeded()
{
    if (!m_OcclusionNeedsPreparing)
        return;
    // Cleared before the attempt: when no settings or data are found, the rebuild is not tried
    // again until the next InvalidateOcclusion.
    m_OcclusionNeedsPreparing = false;
    PrepareOcclusion();
}

void RendererScene::ClearOcclusion()
{
    m_OcclusionData = nullptr;
    // The query was created inside m_QueryMemory and was handed the address of the gate states, so
    // it is destroyed before either is released.
    if (m_Query != nullptr)
    {
        occlusion::DestroyQuery(m_Query);
        m_Query = nullptr;
    }
    ::operator delete(m_QueryMemory, std::align_val_t(16));
    m_QueryMemory = nullptr;
    // Swapping with an empty vector gives the storage back, which clear() would not.
    std::vector<UInt32>().swap(m_GateStates);
    m_QueryMode = 1;
}

// Exchanges two slots in all three arrays and tells both renderers their new handles; placeholders
// have no renderer to tell. Queued dirty handles are not corrected, so UpdateDirtyBounds must have
// emptied that queue first.
void RendererScene::SwapNodes(int a, int b)
{
    std::swap(m_Nodes[size_t(a)], m_Nodes[size_t(b)]);
    std::swap(m_Bounds[size_t(a)], m_Bounds[size_t(b)]);
    std::swap(m_Visibility[size_t(a)], m_Visibility[size_t(b)]);
    if (m_Nodes[size_t(a)].renderer != nullptr)
        m_Nodes[size_t(a)].renderer->SetSceneHandle(a);
    if (m_Nodes[size_t(b)].renderer != nullptr)
        m_Nodes[size_t(b)].renderer->SetSceneHandle(b);
}

// Tags each node with its static object index, appends placeholders for objects without a live
// renderer, then permutes the arrays until slot and index agree. The scene must be unlocked: under
// a lock RemoveRenderer only queues, and the loop that strips empty nodes would never advance.
void RendererScene::PrepareOcclusion()
{
    // Flushed first because the queue holds handles, which the reordering below makes meaningless.
    UpdateDirtyBounds();
    ClearOcclusion();
    for (RendererSceneNode& node : m_Nodes)
        node.staticIndex = -1;
    // Strips the placeholders of the previous data. The index stays put after a removal, since the
    // last node has moved into the slot and needs the same check.
    for (int i = 0; i < GetNodeCount();)
    {
        if (m_Nodes[size_t(i)].renderer == nullptr)
            RemoveRenderer(i);
        else
            ++i;
    }

    SceneSettings* settings = GetSceneSettingsPtr();
    const occlusion::Data* data = settings != nullptr ? settings->GetOcclusionData() : nullptr;
    if (data == nullptr)
        return;
    m_QueryMode = settings->GetQueryMode();
    std::vector<PPtr<Renderer>>& renderers = settings->GetRenderers();
    const int objectCount = int(occlusion::GetObjectCount(*data));
    for (int i = 0; i < objectCount; ++i)
    {
        const int32_t user = occlusion::GetObjectUserId(*data, UInt32(i));
        // The object's user id is an index into the settings' renderer list; an id out of range or
        // a renderer that no longer resolves leads to a placeholder.
        Renderer* renderer = user >= 0 && size_t(user) < renderers.size() ? renderers[size_t(user)].Deref() : nullptr;
        const int handle = renderer != nullptr ? renderer->GetSceneHandle() : -1;
        // The handle is believed only if the node there points back to this renderer. The
        // staticIndex test lets a renderer named by two objects take the first one; the second
        // gets a placeholder.
        if (handle >= 0 && handle < GetNodeCount() && m_Nodes[size_t(handle)].renderer == renderer && m_Nodes[size_t(handle)].staticIndex == -1)
        {
            m_Nodes[size_t(handle)].staticIndex = i;
            continue;
        }
        // A placeholder keeps the static indices aligned.
        RendererSceneNode placeholder;
        placeholder.staticIndex = i;
        m_Nodes.push_back(placeholder);
        m_Bounds.push_back(AABB(Vector3f::zero, Vector3f::zero));
        m_Visibility.push_back(0);
    }
    // Each static index now sits on exactly one node, so every swap puts one node in its final
    // slot and the inner loop ends. With A(2), B(-1), C(0) and placeholder P(1), slot 0 swaps with
    // 2 and slot 3 with 1, giving C, P, A, B: static objects at 0 to 2, the dynamic B behind them.
    for (int i = 0; i < GetNodeCount(); ++i)
        while (m_Nodes[size_t(i)].staticIndex != -1 && m_Nodes[size_t(i)].staticIndex != i)
            SwapNodes(i, m_Nodes[size_t(i)].staticIndex);
    m_OcclusionData = data;

    m_QueryMemory = ::operator new(occlusion::kQueryMemorySize, std::align_val_t(16));
    m_Query = occlusion::CreateQuery(m_QueryMemory, occlusion::kQueryMemorySize, *data);
    std::vector<PPtr<OcclusionPortal>>& portals = settings->GetPortals();
    const UInt32 gateCount = occlusion::GetGateCount(*data);
    // Without a query the data stays set, so static slots remain reserved, but CullRendererScene
    // takes its plane path.
    if (m_Query == nullptr || gateCount == 0 || portals.empty())
        return;
    m_GateStates.assign(occlusion::GetGateVectorSize(*data) / sizeof(UInt32), 0);
    // The query gets the address before the bits are filled in, and SetPortalOpen later writes to
    // the vector alone, so m_GateStates must not be resized while the query lives.
    occlusion::SetGateStates(m_Query, m_GateStates.data());
    for (UInt32 g = 0; g < gateCount; ++g)
    {
        // Gate ids continue the numbering after the renderers: with 100 renderers, id 103 is
        // portal 3. A smaller id gives a negative value and is skipped.
        const int64_t p = int64_t(occlusion::GetGateUserId(*data, g)) - int64_t(renderers.size());
        OcclusionPortal* portal = p >= 0 && size_t(p) < portals.size() ? portals[size_t(p)].Deref() : nullptr;
        if (portal == nullptr)
            continue;
        portal->SetPortalIndex(int(g));
        occlusion::SetGateOpen(m_GateStates.data(), g, portal->IsOpen());
    }
}

// Does nothing when no query or gate states exist; PrepareOcclusion reads the portal's own open
// state when it builds them. A change shows from the next query on.
void RendererScene::SetPortalOpen(int portalIndex, bool open)
{
    if (m_Query == nullptr || m_GateStates.empty() || m_OcclusionData == nullptr)
        return;
    if (portalIndex < 0 || UInt32(portalIndex) >= occlusion::GetGateCount(*m_OcclusionData))
    {
        ErrorString("Invalid portal index");
        return;
    }
    occlusion::SetGateOpen(m_GateStates.data(), UInt32(portalIndex), open);
}

// Appends a node and answers its handle without storing it in the renderer, which is left to the
// caller. Under a lock it answers -1 and adds nothing, so the caller has to try again later.
int RendererScene::AddRenderer(BaseRenderer* renderer)
{
    if (m_LockCount > 0)
        return -1;
    AABB bounds;
    renderer->GetWorldAABB(bounds);
    RendererSceneNode node;
    node.renderer = renderer;
    node.layer = renderer->GetLayer();
    m_Nodes.push_back(node);
    m_Bounds.push_back(bounds);
    m_Visibility.push_back(0);
    return static_cast<int>(m_Nodes.size()) - 1;
}

// Takes a node out and answers its renderer, whose own stored handle is not reset here. There are
// three outcomes: queued under a lock, emptied in place for a static slot, or filled with the last
// node for a dynamic one.
BaseRenderer* RendererScene::RemoveRenderer(int handle)
{
    if (handle < 0 || handle >= GetNodeCount())
    {
        ErrorString("Invalid SceneHandle");
        return nullptr;
    }
    RendererSceneNode& node = m_Nodes[handle];
    BaseRenderer* renderer = node.renderer;
    if (m_LockCount > 0)
    {
        m_PendingRemovals.push_back(handle);
        // Hides the node from culling and from became-visible calls at once, though the slot and
        // its renderer pointer stay until the removal is applied.
        node.pendingRemoval = 1;
        return renderer;
    }
    // A static slot must not be filled by another node, because the occlusion query answers with
    // these indices. It becomes a placeholder instead.
    if (handle < GetStaticObjectCount())
    {
        m_Visibility[handle] = 0;
        node.renderer = nullptr;
        node.dirty = 0;
        return renderer;
    }

    const int last = GetNodeCount() - 1;
    if (handle != last && m_Nodes[last].renderer == nullptr)
    {
        // A placeholder of a missing static renderer is last (the occlusion data it was kept for
        // is gone): it takes the slot, so that the slot keeps no pointer to the renderer leaving.
        m_Nodes[handle] = m_Nodes[last];
        m_Bounds[handle] = m_Bounds[last];
        m_Visibility[handle] = 0;
    }
    else if (handle != last)
    {
        // The moved node keeps its visibility byte as it is, so that a renderer that stays
        // visible is not notified a second time.
        m_Nodes[handle] = m_Nodes[last];
        m_Bounds[handle] = m_Bounds[last];
        m_Visibility[handle] = m_Visibility[last];
        // The moved node's queued handle was its old slot, now gone, so the new one is queued.
        // SetDirty would not do it, as the flag is already set.
        if (m_Nodes[handle].dirty)
            m_DirtyHandles.push_back(handle);
        m_Nodes[handle].renderer->SetSceneHandle(handle);
    }
    m_Nodes.pop_back();
    m_Bounds.pop_back();
    m_Visibility.pop_back();
    return renderer;
}

// Cuts the pointer but keeps the slot, for a renderer that goes away while its removal is still
// queued; the loops here test for null before calling the renderer.
void RendererScene::ForgetRenderer(int handle)
{
    if (handle >= 0 && handle < GetNodeCount())
        m_Nodes[handle].renderer = nullptr;
}

// A handle out of range, such as the -1 of a renderer outside the scene, is ignored. The flag
// keeps a node from being queued again before its bounds are refreshed.
void RendererScene::SetDirty(int handle)
{
    if (handle < 0 || handle >= GetNodeCount())
        return;
    RendererSceneNode& node = m_Nodes[handle];
    if (node.dirty == 0)
    {
        node.dirty = 1;
        m_DirtyHandles.push_back(handle);
    }
}

void RendererScene::ApplyPendingRemovals()
{
    if (m_PendingRemovals.empty())
        return;
    // Highest first, so that moving the last node never disturbs a lower pending handle.
    std::vector<int> pending;
    // Must run unlocked, otherwise RemoveRenderer would queue each handle again. Working on a
    // local copy keeps such additions out of the walk.
    pending.swap(m_PendingRemovals);
    std::sort(pending.begin(), pending.end());
    // A handle may be queued twice. With 8 nodes and 5 queued twice, the first removal moves node
    // 7 into slot 5 and the second would throw that innocent node out.
    pending.erase(std::unique(pending.begin(), pending.end()), pending.end());
    for (auto it = pending.rbegin(); it != pending.rend(); ++it)
    {
        if (*it >= GetNodeCount())
            continue;
        // A node whose renderer was destroyed while pending leaves the same way.
        RemoveRenderer(*it);
    }
}

// Refreshes the boxes marked by SetDirty. GetWorldAABB must not mark nodes dirty itself, since
// that would grow the vector being walked.
void RendererScene::UpdateDirtyBounds()
{
    for (int handle : m_DirtyHandles)
    {
        // Removals since the marking can leave handles past the end, or handles whose slot now
        // holds a node that is not dirty; both are skipped.
        if (handle >= GetNodeCount())
            continue;
        RendererSceneNode& node = m_Nodes[handle];
        if (node.dirty == 0)
            continue;
        if (node.renderer != nullptr && node.pendingRemoval == 0)
            node.renderer->GetWorldAABB(m_Bounds[handle]);
        node.dirty = 0;
    }
    m_DirtyHandles.clear();
}

// Runs once per frame, before the frame's culling. A byte of 1, 3 or 5 was seen this frame and
// becomes 2; if nothing marks it again, the next call finds exactly 2, zeroes it and reports the
// renderer invisible.
void RendererScene::AgeVisibility()
{
    // Seen during the previous frame and not since: exactly 2. Such nodes are rare, so they are
    // found with a byte scan. A callback may remove a node outside a lock, moving the last one
    // into its slot: the byte is cleared first and the scan resumes at the same slot.
    size_t missed = FindVisibility(kVisiblePreviousFrame, 0);
    while (missed < m_Visibility.size())
    {
        m_Visibility[missed] = 0;
        if (m_Nodes[missed].renderer != nullptr)
            m_Nodes[missed].renderer->RendererBecameInvisible();
        missed = FindVisibility(kVisiblePreviousFrame, missed);
    }
    // Bit 1 takes bit 0; bits 0 and 2 clear.
    UInt8* visibility = m_Visibility.data();
    // Read only after the callbacks above, which may have shortened the array.
    const size_t count = m_Visibility.size();
    for (size_t i = 0; i < count; ++i)
        visibility[i] = static_cast<UInt8>((visibility[i] << 1) & kVisiblePreviousFrame);

    List<AnimationCullingEntry> walk;
    walk.AppendAllFrom(m_CulledAnimations);
    while (!walk.IsEmpty())
    {
        // Owners that no camera saw since the last call are told so on every call, not only when
        // the state changes. The loop ends because putting an entry back on the scene's list takes
        // it off the walk.
        AnimationCullingEntry& entry = *walk.Front().GetData();
        m_CulledAnimations.PushBack(entry.node);
        const bool seen = entry.seen != 0;
        entry.seen = 0;
        if (!seen)
            entry.owner->SetCullingVisible(false);
    }
}

void RendererScene::AddCulledAnimation(AnimationCullingEntry& entry, AnimationCullingOwner& owner)
{
    entry.seen = 0;
    entry.owner = &owner;
    m_CulledAnimations.PushBack(entry.node);
}

void RendererScene::CullAnimations(const CullingSetup& setup)
{
    // A detached copy: each entry is back on the scene's list before its owner runs, so the owner
    // may unlink itself (or another entry) from the call.
    List<AnimationCullingEntry> walk;
    walk.AppendAllFrom(m_CulledAnimations);
    while (!walk.IsEmpty())
    {
        AnimationCullingEntry& entry = *walk.Front().GetData();
        m_CulledAnimations.PushBack(entry.node);
        const int layer = entry.owner->GetCullingLayer();
        // An entry already seen by an earlier camera this frame is skipped, so its owner hears of
        // being visible at most once between two AgeVisibility calls.
        if (entry.seen != 0 || layer < 0 || layer >= kNumLayers || (setup.cullingMask & (1u << layer)) == 0)
            continue;
        AABB bounds;
        entry.owner->GetCullingWorldAABB(bounds);
        if (IsBoundsVisible(setup, bounds) && !IsCulledByLayerDistance(layer, bounds, setup))
        {
            entry.seen = 1;
            entry.owner->SetCullingVisible(true);
        }
    }
}

// Forgets all marks without became-invisible calls; a renderer seen afterwards counts as newly
// visible.
void RendererScene::ResetVisibility()
{
    std::fill(m_Visibility.begin(), m_Visibility.end(), 0);
}

void RendererScene::NotifyBecameVisible()
{
    // The callbacks may remove renderers. The lock turns that into queued removals, so the indices
    // and the count taken below stay valid.
    SetLocked(true);
    // Seen now, not during the previous frame, not notified yet: exactly 1.
    const size_t count = m_Visibility.size();
    for (size_t i = FindVisibility(kVisibleThisFrame, 0); i < count; i = FindVisibility(kVisibleThisFrame, i + 1))
    {
        // Turns 1 into 5, which the exact search for 1 no longer matches, so a second camera in
        // the same frame does not notify again.
        m_Visibility[i] |= kBecameVisibleSent;
        if (m_Nodes[i].renderer != nullptr && m_Nodes[i].pendingRemoval == 0)
            m_Nodes[i].renderer->RendererBecameVisible();
    }
    SetLocked(false);
}

// Compares whole bytes, not single bits: searching for 1 passes over 3 and 5. Answers the array's
// size when nothing matches.
size_t RendererScene::FindVisibility(UInt8 value, size_t from) const
{
    if (from >= m_Visibility.size())
        return m_Visibility.size();
    const void* found = std::memchr(m_Visibility.data() + from, value, m_Visibility.size() - from);
    return found != nullptr ? static_cast<size_t>(static_cast<const UInt8*>(found) - m_Visibility.data()) : m_Visibility.size();
}

void RendererScene::ClearIntermediateRenderers()
{
    ::ClearIntermediateRenderers(m_IntermediateRenderers, 0);
}

bool IsCulledByLayerDistance(int layer, const AABB& bounds, const CullingSetup& setup)
{
    if (layer < 0 || layer >= kNumLayers)
        return false;
    if (setup.layerCullMode == kLayerCullSpherical)
    {
        // A distance of 0 means no limit. Only the center counts, not the box size: with 50, a
        // center 60 units away is culled (3600 > 2500) however large the box.
        const float d = setup.layerCullDistances[layer];
        return d != 0.0f && SqrMagnitude(setup.position - bounds.GetCenter()) > d * d;
    }
    if (setup.layerCullMode == kLayerCullPlanar)
    {
        Plane farPlane = setup.planes[5];
        // Here the layer's value replaces the plane's constant, and the box size counts. With
        // normal (0, 0, -1), value 50 and a center at z = 60, an extent of 5 gives -60 + 50 + 5 =
        // -5, culled; an extent of 10 gives 0, kept.
        farPlane.distance = setup.layerCullDistances[layer];
        const Vector3f& n = farPlane.normal;
        const Vector3f& e = bounds.GetExtent();
        const float radius = Abs(n.x) * e.x + Abs(n.y) * e.y + Abs(n.z) * e.z;
        return farPlane.GetDistanceToPoint(bounds.GetCenter()) + radius < 0.0f;
    }
    return false;
}

namespace
{
// The planes' absolute normals, taken once per cull rather than once per node and plane.
inline bool PlanesPass(const Plane* planes, const Vector3f* absNormals, int count, const AABB& bounds)
{
    const Vector3f& c = bounds.m_Center;
    const Vector3f& e = bounds.m_Extent;
    for (int i = 0; i < count; ++i)
    {
        const Plane& p = planes[i];
        const float distance = p.normal.x * c.x + p.normal.y * c.y + p.normal.z * c.z + p.distance;
        // The box's reach along the normal. With normal (1, 0, 0), distance 0 and center x = -3,
        // an extent of 2 sums to -1 and fails; an extent of 3 sums to 0, and a touching box
        // passes.
        const float radius = absNormals[i].x * e.x + absNormals[i].y * e.y + absNormals[i].z * e.z;
        if (distance + radius < 0.0f)
            return false;
    }
    return true;
}

int PrepareAbsNormals(const CullingSetup& setup, Vector3f* absNormals)
{
    // Callers size their arrays by kMaxCullingPlanes, so they must use the clamped count answered
    // here rather than setup.planeCount.
    const int count = std::clamp(setup.planeCount, 0, kMaxCullingPlanes);
    for (int p = 0; p < count; ++p)
        absNormals[p] = Vector3f(Abs(setup.planes[p].normal.x), Abs(setup.planes[p].normal.y), Abs(setup.planes[p].normal.z));
    return count;
}

// The planes four at a time, one per vector lane, for the scene loops that test every node: each
// lane computes PlanesPass's sums in PlanesPass's order, so a box passes exactly when it passes
// there. Lanes past the last plane hold zeros, which no box fails.
typedef float PlaneLane __attribute__((vector_size(16)));
constexpr int kPlaneLanes = 4;
constexpr int kPlaneGroups = (kMaxCullingPlanes + kPlaneLanes - 1) / kPlaneLanes;
struct PlaneGroups
{
    PlaneLane nx[kPlaneGroups], ny[kPlaneGroups], nz[kPlaneGroups], d[kPlaneGroups];
    PlaneLane ax[kPlaneGroups], ay[kPlaneGroups], az[kPlaneGroups];
    int count = 0;
};

void PreparePlaneGroups(const Plane* planes, const Vector3f* absNormals, int planeCount, PlaneGroups& groups)
{
    // Rounds up: 6 planes make 2 groups, the second with two zero lanes.
    groups.count = (planeCount + kPlaneLanes - 1) / kPlaneLanes;
    for (int g = 0; g < kPlaneGroups; ++g)
    {
        for (int lane = 0; lane < kPlaneLanes; ++lane)
        {
            const int p = g * kPlaneLanes + lane;
            const bool used = p < planeCount;
            groups.nx[g][lane] = used ? planes[p].normal.x : 0.0f;
            groups.ny[g][lane] = used ? planes[p].normal.y : 0.0f;
            groups.nz[g][lane] = used ? planes[p].normal.z : 0.0f;
            groups.d[g][lane] = used ? planes[p].distance : 0.0f;
            groups.ax[g][lane] = used ? absNormals[p].x : 0.0f;
            groups.ay[g][lane] = used ? absNormals[p].y : 0.0f;
            groups.az[g][lane] = used ? absNormals[p].z : 0.0f;
        }
    }
}

inline bool PlaneGroupsPass(const PlaneGroups& groups, const AABB& bounds)
{
    const Vector3f& c = bounds.m_Center;
    const Vector3f& e = bounds.m_Extent;
    const PlaneLane cx = {c.x, c.x, c.x, c.x}, cy = {c.y, c.y, c.y, c.y}, cz = {c.z, c.z, c.z, c.z};
    const PlaneLane ex = {e.x, e.x, e.x, e.x}, ey = {e.y, e.y, e.y, e.y}, ez = {e.z, e.z, e.z, e.z};
    for (int g = 0; g < groups.count; ++g)
    {
        const PlaneLane distance = groups.nx[g] * cx + groups.ny[g] * cy + groups.nz[g] * cz + groups.d[g];
        const PlaneLane radius = groups.ax[g] * ex + groups.ay[g] * ey + groups.az[g] * ez;
        // A vector comparison gives an integer per lane, -1 where true and 0 where false, so
        // OR-ing the four tells whether any plane of the group rejects the box.
        const auto outside = distance + radius < PlaneLane{0.0f, 0.0f, 0.0f, 0.0f};
        if ((outside[0] | outside[1] | outside[2] | outside[3]) != 0)
            return false;
    }
    return true;
}
} // namespace

bool IsBoundsVisible(const CullingSetup& setup, const AABB& bounds)
{
    // Once CullRendererScene has run the occlusion query, the buffer it filled takes over from the
    // plane test, also for animations and intermediate renderers.
    if (setup.occlusionBuffer != nullptr)
    {
        const Vector3f minimum = bounds.GetMin(), maximum = bounds.GetMax();
        const float lo[3] = {minimum.x, minimum.y, minimum.z}, hi[3] = {maximum.x, maximum.y, maximum.z};
        return occlusion::IsBoxVisible(static_cast<const occlusion::Buffer*>(setup.occlusionBuffer), lo, hi);
    }
    Vector3f absNormals[kMaxCullingPlanes];
    const int count = PrepareAbsNormals(setup, absNormals);
    return PlanesPass(setup.planes, absNormals, count, bounds);
}

// Bounds that are not finite (a parent scaled past the float range makes the world matrix NaN)
// pass every plane test: such a renderer has nowhere to be drawn and is culled.
bool HasFiniteBounds(const AABB& bounds)
{
    const Vector3f& c = bounds.GetCenter();
    const Vector3f& e = bounds.GetExtent();
    return std::isfinite(c.x) && std::isfinite(c.y) && std::isfinite(c.z) && std::isfinite(e.x) && std::isfinite(e.y) && std::isfinite(e.z);
}

bool PassesNodeFilters(const RendererSceneNode& node, const AABB& bounds, const CullingSetup& setup)
{
    // The range check comes first because shifting by a negative or too large layer is undefined.
    if (node.layer < 0 || node.layer >= kNumLayers || (setup.cullingMask & (1u << node.layer)) == 0)
        return false;
    if (!HasFiniteBounds(bounds))
        return false;
    if (node.renderer == nullptr || node.pendingRemoval != 0)
        return false;
    // A mask of 0 means the node has no level of detail restriction. Otherwise one of its levels
    // must be active in its group; with no masks in the setup, such a node is culled.
    if (node.lodMask != 0 && (setup.lodMasks == nullptr || (node.lodMask & setup.lodMasks[node.lodGroupIndex]) == 0))
        return false;
    return !IsCulledByLayerDistance(node.layer, bounds, setup);
}

// Culls for one camera. The lodMasks and occlusionBuffer fields of setup are filled in for the
// duration of the call and are null again before renderers are notified.
void CullRendererScene(CullingSetup& setup, CullNodeCallback callback, void* userData,
                       const std::vector<IntermediateRenderer*>* cameraIntermediate)
{
    RendererScene& scene = GetRendererScene();
    setup.lodMasks = GetLODManager().CalculateLODMasks(setup);

    // Renderer nodes: with occlusion data the query's static objects and the dynamic nodes whose
    // bounds the occlusion buffer may see, else every node against the planes.
    const size_t count = static_cast<size_t>(scene.GetNodeCount());
    alignas(16) int stackScratch[kStackScratchBytes / sizeof(int)];
    std::unique_ptr<int[]> heapScratch;
    int* candidates = stackScratch;
    // The stack array holds 500 ints, and the 15 spare bytes in the test lower the switch: 496
    // nodes need 1984 + 15 = 1999 bytes and stay on the stack, 497 go to the heap.
    if (count * sizeof(int) + 15 >= kStackScratchBytes)
    {
        heapScratch.reset(new int[count]);
        candidates = heapScratch.get();
    }
    scene.UpdateDirtyBounds();
    const RendererSceneNode* nodes = scene.GetNodes();
    const AABB* bounds = scene.GetBoundsArray();
    Vector3f absNormals[kMaxCullingPlanes];
    const int planeCount = PrepareAbsNormals(setup, absNormals);
    PlaneGroups planeGroups;
    PreparePlaneGroups(setup.planes, absNormals, planeCount, planeGroups);
    size_t kept = 0;
    occlusion::Query* query = scene.GetVisibilityQuery();
    void* bufferMemory = nullptr;
    if (query != nullptr && setup.useOcclusion != 0)
    {
        const size_t staticCount = std::min(size_t(scene.GetStaticObjectCount()), count);
        std::vector<int32_t> visible(staticCount);
        occlusion::IndexList list;
        list.indices = visible.data();
        list.capacity = UInt32(staticCount);
        occlusion::Camera camera;
        camera.Reset();
        std::memcpy(camera.worldToClip, setup.worldToClip.GetPtr(), sizeof(camera.worldToClip));
        camera.position[0] = setup.position.x;
        camera.position[1] = setup.position.y;
        camera.position[2] = setup.position.z;
        // The query gets the camera matrix and none of the first six planes; those after them are
        // passed on, four at most. With 8 planes, 6 and 7 become extra planes 0 and 1.
        for (int p = 6; p < planeCount && camera.extraPlaneCount < 4; ++p, ++camera.extraPlaneCount)
        {
            const Plane& plane = setup.planes[p];
            float* out = camera.extraPlanes[camera.extraPlaneCount];
            out[0] = plane.normal.x, out[1] = plane.normal.y, out[2] = plane.normal.z, out[3] = plane.distance;
        }
        bufferMemory = ::operator new(occlusion::kBufferMemorySize, std::align_val_t(16));
        occlusion::Buffer* buffer = occlusion::InitBuffer(bufferMemory, occlusion::kBufferMemorySize);
        // The query must run before the dynamic nodes are tested: they are checked against what it
        // leaves in this buffer.
        setup.occlusionBuffer = buffer;
        occlusion::SetWorkMemory(query, buffer);
        occlusion::QueryPortalVisibility(query, scene.GetQueryMode(), list, camera);
        // The buffer is freed at the end of this call while the query lives on, so the query must
        // not keep the address.
        occlusion::SetWorkMemory(query, nullptr);
        const bool final = occlusion::AreResultsFinal(*scene.GetOcclusionData());
        for (UInt32 k = 0; k < list.count; ++k)
        {
            const int32_t i = visible[k];
            if (i < 0 || size_t(i) >= staticCount)
                continue;
            // Results that are not final may include objects outside the view, so these still take
            // the plane test.
            if ((final || PlaneGroupsPass(planeGroups, bounds[i])) && PassesNodeFilters(nodes[i], bounds[i], setup))
                candidates[kept++] = i;
        }
        for (size_t i = staticCount; i < count; ++i)
            if (IsBoundsVisible(setup, bounds[i]) && PassesNodeFilters(nodes[i], bounds[i], setup))
                candidates[kept++] = static_cast<int>(i);
    }
    else
    {
        for (size_t i = 0; i < count; ++i)
            if (PlaneGroupsPass(planeGroups, bounds[i]) && PassesNodeFilters(nodes[i], bounds[i], setup))
                candidates[kept++] = static_cast<int>(i);
    }
    // Only a callback answer of 1 marks the node as seen. A node seen last frame and refused by
    // all cameras is reported invisible at the next AgeVisibility.
    for (size_t k = 0; k < kept; ++k)
    {
        const int index = candidates[k];
        // The callback may not add or remove nodes: the scene is locked by the cullers around
        // their script callbacks, and the node callback itself runs no script.
        if (callback(userData, scene.GetNode(index), scene.GetBounds(index)) == 1)
            scene.MarkVisible(index);
    }
    // Has to come before the occlusion buffer is cleared, as its bounds test reads it.
    scene.CullAnimations(setup);

    // Intermediate renderers have no visibility byte.
    auto cullIntermediate = [&](const std::vector<IntermediateRenderer*>& list) {
        for (IntermediateRenderer* renderer : list)
        {
            const AABB& box = renderer->GetWorldAABBCached();
            if (IsBoundsVisible(setup, box) && PassesNodeFilters(renderer->GetSceneNode(), box, setup))
                callback(userData, renderer->GetSceneNode(), box);
        }
    };
    // The callback's answer is ignored here, so intermediate renderers get no visible or invisible
    // calls from the scene.
    cullIntermediate(scene.GetIntermediateRenderers());
    if (cameraIntermediate != nullptr)
        cullIntermediate(*cameraIntermediate);

    setup.lodMasks = nullptr;
    // Cleared before the memory goes and before the callbacks run, so that a later bounds test
    // with this setup uses the planes instead of a freed buffer.
    setup.occlusionBuffer = nullptr;
    ::operator delete(bufferMemory, std::align_val_t(16));
    // Comes last, when the node and bounds pointers taken above are no longer used.
    scene.NotifyBecameVisible();
}
