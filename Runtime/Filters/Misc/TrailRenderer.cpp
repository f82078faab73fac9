/*
 * Records where a game object has been and draws those points as a ribbon that shortens as they
 * age. Transform messages set a flag, UpdateRenderer consumes it to add points and expire old
 * ones, and Render draws what remains. Positions and times sit in two parallel lists, newest
 * first, which must be pushed and popped together. The culling box is grown during updates and
 * replaced by the exact drawn extent after each successful draw.
 */
#include "Runtime/Filters/Misc/TrailRenderer.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/DelayedCallManager.h"
#include "Runtime/Serialize/SerializeMathTypes.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <vector>

namespace
{
const TransferMetaFlags kSimpleFieldMetaFlag = 0x800;
// Due at the next processing of delayed calls.
const float kDestroyNow = -100.0f;
const char* const kColorKeyNames[5] = {"m_Color[0]", "m_Color[1]", "m_Color[2]", "m_Color[3]", "m_Color[4]"};
} // namespace

template<class TransferFunction>
void TrailColors::Transfer(TransferFunction& transfer)
{
    for (int i = 0; i < 5; ++i)
        transfer.Transfer(keys[i], kColorKeyNames[i]);
}

TrailRenderer::TrailRenderer(MemLabelIdentifier label, ObjectCreationMode mode) : Renderer(kRendererTrail, label, mode)
{
}

void TrailRenderer::InitializeClass()
{
    GameObject::RegisterMessageHandler(ClassID(TrailRenderer), kOnTransformChanged, &TrailRenderer::TransformChangedMessage,
                                       kMessageParameterInt);
}

void TrailRenderer::TransformChangedMessage(Object* receiver, int, MessageData&)
{
    TrailRenderer& trail = *static_cast<TrailRenderer*>(receiver);
    trail.TransformChanged();
    // Remembered until the next UpdateRenderer, so several moves within one frame cost one
    // distance check.
    trail.m_WasMoved = true;
}

template<class TransferFunction>
void TrailRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Time, "m_Time", kSimpleFieldMetaFlag);
    transfer.Transfer(m_StartWidth, "m_StartWidth", kSimpleFieldMetaFlag);
    transfer.Transfer(m_EndWidth, "m_EndWidth", kSimpleFieldMetaFlag);
    transfer.Transfer(m_Colors, "m_Colors");
    transfer.Transfer(m_MinVertexDistance, "m_MinVertexDistance");
    transfer.Transfer(m_Autodestruct, "m_Autodestruct");
    transfer.Align();
    // Loading with autodestruct off disarms it: if it is switched on later, an update must again
    // see at least two points before the object can be destroyed. The test relies on
    // m_Autodestruct having been read above.
    if (transfer.IsReading() && !m_Autodestruct)
        m_HadPoints = false;
}

void TrailRenderer::Reset()
{
    // Lets the next update record a starting point even if no transform message arrives.
    m_WasMoved = true;
    m_Positions.clear();
    m_Times.clear();
    for (int i = 0; i < 4; ++i)
        m_Colors.keys[i] = ColorRGBA32(255, 255, 255, 255);
    // Only the last key is transparent, so with keys a quarter apart the ribbon stays opaque up to
    // t = 0.75 and fades out over the rest.
    m_Colors.keys[4] = ColorRGBA32(255, 255, 255, 0);
    m_Time = 5.0f;
    m_MinVertexDistance = 0.1f;
}

// Null without a game object; callers test for that before using the result.
Transform* TrailRenderer::OwnTransform() const
{
    GameObject* gameObject = GetGameObject();
    return gameObject != nullptr ? static_cast<Transform*>(gameObject->GetTransformComponent()) : nullptr;
}

void TrailRenderer::UpdateRenderer()
{
    Super::UpdateRenderer();
    const float now = float(GetTimeManager().GetCurTime());
    // The oldest point is at the back, so the loop can stop at the first one still young enough.
    // With m_Time 5, a point recorded at 10 survives at exactly 15 and goes after that.
    while (!m_Times.empty() && now > m_Time + m_Times.back())
    {
        m_Times.pop_back();
        m_Positions.pop_back();
    }
    Transform* transform = OwnTransform();
    if (m_WasMoved && transform != nullptr)
    {
        const Vector3f position = transform->GetPosition();
        // Squared lengths are compared to avoid a square root: a minimum distance of 0.1 means
        // more than 0.01 here. The empty test must come first, as front() needs an element.
        if (m_Positions.empty() || SqrMagnitude(m_Positions.front() - position) > m_MinVertexDistance * m_MinVertexDistance)
        {
            m_Positions.push_front(position);
            m_Times.push_front(now);
        }
        // The ribbon can face any direction, so half the larger width is added on every axis;
        // widths 1 and 3 give 1.5. The list has at least one point by now.
        const float h = std::max(m_StartWidth, m_EndWidth) * 0.5f;
        const Vector3f half(h, h, h);
        m_Bounds.Encapsulate(m_Positions.front() - half);
        m_Bounds.Encapsulate(m_Positions.front() + half);
        BoundsChanged();
    }
    // Two points arm autodestruct; it fires once ageing has brought the list back to one or none,
    // and only while the world runs.
    if (m_Positions.size() > 1)
        m_HadPoints = true;
    else if (m_Autodestruct && m_HadPoints && IsWorldRunning() && GetGameObject() != nullptr)
        DestroyObjectDelayed(GetGameObject(), kDestroyNow);
    // Points age even when the object stands still, so the next update is requested whether or not
    // it moved.
    SetInUpdateList(true);
    m_WasMoved = false;
}

void TrailRenderer::UpdateTransformInfo()
{
    Transform* transform = OwnTransform();
    if (transform == nullptr)
        return;
    m_TransformInfo.transformType = transform->GetLocalToWorldMatrixAndType(m_TransformInfo.worldMatrix);
    m_TransformInfo.invScale = 1.0f;
    // m_Bounds is already in world space, so the local box is derived from it by undoing position
    // and rotation only; scale plays no part.
    m_TransformInfo.worldAABB = AABB(m_Bounds);
    InverseTransformAABB(m_TransformInfo.worldAABB, transform->GetPosition(), transform->GetRotation(), m_TransformInfo.localAABB);
}

void TrailRenderer::Render(int, const ChannelAssigns& channels)
{
    const size_t count = m_Positions.size();
    Transform* transform = OwnTransform();
    if (count < 2 || transform == nullptr)
        return;
    // Up to 165 points stay on the stack.
    Vector3f stackPoints[165];
    std::vector<Vector3f> heapPoints;
    Vector3f* points = stackPoints;
    if (count > 165)
    {
        heapPoints.resize(count);
        points = heapPoints.data();
    }
    std::copy(m_Positions.begin(), m_Positions.end(), points);
    // Replaces the newest recorded point in the copy, so the head stays attached to the object
    // between recordings; the list itself is unchanged.
    points[0] = transform->GetPosition();
    m_Parameters.colorTable = m_Colors.keys;
    m_Parameters.startWidth = m_StartWidth;
    m_Parameters.endWidth = m_EndWidth;
    MinMaxAABB drawn;
    if (!DrawLineStrip(m_Parameters, points, int(count), GetPropertyBlock(), channels, &drawn))
        return;
    const float h = std::max(m_StartWidth, m_EndWidth) * 0.5f;
    const Vector3f half(h, h, h);
    // The drawn box covers the points alone, so the ribbon's half width is added. Unlike the
    // growth in UpdateRenderer, this can also shrink the box, and BoundsChanged is called only
    // when a corner differs.
    const MinMaxAABB widened(drawn.GetMin() - half, drawn.GetMax() + half);
    if (widened.GetMin() != m_Bounds.GetMin() || widened.GetMax() != m_Bounds.GetMax())
    {
        m_Bounds = widened;
        BoundsChanged();
    }
}

IMPLEMENT_CLASS_WITH_INIT(TrailRenderer, &TrailRenderer::InitializeClass, nullptr, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(TrailRenderer)
