/*
 * Keeps one crowd obstacle in step with a game object. Entering the update list claims a slot and
 * pushes position and shape; after that, transform and velocity messages and the setters write
 * changed values through. m_Handle ties the two sides together: -1 means no slot, and the
 * manager's list of placed obstacles follows it so that a purge or rebuild can take the handle
 * back. Sizes are stored unscaled and are scaled at each push.
 */
#include "Runtime/NavMesh/NavMeshObstacle.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/NavMesh/NavMeshManager.h"
#include "Runtime/NavMesh/Tiles/CrowdSystem.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cmath>

namespace
{
const float kObstacleMinSize = 1e-5f;

// Zero and negative sizes become the minimum, and so does NaN because it fails the comparison;
// infinity passes through.
float ObstacleAtLeastMinSize(float value)
{
    return value > kObstacleMinSize ? value : kObstacleMinSize;
}

dtCrowdSystem* Crowd()
{
    NavMeshManager* manager = GetNavMeshManager();
    return manager != nullptr ? manager->GetCrowd() : nullptr;
}
}

// Gives the slot back and leaves the manager's list, which would otherwise keep a pointer to a
// destroyed object.
NavMeshObstacle::~NavMeshObstacle()
{
    RemoveFromCrowd();
}

void NavMeshObstacle::InitializeClass()
{
    GameObject::RegisterMessageHandler(ClassID(NavMeshObstacle), kOnTransformChanged, &NavMeshObstacle::TransformChangedMessage, kMessageParameterInt);
    GameObject::RegisterMessageHandler(ClassID(NavMeshObstacle), kOnDidVelocityChange, &NavMeshObstacle::VelocityChangedMessage,
                                       kMessageParameterPhysicsData);
}

void NavMeshObstacle::TransformChangedMessage(Object* receiver, int, MessageData& data)
{
    static_cast<NavMeshObstacle*>(receiver)->OnTransformChanged(data.GetInt());
}

void NavMeshObstacle::VelocityChangedMessage(Object* receiver, int, MessageData& data)
{
    if (const Vector3f* velocity = static_cast<const Vector3f*>(data.GetPointer()))
        static_cast<NavMeshObstacle*>(receiver)->SetVelocity(*velocity);
}

template<class TransferFunction>
void NavMeshObstacle::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Radius, "m_Radius");
    transfer.Transfer(m_Height, "m_Height");
}

void NavMeshObstacle::Reset()
{
    Super::Reset();
    // The handle stays: a component added to an active game object is reset again after it took
    // its slot, which would otherwise be lost.
    m_Velocity = Vector3f(0, 0, 0);
    m_Radius = 0.5f;
    m_Height = 2.0f;
}

void NavMeshObstacle::CheckConsistency()
{
    Super::CheckConsistency();
    m_Radius = ObstacleAtLeastMinSize(m_Radius);
    m_Height = ObstacleAtLeastMinSize(m_Height);
    // An infinite shape from a file would overflow the crowd's grid.
    if (!std::isfinite(m_Radius))
        m_Radius = 0.5f;
    if (!std::isfinite(m_Height))
        m_Height = 2.0f;
}

void NavMeshObstacle::CompleteLoad(int mode)
{
    Super::CompleteLoad(mode);
    // Without a slot there is nothing to refresh: AddToCrowd pushes the loaded values when it
    // claims one.
    if (m_Handle != -1)
    {
        PushPosition();
        PushShape();
    }
}

void NavMeshObstacle::ApplyContextDefaults()
{
    GameObject* gameObject = GetGameObject();
    Vector3f center, extents;
    if (gameObject != nullptr && CalculateLocalBounds(*gameObject, center, extents))
    {
        // The far corner seen from the object's origin, so an offset centre counts too: centre (0,
        // 0, 0) with extents (0.5, 1, 0.3) gives radius 0.5 and height 2, while a centre at x =
        // 0.2 makes the radius 0.7.
        const Vector3f e = center + extents;
        SetRadius(std::max(e.x, e.z));
        SetHeight(2.0f * e.y);
    }
    else
    {
        SetRadius(0.5f);
        SetHeight(2.0f);
    }
}

Transform* NavMeshObstacle::GetTransform() const
{
    GameObject* gameObject = GetGameObject();
    return gameObject != nullptr ? static_cast<Transform*>(gameObject->GetTransformComponent()) : nullptr;
}

Vector3f NavMeshObstacle::GetScaledExtents() const
{
    Transform* transform = GetTransform();
    const Vector3f s = transform != nullptr ? transform->GetLossyScale() : Vector3f(1, 1, 1);
    // The shape stays round, so the larger horizontal scale wins: scale (2, 1, -3) on radius 0.5
    // gives 1.5. Absolute values keep a mirrored object's size positive.
    const float radius = std::max(std::fabs(s.x), std::fabs(s.z)) * m_Radius;
    return Vector3f(radius, std::fabs(s.y) * m_Height, radius);
}

void NavMeshObstacle::PushPosition()
{
    dtCrowdSystem* crowd = Crowd();
    Transform* transform = GetTransform();
    if (crowd != nullptr && transform != nullptr)
    {
        const Vector3f position = transform->GetPosition();
        crowd->setObstaclePosition(m_Handle, position.GetPtr());
    }
}

void NavMeshObstacle::PushShape()
{
    if (dtCrowdSystem* crowd = Crowd())
    {
        const Vector3f extents = GetScaledExtents();
        crowd->setObstacleShape(m_Handle, extents.x, extents.y);
    }
}

// Expects m_Handle to be -1, since the new slot overwrites it. Outside a running world, or without
// both a query and a crowd, no slot is claimed.
void NavMeshObstacle::AddToCrowd()
{
    NavMeshManager* manager = GetNavMeshManager();
    if (!IsWorldRunning() || manager == nullptr || manager->GetQuery() == nullptr || manager->GetCrowd() == nullptr)
        return;
    m_Handle = manager->GetCrowd()->addObstacle();
    if (m_Handle == -1)
        return;
    // Listed only once a slot is held. The pushes come after the claim because they address the
    // slot through m_Handle.
    manager->AddPlacedObstacle(this);
    PushPosition();
    PushShape();
}

// Can be called again at no cost: with the handle at -1 nothing is released, so the destructor may
// follow LeaveUpdateList.
void NavMeshObstacle::RemoveFromCrowd()
{
    NavMeshManager* manager = GetNavMeshManager();
    if (m_Handle != -1 && manager != nullptr)
    {
        if (manager->GetCrowd() != nullptr)
            manager->GetCrowd()->removeObstacle(m_Handle);
        // Done even when the crowd is gone, so that the list does not outlive the obstacle's
        // claim.
        manager->RemovePlacedObstacle(this);
    }
    m_Handle = -1;
}

void NavMeshObstacle::SetRadius(float radius)
{
    m_Radius = ObstacleAtLeastMinSize(radius);
    PushShape();
}

void NavMeshObstacle::SetHeight(float height)
{
    m_Height = ObstacleAtLeastMinSize(height);
    PushShape();
}

void NavMeshObstacle::SetVelocity(const Vector3f& velocity)
{
    m_Velocity = velocity;
    if (dtCrowdSystem* crowd = Crowd())
        crowd->setObstacleVelocity(m_Handle, velocity.GetPtr());
}

void NavMeshObstacle::OnTransformChanged(int changeMask)
{
    if (m_Handle == -1)
        return;
    // The two bits are tested separately because one message can carry both changes.
    if ((changeMask & kPositionChanged) != 0)
        PushPosition();
    if ((changeMask & kScaleChanged) != 0)
        PushShape();
}

IMPLEMENT_CLASS_WITH_INIT(NavMeshObstacle, &NavMeshObstacle::InitializeClass, nullptr, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(NavMeshObstacle)
