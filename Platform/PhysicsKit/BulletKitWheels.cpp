// Wheel shapes of the kit over Bullet: a ray per wheel, a spring-damper suspension, two tire force
// functions and a driven axle, applied to the body as impulses before Bullet integrates the step.
//
// Slip stays stable at any stiffness because each tire force is clamped to what would take its
// slip to zero within the step (the wheel's share of the body's effective mass at the contact, and
// the axle's inertia m r^2).

#include "Platform/PhysicsKit/BulletKitInternal.h"
#include "Platform/PhysicsKit/KitValidation.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace bulletkit
{
namespace
{
// The curve of a tire function at a slip magnitude, times its stiffness.
float TireForce(const KitTireFunctionDesc& f, float slip)
{
    float value;
    if (slip <= f.extremumSlip)
        value = f.extremumValue * slip / f.extremumSlip;
    else if (slip < f.asymptoteSlip)
    {
        const float t = (slip - f.extremumSlip) / (f.asymptoteSlip - f.extremumSlip);
        value = f.extremumValue + (f.asymptoteValue - f.extremumValue) * t;
    }
    else
        value = f.asymptoteValue;
    return value * f.stiffnessFactor;
}

// 1 / the body's response at `offset` (from its centre of mass) to an impulse along `direction`.
float EffectiveMass(const btRigidBody& body, const btVector3& offset, const btVector3& direction)
{
    const btVector3 c = offset.cross(direction);
    const float k = float(body.getInvMass() + c.dot(body.getInvInertiaTensorWorld() * c));
    return k > 0.0f ? 1.0f / k : 0.0f;
}

float Clamp(float value, float limit) { return std::max(-limit, std::min(limit, value)); }

// Slows the axle by a brake impulse, never past standstill.
float Brake(float axleSpeed, float brakeTorque, float inertia, float dt)
{
    const float drop = brakeTorque * dt / inertia;
    return std::fabs(axleSpeed) <= drop ? 0.0f : axleSpeed - std::copysign(drop, axleSpeed);
}

constexpr float kMinRatioSpeed = 0.1f;  // m/s: slips as ratios are measured against at least this
} // namespace

ShapeRec* BulletKit::Wheel(KitShape handle, const char* operation) const
{
    ShapeRec* shape = Shape(handle, operation);
    if (shape && !shape->wheel)
    {
        Report(kKitErrorInvalidOperation, (std::string(operation) + ": not a wheel shape").c_str());
        return nullptr;
    }
    return shape;
}

void BulletKit::UpdateWheels(SceneRec& scene, float dt)
{
    // Stale handles (released shapes) drop out here.
    scene.wheels.erase(std::remove_if(scene.wheels.begin(), scene.wheels.end(), [this](KitShape h) { return !m_Shapes.Get(h); }),
                       scene.wheels.end());
    if (scene.wheels.empty() || !(dt > 0.0f))
        return;

    // The ray pass: which wheels touch, and how many of each body's wheels share its mass.
    std::unordered_map<const ActorRec*, int> grounded;
    for (KitShape handle : scene.wheels)
    {
        ShapeRec& shape = *m_Shapes.Get(handle);
        ActorRec* actor = m_Actors.Get(shape.actor);
        WheelRec& wheel = *shape.wheel;
        if (!actor || !actor->dynamic)
            continue;
        if (actor->IsMovingBody() && !actor->body->isActive())
            continue;  // a sleeping body keeps its wheels as they were
        wheel.contactShape = KitShape{};
        wheel.contact = KitWheelContactData{};
        const btTransform pose = ShapeWorldTransform(*actor, shape);
        const btVector3 origin = pose.getOrigin();
        const btVector3 up = pose.getBasis().getColumn(1);
        const float reach = shape.desc.wheel.suspensionTravel + shape.desc.radius;
        const btVector3 to = origin - up * reach;
        btVector3 min = origin, max = origin;
        min.setMin(to);
        max.setMax(to);
        KitRaycastHit best;
        const uint32_t groups = shape.desc.group < 32 ? scene.collisionRows[shape.desc.group] : 0u;
        if (!ClosestSolidHit(scene, origin, to, reach, groups, actor, best))
            continue;
        wheel.contactShape = best.shape;
        wheel.hitDistance = best.distance;
        wheel.hitPoint = ToBt(best.worldImpact);
        wheel.hitNormal = ToBt(best.worldNormal);
        ++grounded[actor];
    }

    // The force pass.
    for (KitShape handle : scene.wheels)
    {
        ShapeRec& shape = *m_Shapes.Get(handle);
        ActorRec* actor = m_Actors.Get(shape.actor);
        if (!actor || !actor->dynamic || (actor->IsMovingBody() && !actor->body->isActive()))
            continue;
        WheelRec& wheel = *shape.wheel;
        const KitWheelDesc& desc = shape.desc.wheel;
        const float radius = shape.desc.radius;
        const float inertia = radius * radius / desc.inverseWheelMass;  // the wheel's mass at its rim
        btRigidBody& body = *actor->body;
        if (wheel.contactShape.IsNull())
        {
            wheel.axleSpeed += desc.motorTorque * dt / inertia;
            wheel.axleSpeed = Brake(wheel.axleSpeed, desc.brakeTorque, inertia, dt);
            continue;
        }
        const btTransform pose = ShapeWorldTransform(*actor, shape);
        const btVector3 up = pose.getBasis().getColumn(1);
        const btVector3 n = wheel.hitNormal.length2() > 0.0f ? wheel.hitNormal.normalized() : up;
        const btVector3 heading = pose.getBasis() * btMatrix3x3(btQuaternion(btVector3(0, 1, 0), desc.steerAngle)) * btVector3(0, 0, 1);
        btVector3 forward = heading - n * heading.dot(n);
        if (forward.length2() < 1e-12f)
            forward = pose.getBasis().getColumn(2);
        forward.normalize();
        const btVector3 lateral = n.cross(forward).normalized();

        const btVector3 point = wheel.hitPoint;
        const btVector3 offset = point - body.getCenterOfMassPosition();
        btVector3 velocity = body.getVelocityInLocalPoint(offset);
        const ShapeRec* groundShape = m_Shapes.Get(wheel.contactShape);
        ActorRec* ground = groundShape ? m_Actors.Get(groundShape->actor) : nullptr;
        if (ground && ground->dynamic)
            velocity -= ground->body->getVelocityInLocalPoint(point - ground->body->getCenterOfMassPosition());

        // Suspension: compression measured from full extension, rest at target x travel.
        const float travel = desc.suspensionTravel;
        const float extension = std::max(0.0f, std::min(travel, wheel.hitDistance - radius));
        const float compression = travel - extension;
        const float compressionSpeed = -float(velocity.dot(up));
        const float suspension =
            std::max(0.0f, desc.suspension.spring * (compression - desc.suspension.targetValue * travel) + desc.suspension.damper * compressionSpeed);

        // The motor and the brake act on the axle first, so the road answers them in the same
        // step: the slip then reports how far the tyre slides, not a step's fresh torque.
        wheel.axleSpeed = Brake(wheel.axleSpeed + desc.motorTorque * dt / inertia, desc.brakeTorque, inertia, dt);
        const float share = float(std::max(1, grounded[actor]));
        const float groundSpeed = float(velocity.dot(forward));
        const float sideSpeed = float(velocity.dot(lateral));
        const float slipVelocity = wheel.axleSpeed * radius - groundSpeed;
        const float longitudinalSlip = (desc.wheelFlags & kKitWheelInputLongitudinalSlipVelocity)
                                           ? slipVelocity
                                           : slipVelocity / std::max(std::fabs(groundSpeed), kMinRatioSpeed);
        const float lateralSlip = (desc.wheelFlags & kKitWheelInputLateralSlipVelocity)
                                      ? sideSpeed
                                      : std::atan2(sideSpeed, std::max(std::fabs(groundSpeed), kMinRatioSpeed));

        float longitudinal = std::copysign(TireForce(desc.longitudinal, std::fabs(longitudinalSlip)), longitudinalSlip);
        float sideways = -std::copysign(TireForce(desc.lateral, std::fabs(lateralSlip)), lateralSlip);
        // How fast the tyre force closes the slip velocity: through the axle and, on a moving
        // body, through the body as well.
        float forwardResponse = radius * radius / inertia;
        if (actor->IsMovingBody())
        {
            const float forwardMass = EffectiveMass(body, offset, forward) / share;
            const float sideMass = EffectiveMass(body, offset, lateral) / share;
            forwardResponse += forwardMass > 0.0f ? 1.0f / forwardMass : 0.0f;
            longitudinal = Clamp(longitudinal, std::fabs(slipVelocity) / (forwardResponse * dt));
            sideways = Clamp(sideways, sideMass * std::fabs(sideSpeed) / dt);
            const btVector3 impulse = (up * suspension + forward * longitudinal + lateral * sideways) * dt;
            body.applyImpulse(impulse, offset);
            if (ground && ground->IsMovingBody())
            {
                ground->body->applyImpulse(-impulse, point - ground->body->getCenterOfMassPosition());
                ground->body->activate();
            }
        }
        wheel.axleSpeed -= longitudinal * radius * dt / inertia;

        KitWheelContactData& contact = wheel.contact;
        contact.contactPoint = FromBt(point);
        contact.contactNormal = FromBt(n);
        contact.longitudinalDirection = FromBt(forward);
        contact.lateralDirection = FromBt(lateral);
        contact.contactForce = suspension;
        // The slip reported is what is left once the road has answered the step's torques: a
        // tyre with grip to spare reports next to none, one that spins or locks its slide.
        const float remaining = slipVelocity - longitudinal * forwardResponse * dt;
        contact.longitudinalSlip = (desc.wheelFlags & kKitWheelInputLongitudinalSlipVelocity)
                                       ? remaining
                                       : remaining / std::max(std::fabs(groundSpeed), kMinRatioSpeed);
        contact.lateralSlip = lateralSlip;
        contact.contactPosition = extension;
        wheel.contactInShape = pose.invXform(point);
    }
}

// ---- Settings ----

namespace
{
template <class Apply>
void ChangeWheel(const BulletKit& kit, KitShape handle, const char* operation, Apply&& apply)
{
    ShapeRec* shape = kit.Wheel(handle, operation);
    if (!shape)
        return;
    KitShapeDesc changed = shape->desc;
    apply(changed.wheel);
    const char* why = nullptr;
    if (!KitIsValidWheelDesc(changed.wheel, &why))
    {
        kit.Report(kKitErrorInvalidParameter, (std::string(operation) + ": " + why).c_str());
        return;
    }
    shape->desc = changed;
}
} // namespace

void BulletKit::SetSuspensionTravel(KitShape h, float travel)
{
    ChangeWheel(*this, h, "setSuspensionTravel", [&](KitWheelDesc& w) { w.suspensionTravel = travel; });
}
float BulletKit::GetSuspensionTravel(KitShape h) const
{
    const ShapeRec* shape = Wheel(h, "getSuspensionTravel");
    return shape ? shape->desc.wheel.suspensionTravel : 0.0f;
}
void BulletKit::SetSuspension(KitShape h, const KitSpringDesc& spring)
{
    ChangeWheel(*this, h, "setSuspension", [&](KitWheelDesc& w) { w.suspension = spring; });
}
KitSpringDesc BulletKit::GetSuspension(KitShape h) const
{
    const ShapeRec* shape = Wheel(h, "getSuspension");
    return shape ? shape->desc.wheel.suspension : KitSpringDesc{};
}
void BulletKit::SetLongitudinalTireForceFunction(KitShape h, const KitTireFunctionDesc& function)
{
    ChangeWheel(*this, h, "setLongitudinalTireForceFunction", [&](KitWheelDesc& w) { w.longitudinal = function; });
}
KitTireFunctionDesc BulletKit::GetLongitudinalTireForceFunction(KitShape h) const
{
    const ShapeRec* shape = Wheel(h, "getLongitudinalTireForceFunction");
    return shape ? shape->desc.wheel.longitudinal : KitTireFunctionDesc{};
}
void BulletKit::SetLateralTireForceFunction(KitShape h, const KitTireFunctionDesc& function)
{
    ChangeWheel(*this, h, "setLateralTireForceFunction", [&](KitWheelDesc& w) { w.lateral = function; });
}
KitTireFunctionDesc BulletKit::GetLateralTireForceFunction(KitShape h) const
{
    const ShapeRec* shape = Wheel(h, "getLateralTireForceFunction");
    return shape ? shape->desc.wheel.lateral : KitTireFunctionDesc{};
}
void BulletKit::SetInverseWheelMass(KitShape h, float inverseMass)
{
    ChangeWheel(*this, h, "setInverseWheelMass", [&](KitWheelDesc& w) { w.inverseWheelMass = inverseMass; });
}
float BulletKit::GetInverseWheelMass(KitShape h) const
{
    const ShapeRec* shape = Wheel(h, "getInverseWheelMass");
    return shape ? shape->desc.wheel.inverseWheelMass : 0.0f;
}
void BulletKit::SetMotorTorque(KitShape h, float torque)
{
    ChangeWheel(*this, h, "setMotorTorque", [&](KitWheelDesc& w) { w.motorTorque = torque; });
}
float BulletKit::GetMotorTorque(KitShape h) const
{
    const ShapeRec* shape = Wheel(h, "getMotorTorque");
    return shape ? shape->desc.wheel.motorTorque : 0.0f;
}
void BulletKit::SetBrakeTorque(KitShape h, float torque)
{
    ChangeWheel(*this, h, "setBrakeTorque", [&](KitWheelDesc& w) { w.brakeTorque = torque; });
}
float BulletKit::GetBrakeTorque(KitShape h) const
{
    const ShapeRec* shape = Wheel(h, "getBrakeTorque");
    return shape ? shape->desc.wheel.brakeTorque : 0.0f;
}
void BulletKit::SetSteerAngle(KitShape h, float angle)
{
    ChangeWheel(*this, h, "setSteerAngle", [&](KitWheelDesc& w) { w.steerAngle = angle; });
}
float BulletKit::GetSteerAngle(KitShape h) const
{
    const ShapeRec* shape = Wheel(h, "getSteerAngle");
    return shape ? shape->desc.wheel.steerAngle : 0.0f;
}
float BulletKit::GetAxleSpeed(KitShape h) const
{
    const ShapeRec* shape = Wheel(h, "getAxleSpeed");
    return shape ? shape->wheel->axleSpeed : 0.0f;
}

KitShape BulletKit::GetContact(KitShape h, KitWheelContactData& contact) const
{
    const ShapeRec* shape = Wheel(h, "getContact");
    if (!shape || !m_Shapes.Get(shape->wheel->contactShape))
        return KitShape{};
    contact = shape->wheel->contact;
    // Where the wheel touches now: the ray pass saw the body before the step moved it. The point
    // follows the wheel over the ground's plane there and stays on it.
    if (const ActorRec* actor = m_Actors.Get(shape->actor))
    {
        const btVector3 seen = ToBt(contact.contactPoint);
        const btVector3 n = ToBt(contact.contactNormal);
        const btVector3 moved = ShapeWorldTransform(*actor, *shape) * shape->wheel->contactInShape;
        contact.contactPoint = FromBt(moved - n * (moved - seen).dot(n));
    }
    return shape->wheel->contactShape;
}

} // namespace bulletkit
