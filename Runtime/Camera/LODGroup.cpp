/*
 * Ties a set of renderers to levels of detail and keeps a matching record in the LOD manager while
 * the group is active. The state hangs on m_LODGroupIndex: -1 means not registered, 0 registered
 * without a manager record because the group is disabled, and a positive value is the record's
 * index. Registering creates the record and then links the renderers; unregistering undoes both.
 * Parameter changes rebuild the whole registration, while transform changes only update the record
 * in place.
 */
#include "Runtime/Camera/LODGroup.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Camera/LODGroupManager.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Serialize/SerializeMathTypes.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cmath>

namespace
{
const float kDefaultLODHeights[] = {0.6f, 0.3f, 0.1f};

Transform* LODTransformOf(const Component& component)
{
    GameObject* gameObject = component.GetGameObject();
    return gameObject != nullptr ? static_cast<Transform*>(gameObject->GetTransformComponent()) : nullptr;
}

// The sign is dropped, so a mirrored scale of (1, -3, 2) gives 3.
float LargestAbsComponent(const Vector3f& v)
{
    return std::max(std::fabs(v.x), std::max(std::fabs(v.y), std::fabs(v.z)));
}
} // namespace

template<class TransferFunction>
void LODGroup::LODRenderer::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(renderer, "renderer");
}

template<class TransferFunction>
void LODGroup::LOD::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(screenRelativeHeight, "screenRelativeHeight");
    transfer.Transfer(renderers, "renderers");
}

LODGroup::LODGroup(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode)
{
}

LODGroup::~LODGroup()
{
    // Renderers and the manager hold pointers to this group, so the links have to go before the
    // object does.
    UnregisterFromManager();
}

template<class TransferFunction>
void LODGroup::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_LocalReferencePoint, "m_LocalReferencePoint");
    transfer.Transfer(m_Size, "m_Size");
    transfer.Transfer(m_ScreenRelativeTransitionHeight, "m_ScreenRelativeTransitionHeight");
    transfer.Transfer(m_LODs, "m_LODs");
    transfer.Transfer(m_Enabled, "m_Enabled");
    transfer.Align();
}

IMPLEMENT_CLASS_WITH_INIT(LODGroup, &LODGroup::InitializeClass, nullptr, &LODGroup::CleanupClass)
IMPLEMENT_OBJECT_SERIALIZE(LODGroup)

void LODGroup::InitializeClass()
{
    GetLODManager();
    // The manager reports through this hook when a record gets a new index; IndexMoved then
    // corrects the group that owns it.
    SetLODGroupIndexMovedFunction(&LODGroup::IndexMoved);
    GameObject::RegisterMessageHandler(ClassID(LODGroup), kOnTransformChanged, &LODGroup::TransformChangedMessage, kMessageParameterInt);
}

void LODGroup::CleanupClass()
{
    // The hook goes first, so the manager's clean-up can no longer call into groups.
    SetLODGroupIndexMovedFunction(nullptr);
    CleanupLODManager();
}

void LODGroup::TransformChangedMessage(Object* receiver, int, MessageData& data)
{
    // The integer in the message is the mask of what changed on the transform.
    static_cast<LODGroup*>(receiver)->OnTransformChanged(data.GetInt());
}

void LODGroup::Reset()
{
    Super::Reset();
    m_LocalReferencePoint = Vector3f::zero;
    m_Size = 1.0f;
    m_ScreenRelativeTransitionHeight = 0.0f;
    m_LODs.clear();
}

void LODGroup::ApplyContextDefaults()
{
    Super::ApplyContextDefaults();
    // Starts with three levels that have heights but no renderers yet.
    m_LODs.clear();
    for (float height : kDefaultLODHeights)
    {
        LOD level;
        level.screenRelativeHeight = height;
        m_LODs.push_back(level);
    }
}

void LODGroup::CheckConsistency()
{
    Super::CheckConsistency();
    // Levels beyond the maximum are dropped from the end of the list, together with their renderer
    // entries.
    if (m_LODs.size() > static_cast<size_t>(kMaximumLODLevels))
        m_LODs.resize(kMaximumLODLevels);
}

void LODGroup::CompleteLoad(int mode)
{
    Super::CompleteLoad(mode);
    // The group may already be registered with older data. Unlinking works from m_Renderers and
    // not from m_LODs, so it still finds the old renderers after the levels have been replaced.
    UnregisterFromManager();
    if (IsActive())
        RegisterWithManager();
}

void LODGroup::Deactivate(int mode)
{
    Super::Deactivate(mode);
    UnregisterFromManager();
}

// ---- Parameters ----

void LODGroup::SetLocalReferencePoint(const Vector3f& point)
{
    m_LocalReferencePoint = point;
    RefreshRegistration();
}

void LODGroup::SetSize(float size)
{
    m_Size = size;
    RefreshRegistration();
}

void LODGroup::SetScreenRelativeTransitionHeight(float height)
{
    m_ScreenRelativeTransitionHeight = height;
    RefreshRegistration();
}

void LODGroup::SetLODs(const std::vector<LOD>& levels)
{
    m_LODs = levels;
    // Each of these setters only stores the value while the group is unregistered; the next
    // registration picks it up.
    RefreshRegistration();
}

void LODGroup::SetEnabled(bool enabled)
{
    if (enabled == m_Enabled)
        return;
    m_Enabled = enabled;
    // A switch in either direction goes through a full re-registration. A disabled group on an
    // active object is registered as well, with index 0 and its renderers linked.
    UnregisterFromManager();
    if (IsActive())
        RegisterWithManager();
}

// ---- Registration ----

int LODGroup::GetRegisteredLODCount() const
{
    // Records hold eight distances and masks are bytes, whatever the data holds.
    return std::min(GetLODCount(), kMaximumLODLevels);
}

// The array needs room for kMaximumLODLevels entries. Slots past the group's own levels are not
// written, so callers zero the array first.
void LODGroup::CollectHeights(float* heights) const
{
    for (int i = 0; i < GetRegisteredLODCount(); ++i)
        heights[i] = m_LODs[i].screenRelativeHeight;
}

// A size of 2 under a world scale of (1, -3, 2) becomes 6. Without a transform the local values
// are used as they are.
void LODGroup::GetWorldParameters(Vector3f& worldPoint, float& worldSize)
{
    worldPoint = m_LocalReferencePoint;
    worldSize = m_Size;
    if (Transform* transform = LODTransformOf(*this))
    {
        worldPoint = transform->TransformPoint(m_LocalReferencePoint);
        worldSize = m_Size * LargestAbsComponent(transform->GetLossyScale());
    }
}

void LODGroup::RegisterWithManager()
{
    if (m_Enabled)
    {
        Vector3f worldPoint;
        float worldSize;
        GetWorldParameters(worldPoint, worldSize);
        float heights[kMaximumLODLevels] = {};
        CollectHeights(heights);
        m_LODGroupIndex = GetLODManager().AddLODGroup(this, worldPoint, worldSize, heights, GetRegisteredLODCount(),
                                                      m_ScreenRelativeTransitionHeight);
    }
    else
        m_LODGroupIndex = 0;
    // Linking comes after the index is set, because GetLODIndexAndMask reports that index to the
    // renderers.
    LinkRenderers();
}

// The first group to claim a renderer keeps it; a later one logs a warning and leaves the renderer
// alone. A renderer listed in several levels of this group is stored once, since on the second
// visit its owner is already this group.
void LODGroup::LinkRenderers()
{
    for (int level = 0; level < GetRegisteredLODCount(); ++level)
    {
        for (const LODRenderer& entry : m_LODs[level].renderers)
        {
            Renderer* renderer = entry.renderer;
            if (renderer == nullptr)
                continue;
            LODGroup* owner = renderer->GetLODGroup();
            if (owner == nullptr)
            {
                renderer->SetLODGroup(this);
                m_Renderers.push_back(renderer);
            }
            else if (owner != this)
            {
                WarningStringObject(Format("Renderer '%s' is registered with more than one LODGroup ('%s' and '%s').",
                                           renderer->GetName(), GetName(), owner->GetName()),
                                    renderer->GetInstanceID());
                continue;
            }
            renderer->UpdateSceneLODInfo();
        }
    }
}

void LODGroup::UnregisterFromManager()
{
    if (m_LODGroupIndex == -1)
        return;
    // The list is emptied before the loop, so a RemoveRenderer call arriving meanwhile finds
    // nothing and cannot disturb the iteration.
    std::vector<Renderer*> linked;
    linked.swap(m_Renderers);
    for (Renderer* renderer : linked)
    {
        renderer->SetLODGroup(nullptr);
        renderer->UpdateSceneLODInfo();
    }
    const int index = m_LODGroupIndex;
    m_LODGroupIndex = -1;
    // Index 0 stands for a disabled group, which has no record to remove.
    if (index > 0)
        GetLODManager().RemoveLODGroup(index);
}

void LODGroup::RefreshRegistration()
{
    if (m_LODGroupIndex == -1)
        return;
    UnregisterFromManager();
    RegisterWithManager();
}

void LODGroup::IndexMoved(LODGroup* group, int newIndex)
{
    group->m_LODGroupIndex = newIndex;
    // The renderers' scene data carries the group's index, so it has to be refreshed after the
    // move.
    for (Renderer* renderer : group->m_Renderers)
        renderer->UpdateSceneLODInfo();
}

// Sets one bit per level that lists the renderer: listed in levels 0 and 2, it gets the mask 1 + 4
// = 5. An unregistered group reports index 0 instead of -1.
void LODGroup::GetLODIndexAndMask(const Renderer& renderer, int& index, UInt32& mask) const
{
    index = std::max(m_LODGroupIndex, 0);
    mask = 0;
    const SInt32 id = renderer.GetInstanceID();
    for (int level = 0; level < GetRegisteredLODCount(); ++level)
        for (const LODRenderer& entry : m_LODs[level].renderers)
            if (entry.renderer.GetInstanceID() == id)
                mask |= 1u << level;
}

void LODGroup::RemoveRenderer(Renderer& renderer)
{
    // The last entry fills the gap, so the order of m_Renderers is not kept. The entry in m_LODs
    // stays, and a later registration can link the renderer again.
    auto it = std::find(m_Renderers.begin(), m_Renderers.end(), &renderer);
    if (it == m_Renderers.end())
        return;
    *it = m_Renderers.back();
    m_Renderers.pop_back();
    renderer.SetLODGroup(nullptr);
}

void LODGroup::OnTransformChanged(int changeMask)
{
    // Without a manager record there is nothing to update; the next registration reads the
    // transform afresh.
    if (m_LODGroupIndex <= 0)
        return;
    Vector3f worldPoint;
    float worldSize;
    GetWorldParameters(worldPoint, worldSize);
    LODGroupManager& manager = GetLODManager();
    // A scale change alters the world size and so needs all parameters sent again; for other
    // changes the new reference point is enough.
    if ((changeMask & kScaleChanged) != 0)
    {
        float heights[kMaximumLODLevels] = {};
        CollectHeights(heights);
        manager.UpdateLODGroupParameters(m_LODGroupIndex, this, worldPoint, worldSize, heights, GetRegisteredLODCount(),
                                         m_ScreenRelativeTransitionHeight);
    }
    else
        manager.UpdateLODGroupPosition(m_LODGroupIndex, worldPoint);
}

// ---- Fitting and forcing ----

void LODGroup::RecalculateBounds()
{
    // Brings each renderer's local box into the group's space by its corners and joins them.
    // Entries without a renderer, game object or bounds are skipped; if none remains, the point is
    // zero and the size 1.
    Transform* transform = LODTransformOf(*this);
    Matrix4x4f worldToLocal = Matrix4x4f::identity;
    if (transform != nullptr)
        transform->GetWorldToLocalMatrix(worldToLocal);
    MinMaxAABB box;
    for (const LOD& level : m_LODs)
    {
        for (const LODRenderer& entry : level.renderers)
        {
            Renderer* renderer = entry.renderer;
            GameObject* gameObject = renderer != nullptr ? renderer->GetGameObject() : nullptr;
            AABB localBounds;
            if (gameObject == nullptr || !CalculateLocalBounds(*gameObject, localBounds))
                continue;
            const Matrix4x4f toGroup = worldToLocal * renderer->GetLocalToWorldMatrix();
            AABB inGroup;
            TransformAABBByCorners(localBounds, toGroup, inGroup);
            box.Encapsulate(MinMaxAABB(inGroup));
        }
    }
    Vector3f point = Vector3f::zero;
    float size = 1.0f;
    if (!box.IsEmpty())
    {
        const Vector3f sides = box.GetSize();
        point = box.GetCenter();
        // The longest side counts: a box of 2 by 5 by 3 gives a size of 5.
        size = std::max(sides.x, std::max(sides.y, sides.z));
    }
    // The box is measured in the group's local space, whose units already carry the group's scale:
    // the size is not divided by the world scale a second time.
    SetLocalReferencePoint(point);
    SetSize(size);
}

void LODGroup::ForceLOD(int index)
{
    static const char* const kOutOfRange = "SetLODs: Attempting to force a LOD outside the number available LODs";
    // Forcing needs a manager record, so an inactive or disabled group gets the same warning as an
    // index that is too high.
    if (index >= GetLODCount() || m_LODGroupIndex <= 0)
    {
        WarningStringObject(kOutOfRange, GetInstanceID());
        return;
    }
    // Level 2 becomes the mask 1 << 2 = 4, while a negative index passes the empty mask.
    GetLODManager().SetForceLODMask(m_LODGroupIndex, index < 0 || index >= 32 ? 0u : 1u << index);
}
