/*
 * Computes the wind acting on a bounding box by summing the contributions of wind zones. Zones sit
 * as raw pointers in one shared list, which they join through EnterUpdateList and leave through
 * LeaveUpdateList, at the latest on destruction. WindManager reads the time once and passes it to
 * each zone's ComputeWindForce, so all pulses in one query share a clock. Results carry the force
 * in xyz and the turbulence in w.
 */
#include "Runtime/Particles/WindZone.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cmath>

namespace
{
std::vector<WindZone*>& Zones()
{
    static std::vector<WindZone*> zones;
    return zones;
}
} // namespace

WindZone::~WindZone()
{
    // The list doesn't own its zones, so a destroyed zone left in it would be a dangling pointer.
    LeaveUpdateList();
}

template<class TransferFunction>
void WindZone::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Mode, "m_Mode");
    transfer.Transfer(m_Radius, "m_Radius");
    transfer.Transfer(m_WindMain, "m_WindMain");
    transfer.Transfer(m_WindTurbulence, "m_WindTurbulence");
    transfer.Transfer(m_WindPulseMagnitude, "m_WindPulseMagnitude");
    transfer.Transfer(m_WindPulseFrequency, "m_WindPulseFrequency");
}

IMPLEMENT_CLASS(WindZone)
IMPLEMENT_OBJECT_SERIALIZE(WindZone)

void WindZone::EnterUpdateList()
{
    std::vector<WindZone*>& zones = Zones();
    // Removing first keeps a zone listed once however often it enters; a duplicate would count its
    // wind twice.
    zones.erase(std::remove(zones.begin(), zones.end(), this), zones.end());
    zones.push_back(this);
}

void WindZone::LeaveUpdateList()
{
    std::vector<WindZone*>& zones = Zones();
    zones.erase(std::remove(zones.begin(), zones.end(), this), zones.end());
}

// Returns the live list, so a zone entering or leaving during a loop over it invalidates the
// iterators.
const std::vector<WindZone*>& WindZone::GetActiveZones()
{
    return Zones();
}

namespace
{
float SquaredDistanceToBox(const Vector3f& point, const AABB& box)
{
    const Vector3f& c = box.GetCenter();
    const Vector3f& e = box.GetExtent();
    float sum = 0.0f;
    for (int axis = 0; axis < 3; ++axis)
    {
        // The extent is a half size: centre 0, extent 2 and point 5 give 3 outside, while a point
        // within the slab gives 0.
        const float outside = std::max(std::fabs(point[axis] - c[axis]) - e[axis], 0.0f);
        sum += outside * outside;
    }
    return sum;
}
} // namespace

Vector4f WindZone::ComputeWindForce(const AABB& box, float time)
{
    const Vector3f& c = box.GetCenter();
    // The position terms offset the pulse of neighbouring trees.
    const float phase = 0.1f * c.x + 0.1f * c.z + time * 3.14159265f * m_WindPulseFrequency;
    // The cosine sum stays within -3 to 3, so a magnitude of 0.5 swings the pulse between about
    // 0.5 and 1.5.
    float pulse = m_WindPulseMagnitude * (std::cos(phase) + std::cos(0.375f * phase) + std::cos(0.05f * phase)) * 0.333f + 1.0f;
    GameObject* gameObject = GetGameObject();
    Transform* transform = gameObject != nullptr ? static_cast<Transform*>(gameObject->GetTransformComponent()) : nullptr;
    if (transform == nullptr)
        return Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    Vector3f direction;
    if (m_Mode != kDirectional)
    {
        const Vector3f position = transform->GetPosition();
        // Falls off with the square of the distance to the box: radius 10 and distance 5 give 1 -
        // 25/100 = 0.75.
        const float falloff = 1.0f - SquaredDistanceToBox(position, box) / (m_Radius * m_Radius);
        // Also false for NaN: radius 0 gives 0 / 0 inside the box.
        if (!(falloff > 0.0f))
            return Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
        const Vector3f target(c.x, c.y + 0.5f * box.GetExtent().y, c.z);
        direction = NormalizeSafe(target - position, Vector3f(0.0f, 0.0f, 0.0f));
        pulse *= falloff;
    }
    else
    {
        direction = NormalizeSafe(transform->TransformDirection(Vector3f(0.0f, 0.0f, 1.0f)), Vector3f(0.0f, 0.0f, 0.0f));
    }
    const Vector3f force = direction * (pulse * m_WindMain);
    // Turbulence doesn't depend on direction, so it remains even when NormalizeSafe falls back to
    // the zero vector.
    return Vector4f(force.x, force.y, force.z, pulse * m_WindTurbulence);
}

WindManager& WindManager::GetInstance()
{
    static WindManager manager;
    return manager;
}

Vector4f WindManager::ComputeWindForce(const AABB& box)
{
    TimeManager* time = GetTimeManagerPtr();
    const float seconds = time != nullptr ? float(time->GetTimeSinceLevelLoad()) : 0.0f;
    Vector4f sum(0.0f, 0.0f, 0.0f, 0.0f);
    for (WindZone* zone : GetZones())
    {
        const Vector4f wind = zone->ComputeWindForce(box, seconds);
        // Opposing forces cancel in xyz, while w adds up separately.
        sum = Vector4f(sum.x + wind.x, sum.y + wind.y, sum.z + wind.z, sum.w + wind.w);
    }
    return sum;
}
