// Joints and character controllers of the kit over Bullet.
//
// Joint frames: each actor slot's anchor, axis and normal (actor space, world space for the
// world side) become a frame in Bullet body space. Revolute joints are Bullet hinges about the
// axis; six-degree-of-freedom joints are Bullet 6-DOF joints with the twist about the axis,
// swing 1 about the normal and swing 2 about their cross product; distance joints are a
// constraint of our own holding the anchors' distance inside its range. Break limits are checked
// after each step against the force and torque the solver applied (Bullet's joint feedback).

#include "Platform/PhysicsKit/BulletKitInternal.h"
#include "Platform/PhysicsKit/KitValidation.h"

#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <cfloat>
#include <cmath>
#include <string>

namespace bulletkit
{
namespace
{
// Joints at the largest limits never break.
bool IsBreakable(const KitJointDesc& desc) { return desc.maxForce < FLT_MAX || desc.maxTorque < FLT_MAX; }

// The solver sums a joint's applied force and torque into its feedback record in every step when
// the joint has one: only a joint that can break is given its record.
void AttachFeedback(JointRec& joint)
{
    const bool breakable = IsBreakable(joint.desc);
    joint.constraint->setJointFeedback(breakable ? &joint.feedback : nullptr);
    joint.constraint->enableFeedback(breakable);
    joint.feedback = btJointFeedback();
}

// What a joint does around each step: a distance joint pulls with its spring; a hinge hands its
// motor (switched on, or still to be switched off) and pushes with its spring; a breakable joint's
// feedback is cleared before and compared after. Joints with none are left out of both loops.
bool NeedsStepWork(const JointRec& joint)
{
    if (IsBreakable(joint.desc) || joint.desc.type == KitJointType::Distance)
        return true;
    if (joint.desc.type != KitJointType::Revolute)
        return false;
    const KitRevoluteDesc& r = joint.desc.revolute;
    return (r.flags & 2) != 0 || joint.motorOn || ((r.flags & 4) != 0 && (r.spring > 0.0f || r.damper > 0.0f));
}

btMatrix3x3 FrameBasis(const btVector3& axisIn, const btVector3& normalIn, bool axisIsX)
{
    btVector3 axis = axisIn.length2() > 1e-12f ? axisIn.normalized() : btVector3(1, 0, 0);
    btVector3 normal = normalIn - axis * axis.dot(normalIn);
    if (normal.length2() < 1e-12f)
    {
        btVector3 other;
        btPlaneSpace1(axis, normal, other);
    }
    normal.normalize();
    const btVector3 third = axis.cross(normal);
    if (axisIsX)
        return btMatrix3x3(axis.x(), normal.x(), third.x(), axis.y(), normal.y(), third.y(), axis.z(), normal.z(), third.z());
    // Hinge: rotation about Z; X is the normal.
    const btVector3 y = axis.cross(normal);
    return btMatrix3x3(normal.x(), y.x(), axis.x(), normal.y(), y.y(), axis.y(), normal.z(), y.z(), axis.z());
}

// Keeps the distance of two anchors inside [min, max]; soft when it has a spring.
class DistanceConstraint : public btTypedConstraint
{
public:
    DistanceConstraint(btRigidBody& a, btRigidBody& b, const btVector3& pivotA, const btVector3& pivotB, const KitDistanceDesc& desc)
        : btTypedConstraint(D6_CONSTRAINT_TYPE, a, b), m_PivotA(pivotA), m_PivotB(pivotB), m_Desc(desc)
    {
    }
    void getInfo1(btConstraintInfo1* info) override
    {
        Measure();
        const bool tooFar = (m_Desc.flags & 1) && m_Distance > m_Desc.maxDistance;
        const bool tooNear = (m_Desc.flags & 2) && m_Distance < m_Desc.minDistance;
        // A springy range is held by the spring alone (ApplySpring), not by a hard row.
        info->m_numConstraintRows = (tooFar || tooNear) && !IsSoft() ? 1 : 0;
        info->nub = info->m_numConstraintRows ? 5 : 6;
    }
    void getInfo2(btConstraintInfo2* info) override
    {
        const btVector3 ra = m_WorldA - m_rbA.getCenterOfMassPosition();
        const btVector3 rb = m_WorldB - m_rbB.getCenterOfMassPosition();
        const btVector3& n = m_Normal;
        for (int i = 0; i < 3; ++i)
        {
            info->m_J1linearAxis[i] = n[i];
            info->m_J2linearAxis[i] = -n[i];
        }
        const btVector3 angA = ra.cross(n), angB = rb.cross(n);
        for (int i = 0; i < 3; ++i)
        {
            info->m_J1angularAxis[i] = angA[i];
            info->m_J2angularAxis[i] = -angB[i];
        }
        const bool tooFar = (m_Desc.flags & 1) && m_Distance > m_Desc.maxDistance;
        const float target = tooFar ? m_Desc.maxDistance : m_Desc.minDistance;
        info->m_constraintError[0] = info->fps * info->erp * (target - m_Distance);
        info->m_lowerLimit[0] = tooFar ? -SIMD_INFINITY : 0.0f;
        info->m_upperLimit[0] = tooFar ? 0.0f : SIMD_INFINITY;
    }
    // Before a step: outside the range, a springy joint pulls the anchors back with
    // spring * overshoot + damper * separating speed (N), on both bodies.
    void ApplySpring()
    {
        // A pair at rest stays at rest: a weight hanging on a spring keeps it stretched for good,
        // and waking its bodies at every step kept them from ever falling asleep.
        if (!IsSoft() || (!Moves(m_rbA) && !Moves(m_rbB)))
            return;
        Measure();
        float overshoot = 0.0f;
        if ((m_Desc.flags & 1) && m_Distance > m_Desc.maxDistance)
            overshoot = m_Distance - m_Desc.maxDistance;
        else if ((m_Desc.flags & 2) && m_Distance < m_Desc.minDistance)
            overshoot = m_Distance - m_Desc.minDistance;
        else
            return;
        const btVector3 ra = m_WorldA - m_rbA.getCenterOfMassPosition();
        const btVector3 rb = m_WorldB - m_rbB.getCenterOfMassPosition();
        const float separating = float((m_rbA.getVelocityInLocalPoint(ra) - m_rbB.getVelocityInLocalPoint(rb)).dot(m_Normal));
        const btVector3 force = m_Normal * btScalar(-(m_Desc.spring * overshoot + m_Desc.damper * separating));
        // A range of absurd length overflows the force: it is not applied, or both bodies' poses
        // would become NaN for good.
        if (!std::isfinite(force.length2()))
            return;
        m_rbA.applyForce(force, ra);
        m_rbB.applyForce(-force, rb);
        // Bodies joined by the spring share an island, which Bullet wakes and puts to sleep as
        // one; a sleeping body pulled by a moving kinematic one is not in its island.
        if (!m_rbA.isActive())
            m_rbA.activate();
        if (!m_rbB.isActive())
            m_rbB.activate();
    }
    void setParam(int, btScalar, int) override {}
    btScalar getParam(int, int) const override { return 0; }
    void SetDesc(const KitDistanceDesc& desc) { m_Desc = desc; }

private:
    bool IsSoft() const { return (m_Desc.flags & 4) && (m_Desc.spring > 0.0f || m_Desc.damper > 0.0f); }
    // An awake body, or a kinematic one that moved in the last step; never the world's.
    static bool Moves(const btRigidBody& body)
    {
        if (body.isStaticObject())
            return false;
        if (body.isKinematicObject())
            return !body.getLinearVelocity().fuzzyZero() || !body.getAngularVelocity().fuzzyZero();
        return body.isActive();
    }
    void Measure()
    {
        m_WorldA = m_rbA.getCenterOfMassTransform() * m_PivotA;
        m_WorldB = m_rbB.getCenterOfMassTransform() * m_PivotB;
        const btVector3 d = m_WorldA - m_WorldB;
        m_Distance = float(d.length());
        m_Normal = m_Distance > 1e-6f ? d / btScalar(m_Distance) : btVector3(1, 0, 0);
    }
    btVector3 m_PivotA, m_PivotB, m_WorldA, m_WorldB, m_Normal;
    KitDistanceDesc m_Desc;
    float m_Distance = 0.0f;
};

// A joint of its kind in a slot of the pool, or from the heap when the pool has none.
template <class T, class... Args>
ConstraintPtr Pooled(SlotPool& pool, Args&&... args)
{
    if (void* slot = sizeof(T) <= pool.SlotSize() ? pool.Allocate() : nullptr)
        return ConstraintPtr(new (slot) T(std::forward<Args>(args)...), PooledDelete<btTypedConstraint>{&pool});
    return ConstraintPtr(new T(std::forward<Args>(args)...));
}

// A disabled limit is Bullet's low > high. Bullet's hinge limit has no restitution: the limits'
// restitution is checked and kept in the descriptor only.
void ApplyRevoluteLimit(btHingeConstraint& hinge, const KitRevoluteDesc& r)
{
    if (r.flags & 1)
        hinge.setLimit(r.low.value, r.high.value, 0.9f, 0.3f, 1.0f);
    else
        hinge.setLimit(1.0f, -1.0f);
}

void SetAngularLimit(btGeneric6DofSpring2Constraint& c, int axis, int motion, float low, float high)
{
    if (motion == kKitMotionLocked)
        c.setLimit(3 + axis, 0, 0);
    else if (motion == kKitMotionLimited)
        c.setLimit(3 + axis, low, high);
    else
        c.setLimit(3 + axis, 1, -1);
}

void ApplyDrive(btGeneric6DofSpring2Constraint& c, int index, const KitJointDrive& drive, float target, float velocity)
{
    const bool position = (drive.driveType & 1) != 0;
    const bool moving = (drive.driveType & 2) != 0;
    c.enableSpring(index, position && drive.spring > 0.0f);
    if (position)
    {
        c.setStiffness(index, drive.spring);
        c.setDamping(index, drive.damping);
        c.setEquilibriumPoint(index, target);
    }
    c.enableMotor(index, moving);
    if (moving)
    {
        c.setTargetVelocity(index, velocity);
        c.setMaxMotorForce(index, std::min(drive.forceLimit, 1e30f));
    }
}
} // namespace

KitJoint BulletKit::CreateJoint(KitScene sceneHandle, const KitJointDesc& desc)
{
    SceneRec* scene = Scene(sceneHandle, "createJoint");
    if (!scene)
        return {};
    const char* why = nullptr;
    if (!KitIsValidJointDesc(desc, &why))
    {
        Report(kKitErrorInvalidParameter, (std::string("createJoint: ") + why).c_str());
        return {};
    }
    ActorRec* actors[2] = {nullptr, nullptr};
    for (int i = 0; i < 2; ++i)
    {
        if (desc.actor[i].IsNull())
            continue;
        actors[i] = m_Actors.Get(desc.actor[i]);
        if (!actors[i] || actors[i]->scene != sceneHandle || !actors[i]->dynamic)
        {
            Report(kKitErrorInvalidParameter, "createJoint: actors must be bodies of this scene");
            return {};
        }
    }
    auto owned = std::make_unique<JointRec>();
    JointRec* joint = owned.get();
    joint->scene = sceneHandle;
    joint->desc = desc;
    if (!actors[0] || !actors[1])
    {
        joint->anchorShape = std::make_unique<btEmptyShape>();
        joint->anchor = std::make_unique<btRigidBody>(0.0f, nullptr, joint->anchorShape.get());
    }
    btRigidBody* bodies[2];
    btTransform frames[2];
    for (int i = 0; i < 2; ++i)
    {
        const bool axisIsX = desc.type != KitJointType::Revolute;
        const btTransform local(FrameBasis(ToBt(desc.localAxis[i]), ToBt(desc.localNormal[i]), axisIsX), ToBt(desc.localAnchor[i]));
        if (actors[i])
        {
            bodies[i] = actors[i]->body.get();
            frames[i] = actors[i]->frame.inverse() * local;
        }
        else
        {
            bodies[i] = joint->anchor.get();
            frames[i] = local;
        }
    }
    joint->frameA = frames[0];
    switch (desc.type)
    {
    case KitJointType::Revolute:
    {
        joint->constraint = Pooled<btHingeConstraint>(m_HingePool, *bodies[0], *bodies[1], frames[0], frames[1], false);
        ApplyRevoluteLimit(static_cast<btHingeConstraint&>(*joint->constraint), desc.revolute);
        break;
    }
    case KitJointType::Distance:
        joint->constraint = ConstraintPtr(new DistanceConstraint(*bodies[0], *bodies[1], frames[0].getOrigin(), frames[1].getOrigin(), desc.distance));
        break;
    case KitJointType::D6:
    {
        joint->constraint = Pooled<btGeneric6DofSpring2Constraint>(m_SixDofPool, *bodies[0], *bodies[1], frames[0], frames[1], RO_XYZ);
        auto* d6 = static_cast<btGeneric6DofSpring2Constraint*>(joint->constraint.get());
        const KitD6Desc& d = desc.d6;
        const int linear[3] = {d.xMotion, d.yMotion, d.zMotion};
        for (int axis = 0; axis < 3; ++axis)
        {
            if (linear[axis] == kKitMotionLocked)
                d6->setLimit(axis, 0, 0);
            else if (linear[axis] == kKitMotionLimited)
                d6->setLimit(axis, -d.linearLimit.value, d.linearLimit.value);
            else
                d6->setLimit(axis, 1, -1);
        }
        SetAngularLimit(*d6, 0, d.twistMotion, d.twistLow.value, d.twistHigh.value);
        SetAngularLimit(*d6, 1, d.swing1Motion, -d.swing1Limit.value, d.swing1Limit.value);
        SetAngularLimit(*d6, 2, d.swing2Motion, -d.swing2Limit.value, d.swing2Limit.value);
        const KitJointDrive* linearDrives[3] = {&d.xDrive, &d.yDrive, &d.zDrive};
        const btVector3 position = ToBt(d.drivePosition), velocity = ToBt(d.driveLinearVelocity);
        for (int axis = 0; axis < 3; ++axis)
            ApplyDrive(*d6, axis, *linearDrives[axis], position[axis], velocity[axis]);
        btScalar yaw, pitch, roll;
        btMatrix3x3(ToBt(d.driveOrientation)).getEulerZYX(yaw, pitch, roll);
        const btVector3 angles(roll, pitch, yaw);
        const btVector3 spin = ToBt(d.driveAngularVelocity);
        for (int axis = 0; axis < 3; ++axis)
        {
            const KitJointDrive& drive = (d.flags & 1) ? d.slerpDrive : (axis == 0 ? d.twistDrive : d.swingDrive);
            ApplyDrive(*d6, 3 + axis, drive, angles[axis], spin[axis]);
        }
        break;
    }
    }
    AttachFeedback(*joint);
    joint->constraint->setUserConstraintPtr(joint);
    scene->world->addConstraint(joint->constraint.get(), true);
    joint->handle = m_Joints.Add<KitJoint>(std::move(owned));
    scene->joints.push_back(joint->handle);
    scene->steppedJointsDirty = true;
    for (ActorRec* actor : actors)
        if (actor)
        {
            actor->joints.push_back(joint->handle);
            actor->body->activate(true);
        }
    return joint->handle;
}

void BulletKit::ReleaseJointInternal(JointRec& joint, bool)
{
    if (SceneRec* scene = m_Scenes.Get(joint.scene))
    {
        scene->world->removeConstraint(joint.constraint.get());
        scene->joints.erase(std::remove(scene->joints.begin(), scene->joints.end(), joint.handle), scene->joints.end());
        scene->steppedJointsDirty = true;
    }
    for (const KitActor& handle : joint.desc.actor)
        if (ActorRec* actor = m_Actors.Get(handle))
        {
            actor->joints.erase(std::remove(actor->joints.begin(), actor->joints.end(), joint.handle), actor->joints.end());
            actor->body->activate(true);
        }
    m_Joints.Remove(joint.handle);
}

void BulletKit::ReleaseJoint(KitJoint handle)
{
    if (JointRec* joint = m_Joints.Get(handle))
        ReleaseJointInternal(*joint, false);
    else
        Report(kKitErrorInvalidParameter, "releaseJoint: invalid joint");
}

bool BulletKit::SaveJointToDesc(KitJoint handle, KitJointDesc& out) const
{
    JointRec* joint = m_Joints.Get(handle);
    if (!joint)
    {
        Report(kKitErrorInvalidParameter, "saveToDesc: invalid joint");
        return false;
    }
    out = joint->desc;
    return true;
}

bool BulletKit::LoadJointFromDesc(KitJoint handle, const KitJointDesc& desc)
{
    JointRec* joint = m_Joints.Get(handle);
    if (!joint)
    {
        Report(kKitErrorInvalidParameter, "loadFromDesc: invalid joint");
        return false;
    }
    if (!(desc.actor[0] == joint->desc.actor[0]) || !(desc.actor[1] == joint->desc.actor[1]) || desc.type != joint->desc.type)
    {
        Report(kKitErrorInvalidOperation, "loadFromDesc: a joint keeps its type and actors");
        return false;
    }
    const char* why = nullptr;
    if (!KitIsValidJointDesc(desc, &why))
    {
        Report(kKitErrorInvalidParameter, (std::string("loadFromDesc: ") + why).c_str());
        return false;
    }
    // Rebuilt in place: the handle stays, the new constraint takes every setting.
    const KitScene scene = joint->scene;
    const KitJoint fresh = CreateJoint(scene, desc);
    JointRec* made = m_Joints.Get(fresh);
    if (!made)
        return false;
    std::swap(joint->constraint, made->constraint);
    std::swap(joint->anchor, made->anchor);
    std::swap(joint->anchorShape, made->anchorShape);
    std::swap(joint->frameA, made->frameA);
    joint->constraint->setUserConstraintPtr(joint);
    made->constraint->setUserConstraintPtr(made);
    made->constraint->setJointFeedback(nullptr);
    joint->desc = desc;
    joint->broken = false;
    joint->motorOn = false;
    AttachFeedback(*joint);
    MarkSteppedJointsDirty(*joint);
    ReleaseJointInternal(*made, false);
    return true;
}

bool BulletKit::IsJointAlive(KitJoint handle) const { return m_Joints.Get(handle) != nullptr; }

int BulletKit::GetJointState(KitJoint handle) const
{
    const JointRec* joint = m_Joints.Get(handle);
    if (!joint || joint->broken)
        return kKitJointBroken;
    return kKitJointSimulating;
}

void* BulletKit::GetUserData(KitJoint handle) const
{
    const JointRec* joint = m_Joints.Get(handle);
    return joint ? joint->desc.userData : nullptr;
}

void BulletKit::SetBreakable(KitJoint handle, float maxForce, float maxTorque)
{
    JointRec* joint = m_Joints.Get(handle);
    if (!joint || !(maxForce > 0.0f) || !(maxTorque > 0.0f))
    {
        Report(kKitErrorInvalidParameter, "setBreakable: invalid joint or limits");
        return;
    }
    joint->desc.maxForce = maxForce;
    joint->desc.maxTorque = maxTorque;
    AttachFeedback(*joint);
    MarkSteppedJointsDirty(*joint);
}

float BulletKit::GetRevoluteAngle(KitJoint handle) const
{
    const JointRec* joint = m_Joints.Get(handle);
    if (!joint || joint->desc.type != KitJointType::Revolute)
        return 0.0f;
    return float(static_cast<btHingeConstraint*>(joint->constraint.get())->getHingeAngle());
}

float BulletKit::GetRevoluteVelocity(KitJoint handle) const
{
    const JointRec* joint = m_Joints.Get(handle);
    if (!joint || joint->desc.type != KitJointType::Revolute)
        return 0.0f;
    auto* hinge = static_cast<btHingeConstraint*>(joint->constraint.get());
    const btVector3 axis = hinge->getRigidBodyA().getCenterOfMassTransform().getBasis() * hinge->getAFrame().getBasis().getColumn(2);
    // The sense of the hinge angle and of Bullet's hinge motor: the first body against the second.
    return float((hinge->getRigidBodyA().getAngularVelocity() - hinge->getRigidBodyB().getAngularVelocity()).dot(axis));
}

namespace
{
btHingeConstraint* HingeOf(JointRec* joint)
{
    return joint && joint->desc.type == KitJointType::Revolute ? static_cast<btHingeConstraint*>(joint->constraint.get()) : nullptr;
}
} // namespace

void BulletKit::SetRevoluteLimits(KitJoint handle, const KitJointLimitSoft& low, const KitJointLimitSoft& high)
{
    JointRec* joint = m_Joints.Get(handle);
    btHingeConstraint* hinge = HingeOf(joint);
    KitJointDesc desc = joint ? joint->desc : KitJointDesc();
    desc.revolute.low = low;
    desc.revolute.high = high;
    const char* why = nullptr;
    if (!hinge || !KitIsValidJointDesc(desc, &why))
    {
        Report(kKitErrorInvalidParameter, "setLimits: invalid revolute joint or limits");
        return;
    }
    joint->desc = desc;
    ApplyRevoluteLimit(*hinge, desc.revolute);
    hinge->getRigidBodyA().activate(true);
    hinge->getRigidBodyB().activate(true);
}

void BulletKit::SetRevoluteMotor(KitJoint handle, float velocity, float maxForce, bool freeSpin)
{
    JointRec* joint = m_Joints.Get(handle);
    if (!HingeOf(joint) || !std::isfinite(velocity) || !(maxForce >= 0.0f) || std::isinf(maxForce))
    {
        Report(kKitErrorInvalidParameter, "setMotor: invalid revolute joint or motor");
        return;
    }
    joint->desc.revolute.motorVelocity = velocity;
    joint->desc.revolute.motorForce = maxForce;
    joint->desc.revolute.motorFreeSpin = freeSpin;
}

void BulletKit::SetRevoluteSpring(KitJoint handle, float spring, float damper, float target)
{
    JointRec* joint = m_Joints.Get(handle);
    if (!HingeOf(joint) || !(spring >= 0.0f) || !(damper >= 0.0f) || std::isinf(spring) || std::isinf(damper) || !std::isfinite(target))
    {
        Report(kKitErrorInvalidParameter, "setSpring: invalid revolute joint or spring");
        return;
    }
    joint->desc.revolute.spring = spring;
    joint->desc.revolute.damper = damper;
    joint->desc.revolute.springTarget = target;
    MarkSteppedJointsDirty(*joint);
}

uint32_t BulletKit::GetRevoluteFlags(KitJoint handle) const
{
    JointRec* joint = m_Joints.Get(handle);
    return HingeOf(joint) ? joint->desc.revolute.flags : 0u;
}

void BulletKit::SetRevoluteFlags(KitJoint handle, uint32_t flags)
{
    JointRec* joint = m_Joints.Get(handle);
    btHingeConstraint* hinge = HingeOf(joint);
    if (!hinge)
    {
        Report(kKitErrorInvalidParameter, "setFlags: invalid revolute joint");
        return;
    }
    KitJointDesc desc = joint->desc;
    desc.revolute.flags = flags;
    if (!KitIsValidJointDesc(desc, nullptr))
    {
        Report(kKitErrorInvalidParameter, "setFlags: the limit pair is out of order");
        return;
    }
    joint->desc.revolute.flags = flags;
    MarkSteppedJointsDirty(*joint);
    ApplyRevoluteLimit(*hinge, joint->desc.revolute);
    hinge->getRigidBodyA().activate(true);
    hinge->getRigidBodyB().activate(true);
}

namespace
{
btGeneric6DofSpring2Constraint* D6Of(JointRec* joint)
{
    return joint && joint->desc.type == KitJointType::D6 ? static_cast<btGeneric6DofSpring2Constraint*>(joint->constraint.get()) : nullptr;
}
} // namespace

namespace
{
// Drive targets of a six-degree-of-freedom joint: the joint is rebuilt from its changed desc.
template <class Change>
void ChangeD6(BulletKit& kit, KitJoint handle, Change&& change)
{
    JointRec* joint = kit.m_Joints.Get(handle);
    if (!D6Of(joint))
        return;
    KitJointDesc desc = joint->desc;
    change(desc.d6);
    kit.LoadJointFromDesc(handle, desc);
}
} // namespace

void BulletKit::SetD6DriveOrientation(KitJoint handle, const KitQuat& rotation)
{
    ChangeD6(*this, handle, [&](KitD6Desc& d) { d.driveOrientation = rotation; });
}

void BulletKit::SetD6DriveAngularVelocity(KitJoint handle, const KitVec3& velocity)
{
    ChangeD6(*this, handle, [&](KitD6Desc& d) { d.driveAngularVelocity = velocity; });
}

void BulletKit::SetD6DrivePosition(KitJoint handle, const KitVec3& position)
{
    ChangeD6(*this, handle, [&](KitD6Desc& d) { d.drivePosition = position; });
}

void BulletKit::SetD6DriveLinearVelocity(KitJoint handle, const KitVec3& velocity)
{
    ChangeD6(*this, handle, [&](KitD6Desc& d) { d.driveLinearVelocity = velocity; });
}

void BulletKit::MarkSteppedJointsDirty(const JointRec& joint)
{
    if (SceneRec* scene = m_Scenes.Get(joint.scene))
        scene->steppedJointsDirty = true;
}

const std::vector<KitJoint>& BulletKit::SteppedJoints(SceneRec& scene)
{
    if (scene.steppedJointsDirty)
    {
        scene.steppedJointsDirty = false;
        scene.steppedJoints.clear();
        for (KitJoint handle : scene.joints)
            if (const JointRec* joint = m_Joints.Get(handle); joint && NeedsStepWork(*joint))
                scene.steppedJoints.push_back(handle);
    }
    return scene.steppedJoints;
}

void BulletKit::UpdateJointsBeforeStep(SceneRec& scene, float dt)
{
    for (KitJoint handle : SteppedJoints(scene))
    {
        JointRec* joint = m_Joints.Get(handle);
        if (!joint || joint->broken)
            continue;
        btTypedConstraint& c = *joint->constraint;
        if (c.needsFeedback())
            joint->feedback = btJointFeedback();
        if (joint->desc.type == KitJointType::Distance)
            static_cast<DistanceConstraint&>(c).ApplySpring();
        if (joint->desc.type != KitJointType::Revolute)
            continue;
        auto& hinge = static_cast<btHingeConstraint&>(c);
        const KitRevoluteDesc& r = joint->desc.revolute;
        const bool motorOn = (r.flags & 2) != 0;
        // A free-spinning motor only drives toward its target speed: while the hinge turns at it or
        // faster in the target's direction (or the target is zero) it applies nothing, never braking.
        bool drives = motorOn;
        if (drives && r.motorFreeSpin)
        {
            const float velocity = GetRevoluteVelocity(handle);
            drives = r.motorVelocity > 0.0f ? velocity < r.motorVelocity : r.motorVelocity < 0.0f && velocity > r.motorVelocity;
        }
        hinge.enableAngularMotor(drives, r.motorVelocity, r.motorForce * dt);
        if (joint->motorOn != motorOn)
        {
            joint->motorOn = motorOn;
            scene.steppedJointsDirty = true;
        }
        if ((r.flags & 4) && (r.spring > 0.0f || r.damper > 0.0f))
        {
            const btVector3 axis = hinge.getRigidBodyA().getCenterOfMassTransform().getBasis() * hinge.getAFrame().getBasis().getColumn(2);
            const float torque = r.spring * (r.springTarget - float(hinge.getHingeAngle())) - r.damper * GetRevoluteVelocity(handle);
            // A spring or damper of absurd strength overflows the torque: not applied, as the
            // distance joint's force is not, or both bodies' poses would become NaN.
            if (std::isfinite(torque))
            {
                hinge.getRigidBodyA().applyTorque(axis * torque);
                hinge.getRigidBodyB().applyTorque(-axis * torque);
            }
        }
    }
}

void BulletKit::CheckBrokenJoints(SceneRec& scene, float dt)
{
    if (!(dt > 0.0f))
        return;
    std::vector<std::pair<KitJoint, float>> broken;
    for (KitJoint handle : SteppedJoints(scene))
    {
        JointRec* joint = m_Joints.Get(handle);
        if (!joint || joint->broken || !joint->constraint->isEnabled() || !joint->constraint->needsFeedback())
            continue;
        const btTypedConstraint& c = *joint->constraint;
        // The torque about the joint's anchor on the first body, not about that body's centre:
        // a weld at a body's centre carries no torque from the body's weight.
        const btVector3 force = joint->feedback.m_appliedForceBodyA;
        const btVector3 anchor = c.getRigidBodyA().getCenterOfMassTransform() * (joint->frameA.getOrigin());
        const btVector3 arm = anchor - c.getRigidBodyA().getCenterOfMassPosition();
        const btVector3 torque = joint->feedback.m_appliedTorqueBodyA - arm.cross(force);
        const float forceSize = float(force.length()), torqueSize = float(torque.length());
        if (forceSize > joint->desc.maxForce)
            broken.emplace_back(handle, forceSize);
        else if (torqueSize > joint->desc.maxTorque)
            broken.emplace_back(handle, torqueSize);
    }
    for (const auto& [handle, impulse] : broken)
    {
        JointRec* joint = m_Joints.Get(handle);
        if (!joint)
            continue;
        joint->broken = true;
        joint->constraint->setEnabled(false);
        if (scene.userNotify && scene.userNotify->OnJointBreak(impulse, handle))
            if (JointRec* still = m_Joints.Get(handle))
                ReleaseJointInternal(*still, true);
    }
}

// ---- Character controllers ----

void BulletKit::ControllerDelete::operator()(ControllerRec* controller) const
{
    if (!controller)
        return;
    KitAllocator* allocator = controller->allocator;
    controller->~ControllerRec();
    if (allocator)
        allocator->Free(controller);
    else
        std::free(controller);
}

KitControllerManager BulletKit::CreateControllerManager(KitAllocator* allocator)
{
    auto rec = std::make_unique<ControllerManagerRec>();
    rec->allocator = allocator;
    return m_ControllerManagers.Add<KitControllerManager>(std::move(rec));
}

void BulletKit::ReleaseControllerManager(KitControllerManager handle)
{
    ControllerManagerRec* manager = m_ControllerManagers.Get(handle);
    if (!manager)
    {
        Report(kKitErrorInvalidParameter, "releaseControllerManager: invalid manager");
        return;
    }
    while (!manager->controllers.empty())
    {
        const KitController controller = manager->controllers.back();
        if (m_Controllers.Get(controller))
            ReleaseController(controller);
        else
            manager->controllers.pop_back();
    }
    m_ControllerManagers.Remove(handle);
}

KitController BulletKit::CreateController(KitControllerManager managerHandle, KitScene sceneHandle, const KitCapsuleControllerDesc& desc)
{
    ControllerManagerRec* manager = m_ControllerManagers.Get(managerHandle);
    if (!manager)
    {
        Report(kKitErrorInvalidParameter, "createController: invalid manager");
        return {};
    }
    SceneRec* scene = Scene(sceneHandle, "createController");
    if (!scene)
        return {};
    const char* why = nullptr;
    if (!KitIsValidControllerDesc(desc, &why))
    {
        Report(kKitErrorInvalidParameter, (std::string("createController: ") + why).c_str());
        return {};
    }
    void* memory = manager->allocator ? manager->allocator->Allocate(sizeof(ControllerRec), alignof(ControllerRec) < 16 ? 16 : alignof(ControllerRec))
                                      : std::malloc(sizeof(ControllerRec));
    if (!memory)
    {
        Report(kKitErrorOutOfMemory, "createController: out of memory");
        return {};
    }
    std::unique_ptr<ControllerRec, ControllerDelete> rec(new (memory) ControllerRec());
    rec->allocator = manager->allocator;
    KitBodyDesc body;
    const KitActorDesc actorDesc = KitControllerActorDesc(desc, body);
    const KitActor actor = CreateActor(sceneHandle, actorDesc);
    if (actor.IsNull())
        return {};
    rec->manager = managerHandle;
    rec->scene = sceneHandle;
    rec->actor = actor;
    rec->desc = desc;
    ControllerRec* raw = rec.get();
    raw->handle = m_Controllers.Add<KitController>(std::move(rec));
    m_Actors.Get(actor)->controller = raw->handle;
    scene->controllers.push_back(raw->handle);
    manager->controllers.push_back(raw->handle);
    return raw->handle;
}

void BulletKit::ReleaseController(KitController handle)
{
    ControllerRec* controller = m_Controllers.Get(handle);
    if (!controller)
    {
        Report(kKitErrorInvalidParameter, "releaseController: invalid controller");
        return;
    }
    if (ActorRec* actor = m_Actors.Get(controller->actor))
        ReleaseActorInternal(*actor, true);
    if (SceneRec* scene = m_Scenes.Get(controller->scene))
        scene->controllers.erase(std::remove(scene->controllers.begin(), scene->controllers.end(), handle), scene->controllers.end());
    if (ControllerManagerRec* manager = m_ControllerManagers.Get(controller->manager))
        manager->controllers.erase(std::remove(manager->controllers.begin(), manager->controllers.end(), handle), manager->controllers.end());
    m_Controllers.Remove(handle);
}

void BulletKit::ReleaseControllersOf(SceneRec& scene)
{
    while (!scene.controllers.empty())
    {
        const KitController handle = scene.controllers.back();
        if (m_Controllers.Get(handle))
            ReleaseController(handle);
        else
            scene.controllers.pop_back();
    }
}

namespace
{
// What a move met, reported once the move is done.
struct MoveHit
{
    KitShape shape;
    KitController other;
    btVector3 point;
    btVector3 normal;
    btVector3 direction;
    float length;
};

// The outcome of one try of a move from the same start.
struct MoveTry
{
    btVector3 offset{0, 0, 0};  // from the start position
    uint32_t flags = 0;
    bool landedSteep = false;   // the last downward pass stopped on a slope above the limit
    std::vector<MoveHit> hits;
};
} // namespace

uint32_t BulletKit::Move(KitController handle, const KitVec3& displacement, uint32_t groups, float minDistance, float sharpness)
{
    ControllerRec* controller = m_Controllers.Get(handle);
    ActorRec* actor = controller ? m_Actors.Get(controller->actor) : nullptr;
    SceneRec* scene = actor ? m_Scenes.Get(controller->scene) : nullptr;
    // Finite components whose squared length overflows single precision are refused as well: the
    // sweeps would turn the controller's position into NaN for good.
    if (!scene || !KitIsFinite(displacement) || !std::isfinite(ToBt(displacement).length2()) || !(sharpness > 0.0f && sharpness <= 1.0f))
    {
        Report(kKitErrorInvalidParameter, "move: invalid controller, displacement or sharpness");
        return 0;
    }
    const btVector3 d = ToBt(displacement);
    if (d.length() < minDistance)
        return 0;
    const KitCapsuleControllerDesc& desc = controller->desc;
    btCapsuleShape capsule(desc.radius, desc.height);
    // Sweeps run in single precision near the start; the double position takes the sum.
    const btVector3 start(btScalar(desc.position.x), btScalar(desc.position.y), btScalar(desc.position.z));
    const float skin = std::max(desc.skinWidth, 1e-4f);
    std::vector<KitSweepHit>& hits = controller->hits;

    auto attempt = [&](bool climbSteps) {
        MoveTry result;
        btVector3 position = start;
        // Moves along `motion`, sliding along what it meets; answers the distance moved.
        auto pass = [&](btVector3 motion, uint32_t hitFlag, bool slide) {
            float moved = 0.0f;
            for (int iteration = 0; iteration < 4 && motion.length2() > 1e-12f; ++iteration)
            {
                const float length = float(motion.length());
                const btVector3 dir = motion / btScalar(length);
                // The downward pass also looks through the skin below its move: a controller
                // resting at the skin's distance over the ground (where a landing leaves it)
                // touches the ground with any fall, however small, instead of sinking into the
                // skin on one move, standing on nothing, and being lifted out of it on the next.
                const float reach = hitFlag == kKitControllerDown ? skin : 0.0f;
                hits.clear();
                if (controller->collision)
                    SweepConvex(*scene, capsule, btTransform(btQuaternion::getIdentity(), position), motion + dir * btScalar(reach), kKitAllShapes,
                                groups, actor, KitShape{}, hits);
                const KitSweepHit* nearest = nullptr;
                for (const KitSweepHit& hit : hits)
                {
                    const ShapeRec* shape = m_Shapes.Get(hit.hitShape);
                    if (shape && (shape->desc.flags & kKitShapeDisableCollision))
                        continue;
                    if (!nearest || hit.t < nearest->t)
                        nearest = &hit;
                }
                if (!nearest)
                {
                    position += motion;
                    moved += length;
                    if (hitFlag == kKitControllerDown)
                        result.landedSteep = false;
                    break;
                }
                const float advance = std::min(length, std::max(0.0f, nearest->t * (length + reach) - skin));
                position += dir * advance;
                moved += advance;
                btVector3 normal = ToBt(nearest->normal);
                const bool walkable = normal.y() >= desc.slopeLimit;
                uint32_t flag = hitFlag;
                if (hitFlag == kKitControllerDown)
                {
                    result.landedSteep = !walkable;
                    if (!walkable)
                        flag = kKitControllerSides;
                }
                else if (hitFlag == kKitControllerSides && walkable)
                    flag = 0;  // walking up a slope the controller may climb
                result.flags |= flag;
                const ShapeRec* hitShape = m_Shapes.Get(nearest->hitShape);
                const ActorRec* hitActor = hitShape ? m_Actors.Get(hitShape->actor) : nullptr;
                result.hits.push_back(MoveHit{nearest->hitShape, hitActor ? hitActor->controller : KitController{}, ToBt(nearest->point), normal,
                                              dir, length});
                if (!slide)
                    break;
                // A slope too steep to climb stops the move like a wall: no sliding up it.
                if (!walkable && normal.y() > 0.0f)
                {
                    normal.setY(0.0f);
                    if (normal.length2() < 1e-12f)
                        break;
                    normal.normalize();
                }
                btVector3 rest = dir * (length - advance);
                rest -= normal * rest.dot(normal);
                motion = rest;
            }
            return moved;
        };

        const btVector3 side(d.x(), 0.0f, d.z());
        float raised = 0.0f;
        if (d.y() > 0.0f)
            pass(btVector3(0.0f, d.y(), 0.0f), kKitControllerUp, false);
        if (climbSteps && side.length2() > 0.0f && desc.stepOffset > 0.0f)
            raised = pass(btVector3(0.0f, desc.stepOffset, 0.0f), 0, false);
        if (side.length2() > 0.0f)
            pass(side, kKitControllerSides, true);
        const float down = raised + std::max(0.0f, -float(d.y()));
        if (down > 0.0f)
            pass(btVector3(0.0f, -down, 0.0f), kKitControllerDown, false);
        result.offset = position - start;
        return result;
    };

    MoveTry done = attempt(true);
    // A step up that ends on a slope too steep to stand on is not taken.
    if (done.landedSteep && desc.stepOffset > 0.0f && (d.x() != 0.0f || d.z() != 0.0f))
        done = attempt(false);
    controller->desc.position.x += double(done.offset.x());
    controller->desc.position.y += double(done.offset.y());
    controller->desc.position.z += double(done.offset.z());
    const KitExtendedVec3& p = controller->desc.position;
    MoveGlobalPosition(controller->actor, KitVec3{float(p.x), float(p.y), float(p.z)});

    if (KitControllerHitReport* callback = desc.callback)
        for (const MoveHit& hit : done.hits)
        {
            if (!hit.other.IsNull())
                callback->OnControllerHit(KitControllersHit{handle, hit.other});
            else
            {
                KitControllerShapeHit report;
                report.controller = handle;
                report.shape = hit.shape;
                report.worldPosition = KitExtendedVec3{double(hit.point.x()), double(hit.point.y()), double(hit.point.z())};
                report.worldNormal = FromBt(hit.normal);
                report.direction = FromBt(hit.direction);
                report.length = hit.length;
                callback->OnShapeHit(report);
            }
            if (!m_Controllers.Get(handle))
                break;  // the report released the controller
        }
    return done.flags;
}

KitExtendedVec3 BulletKit::GetPosition(KitController handle) const
{
    const ControllerRec* controller = m_Controllers.Get(handle);
    return controller ? controller->desc.position : KitExtendedVec3{};
}

void BulletKit::SetPosition(KitController handle, const KitExtendedVec3& position)
{
    ControllerRec* controller = m_Controllers.Get(handle);
    if (!controller || !KitIsFinite(position))
        return;
    controller->desc.position = position;
    SetGlobalPosition(controller->actor, KitVec3{float(position.x), float(position.y), float(position.z)});
}

KitActor BulletKit::GetActor(KitController handle) const
{
    const ControllerRec* controller = m_Controllers.Get(handle);
    return controller ? controller->actor : KitActor{};
}

// A controller sweeps with the size of its shape: a size the shape refuses (with its error) is not
// taken, or the moves would sweep a capsule that is not there.
void BulletKit::SetControllerRadius(KitController handle, float radius)
{
    ControllerRec* controller = m_Controllers.Get(handle);
    if (!controller || !(radius > 0.0f))
        return;
    const KitShape shape = GetShape(controller->actor, 0);
    SetRadius(shape, radius);
    controller->desc.radius = GetRadius(shape);
}

void BulletKit::SetControllerHeight(KitController handle, float height)
{
    ControllerRec* controller = m_Controllers.Get(handle);
    if (!controller || !(height > 0.0f))
        return;
    const KitShape shape = GetShape(controller->actor, 0);
    SetHeight(shape, height);
    controller->desc.height = GetHeight(shape);
}

void BulletKit::SetStepOffset(KitController handle, float offset)
{
    ControllerRec* controller = m_Controllers.Get(handle);
    if (!controller)
        return;
    if (!KitIsUsableStepOffset(offset))
    {
        Report(kKitErrorInvalidParameter, "setStepOffset: the step offset must not be negative, and its square must be finite");
        return;
    }
    controller->desc.stepOffset = offset;
}

void BulletKit::SetCollision(KitController handle, bool enabled)
{
    ControllerRec* controller = m_Controllers.Get(handle);
    if (!controller)
        return;
    controller->collision = enabled;
    SetFlag(GetShape(controller->actor, 0), kKitShapeDisableCollision, !enabled);
}

void BulletKit::ReportSceneChanged(KitController) {}

} // namespace bulletkit
