/*
 * Checks kit descriptors field by field and keeps a few small rules on kit state. Float predicates
 * that refuse NaN and infinity sit at the bottom, and the descriptor checks are built from them.
 * An actor check runs the shape check on each shape, then hands the body check the answer to
 * whether those shapes can supply a mass; a wheel shape goes on to the wheel check. Checks that
 * take `why` return at the first problem through one helper and leave `why` untouched on success.
 * No state is kept between calls.
 */
#include "Platform/PhysicsKit/KitValidation.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace
{
// Returns false in every case, so a check can refuse and give its reason in one return statement.
// `why` may be null. Only the pointer is stored, so the text must outlive the call; the callers
// here pass string literals.
bool Fails(const char** why, const char* text)
{
    if (why)
        *why = text;
    return false;
}

bool Finite(float v) { return std::isfinite(v); }
// A comparison with NaN is false, so the sign test alone would stop NaN; isfinite is there for
// infinity.
bool NonNegative(float v) { return std::isfinite(v) && v >= 0.0f; }
bool Positive(float v) { return std::isfinite(v) && v > 0.0f; }

// A solid's mass properties scale with its volume and with its squared size: a size for which
// either overflows single precision gives the body an infinite inertia, and the solver's next
// step makes its pose NaN.
bool MassPropertiesFinite(float volume, float squaredSize) { return std::isfinite(volume) && std::isfinite(squaredSize); }

// The limit value itself may be negative, as an angle can be; order between a low and a high
// limit, or a sign rule, is for the caller to test.
bool ValidLimit(const KitJointLimitSoft& limit)
{
    return Finite(limit.value) && limit.restitution >= 0.0f && limit.restitution <= 1.0f &&
           NonNegative(limit.spring) && NonNegative(limit.damping);
}

// The force limit does not go through NonNegative because infinity is accepted for it, unlike for
// the spring and damping.
bool ValidDrive(const KitJointDrive& drive)
{
    return NonNegative(drive.spring) && NonNegative(drive.damping) && drive.forceLimit >= 0.0f &&
           !std::isnan(drive.forceLimit);
}
} // namespace

bool KitIsFinite(const KitVec3& v) { return Finite(v.x) && Finite(v.y) && Finite(v.z); }

bool KitIsUsableMassShare(float mass) { return std::isfinite(mass) && mass >= std::numeric_limits<float>::min(); }

bool KitIsUsableMass(float mass) { return KitIsUsableMassShare(mass) && mass <= kKitMaxMass; }

bool KitIsNearBody(const KitVec3& offset)
{
    // Squared in double, where even the largest float squares without overflow. An offset of
    // (60000, 80000, 0) gives 3.6e9 + 6.4e9 = 1e10, exactly the limit squared, and is still
    // accepted.
    const double x = offset.x, y = offset.y, z = offset.z;
    return KitIsFinite(offset) && x * x + y * y + z * z <= double(kKitMaxMassFrameOffset) * double(kKitMaxMassFrameOffset);
}

// A finite offset can still fail: 1e20 squares to 1e40, beyond the largest float of about 3.4e38.
// NaN fails the first comparison.
bool KitIsUsableStepOffset(float offset) { return offset >= 0.0f && std::isfinite(offset * offset); }

bool KitIsValidPose(const KitPose& pose)
{
    const KitQuat& q = pose.rotation;
    if (!KitIsFinite(pose.position) || !Finite(q.x) || !Finite(q.y) || !Finite(q.z) || !Finite(q.w))
        return false;
    const float length2 = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    // The squared length is compared, which saves a root and doubles the tolerance: a length of
    // 1.0009 squares to about 1.0018 and passes, 1.002 squares to about 1.004 and does not. An
    // all-zero quaternion is off by 1 and is refused. The rotation is not normalized here.
    return std::fabs(length2 - 1.0f) < 2e-3f;
}

bool KitIsValidShapeDesc(const KitShapeDesc& desc, const char** why)
{
    if (!KitIsValidPose(desc.localPose))
        return Fails(why, "shape local pose is not a finite rigid pose");
    // Groups index the 32 rows and 32 bits of the matrix that KitSetGroupsCollide edits; a group
    // of 32 would shift out of the word.
    if (desc.group >= 32)
        return Fails(why, "shape group must be below 32");
    if (!Positive(desc.density))
        return Fails(why, "shape density must be positive");
    // Only NaN is refused, so zero and negative masses pass; the density above must be positive
    // even when a mass is given.
    if (std::isnan(desc.mass))
        return Fails(why, "shape mass is not a number");
    switch (desc.type)
    {
    case KitShapeType::Box:
    {
        const KitVec3& d = desc.dimensions;
        if (!NonNegative(d.x) || !NonNegative(d.y) || !NonNegative(d.z))
            return Fails(why, "box dimensions must be finite and not negative");
        // The dimensions are half sizes: 8xyz is the volume and the second value the squared
        // diagonal. Both tests are needed: half sizes of 1e13 overflow the volume (8e39), while a
        // flat box of (0, 2e19, 0) has no volume but an infinite squared diagonal.
        if (!MassPropertiesFinite(8.0f * d.x * d.y * d.z, 4.0f * (d.x * d.x + d.y * d.y + d.z * d.z)))
            return Fails(why, "box dimensions are too large for a finite volume and inertia");
        return true;
    }
    case KitShapeType::Sphere:
        if (!Positive(desc.radius))
            return Fails(why, "sphere radius must be positive");
        // 4.2 is 4/3 pi rounded up, so the estimate is never below the true volume; the second
        // value is the squared diameter.
        if (!MassPropertiesFinite(4.2f * desc.radius * desc.radius * desc.radius, 4.0f * desc.radius * desc.radius))
            return Fails(why, "sphere radius is too large for a finite volume and inertia");
        return true;
    case KitShapeType::Capsule:
    {
        if (!Positive(desc.radius))
            return Fails(why, "capsule radius must be positive");
        if (!NonNegative(desc.height))
            return Fails(why, "capsule height must not be negative");
        // The height is that of the straight part, without the caps: radius 0.4 and height 1 make
        // a length of 1.8. The volume is taken as a cylinder of that full length, with pi rounded
        // up to 3.2, which overestimates the capsule. A height of zero is accepted.
        const float length = desc.height + 2.0f * desc.radius;
        if (!MassPropertiesFinite(3.2f * desc.radius * desc.radius * length, length * length))
            return Fails(why, "capsule radius and height are too large for a finite volume and inertia");
        return true;
    }
    case KitShapeType::Wheel:
        if (!Positive(desc.radius))
            return Fails(why, "wheel radius must be positive");
        // A wheel has no volume to test, so the radius, already known to be finite, stands in its
        // place and only the squared diameter can fail.
        if (!MassPropertiesFinite(desc.radius, 4.0f * desc.radius * desc.radius))
            return Fails(why, "wheel radius is too large for a finite contact");
        return KitIsValidWheelDesc(desc.wheel, why);
    case KitShapeType::Convex:
        // For the three mesh kinds only the reference is tested, not what it refers to.
        if (desc.convexMesh.IsNull())
            return Fails(why, "convex shape without a convex mesh");
        return true;
    case KitShapeType::TriangleMesh:
        if (desc.triangleMesh.IsNull())
            return Fails(why, "triangle mesh shape without a triangle mesh");
        return true;
    case KitShapeType::HeightField:
        if (desc.heightField.IsNull())
            return Fails(why, "height field shape without a height field");
        // The height scale may be zero or negative; it only has to be finite.
        if (!Positive(desc.rowScale) || !Positive(desc.columnScale) || !std::isfinite(desc.heightScale))
            return Fails(why, "height field scales must be finite, the row and column scales positive");
        return true;
    }
    // Every case above returns, so only a type without a case arrives here; a new shape type is
    // refused until it gets its own checks.
    return Fails(why, "unknown shape type");
}

bool KitIsValidHeightFieldDesc(const KitHeightFieldDesc& desc, const char** why)
{
    // Two rows and two columns are the least that enclose one cell.
    if (desc.rows < 2 || desc.columns < 2)
        return Fails(why, "height field needs at least 2 rows and 2 columns");
    // The samples are indexed in 32 bits.
    if (uint64_t(desc.rows) * uint64_t(desc.columns) > uint64_t(INT32_MAX))
        return Fails(why, "height field has too many samples");
    if (desc.format != kKitHeightFieldS16Materials)
        return Fails(why, "unknown height field sample format");
    if (desc.sampleStride < 4)
        return Fails(why, "height field samples are 4 bytes apart at least");
    if (desc.samples == nullptr)
        return Fails(why, "height field without samples");
    return true;
}

bool KitIsValidBodyDesc(const KitBodyDesc& desc, bool hasMassFromShapes, const char** why)
{
    if (!KitIsValidPose(desc.massLocalPose))
        return Fails(why, "body mass frame is not a finite rigid pose");
    // Zero is let through because it asks for a mass from the shapes, which is settled further
    // down. The narrower range of KitIsUsableMass is a separate check.
    if (!NonNegative(desc.mass))
        return Fails(why, "body mass must be finite and not negative");
    const KitVec3& inertia = desc.massSpaceInertia;
    if (!NonNegative(inertia.x) || !NonNegative(inertia.y) || !NonNegative(inertia.z))
        return Fails(why, "body inertia must be finite and not negative");
    const bool inertiaGiven = inertia.x > 0.0f && inertia.y > 0.0f && inertia.z > 0.0f;
    const bool inertiaZero = inertia.x == 0.0f && inertia.y == 0.0f && inertia.z == 0.0f;
    // All zero means the inertia is not given. A mix such as (1, 1, 0) is neither given nor absent
    // and is refused.
    if (!inertiaGiven && !inertiaZero)
        return Fails(why, "body inertia must be all positive or all zero");
    // A missing mass or a missing inertia is enough to need the shapes: mass 5 with zero inertia
    // passes only if hasMassFromShapes is true.
    if ((desc.mass == 0.0f || inertiaZero) && !hasMassFromShapes)
        return Fails(why, "body needs a mass and inertia, or shapes and a density to take them from");
    if (!KitIsFinite(desc.linearVelocity) || !KitIsFinite(desc.angularVelocity))
        return Fails(why, "body velocities must be finite");
    if (!NonNegative(desc.wakeUpCounter))
        return Fails(why, "wake-up counter must not be negative");
    if (!NonNegative(desc.linearDamping) || !NonNegative(desc.angularDamping))
        return Fails(why, "damping must not be negative");
    // Only NaN is refused for these three, so negative and infinite values pass.
    if (std::isnan(desc.maxAngularVelocity) || std::isnan(desc.sleepLinearVelocity) || std::isnan(desc.sleepAngularVelocity))
        return Fails(why, "body thresholds are not numbers");
    if (desc.solverIterationCount < 1 || desc.solverIterationCount > 255)
        return Fails(why, "solver iteration count must be 1 to 255");
    return true;
}

bool KitIsValidActorDesc(const KitActorDesc& desc, const char** why)
{
    if (!KitIsValidPose(desc.globalPose))
        return Fails(why, "actor pose is not a finite rigid pose");
    if (desc.group >= 32)
        return Fails(why, "actor group must be below 32");
    // Unlike a shape's density this may be zero, which means the shapes give the body no mass.
    if (!NonNegative(desc.density))
        return Fails(why, "actor density must not be negative");
    bool shapesWithMass = false;
    for (const KitShapeDesc& shape : desc.shapes)
    {
        if (!KitIsValidShapeDesc(shape, why))
            return false;
        // Triggers, triangle meshes and wheels do not count as a source of mass; one other shape
        // is enough. The loop still runs to the end, since every shape has to be valid.
        if (!(shape.flags & kKitShapeTrigger) && shape.type != KitShapeType::TriangleMesh && shape.type != KitShapeType::Wheel)
            shapesWithMass = true;
    }
    // A body with zero mass and one box passes this argument as true at density 10 and as false at
    // density 0, where the body check then refuses it. A body with its own mass and inertia needs
    // no shapes at all, while a static actor does.
    if (desc.body)
        return KitIsValidBodyDesc(*desc.body, shapesWithMass && desc.density > 0.0f, why);
    if (desc.shapes.empty())
        return Fails(why, "static actor without shapes");
    return true;
}

bool KitIsValidMaterialDesc(const KitMaterialDesc& desc, const char** why)
{
    if (!NonNegative(desc.dynamicFriction) || !NonNegative(desc.staticFriction) ||
        !NonNegative(desc.dynamicFrictionV) || !NonNegative(desc.staticFrictionV))
        return Fails(why, "friction must be finite and not negative");
    // Written as a negated range so that NaN, for which both comparisons are false, is refused
    // too.
    if (!(desc.restitution >= 0.0f && desc.restitution <= 1.0f))
        return Fails(why, "restitution must lie in 0..1");
    if (!KitIsFinite(desc.dirOfAnisotropy))
        return Fails(why, "direction of anisotropy must be finite");
    if (desc.frictionCombineMode < 0 || desc.frictionCombineMode > 3 || desc.restitutionCombineMode < 0 ||
        desc.restitutionCombineMode > 3)
        return Fails(why, "combine mode must be 0..3");
    return true;
}

bool KitIsValidJointDesc(const KitJointDesc& desc, const char** why)
{
    if (desc.actor[0].IsNull() && desc.actor[1].IsNull())
        return Fails(why, "joint needs at least one actor");
    // Two null actors were refused above, so equality here means the same actor twice. One null
    // actor is allowed.
    if (desc.actor[0] == desc.actor[1])
        return Fails(why, "joint actors must differ");
    // Only finiteness is tested: the axis and normal need not be of unit length or perpendicular
    // to pass.
    for (int i = 0; i < 2; ++i)
        if (!KitIsFinite(desc.localAnchor[i]) || !KitIsFinite(desc.localAxis[i]) || !KitIsFinite(desc.localNormal[i]))
            return Fails(why, "joint frames must be finite");
    // Infinity passes as a limit that is never reached. NaN needs its own test because NaN <= 0 is
    // false.
    if (std::isnan(desc.maxForce) || std::isnan(desc.maxTorque) || desc.maxForce <= 0.0f || desc.maxTorque <= 0.0f)
        return Fails(why, "joint break limits must be positive");
    switch (desc.type)
    {
    case KitJointType::Revolute:
        if (!ValidLimit(desc.revolute.low) || !ValidLimit(desc.revolute.high))
            return Fails(why, "revolute limit out of range");
        // The order of the limits matters only while bit 0 of the flags is set; without it, a low
        // limit above the high one is accepted.
        if ((desc.revolute.flags & 1) && desc.revolute.low.value > desc.revolute.high.value)
            return Fails(why, "revolute low limit above the high limit");
        if (!NonNegative(desc.revolute.motorForce) || !Finite(desc.revolute.motorVelocity))
            return Fails(why, "revolute motor out of range");
        if (!NonNegative(desc.revolute.spring) || !NonNegative(desc.revolute.damper) || !Finite(desc.revolute.springTarget))
            return Fails(why, "revolute spring out of range");
        return true;
    case KitJointType::Distance:
        if (!NonNegative(desc.distance.minDistance) || !NonNegative(desc.distance.maxDistance))
            return Fails(why, "distances must not be negative");
        // Equal distances pass. No flag is consulted, so the order must hold even for a distance
        // joint that uses only one of the two.
        if (desc.distance.minDistance > desc.distance.maxDistance)
            return Fails(why, "minimum distance above the maximum");
        if (!NonNegative(desc.distance.spring) || !NonNegative(desc.distance.damper))
            return Fails(why, "distance spring out of range");
        return true;
    case KitJointType::D6:
    {
        const KitD6Desc& d = desc.d6;
        const int motions[6] = {d.xMotion, d.yMotion, d.zMotion, d.swing1Motion, d.swing2Motion, d.twistMotion};
        // Relies on kKitMotionLocked being the lowest motion value and kKitMotionFree the highest.
        for (int m : motions)
            if (m < kKitMotionLocked || m > kKitMotionFree)
                return Fails(why, "D6 motion must be 0..2");
        if (!ValidLimit(d.linearLimit) || !ValidLimit(d.swing1Limit) || !ValidLimit(d.swing2Limit) ||
            !ValidLimit(d.twistLow) || !ValidLimit(d.twistHigh))
            return Fails(why, "D6 limit out of range");
        // ValidLimit lets negative values through, which suits the twist angles (-0.5 to 0.5
        // passes) but not the linear limit, so its sign is tested here. This applies whatever the
        // motions are, even for a locked or free axis.
        if (d.linearLimit.value < 0.0f || d.twistLow.value > d.twistHigh.value)
            return Fails(why, "D6 limit values out of order");
        if (!ValidDrive(d.xDrive) || !ValidDrive(d.yDrive) || !ValidDrive(d.zDrive) || !ValidDrive(d.swingDrive) ||
            !ValidDrive(d.twistDrive) || !ValidDrive(d.slerpDrive))
            return Fails(why, "D6 drive out of range");
        if (!NonNegative(d.projectionDistance) || !NonNegative(d.projectionAngle))
            return Fails(why, "D6 projection out of range");
        return true;
    }
    }
    return Fails(why, "unknown joint type");
}

// The asymptote must lie strictly beyond the extremum: slips of 1 and 2 pass, 1 and 1 do not. The
// distance between the two points of the curve is therefore never zero. The values at those points
// may be in any order.
bool KitIsValidTireFunction(const KitTireFunctionDesc& f)
{
    return Positive(f.extremumSlip) && Finite(f.asymptoteSlip) && f.asymptoteSlip > f.extremumSlip && NonNegative(f.extremumValue) &&
           NonNegative(f.asymptoteValue) && NonNegative(f.stiffnessFactor);
}

bool KitIsValidSpring(const KitSpringDesc& spring)
{
    // The target may be negative; only the spring and damper have a sign rule.
    return NonNegative(spring.spring) && NonNegative(spring.damper) && Finite(spring.targetValue);
}

bool KitIsValidWheelDesc(const KitWheelDesc& wheel, const char** why)
{
    if (!NonNegative(wheel.suspensionTravel))
        return Fails(why, "wheel suspension travel must not be negative");
    if (!KitIsValidSpring(wheel.suspension))
        return Fails(why, "wheel suspension spring and damper must not be negative");
    if (!KitIsValidTireFunction(wheel.longitudinal) || !KitIsValidTireFunction(wheel.lateral))
        return Fails(why, "tire function slips must rise and values must not be negative");
    // Zero is refused, so a wheel cannot be made infinitely heavy this way.
    if (!Positive(wheel.inverseWheelMass))
        return Fails(why, "inverse wheel mass must be positive");
    // Motor torque and steer angle carry a direction in their sign; the brake torque is a
    // magnitude.
    if (!Finite(wheel.motorTorque) || !NonNegative(wheel.brakeTorque) || !Finite(wheel.steerAngle))
        return Fails(why, "wheel torques and steer angle must be finite, the brake torque not negative");
    return true;
}

bool KitIsFinite(const KitExtendedVec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool KitIsValidControllerDesc(const KitCapsuleControllerDesc& desc, const char** why)
{
    if (!KitIsFinite(desc.position))
        return Fails(why, "controller position must be finite");
    // KitControllerActorDesc takes no rotation from this field, so the capsule it builds could not
    // follow another axis.
    if (desc.upDirection != kKitAxisY)
        return Fails(why, "controller up direction must be Y");
    if (!Positive(desc.radius) || !Positive(desc.height))
        return Fails(why, "controller radius and height must be positive");
    if (!(desc.slopeLimit >= 0.0f && desc.slopeLimit <= 1.0f))
        return Fails(why, "controller slope limit must lie in 0..1");
    if (!NonNegative(desc.skinWidth) || !NonNegative(desc.stepOffset))
        return Fails(why, "controller skin width and step offset must not be negative");
    // Negative and infinite offsets are gone by now; this catches finite ones whose square
    // overflows.
    if (!KitIsUsableStepOffset(desc.stepOffset))
        return Fails(why, "controller step offset is too large to sweep");
    if (desc.group >= 32)
        return Fails(why, "controller group must be below 32");
    return true;
}

// The returned descriptor holds a pointer to the caller's `body`, so `body` must live as long as
// the descriptor is used. It is reset first, so nothing from an earlier use carries over.
KitActorDesc KitControllerActorDesc(const KitCapsuleControllerDesc& desc, KitBodyDesc& body)
{
    body = KitBodyDesc();
    // With a positive mass and inertia given, KitIsValidBodyDesc needs nothing from the shapes, so
    // the actor's density does not matter.
    body.mass = 1.0f;
    body.massSpaceInertia = KitVec3{1, 1, 1};
    body.flags = kKitBodyKinematic;
    KitActorDesc actor;
    // The controller's position is narrowed to single precision here: around 1e8, neighbouring
    // floats are 8 units apart.
    actor.globalPose.position = KitVec3{float(desc.position.x), float(desc.position.y), float(desc.position.z)};
    actor.body = &body;
    KitShapeDesc shape;
    shape.type = KitShapeType::Capsule;
    shape.radius = desc.radius;
    shape.height = desc.height;
    shape.group = desc.group;
    shape.userData = desc.userData;
    actor.shapes.push_back(shape);
    return actor;
}

// The pointer leads into the caller's descriptor, so one function serves reading and writing, and
// it is valid only while that descriptor lives. A value written through it is not checked here.
float* KitClothValueSlot(KitClothDesc& desc, KitClothValue which)
{
    switch (which)
    {
    case KitClothValue::Thickness: return &desc.thickness;
    case KitClothValue::SelfCollisionThickness: return &desc.selfCollisionThickness;
    case KitClothValue::BendingStiffness: return &desc.bendingStiffness;
    case KitClothValue::StretchingStiffness: return &desc.stretchingStiffness;
    case KitClothValue::DampingCoefficient: return &desc.dampingCoefficient;
    case KitClothValue::Friction: return &desc.friction;
    case KitClothValue::Pressure: return &desc.pressure;
    case KitClothValue::TearFactor: return &desc.tearFactor;
    case KitClothValue::CollisionResponseCoefficient: return &desc.collisionResponseCoefficient;
    case KitClothValue::AttachmentResponseCoefficient: return &desc.attachmentResponseCoefficient;
    case KitClothValue::AttachmentTearFactor: return &desc.attachmentTearFactor;
    case KitClothValue::Density: return &desc.density;
    }
    return nullptr;
}

void KitSetGroupsCollide(uint32_t (&rows)[32], uint16_t group0, uint16_t group1, bool collide)
{
    if (collide)
    {
        // Both rows change together so that a lookup gives the same answer in either order: for
        // groups 2 and 5, bit 5 of row 2 and bit 2 of row 5 are set. When both groups are the
        // same, the two lines touch the same bit, with no further effect.
        rows[group0] |= 1u << group1;
        rows[group1] |= 1u << group0;
    }
    else
    {
        // Clears just the one bit in each row; the settings against other groups stay.
        rows[group0] &= ~(1u << group1);
        rows[group1] &= ~(1u << group0);
    }
}
