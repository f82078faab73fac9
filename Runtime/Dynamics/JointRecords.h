#pragma once
// The value records of the joints, copied whole and shared byte for byte with the managed
// records of the same names (all fields 32-bit). Angles in degrees, angular speeds in degrees
// per second; the joints convert when they hand them to the kit.

#include "Runtime/Serialize/SerializeTraits.h"

// Also the wheel's suspension. For a hinge targetPosition is an angle.
struct JointSpring
{
    DECLARE_SERIALIZED_TYPE(JointSpring)
    float spring = 0.0f;
    float damper = 0.0f;
    float targetPosition = 0.0f;
};
static_assert(sizeof(JointSpring) == 12);

struct JointMotor
{
    DECLARE_SERIALIZED_TYPE(JointMotor)
    float targetVelocity = 0.0f;
    float force = 0.0f;
    int freeSpin = 0;  // 0 or 1
};
static_assert(sizeof(JointMotor) == 12);

// The hardness values are never serialized and scripts cannot set them.
struct JointLimits
{
    DECLARE_SERIALIZED_TYPE(JointLimits)
    float min = 0.0f;
    float minBounce = 0.0f;
    float minHardness = 0.0f;
    float max = 0.0f;
    float maxBounce = 0.0f;
    float maxHardness = 0.0f;
};
static_assert(sizeof(JointLimits) == 24);

// limit in degrees.
struct SoftJointLimit
{
    DECLARE_SERIALIZED_TYPE(SoftJointLimit)
    float limit = 0.0f;
    float bounciness = 0.0f;
    float spring = 0.0f;
    float damper = 0.0f;
};
static_assert(sizeof(SoftJointLimit) == 16);

// mode: 0 none, 1 position, 2 velocity, 3 both.
struct JointDrive
{
    DECLARE_SERIALIZED_TYPE(JointDrive)
    int mode = 0;
    float positionSpring = 0.0f;
    float positionDamper = 0.0f;
    float maximumForce = 0.0f;
};
static_assert(sizeof(JointDrive) == 16);

template<class TransferFunction>
void SoftJointLimit::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(limit, "limit", 0x800);
    transfer.Transfer(bounciness, "bounciness", 0x800);
    transfer.Transfer(spring, "spring", 0x800);
    transfer.Transfer(damper, "damper", 0x800);
}

template<class TransferFunction>
void JointDrive::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(mode, "mode", 0x800);
    transfer.Transfer(positionSpring, "positionSpring", 0x800);
    transfer.Transfer(positionDamper, "positionDamper", 0x800);
    transfer.Transfer(maximumForce, "maximumForce", 0x800);
}

template<class TransferFunction>
void JointSpring::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(spring, "spring", 0x800);
    transfer.Transfer(damper, "damper", 0x800);
    transfer.Transfer(targetPosition, "targetPosition", 0x800);
}

template<class TransferFunction>
void JointMotor::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(targetVelocity, "targetVelocity", 0x800);
    transfer.Transfer(force, "force");
    transfer.Transfer(freeSpin, "freeSpin", 0x100);
}

template<class TransferFunction>
void JointLimits::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(min, "min", 0x800);
    transfer.Transfer(max, "max", 0x800);
    transfer.Transfer(minBounce, "minBounce", 0x800);
    transfer.Transfer(maxBounce, "maxBounce", 0x800);
}
